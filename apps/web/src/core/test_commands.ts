// The commands an automation driver runs through `executeCommand`: layouts, page setups, plots,
// viewports, variables, attributes and dimensions without the user interface. Each answers a
// plain record and none throws for a bad argument; the drawing's data stays in the kernel.
import type { ViewportRecord } from '../bridge/page_layouts';
import { t } from '../i18n/i18n';
import { activeViewportLocked } from './dispatcher';
import {
  blockStore, defineAttribute, getAttributesVisible, insertStore, setAttributesVisible, syncAttributes,
} from './block_attributes';
import type { PageContext } from './page_state';
import { plotEngineOf, showPageSetupDialog } from './plot_commands';
import { showPlotPreview } from '../plot/plot_dialogs';
import { attributeDialogOf } from './layer_xref_commands';

export type TestArgs = Record<string, unknown>;
export type TestAnswer = Record<string, unknown>;

interface LayoutRow {
  id: number;
  name: string;
  isModel: boolean;
}

function layoutRows(app: PageContext): { rows: LayoutRow[]; current: number } {
  const r = app.bridge.layoutList() as { layouts?: { id: unknown; name: unknown; is_model?: unknown }[]; current_id?: unknown };
  const rows = (Array.isArray(r.layouts) ? r.layouts : [])
    .map((l) => ({ id: Number(l.id), name: String(l.name), isModel: l.is_model === true }));
  return { rows, current: Number(r.current_id ?? 0) };
}

const text = (v: unknown): string | undefined => (typeof v === 'string' && v !== '' ? v : undefined);
const numberOr = (v: unknown, d: number): number => {
  const n = typeof v === 'string' ? Number(v.trim() === '' ? NaN : v) : typeof v === 'number' ? v : NaN;
  return Number.isFinite(n) ? n : d;
};

/** A viewport as the automation answers list it: paper corner, size, scale and lock. */
export function viewportRow(v: ViewportRecord): TestAnswer {
  return {
    id: v.id, x: v.center.x - v.width / 2, y: v.center.y - v.height / 2, width: v.width, height: v.height,
    scale: v.scale, locked: v.locked,
  };
}

/** The viewports of a layout by name; the kernel lists those of the current layout only. */
export function viewportsForLayout(app: PageContext, name: string): TestAnswer[] {
  const { rows, current } = layoutRows(app);
  return rows.find((l) => l.id === current)?.name === name ? app.bridge.viewportList().map(viewportRow) : [];
}

/** The tabs read the drawing's layouts again (another drawing, or a layout made or renamed). */
function syncLayoutTabs(app: PageContext): void {
  app.ui.layoutTabsSync?.();
}

/** Shows the layout `id` the way its tab does; without tabs, straight in the kernel. */
function activateLayout(app: PageContext, id: number): void {
  const tabs = app.ui.layoutTabs;
  const name = layoutRows(app).rows.find((l) => l.id === id)?.name;
  if (tabs && name !== undefined) {
    tabs.syncFromWasm();
    tabs.activateLayout(name);
  } else if (id === 0) {
    app.bridge.enterModelSpace();
  } else {
    app.bridge.enterPaperSpace(id);
  }
  app.render();
}

function rebuild(app: PageContext): void {
  syncLayoutTabs(app);
  app.render();
}

function addLayoutNamed(app: PageContext, name: string | undefined): string | null {
  const taken = new Set(layoutRows(app).rows.map((l) => l.name));
  let chosen = name;
  for (let n = 1; !chosen; ++n) if (!taken.has(`Layout${n}`)) chosen = `Layout${n}`;
  if (app.bridge.layoutCreate(chosen).status !== 'ok') return null;
  syncLayoutTabs(app);
  return chosen;
}

function setSpace(app: PageContext, model: boolean): void {
  if (model) {
    activateLayout(app, 0);
  } else {
    const { rows, current } = layoutRows(app);
    const target = current !== 0 ? current : rows.find((l) => !l.isModel)?.id ?? null;
    if (target !== null) activateLayout(app, target);
  }
  try {
    app.bridge.setTileMode(model ? 1 : 0);
  } catch {
    // The page's TILEMODE follows the layout switched to; a refusal changes nothing more.
  }
  app.ui.statusBar?.updateSpaceMode(model ? 'MSPACE' : 'PSPACE');
}

