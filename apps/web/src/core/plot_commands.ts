// Layouts, paper-space viewports, page setups and plotting as page commands: the layout tabs,
// MSPACE/PSPACE, LAYOUT, MVIEW/VIEWPORT/VPORT, PAGESETUP and PLOT. The kernel keeps the
// layouts, their page-setup records and the viewports; the commands read and change them there.
import { t, tKernel } from '../i18n/i18n';
import { PageSetupDialog, showPlotPreview } from '../plot/plot_dialogs';
import { PLOT_AREAS, PLOT_PAPERS, PlotEngine, type PlotArea } from '../plot/plot_engine';
import { offerDownload as download } from '../widgets/dom';
import { LayoutTabs, type LayoutTab } from '../widgets/layout_tabs';
import { zoomExtents } from './documents';
import { pageSetupLimitNote, plotLimitNote } from './info_tables';
import type { PageContext } from './page_state';

interface Input {
  words: string[];
  upper: string[];
}
type Register = (words: string[], handler: (app: PageContext, input: Input) => void) => void;

let tabs: LayoutTabs | null = null;

function layouts(app: PageContext): { list: LayoutTab[]; current: number } {
  const r = app.bridge.layoutList() as { layouts?: LayoutTab[]; current_id?: number };
  const list = Array.isArray(r.layouts) ? r.layouts.map((l) => ({ id: Number(l.id), name: String(l.name), is_model: !!l.is_model })) : [];
  return { list, current: Number(r.current_id ?? 0) };
}

export function syncLayoutTabs(app: PageContext): void {
  if (!tabs) return;
  const { list, current } = layouts(app);
  tabs.show(list, current);
}

/** Makes the layout current: the Model layout in model space, a paper layout in paper space. */
export function activateLayout(app: PageContext, id: number): boolean {
  const reply = id === 0 ? app.bridge.enterModelSpace() : app.bridge.enterPaperSpace(id);
  if (reply.status !== 'ok') {
    app.printRaw(tKernel(String(reply.message ?? t('无法切换布局'))));
    return false;
  }
  app.ui.statusBar?.updateSpaceMode(id === 0 ? 'MODEL' : 'PSPACE');
  zoomExtents(app);
  syncLayoutTabs(app);
  app.render();
  return true;
}

function addLayout(app: PageContext, name?: string): string | null {
  const taken = new Set(layouts(app).list.map((l) => l.name));
  let chosen = name;
  for (let n = 1; !chosen; ++n) if (!taken.has(`Layout${n}`)) chosen = `Layout${n}`;
  const reply = app.bridge.layoutCreate(chosen);
  if (reply.status !== 'ok') {
    app.printRaw(tKernel(String(reply.message ?? t('无法创建布局'))));
    return null;
  }
  syncLayoutTabs(app);
  return chosen;
}

export function mountLayoutTabs(app: PageContext): void {
  const host = document.getElementById('layout-tabs-container');
  if (!host) return;
  tabs = new LayoutTabs(host);
  // Another drawing, opened or switched to, brings its own layouts.
  app.ui.layoutTabsSync = () => syncLayoutTabs(app);
  tabs.onSelect((id) => app.guard(() => void activateLayout(app, id)));
  tabs.onAdd(() => app.guard(() => {
    const name = addLayout(app);
    if (name) app.printRaw(t`已创建布局: ${name}`);
  }));
  syncLayoutTabs(app);
}

function currentLayoutId(app: PageContext): number {
  return layouts(app).current;
}

