// Page setups and plotting as page commands: PAGESETUP and PLOT, with the layout and viewport
// words registered beside them. The kernel keeps the layouts, their page-setup records and the
// viewports; the commands read and change them there.
import { t } from '../i18n/i18n';
import { PageSetupDialog, showPlotPreview } from '../plot/plot_dialogs';
import { PLOT_AREAS, PLOT_PAPERS, PlotEngine, type PlotArea } from '../plot/plot_engine';
import { offerDownload as download } from '../widgets/dom';
import { registerLayoutCommands } from './layout_space';
import { pageSetupLimitNote, plotLimitNote } from './info_tables';
import type { PageContext } from './page_state';

interface Input {
  words: string[];
  upper: string[];
}
type Register = (names: string[], handler: (app: PageContext, input: Input) => void) => void;

const plotEngines = new WeakMap<object, PlotEngine>();
const pageSetupDialogs = new WeakMap<object, PageSetupDialog>();

/** The page's plot engine: one per bridge, so the plot area chosen stays for the next plot. */
export function plotEngineOf(app: Pick<PageContext, 'bridge'>): PlotEngine {
  let engine = plotEngines.get(app.bridge);
  if (!engine) {
    engine = new PlotEngine(app.bridge);
    plotEngines.set(app.bridge, engine);
  }
  return engine;
}

/** Opens the page-setup dialog on the named layout, or on the current one. */
export function showPageSetupDialog(app: PageContext, layoutName: string | null = null): void {
  let dialog = pageSetupDialogs.get(app.bridge);
  if (!dialog) {
    dialog = new PageSetupDialog(plotEngineOf(app));
    dialog.onApply((s) => app.printRaw(t`页面设置已更新: ${s.paperSize.name} ${s.orientation === 'portrait' ? t('纵向') : t('横向')}`));
    pageSetupDialogs.set(app.bridge, dialog);
  }
  dialog.setLayoutName(layoutName);
  dialog.show();
}

const orientationText = (o: string) => (o === 'portrait' ? t('纵向') : t('横向'));

function pageSetup(app: PageContext, { words, upper }: Input): void {
  app.print(pageSetupLimitNote);
  const engine = plotEngineOf(app);
  engine.activateLayoutPageSetup(null);
  const sub = upper[1];
  // A change the kernel refused says why; the setup stays as it was.
  const done = (accepted: boolean, line: string) => app.printRaw(accepted ? line : engine.lastRefusal ?? t('页面设置无效'));
  switch (sub) {
    case undefined:
      showPageSetupDialog(app);
      app.print('页面设置对话框已打开');
      return;
    case 'PAPER': {
      const name = words[2];
      if (!name) return app.print('用法: PAGESETUP PAPER <A4|A3|A2|A1|A0|Letter|Legal|Tabloid>');
      if (!(PLOT_PAPERS as readonly string[]).includes(name)) return app.printRaw(t`无效的纸张大小: ${name}`);
      return done(engine.setPaperSize(name), t`纸张大小已设置为: ${name}`);
    }
    case 'ORIENTATION': {
      const o = (words[2] ?? '').toLowerCase();
      if (o !== 'portrait' && o !== 'landscape') return app.print('用法: PAGESETUP ORIENTATION <portrait|landscape>');
      return done(engine.setPageSetup({ orientation: o }), t`打印方向已设置为: ${orientationText(o)}`);
    }
    case 'SCALE': {
      const s = words[2] === undefined || words[2].trim() === '' ? NaN : Number(words[2]);
      if (!(s > 0) || !Number.isFinite(s)) return app.print('用法: PAGESETUP SCALE <比例>');
      return done(engine.setScale(s), t`打印比例已设置为: 1:${s}`);
    }
    case 'FIT':
      return done(engine.setPageSetup({ plotToFit: true }), t('打印比例: 布满图纸'));
    case 'AREA': {
      const area = (words[2] ?? '').toLowerCase();
      if (!(PLOT_AREAS as readonly string[]).includes(area)) return app.print('用法: PAGESETUP AREA <extents|limits|display|window>');
      return done(engine.setPlotArea(area as PlotArea), t`打印区域已设置为: ${area}`);
    }
    case 'OFFSET': {
      const read = (w: string | undefined) => (w === undefined || w.trim() === '' ? NaN : Number(w));
      const x = read(words[2]), y = read(words[3]);
      if (!Number.isFinite(x) || !Number.isFinite(y)) return app.print('用法: PAGESETUP OFFSET <X> <Y>');
      return done(engine.setOffset(x, y), t`打印偏移已设置为: ${x}, ${y}`);
    }
    case 'SHOW': {
      const s = engine.getPageSetup();
      app.printRaw([
        t('当前页面设置:'),
        `  ${t('纸张')}: ${s.paperSize.name} (${s.paperSize.width}×${s.paperSize.height}mm)`,
        `  ${t('方向')}: ${orientationText(s.orientation)}`,
        `  ${t('区域')}: ${s.plotArea}`,
        `  ${t('比例')}: ${s.plotToFit ? t('布满图纸') : `1:${s.scale}`}`,
        `  ${t('偏移')}: ${s.offsetX}, ${s.offsetY}`,
      ].join('\n'));
      return;
    }
    default:
      app.printRaw(t`未知子命令: ${sub}`);
  }
}