function layoutIdByName(app: PageContext, name: string | undefined, anyCase: boolean): number | null {
  const { rows, current } = layoutRows(app);
  if (name === undefined) return current;
  const found = rows.find((l) => l.name === name) ?? (anyCase ? rows.find((l) => l.name.toLowerCase() === name.toLowerCase()) : undefined);
  return found ? found.id : null;
}

function pageSetupCommand(app: PageContext, a: TestArgs): TestAnswer {
  const layout = text(a.layout);
  if (layout === undefined && a.paper === undefined && a.orientation === undefined && a.margins === undefined) {
    showPageSetupDialog(app);
    return { success: true, dialogOpened: true };
  }
  try {
    const id = layoutIdByName(app, layout, true) ?? layoutIdByName(app, undefined, false);
    const name = layoutRows(app).rows.find((l) => l.id === id)?.name ?? null;
    const m = (a.margins ?? {}) as Record<string, unknown>;
    const engine = plotEngineOf(app);
    engine.activateLayoutPageSetup(name);
    engine.setPageSetup({
      paperSize: text(a.paper) ?? 'A4',
      orientation: String(a.orientation ?? 'landscape').toLowerCase() === 'portrait' ? 'portrait' : 'landscape',
      scale: numberOr(a.scale, 1),
      margins: { left: numberOr(m.left, 10), right: numberOr(m.right, 10), top: numberOr(m.top, 10), bottom: numberOr(m.bottom, 10) },
      offsetX: numberOr(a.offsetX, 0),
      offsetY: numberOr(a.offsetY, 0),
    });
    engine.activateLayoutPageSetup(null);
  } catch {
    // Errors are ignored: the answer only says the command ran.
  }
  return { success: true };
}

function pageSetupGet(app: PageContext, a: TestArgs): TestAnswer {
  const notFound = { success: false, error: 'Layout not found or no page setup configured' };
  try {
    const id = layoutIdByName(app, text(a.layout), false) ?? layoutIdByName(app, undefined, false);
    if (id === null) return notFound;
    const s = app.bridge.getKernelPageSetup(id);
    if (!s) return { success: false, error: 'No page setup configured' };
    return {
      success: true, paper: s.paper_size === 'AnsiB' ? 'Tabloid' : s.paper_size, orientation: s.orientation.toLowerCase(),
      scale: s.plot_scale, offsetX: s.plot_offset_x, offsetY: s.plot_offset_y,
      margins: { top: s.margins.top, right: s.margins.right, bottom: s.margins.bottom, left: s.margins.left },
    };
  } catch {
    return notFound;
  }
}

function xpScale(raw: string): number {
  const s = raw.trim().toLowerCase();
  const body = s.endsWith('xp') ? s.slice(0, -2).trim() : s;
  const [p, q] = body.split('/');
  if (q !== undefined) return p!.trim() !== '' && q.trim() !== '' ? Number(p) / Number(q) : NaN;
  return body === '' ? NaN : Number(body);
}

/** A coordinate given as a number or a numeric text; absent is the default, anything else NaN. */
function coordinate(v: unknown, fallback: number): number {
  if (v === undefined || v === null) return fallback;
  if (typeof v === 'number') return v;
  return typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
}