function viewportWords(app: PageContext, { words, upper }: Input): void {
  const sub = upper[1];
  const fmt = (n: number, d: number) => n.toFixed(d);
  if (!sub || sub === 'CREATE' || sub === 'NEW') {
    const n = (i: number, d: number) => {
      const v = Number(words[i]);
      return Number.isFinite(v) && v !== 0 ? v : d;
    };
    const x = n(2, 0), y = n(3, 0), w = n(4, 100), h = n(5, 75);
    const reply = app.bridge.viewportCreate(x, y, x + w, y + h);
    if (reply.status !== 'ok') return app.printRaw(tKernel(String(reply.message ?? t('无法创建视口'))));
    const vp = reply.viewport as { id: string };
    app.printRaw(t`已创建视口: ${vp.id}`);
    app.render();
    return;
  }
  if (sub === 'LIST') {
    const list = app.bridge.viewportList();
    if (list.length === 0) return app.print('无活动视口');
    const lines = list.map((v) => `${v.id} (${fmt(v.center.x - v.width / 2, 1)},${fmt(v.center.y - v.height / 2, 1)}) ${fmt(v.width, 0)}x${fmt(v.height, 0)}${v.locked ? ' 🔒' : ''}`);
    app.printRaw(`${t('视口列表:')}\n${lines.join('\n')}`);
    return;
  }
  if (sub === 'SCALE') {
    const id = words[2];
    if (!id) return app.print('用法: VIEWPORT SCALE <视口ID> <比例|XPSyntax>');
    const scale = words[3];
    if (!scale) return app.print('用法: VIEWPORT SCALE <视口ID> <比例>');
    const reply = app.bridge.viewportSetScale(id, scale);
    if (reply.status !== 'ok') return app.printRaw(tKernel(String(reply.message ?? t`无法设置视口比例: ${id}`)));
    app.printRaw(t`视口 ${id} 比例设为 ${scale}`);
    app.render();
    return;
  }
  if (sub === 'LOCK') {
    const id = words[2];
    if (!id || !upper[3]) return app.print('用法: VIEWPORT LOCK <视口ID> <ON|OFF>');
    const on = upper[3] === 'ON';
    const reply = app.bridge.viewportSetLock(id, on);
    if (reply.status !== 'ok') return app.printRaw(tKernel(String(reply.message ?? t`无法设置视口锁定: ${id}`)));
    app.printRaw(on ? t`视口 ${id} 已锁定` : t`视口 ${id} 已解锁`);
    return;
  }
  app.printRaw(t`未知子命令: ${sub}`);
}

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
  const done = (accepted: boolean, line: string) => app.printRaw(accepted ? line : tKernel(engine.lastRefusal ?? t('页面设置无效')));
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

function layoutWords(app: PageContext, { words, upper }: Input): void {
  const sub = upper[1];
  if (!sub) return app.print('LAYOUT [New/Delete/Set/List]');
  const name = words.slice(2).join(' ');
  const { list, current } = layouts(app);
  if (sub === 'NEW') {
    const made = addLayout(app, name || undefined);
    if (made) app.printRaw(t`已创建布局: ${made}`);
    return;
  }
  if (sub === 'SET') {
    if (!name) return app.print('用法: LAYOUT SET <布局名>');
    const found = list.find((l) => l.name === name || (l.is_model && name.toUpperCase() === 'MODEL'));
    if (!found) return app.printRaw(t`无法切换布局: ${name}`);
    if (activateLayout(app, found.id)) app.printRaw(t`已切换到布局: ${name}`);
    return;
  }
  if (sub === 'DELETE' || sub === 'DEL') {
    if (!name) return app.print('用法: LAYOUT DELETE <布局名>');
    const found = list.find((l) => l.name === name && !l.is_model);
    const reply = found ? app.bridge.layoutRemove(found.id) : { status: 'error' };
    if (reply.status !== 'ok') return app.printRaw(t`无法删除布局: ${name}`);
    if (found && found.id === current) activateLayout(app, 0);
    syncLayoutTabs(app);
    app.printRaw(t`已删除布局: ${name}`);
    return;
  }
  if (sub === 'LIST') {
    app.printRaw(`${t('布局: ')}${list.map((l) => (l.id === current ? `${l.name} *` : l.name)).join(', ')}`);
    return;
  }
  app.printRaw(t`未知子命令: ${sub}`);
}

export function registerPlotCommands(on: Register): void {
  on(['PLOT', 'PRINT'], plot);
  on(['PAGESETUP'], pageSetup);
  on(['LAYOUT'], layoutWords);
  on(['MVIEW', 'VIEWPORT', 'VPORTS'], viewportWords);
  on(['MSPACE'], (app, { words }) => {
    // In a paper layout with a viewport the layout stays and the model is worked through the
    // viewport; elsewhere model space is the Model layout.
    if (currentLayoutId(app) !== 0 && app.bridge.enterViewport(words[1] ?? '').status === 'ok') {
      app.ui.statusBar?.updateSpaceMode('MSPACE');
      app.print('MSPACE - 模型空间编辑模式');
      app.render();
      return;
    }
    if (activateLayout(app, 0)) app.print('MSPACE: 进入模型空间（TILEMODE=1）');
  });
  on(['PSPACE'], (app) => {
    let target = currentLayoutId(app);
    if (target === 0) target = layouts(app).list.find((l) => !l.is_model)?.id ?? -1;
    if (target < 0) {
      const name = addLayout(app);
      target = layouts(app).list.find((l) => l.name === name)?.id ?? -1;
    }
    if (target >= 0 && activateLayout(app, target)) app.print('PSPACE: 返回图纸空间（TILEMODE=0）');
  });
}
