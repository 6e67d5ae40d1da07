// Page setups and plotting as page commands: PAGESETUP and PLOT, with the layout and viewport
// words registered beside them. The kernel keeps the layouts, their page-setup records and the
// viewports; the commands read and change them there.
import { t, tKernel } from '../i18n/i18n';
import { PageSetupDialog, showPlotPreview } from '../plot/plot_dialogs';
import { PlotEngine } from '../plot/plot_engine';
import { offerDownload as download } from '../widgets/dom';
import { registerLayoutCommands } from './layout_space';
import type { PageContext } from './page_state';

interface Input {
  words: string[];
  upper: string[];
}
type Register = (words: string[], handler: (app: PageContext, input: Input) => void) => void;

function layouts(app: PageContext): { current: number } {
  const r = app.bridge.layoutList() as { current_id?: number };
  return { current: Number(r.current_id ?? 0) };
}

function currentLayoutId(app: PageContext): number {
  return layouts(app).current;
}

let pageSetupDialog: PageSetupDialog | null = null;

function pageSetup(app: PageContext, { words, upper }: Input): void {
  const id = currentLayoutId(app);
  const sub = upper[1];
  if (!sub) {
    pageSetupDialog ??= new PageSetupDialog(app.bridge, (line) => app.printRaw(line));
    pageSetupDialog.open(id);
    app.print('页面设置对话框已打开');
    return;
  }
  const apply = (change: Parameters<typeof app.bridge.setKernelPageSetup>[1], done: string) => {
    const reply = app.bridge.setKernelPageSetup(id, change);
    app.printRaw(reply.status === 'ok' ? done : tKernel(String(reply.message ?? '')));
  };
  if (sub === 'PAPER') {
    if (!words[2]) return app.print('用法: PAGESETUP PAPER <A4|A3|A2|A1|A0|Letter|Legal|Tabloid>');
    return apply({ paper_size: words[2] }, t`纸张大小已设置为: ${words[2]}`);
  }
  if (sub === 'ORIENTATION') {
    const o = (words[2] ?? '').toLowerCase();
    if (o !== 'portrait' && o !== 'landscape') return app.print('用法: PAGESETUP ORIENTATION <portrait|landscape>');
    return apply({ orientation: o.toUpperCase() }, t`打印方向已设置为: ${o === 'portrait' ? t('纵向') : t('横向')}`);
  }
  if (sub === 'SCALE') {
    const s = Number(words[2]);
    if (!(s > 0)) return app.print('用法: PAGESETUP SCALE <比例>');
    return apply({ plot_scale: s, plot_to_fit: false }, t`打印比例已设置为: ${s}`);
  }
  if (sub === 'FIT') return apply({ plot_to_fit: true }, t('打印比例: 布满图纸'));
  if (sub === 'OFFSET') {
    const x = Number(words[2]), y = Number(words[3]);
    if (words[2] === undefined || words[3] === undefined || !Number.isFinite(x) || !Number.isFinite(y)) {
      return app.print('用法: PAGESETUP OFFSET <X> <Y>');
    }
    return apply({ plot_offset_x: x, plot_offset_y: y, plot_centered: false }, t`打印偏移已设置为: ${x}, ${y}`);
  }
  if (sub === 'SHOW') {
    const s = app.bridge.getKernelPageSetup(id);
    if (!s) return;
    app.printRaw([
      t('当前页面设置:'),
      `  ${t('纸张')}: ${s.paper_size} (${s.paper_width}×${s.paper_height}mm)`,
      `  ${t('方向')}: ${s.orientation === 'Portrait' ? t('纵向') : t('横向')}`,
      `  ${t('比例')}: ${s.plot_to_fit ? t('布满图纸') : s.plot_scale}`,
      `  ${t('偏移')}: ${s.plot_offset_x}, ${s.plot_offset_y}`,
    ].join('\n'));
    return;
  }
  app.printRaw(t`未知子命令: ${sub}`);
}

function plot(app: PageContext, { words, upper }: Input): void {
  const engine = new PlotEngine(app.bridge);
  const sub = upper[1];
  if (!sub || sub === 'PREVIEW') {
    const preview = engine.generatePreview();
    if (!preview.ok) return app.printRaw(preview.message);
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
    void engine.exportPDF().then((pdf) => {
      if (!pdf.ok) return app.printRaw(pdf.message);
      if (pdf.notice) app.print(pdf.notice);
      download(name, pdf.value, 'application/pdf');
      app.printRaw(t`已导出 PDF: ${name}`);
    }, () => undefined);
    return;
  }
  app.printRaw(t`未知子命令: ${sub}`);
}

export function registerPlotCommands(on: Register): void {
  on(['PLOT', 'PRINT'], plot);
  on(['PAGESETUP'], pageSetup);
  registerLayoutCommands(on);
}