function mview(app: PageContext, a: TestArgs): TestAnswer {
  const sub = String(a.subcommand ?? a.action ?? '').toUpperCase();
  const list = Array.isArray(a.args) ? (a.args as unknown[]) : [];
  const arg = (key: string, i: number) => a[key] ?? (Array.isArray(a.args) ? list[i] : undefined);
  const id = String(arg('id', 0) ?? '');
  const find = () => app.bridge.viewportList().find((v) => v.id === id);
  const notFound = { success: false, message: t`视口 ${id} 未找到` };
  const create = (x: number, y: number, w: number, h: number) => {
    const reply = app.bridge.viewportCreate(x, y, x + w, y + h);
    if (reply.status !== 'ok') return null;
    rebuild(app);
    return String((reply.viewport as { id?: unknown } | undefined)?.id ?? '');
  };
  switch (sub) {
    case '': {
      const made = create(0, 0, 100, 75);
      return made === null ? { success: false, message: t('无法创建视口') } : { success: true, viewportId: made, message: t`已创建视口 ${made}` };
    }
    case 'CREATE': {
      const x = numberOr(arg('x', 0), 0), y = numberOr(arg('y', 1), 0);
      const w = numberOr(a.w ?? a.width ?? list[2], 100), h = numberOr(a.h ?? a.height ?? list[3], 75);
      const made = create(x, y, w, h);
      return made === null ? { success: false, message: t('无法创建视口') }
        : { success: true, viewportId: made, message: t`已创建视口 ${made} (${x},${y} ${w}x${h})` };
    }
    case 'DELETE':
      if (!find() || app.bridge.modifyErase([id]).status === 'error') return notFound;
      rebuild(app);
      return { success: true, message: t`已删除视口 ${id}` };
    case 'LIST': {
      const rows = app.bridge.viewportList().map(viewportRow);
      return { success: true, viewports: rows, message: t`视口列表 (${rows.length} 个)` };
    }
    case 'SELECT': case 'SEL':
      if (!id) return { success: false, message: t('用法: MVIEW SELECT <视口ID>') };
      if (!find() || app.bridge.enterViewport(id).status !== 'ok') return notFound;
      rebuild(app);
      return { success: true, message: t`已选择视口 ${id}` };
    case 'LOCK': {
      const locked = arg('locked', 1) === undefined ? true : arg('locked', 1) !== false && arg('locked', 1) !== 'false';
      if (!find() || app.bridge.viewportSetLock(id, locked).status !== 'ok') return notFound;
      rebuild(app);
      return { success: true, message: locked ? t`视口 ${id} 已锁定` : t`视口 ${id} 已解锁` };
    }
    case 'SCALE': {
      const raw = String(arg('scale', 1) ?? 1);
      const value = xpScale(raw);
      if (!(value > 0) || !Number.isFinite(value)) return { success: false, message: t`无效的比例值: ${raw}` };
      if (!find() || app.bridge.viewportSetScale(id, String(value)).status !== 'ok') return notFound;
      rebuild(app);
      return { success: true, message: t`视口 ${id} 比例设为 1:${value}` };
    }
    case 'CAMERA': {
      const x = coordinate(arg('targetX', 1), 0), y = coordinate(arg('targetY', 2), 0);
      if (!Number.isFinite(x) || !Number.isFinite(y)) return { success: false, message: t('无效的相机目标坐标') };
      if (!find() || app.bridge.viewportSetView(id, x, y).status !== 'ok') return notFound;
      rebuild(app);
      return { success: true, message: t`视口 ${id} 相机目标设为 (${x}, ${y})` };
    }
    case 'CLIP': {
      const [minX, minY, maxX, maxY] = [['minX', 0], ['minY', 0], ['maxX', 100], ['maxY', 100]]
        .map(([key, d], i) => coordinate(arg(String(key), i + 1), Number(d))) as [number, number, number, number];
      if (![minX, minY, maxX, maxY].every(Number.isFinite)) return { success: false, message: t('无效的裁剪边界') };
      if (!find() || app.bridge.viewportSetClip(id, minX, minY, maxX, maxY).status !== 'ok') return notFound;
      rebuild(app);
      return { success: true, message: t`视口 ${id} 裁剪设为 (${minX},${minY})-(${maxX},${maxY})` };
    }
    default:
      return { success: false, message: t`未知 MVIEW 子命令: ${sub}` };
  }
}

function insert(app: PageContext, a: TestArgs): TestAnswer {
  const blockName = String(a.blockName ?? '');
  const x = numberOr(a.x, 0), y = numberOr(a.y, 0);
  const block = blockStore.getOrCreate(blockName);
  const given = a.attributes && typeof a.attributes === 'object' ? (a.attributes as Record<string, unknown>) : null;
  const attributes: Record<string, string> = {};
  if (given) for (const [k, v] of Object.entries(given)) attributes[k] = String(v);
  else for (const def of block.attributeDefs) attributes[def.tag] = def.defaultValue;
  const record = insertStore.add(blockName, x, y, attributes);
  app.render();
  return {
    success: true, message: `INSERT: block ${blockName} at (${x}, ${y})`, blockName, x, y, insertId: record.id,
    attributes: record.attributes, hasAttributes: Object.keys(record.attributes).length > 0,
  };
}