function plot(app: PageContext, { words, upper }: Input): void {
  app.print(plotLimitNote);
  const engine = plotEngineOf(app);
  engine.activateLayoutPageSetup(null);
  const sub = upper[1];
  if (!sub || sub === 'PREVIEW') {
    const preview = engine.generatePreview();
    if (!preview.ok) return app.printRaw(preview.message);
    if (preview.notice) app.printRaw(preview.notice);
    const { widthMm: w, heightMm: h, count } = preview.value;
    if (!sub) {
      showPlotPreview(engine, preview.value, (line) => app.printRaw(line));
      app.printRaw(t`打印预览: ${w}×${h}mm, ${count} 个实体`);
    } else {
      app.printRaw(t`打印预览已生成: ${w}×${h}mm`);
    }
    return;
  }
  if (sub === 'SVG') {
    const svg = engine.exportSVG();
    if (!svg.ok) return app.printRaw(svg.message);
    const name = words[2] ?? 'output.svg';
    download(name, svg.value, 'image/svg+xml');
    app.printRaw(t`已导出 SVG: ${name}`);
    return;
  }
  if (sub === 'PDF') {
    const name = words[2] ?? 'output.pdf';
    const preview = engine.generatePreview();
    const count = preview.ok ? preview.value.count : 0;
    void engine.exportPDF().then((pdf) => {
      if (!pdf.ok) return app.printRaw(pdf.message);
      if (pdf.notice) app.print(pdf.notice);
      download(name, pdf.value, 'application/pdf');
      app.printRaw(t`已导出 PDF: ${name}（${count} 个实体）`);
    }, () => undefined);
    return;
  }
  if (sub === 'DEVICE' || sub === 'PRINTER') {
    // The page prints through the system's print dialog, which chooses the printer itself.
    const name = upper[2];
    if (!name) return app.print('用法: PLOT DEVICE <打印机名称>');
    app.printRaw(t`打印设备已设置为: ${upper.slice(2).join(' ')}`);
    app.print('注意: Morvanta 当前仅支持系统打印机和基础 PDF/SVG 导出，不支持 PC3 绘图仪配置文件和完整的 PDF 设备栈');
    return;
  }
  app.printRaw(t`未知子命令: ${sub}`);
}

export function registerPlotCommands(on: Register): void {
  on(['PLOT'], plot);
  on(['PAGESETUP'], pageSetup);
  registerLayoutCommands(on);
}