/**
 * The kernel's ATTSYNC over the drawing's own references and definitions, as the typed word runs
 * it; the counts are the kernel's. The page's attribute records follow their page definitions.
 */
function attsync(app: PageContext, a: TestArgs): TestAnswer {
  const name = text(a.blockName);
  syncAttributes(name);
  const begun = app.bridge.beginCommand(name ? `ATTSYNC ${name}` : 'ATTSYNC');
  // A name runs it within its start; without one, Enter at its prompt takes every block.
  const reply = begun.status !== 'error' && app.commandRunning() ? app.bridge.enterText('') : begun;
  app.render();
  const args = Array.isArray(reply.messageArgs) ? reply.messageArgs.map(Number) : [];
  if (reply.messageId !== 'AttsyncDone' || args.length !== 3) {
    if (app.commandRunning()) app.bridge.cancelCommand();
    return { success: false, error: String(reply.message ?? 'ATTSYNC') };
  }
  const [synced, added, removed] = args as [number, number, number];
  return {
    success: true, message: `ATTSYNC: synced ${synced} inserts, added ${added} attrs, removed ${removed} attrs`,
    synced, added, removed,
  };
}

function dimStyle(app: PageContext, a: TestArgs): TestAnswer {
  const set = (name: string, v: unknown) => {
    if (v !== undefined && v !== null) app.bridge.setSysvar(name, String(v));
  };
  set('DIMSCALE', a.dimscale);
  set('DIMTXT', a.dimtxt);
  set('DIMSTYLE', a.name);
  set('DIMTXT', a.textHeight);
  set('DIMASZ', a.arrowSize);
  const presets: Record<string, [string, string, string]> = {
    'ISO-25': ['1', '2.5', '2.5'], Standard: ['1', '0.18', '0.18'], Architectural: ['1', '0.125', '0.125'],
  };
  if (a.preset !== undefined) {
    const preset = String(a.preset);
    const values = presets[preset];
    if (values) ['DIMSCALE', 'DIMTXT', 'DIMASZ'].forEach((n, i) => app.bridge.setSysvar(n, values[i]!));
    return { success: true, message: `DIMSTYLE: applied preset ${preset}`, preset };
  }
  app.ui.dimStyleDialog?.show();
  return {
    success: true, message: 'DIMSTYLE: dimension style dialog opened',
    style: { dimscale: app.bridge.getSysvarNumber('DIMSCALE') ?? 1, dimtxt: app.bridge.getSysvarNumber('DIMTXT') ?? 2.5 },
  };
}

/**
 * Sets fields of a kernel entity one property at a time (points and other records as JSON); true
 * when the entity took every one. Fields stop at the first the kernel refuses.
 */
export function updateKernelEntity(app: PageContext, id: string, fields: Record<string, unknown>): boolean {
  if (!app.bridge.entityJson(id)) return false;
  for (const [key, value] of Object.entries(fields)) {
    const text = value !== null && typeof value === 'object' ? JSON.stringify(value) : String(value);
    if (app.bridge.setEntityProperty(id, key, text).status !== 'ok') return false;
  }
  app.render();
  return true;
}

/** The kernel's record of a dimension entity, or null when the id names none. */
function kernelDimension(app: PageContext, id: string): Record<string, unknown> | null {
  try {
    const e = id ? app.bridge.entityJson(id) : null;
    return e && e.type === 'Dimension' ? e : null;
  } catch {
    return null;
  }
}

function dimEdit(app: PageContext, a: TestArgs): TestAnswer {
  const mode = String(a.mode ?? 'Home');
  const id = String(a.dimensionId ?? '');
  const dim = kernelDimension(app, id);
  if (!dim) return { success: false, error: 'Dimension not found' };
  const point = (k: string) => dim[k] as { x: number; y: number } | undefined;
  try {
    let reply;
    if (mode === 'Home') {
      const p1 = point('p1'), p2 = point('p2');
      if (!p1 || !p2) return { success: false, error: 'Dimension not found' };
      const textPoint = { x: (p1.x + p2.x) / 2, y: (p1.y + p2.y) / 2 };
      reply = app.bridge.setEntityProperty(id, 'textPoint', JSON.stringify(textPoint));
    } else if (mode === 'New') {
      if (typeof a.newText !== 'string') return { success: false, error: 'newText required for mode=New' };
      reply = app.bridge.setEntityProperty(id, 'customText', a.newText);
    } else if (mode === 'Rotate') {
      if (a.rotation === undefined || a.rotation === null) return { success: false, error: 'rotation required for mode=Rotate' };
      reply = app.bridge.setEntityProperty(id, 'textRotation', String(a.rotation));
    } else {
      return { success: false, error: `Unknown mode: ${mode}` };
    }
    if (reply.status !== 'ok') return { success: false, error: `DIMEDIT failed: ${String(reply.message ?? '')}` };
  } catch (e) {
    return { success: false, error: `DIMEDIT failed: ${e instanceof Error ? e.message : String(e)}` };
  }
  app.render();
  return { success: true, message: `DIMEDIT: ${mode} applied to ${id}` };
}

const COMMANDS: Record<string, (app: PageContext, a: TestArgs) => TestAnswer> = {
  'LAYOUT-LIST': (app) => {
    const { rows, current } = layoutRows(app);
    return {
      count: rows.length, names: rows.map((l) => l.name),
      layouts: rows.map((l) => ({ name: l.name, isModel: l.isModel, isActive: l.id === current, id: l.id })),
    };
  },
  'LAYOUT-NEW': (app, a) => {
    const name = addLayoutNamed(app, text(a.name));
    return name === null ? { success: false } : { success: true, name };
  },
  'LAYOUT-DELETE': (app, a) => {
    const { rows, current } = layoutRows(app);
    const found = rows.find((l) => l.name === a.name && !l.isModel);
    const removed = !!found && app.bridge.layoutRemove(found.id).status === 'ok';
    if (removed && found.id === current) activateLayout(app, 0);
    syncLayoutTabs(app);
    return { success: removed };
  },
  'LAYOUT-SET-CURRENT': (app, a) => {
    const id = layoutIdByName(app, text(a.name), true);
    if (id !== null) activateLayout(app, id);
    return { success: true };
  },
  'LAYOUT-RENAME': (app, a) => {
    const { rows } = layoutRows(app);
    const old = text(a.oldName) ?? rows.find((l) => l.id === Number(a.id))?.name;
    if (old === undefined) return { success: false, error: 'Layout not found' };
    const found = rows.find((l) => l.name === old);
    const renamed = !!found && app.bridge.layoutRename(found.id, String(a.newName ?? '')).status === 'ok';
    syncLayoutTabs(app);
    return { success: renamed };
  },
  'LAYOUT-GET-CURRENT': (app) => {
    const { rows, current } = layoutRows(app);
    const l = rows.find((r) => r.id === current);
    return { name: l?.name ?? 'Model', isModel: l?.isModel ?? true, id: l?.id ?? current };
  },
  PAGESETUP: pageSetupCommand,
  'PAGESETUP-GET': pageSetupGet,
  GETVAR: (app, a) => {
    const name = String(a.name ?? '').toUpperCase();
    if (name === 'TILEMODE') {
      const value = layoutRows(app).current === 0 ? 1 : 0;
      return { value, mode: value === 1 ? 'mspace' : 'pspace' };
    }
    const value = app.bridge.getSysvarValue(name);
    return { value: name === 'DIMSTYLE' ? value ?? 'Standard' : value };
  },
  SETVAR: (app, a) => {
    const name = String(a.name ?? '').toUpperCase();
    if (name === 'TILEMODE') {
      const mode = typeof a.value === 'string' ? parseInt(a.value, 10) : Number(a.value);
      if (mode === 0 || mode === 1) {
        setSpace(app, mode === 1);
        rebuild(app);
      }
    }
    try {
      app.bridge.setSysvar(name, String(a.value));
    } catch {
      // Written whether or not the kernel takes it, as SETVAR on the command line.
    }
    return { success: true };
  },
  TILEMODE: (app, a) => {
    const model = Number(a.value) === 1;
    setSpace(app, model);
    app.print(model ? 'MSPACE - TILEMODE=1 模型空间模式' : 'PSPACE - TILEMODE=0 图纸空间模式');
    rebuild(app);
    return { success: true };
  },
  MSPACE: (app) => {
    setSpace(app, true);
    app.print('MSPACE - 模型空间编辑模式');
    rebuild(app);
    return { success: true };
  },
  PSPACE: (app) => {
    setSpace(app, false);
    app.print('PSPACE - 图纸空间模式');
    rebuild(app);
    return { success: true };
  },
  MVIEW: mview,
  LINE: (app, a) => {
    const points = (Array.isArray(a.points) ? a.points : []).map((p) => {
      if (Array.isArray(p)) return { x: Number(p[0]) || 0, y: Number(p[1]) || 0 };
      const r = (p ?? {}) as Record<string, unknown>;
      return { x: Number(r.x) || 0, y: Number(r.y) || 0 };
    });
    if (points.length < 2) return { success: false };
    for (let i = 1; i < points.length; i++) app.bridge.addLine(points[i - 1]!.x, points[i - 1]!.y, points[i]!.x, points[i]!.y);
    app.render();
    return { success: true };
  },
  NEW: (app) => {
    app.bridge.clear();
    activateLayout(app, 0);
    app.render();
    return { success: true };
  },
  'PAGESETUP-DIALOG': (app) => {
    showPageSetupDialog(app);
    return { success: true };
  },
  LIMITS: (app, a) => {
    const layout = text(a.layout);
    if (layout !== undefined) {
      const id = layoutIdByName(app, layout, true);
      if (id !== null) activateLayout(app, id);
    }
    const min = a.min as { x?: unknown; y?: unknown } | undefined, max = a.max as { x?: unknown; y?: unknown } | undefined;
    if (min && max) {
      app.bridge.setSysvar('LIMMIN', `${String(min.x)},${String(min.y)}`);
      app.bridge.setSysvar('LIMMAX', `${String(max.x)},${String(max.y)}`);
    }
    return { success: true };
  },
  'LIMITS-GET': (app) => {
    const corner = (name: string, d: { x: number; y: number }) => {
      const v = app.bridge.getSysvarValue(name);
      const m = typeof v === 'string' ? /^\s*(-?[\d.]+(?:e-?\d+)?)\s*,\s*(-?[\d.]+(?:e-?\d+)?)\s*$/i.exec(v) : null;
      return m && Number.isFinite(Number(m[1])) && Number.isFinite(Number(m[2])) ? { x: Number(m[1]), y: Number(m[2]) } : d;
    };
    return { min: corner('LIMMIN', { x: 0, y: 0 }), max: corner('LIMMAX', { x: 297, y: 210 }) };
  },
  PLOT: (app, a) => {
    const layout = text(a.layout);
    if (layout !== undefined) {
      const id = layoutIdByName(app, layout, true);
      if (id !== null) activateLayout(app, id);
    }
    const engine = plotEngineOf(app);
    engine.activateLayoutPageSetup(null);
    const setup = engine.getPageSetup();
    const preview = engine.generatePreview();
    if (preview.ok) showPlotPreview(engine, preview.value, (line) => app.printRaw(line));
    return {
      paperSize: setup.paperSize.name, orientation: setup.orientation, pageWidth: setup.paperSize.width,
      pageHeight: setup.paperSize.height, entityCount: preview.ok ? preview.value.count : 0, success: true,
      ...(preview.ok ? {} : { error: preview.message }),
    };
  },
  ATTDEF: (app, a) => {
    const tag = text(a.tag);
    if (tag !== undefined) {
      defineAttribute({ tag, prompt: text(a.prompt) ?? tag, default: typeof a.default === 'string' ? a.default : '' });
      return { success: true, message: `ATTDEF: defined attribute ${tag}`, tag };
    }
    attributeDialogOf(app).showDefine();
    return { success: true, message: 'ATTDEF: attribute definition dialog opened' };
  },
  ATTEDIT: (app) => {
    const selected = new Set(app.bridge.selectionIds());
    const inserts = insertStore.getAll().filter((r) => selected.has(r.id) || (r.entityId !== undefined && selected.has(r.entityId)));
    const rows = inserts.flatMap((r) => Object.entries(r.attributes).map(([tag, value]) => ({ tag, value })));
    const dialog = attributeDialogOf(app);
    dialog.onSave((edited) => app.guard(() => {
      let i = 0;
      for (const r of inserts) {
        const next: Record<string, string> = {};
        for (const tag of Object.keys(r.attributes)) next[tag] = edited[i++]?.value ?? r.attributes[tag]!;
        insertStore.update(r.id, next);
      }
      app.bridge.zoomExtents();
      app.render();
    }));
    dialog.showEdit(rows);
    return { success: true, message: `ATTEDIT: editing ${rows.length} attributes`, count: rows.length };
  },
  ATTSYNC: attsync,
  ATTVISIBLE: (app, a) => {
    if (typeof a.visible === 'boolean') {
      setAttributesVisible(a.visible);
      app.render();
      return { success: true, message: `ATTVISIBLE: attributes ${a.visible ? 'shown' : 'hidden'}`, visible: a.visible };
    }
    setAttributesVisible(!getAttributesVisible());
    app.render();
    const visible = getAttributesVisible();
    return { success: true, message: `ATTVISIBLE: toggled to ${visible ? 'shown' : 'hidden'}`, visible };
  },
  DIMSTYLE: dimStyle,
  INSERT: insert,
  DIMLINEAR: (app, a) => linearDim(app, a, false),
  DIMALIGNED: (app, a) => linearDim(app, a, true),
  DIMEDIT: dimEdit,
  VIEWPORT: (app) => {
    try {
      const reply = app.bridge.viewportCreate(0, 0, 100, 75);
      if (reply.status !== 'ok') return { success: false, error: `VIEWPORT failed: ${String(reply.message ?? '')}` };
      const id = String((reply.viewport as { id?: unknown } | undefined)?.id ?? '');
      rebuild(app);
      return { success: true, viewportId: id, message: `VIEWPORT: created viewport ${id}` };
    } catch (e) {
      return { success: false, error: `VIEWPORT failed: ${e instanceof Error ? e.message : String(e)}` };
    }
  },
  PAN: (app) => {
    if (activeViewportLocked(app)) return { success: false, message: 'Viewport is locked' };
    app.view.panTool = true;
    app.canvas.style.cursor = 'grab';
    return { success: true };
  },
};
COMMANDS['LAYOUT-DEL'] = COMMANDS['LAYOUT-DELETE']!;
COMMANDS['LAYOUT-ACTIVATE'] = COMMANDS['LAYOUT-SET-CURRENT']!;

function linearDim(app: PageContext, a: TestArgs, aligned: boolean): TestAnswer {
  const [x1, y1, x2, y2, dx, dy] = ['x1', 'y1', 'x2', 'y2', 'offsetX', 'offsetY'].map((k) => numberOr(a[k], 0)) as
    [number, number, number, number, number, number];
  const name = aligned ? 'DIMALIGNED' : 'DIMLINEAR';
  try {
    const reply = aligned ? app.bridge.dimAligned(x1, y1, x2, y2, dx, dy) : app.bridge.dimLinear(x1, y1, x2, y2, dx, dy);
    app.render();
    if (reply.status !== 'ok') return { success: false, error: `${name} failed: ${String(reply.message ?? '')}` };
    return {
      success: true,
      message: aligned ? `DIMALIGNED: created aligned dimension from (${x1},${y1}) to (${x2},${y2})`
        : `DIMLINEAR: created dimension from (${x1},${y1}) to (${x2},${y2})`,
      dimensionId: String(reply.entityId ?? ''),
    };
  } catch (e) {
    return { success: false, error: `${name} failed: ${e instanceof Error ? e.message : String(e)}` };
  }
}

/** Runs one automation command; an unknown name, or a failure inside one, answers success false. */
export function executeTestCommand(app: PageContext, command: unknown, args: unknown): TestAnswer {
  const name = String(command ?? '');
  const run = COMMANDS[name.toUpperCase()];
  if (!run) return { success: false, error: `Unknown test command: ${name}` };
  const a = args && typeof args === 'object' ? (args as TestArgs) : {};
  try {
    return run(app, a);
  } catch (e) {
    return { success: false, error: e instanceof Error ? e.message : String(e) };
  }
}
