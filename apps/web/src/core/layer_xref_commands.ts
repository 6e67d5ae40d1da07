// The layer, external-reference and attribute commands of the page and the three panels they
// open: LAYER (and the status bar's layer button) opens the layer panel, the LAY… words change
// layers by the selection, XREF and its relatives manage references through the kernel with the
// files the user chooses, and ATTDEF, ATTEDIT, ATTSYNC and ATTVISIBLE reach the attribute store.
import { t } from '../i18n/i18n';
import { AttributeDialog, type AttributeDefinitionRow } from '../widgets/attribute_dialog';
import { LayerManager, type LayerAction, type LayerRow } from '../widgets/layer_manager';
import { XrefPanel, type XrefFileSource, type XrefRow } from '../widgets/xref_panel';
import {
  blockStore, defineAttribute, getAttributesVisible, insertStore, setAttributesVisible, type InsertRecord,
} from './block_attributes';
import type { CommandReply } from '../bridge/kernel_bridge';
import type { PageContext } from './page_state';
import type { ShellBridge } from './shell_bridge';

type Input = { text: string; words: string[]; upper: string[]; word: string };
type Handler = (app: PageContext, input: Input) => void;

export const XREF_NEST_POLICY = {
  maxDepth: 16,
  firstOverLimitDepth: 17,
  overLimitTemplate: (depth: number) => t`XREF 嵌套深度超限（当前 ${depth}，上限 16）— 见 XREFNEST / XREFMATRIX`,
};

export const XREF_BROWSER_NOTE = '浏览器只能读取用户选择的文件：重载时请在外部参照面板中重新选择参照文件。';

export function formatXrefMatrix(): string[] {
  return [
    'XREF 能力矩阵:',
    '  ATTACH / OVERLAY  附加或覆盖 DXF 参照（浏览器：通过文件选择读取）',
    '  RELOAD / UNLOAD   重载或卸载；嵌套参照从已选择的文件中读取',
    '  DETACH            分离参照及其嵌套参照',
    '  BIND / INSERT     绑定为普通块',
    '  XCLIP             剪裁块参照',
  ].map((line) => t(line));
}

export function formatXrefNestPolicy(): string[] {
  return [
    t`XREF 嵌套上限: ${XREF_NEST_POLICY.maxDepth} 层（第 ${XREF_NEST_POLICY.firstOverLimitDepth} 层起报错）`,
    t('循环参照（A 参照 B，B 又参照 A）在附加时被检测并拒绝，不会加载。'),
    t('OVERLAY 参照不加载其嵌套参照。'),
  ];
}

interface Panels {
  layers: LayerManager | null;
  xrefs: XrefPanel | null;
  attributes: AttributeDialog | null;
  /** Texts of the reference files the user chose, by lower-case file name. */
  files: Map<string, string>;
  layisoHidden: string[];
}

const panels = new WeakMap<object, Panels>();

function state(app: PageContext): Panels {
  let p = panels.get(app);
  if (!p) {
    p = { layers: null, xrefs: null, attributes: null, files: new Map(), layisoHidden: [] };
    panels.set(app, p);
  }
  return p;
}

function fileKey(path: string): string {
  return (path.split(/[\\/]/).pop() ?? path).toLowerCase();
}

function failed(reply: { status?: unknown; message?: unknown }): string | null {
  return reply.status === 'error' ? String(reply.message ?? t('未知错误')) : null;
}

// ---- layers -------------------------------------------------------------------------------------

function layerRows(app: PageContext): LayerRow[] {
  return app.bridge.layers().map((l) => ({
    id: l.name, name: l.name, color: l.color ?? '#ffffff', linetype: l.linetype ?? 'Continuous',
    lineweight: typeof l.lineweight === 'number' ? l.lineweight : 0, visible: l.visible !== false,
    frozen: l.frozen === true, locked: l.locked === true, current: l.current === true,
    plot: (l as { plot?: boolean }).plot !== false,
  }));
}

/** Brings the layer panel and the status bar's current layer in line with the kernel. */
export function syncLayers(app: PageContext): void {
  const rows = layerRows(app);
  state(app).layers?.setLayers(rows);
  const current = rows.find((r) => r.current);
  if (current) app.ui.statusBar?.setCurrentLayer(current.name);
}

/** A new layer's default name in the interface's language: "Layer1", "图层1", ... */
function nextLayerName(app: PageContext): string {
  const taken = new Set(app.bridge.layers().map((l) => l.name));
  const stem = t('图层');
  let n = 1;
  while (taken.has(`${stem}${n}`)) n++;
  return `${stem}${n}`;
}

function changeLayer(app: PageContext, name: string, action: LayerAction, value?: unknown): void {
  const b = app.bridge;
  let reply;
  switch (action) {
    case 'create':
      reply = b.addLayer(nextLayerName(app));
      break;
    case 'delete':
      reply = b.deleteLayer(name);
      break;
    case 'rename':
      reply = b.renameLayer(name, String(value));
      break;
    case 'visible': case 'frozen': case 'locked': case 'plot':
      reply = b.setLayerProperty(name, action, value ? '1' : '0');
      break;
    default:
      reply = b.setLayerProperty(name, action, String(value));
  }
  const error = failed(reply);
  if (error) app.printRaw(`${t('图层: ')}${error}`);
  syncLayers(app);
  app.render();
}

export function openLayerManager(app: PageContext): LayerManager | null {
  const s = state(app);
  if (!s.layers) {
    const host = document.getElementById('layer-manager-container');
    if (!host) return null;
    const manager = new LayerManager(host);
    manager.onLayerChange((id, action, value) => app.guard(() => changeLayer(app, id, action, value)));
    manager.onLayerSelect((name) => app.guard(() => {
      const error = failed(app.bridge.setCurrentLayer(name));
      if (error) app.printRaw(`${t('图层: ')}${error}`);
      syncLayers(app);
      app.render();
    }));
    manager.onClose(() => {
      manager.hide();
      app.renderer?.resize();
      app.render();
    });
    s.layers = manager;
  }
  s.layers.show();
  syncLayers(app);
  app.renderer?.resize();
  app.render();
  return s.layers;
}

/** Brings a side panel's container into sight, moving the page as little as it can. */
export function scrollPanelIntoView(id: string): void {
  const host = document.getElementById(id);
  if (host && typeof host.scrollIntoView === 'function') host.scrollIntoView({ behavior: 'smooth', block: 'nearest' });
}

/** The layer names of the selected entities, each once. */
function selectionLayers(app: PageContext): string[] {
  const names: string[] = [];
  for (const id of app.bridge.selectionIds()) {
    const layer = app.bridge.entityJson(id)?.layer;
    if (typeof layer === 'string' && layer && !names.includes(layer)) names.push(layer);
  }
  return names;
}

function setEach(app: PageContext, names: string[], key: string, value: string): number {
  let n = 0;
  for (const name of names) if (app.bridge.setLayerProperty(name, key, value).status !== 'error') n++;
  syncLayers(app);
  app.render();
  return n;
}

const layerWords: [string[], Handler][] = [
  [['LAYER'], (app) => {
    openLayerManager(app);
    scrollPanelIntoView('layer-manager-container');
    app.print('LAYER: 已打开图层管理面板（命令行用 -LAYER）');
    app.flash(t('图层管理'));
  }],
  [['LAYON'], (app) => {
    const sel = selectionLayers(app);
    if (sel.length) {
      const n = setEach(app, sel, 'visible', '1');
      app.printRaw(t`LAYON: 已打开选中对象所在 ${n} 个图层`);
    } else {
      setEach(app, app.bridge.layers().map((l) => l.name), 'visible', '1');
      app.print('LAYON: 已打开所有图层');
    }
  }],
  [['LAYOFF'], (app) => {
    const sel = selectionLayers(app);
    if (!sel.length) return app.print('LAYOFF: 请先选择对象（将关闭选中对象所在图层）');
    const current = app.bridge.layers().find((l) => l.current)?.name;
    const n = setEach(app, sel.filter((l) => l !== current && l !== '0'), 'visible', '0');
    app.printRaw(t`LAYOFF: 已关闭选中对象所在 ${n} 个图层`);
  }],
  [['LAYTHAW'], (app) => {
    setEach(app, app.bridge.layers().map((l) => l.name), 'frozen', '0');
    app.print('LAYTHAW: 已解冻所有图层');
  }],
  [['LAYFREEZE'], (app) => {
    setEach(app, app.bridge.layers().filter((l) => !l.current && l.name !== '0').map((l) => l.name), 'frozen', '1');
    app.print('LAYFREEZE: 已冻结非当前图层');
  }],
  [['LAYLOCK', 'LAYUNLOCK'], (app, { word }) => {
    const lock = word === 'LAYLOCK';
    const sel = selectionLayers(app);
    if (!sel.length) {
      return app.printRaw(lock ? t('LAYLOCK: 请先选择对象（将锁定选中对象所在图层）') : t('LAYUNLOCK: 请先选择对象（将解锁选中对象所在图层）'));
    }
    const n = setEach(app, sel, 'locked', lock ? '1' : '0');
    app.printRaw(lock ? t`LAYLOCK: 已锁定选中对象所在 ${n} 个图层` : t`LAYUNLOCK: 已解锁选中对象所在 ${n} 个图层`);
  }],
  [['LAYMCUR'], (app) => {
    const first = app.bridge.selectionIds()[0];
    if (!first) return app.print('LAYMCUR: 请先选择对象（将选中对象所在图层设为当前图层）');
    const layer = app.bridge.entityJson(first)?.layer;
    if (typeof layer !== 'string' || !layer) return app.print('LAYMCUR: 无法确定选中对象图层');
    const error = failed(app.bridge.setCurrentLayer(layer));
    if (error) return app.printRaw(`LAYMCUR: ${error}`);
    syncLayers(app);
    app.printRaw(t`LAYMCUR: 已将当前图层设为 ${layer}`);
  }],
  [['LAYISO'], (app) => {
    if (!app.bridge.selectionIds().length) return app.print('LAYISO: 请先选择对象');
    const keep = selectionLayers(app);
    if (!keep.length) return app.print('LAYISO: 无法确定选中对象图层');
    const s = state(app);
    s.layisoHidden = [];
    for (const l of app.bridge.layers()) {
      if (keep.includes(l.name) || l.visible === false) continue;
      app.bridge.setLayerProperty(l.name, 'visible', 'false');
      s.layisoHidden.push(l.name);
    }
    syncLayers(app);
    app.printRaw(t`LAYISO: 已隔离 ${keep.join(', ')}（隐藏 ${s.layisoHidden.length} 个图层）`);
    app.render();
  }],
  [['LAYUNISO'], (app) => {
    const s = state(app);
    for (const name of s.layisoHidden) app.bridge.setLayerProperty(name, 'visible', 'true');
    const n = s.layisoHidden.length;
    s.layisoHidden = [];
    syncLayers(app);
    app.printRaw(t`LAYUNISO: 已恢复 ${n} 个图层`);
    app.render();
  }],
];

// ---- external references ------------------------------------------------------------------------

export function syncXrefs(app: PageContext): void {
  const panel = state(app).xrefs;
  if (!panel) return;
  let rows: XrefRow[] = [];
  try {
    rows = app.bridge.listXrefs() as unknown as XrefRow[];
  } catch {
    rows = [];
  }
  panel.updateXrefs(rows);
}

/** The arguments of an action: the name, the path, the file's text when known and every file chosen. */
function xrefArgs(app: PageContext, name: string, path: string, text?: string): string {
  const files = Object.fromEntries(state(app).files);
  const content = text ?? (path ? state(app).files.get(fileKey(path)) : undefined);
  return JSON.stringify({ name, path, ...(content !== undefined ? { content } : {}), files });
}

function topOf(app: PageContext, name: string): Record<string, unknown> | undefined {
  const all = app.bridge.listXrefs();
  let rec = all.find((r) => r.name === name);
  while (rec && typeof rec.parent === 'string' && rec.parent) {
    const parent = rec.parent;
    rec = all.find((r) => r.name === parent);
  }
  return rec;
}

function xrefAction(app: PageContext, action: string, name: string, path: string, text?: string): void {
  const s = state(app);
  if (text !== undefined) s.files.set(fileKey(path), text);
  if (action === 'LOADFILE') {
    // A chosen file for a reference: its top reference is read again with every file known.
    const top = topOf(app, name);
    if (!top) return app.printRaw(t`XREF: 未找到 "${name}"`);
    action = 'RELOAD';
    name = String(top.name);
    path = String(top.path ?? '');
  }
  if (action === 'XCLIP_NEW') {
    app.printRaw(t`XCLIP: 请选择参照 ${name} 的块参照并指定剪裁边界`);
    app.execute('XCLIP');
    return;
  }
  const kind = action.toLowerCase();
  const args = kind === 'attach' || kind === 'overlay' || kind === 'reload'
    ? xrefArgs(app, name, path, kind === 'reload' ? undefined : text)
    : JSON.stringify({ name });
  const reply = app.bridge.xrefCommand(kind, args);
  if (reply.status === 'error') {
    app.printRaw(t`XREF ${action} 失败: ${String(reply.message ?? t('未知错误'))}`);
  } else if (kind === 'reload') {
    const names = Array.isArray(reply.reloaded) ? (reply.reloaded as unknown[]).map(String) : [];
    const note = reply.note ? `（${String(reply.note)}）` : '';
    app.printRaw(`XREF RELOAD: ${names.length ? names.join(', ') : name || t('（无参照）')}${note}`);
  } else {
    app.printRaw(String(reply.message ?? t`XREF ${action} 完成`) + (kind === 'overlay' ? t('（overlay，不加载嵌套）') : ''));
    if (reply.note) app.printRaw(t`（${String(reply.note)}）`);
  }
  syncXrefs(app);
  syncLayers(app);
  app.render();
}

/** The host's open dialog, then the host's read of the one path it granted. */
export function hostXrefFileSource(shell: ShellBridge): XrefFileSource {
  return async () => {
    const path = await shell.invoke('open_file_dialog');
    if (typeof path !== 'string' || path === '') return null;
    const text = await shell.invoke('read_dxf_file', { path });
    return typeof text === 'string' ? { path, text } : null;
  };
}

export function openXrefPanel(app: PageContext, show?: boolean): XrefPanel | null {
  const s = state(app);
  if (!s.xrefs) {
    const host = document.getElementById('xref-panel-container');
    if (!host) return null;
    const panel = new XrefPanel(host);
    panel.onXrefAction((action, name, path, text) => app.guard(() => xrefAction(app, action, name, path, text)));
    // In the desktop host the host's own dialog chooses the file, which grants the host that path
    // and no other; the page then asks the host to read exactly it.
    if (app.shell.isDesktopShell) {
      panel.setFileSource(hostXrefFileSource(app.shell), (message) => app.printRaw(t`外部参照文件读取失败: ${message}`));
    }
    s.xrefs = panel;
  }
  s.xrefs.toggle(show);
  syncXrefs(app);
  app.renderer?.resize();
  app.render();
  return s.xrefs;
}

function chooseXrefFile(app: PageContext, action: 'ATTACH' | 'OVERLAY'): void {
  const panel = openXrefPanel(app, true);
  const button = panel?.root.querySelector<HTMLButtonElement>(`button[data-action=${action}]`);
  button?.click();
  app.printRaw(action === 'ATTACH' ? t('XATTACH: 请选择要附加的 DXF 文件') : t('XREF OVERLAY: 请选择要覆盖的 DXF 文件'));
}

function xrefCommand(app: PageContext, { words, upper }: Input): void {
  const sub = upper[1] ?? '';
  const rest = words.slice(2).join(' ');
  switch (sub) {
    case '':
      openXrefPanel(app);
      app.print('XREF 面板已显示');
      return;
    case 'MATRIX': case 'HELP':
      formatXrefMatrix().forEach((l) => app.printRaw(l));
      return;
    case 'NEST': case 'DEPTH': case 'NESTINFO':
      formatXrefNestPolicy().forEach((l) => app.printRaw(l));
      return;
    case 'NESTPROBE': {
      if (rest && !/^\d+$/.test(rest)) return app.print('Usage: XREF NESTPROBE [depth]  （非负整数；默认 17）');
      const d = rest ? Number(rest) : XREF_NEST_POLICY.firstOverLimitDepth;
      const max = XREF_NEST_POLICY.maxDepth;
      app.printRaw(d <= max
        ? t`XREF NESTPROBE: 深度 ${d} ≤ 上限 ${max}（未超限；内核在 depth>${max} 时报错，试 ${XREF_NEST_POLICY.firstOverLimitDepth}）`
        : XREF_NEST_POLICY.overLimitTemplate(d));
      return;
    }
    case 'LIST': {
      const list = app.bridge.listXrefs();
      if (!list.length) return app.print('无外部参照');
      app.printRaw(t`已附加 ${list.length} 个外部参照:`);
      for (const r of list) {
        app.printRaw(`  ${String(r.name)} = ${String(r.path)} [${String(r.state)}${r.isOverlay === true ? ' overlay' : ''}]`);
      }
      return;
    }
    case 'RELOAD': {
      xrefAction(app, 'RELOAD', rest, '');
      app.printRaw(t(XREF_BROWSER_NOTE));
      return;
    }
    case 'BIND': case 'INSERT': case 'DETACH': case 'UNLOAD': {
      if (!rest) return app.printRaw(`Usage: XREF ${sub} <name>`);
      const reply = app.bridge.xrefCommand(sub.toLowerCase(), JSON.stringify({ name: rest }));
      if (reply.status === 'error') return app.printRaw(t`XREF ${sub} 失败: ${String(reply.message ?? '')}`);
      app.printRaw(sub === 'BIND' || sub === 'INSERT'
        ? t`XREF ${sub}: ${rest} → 块 ${String(reply.blockName ?? rest)}` : `XREF ${sub}: ${rest}`);
      syncXrefs(app);
      app.render();
      return;
    }
    case 'ATTACH': case 'OVERLAY': {
      const text = words.slice(2).join(' ');
      const at = text.indexOf('=');
      if (!text) return chooseXrefFile(app, sub);
      const name = at > 0 ? text.slice(0, at).trim() : '';
      const path = at > 0 ? text.slice(at + 1).trim() : '';
      if (!name || !path) return app.printRaw(`Usage: XREF ${sub} name=path`);
      xrefAction(app, sub, name, path);
      return;
    }
    default:
      app.printRaw('Usage: XREF [ATTACH name=path | OVERLAY name=path | LIST | DETACH name | RELOAD [name] | BIND name | INSERT name | MATRIX]');
  }
}

const xrefWords: [string[], Handler][] = [
  [['XREF', 'XREFLIST'], (app, input) => xrefCommand(app, input.word === 'XREFLIST'
    ? { ...input, upper: ['XREF', 'LIST'], words: ['XREF', 'LIST'] } : input)],
  [['XREFATTACH'], (app, { words }) => {
    const rest = words.slice(1).join(' ');
    if (rest) xrefCommand(app, { text: '', word: 'XREF', upper: ['XREF', 'ATTACH'], words: ['XREF', 'ATTACH', rest] });
    else chooseXrefFile(app, 'ATTACH');
  }],
  [['XREFDETACH', 'XREFUNLOAD', 'XREFRELOAD'], (app, { word, words }) => {
    const sub = word === 'XREFUNLOAD' ? 'UNLOAD' : word === 'XREFRELOAD' ? 'RELOAD' : 'DETACH';
    xrefCommand(app, { text: '', word: 'XREF', upper: ['XREF', sub], words: ['XREF', sub, ...words.slice(1)] });
  }],
  // XREFMATRIX and XREFNEST print the dispatcher's information tables.
];

// ---- attributes ---------------------------------------------------------------------------------

export function attributeDialogOf(app: PageContext): AttributeDialog {
  const s = state(app);
  if (!s.attributes) {
    const dialog = new AttributeDialog();
    dialog.onDefine((defs) => app.guard(() => placeDefinitions(app, defs)));
    s.attributes = dialog;
  }
  return s.attributes;
}

/** Text pitch of definitions placed one below another, in text heights. */
const DEFINITION_PITCH = 5 / 3;

/** Answers the kernel's ATTDEF questions for one definition, up to (and with `at`, including) the point. */
function runAttdef(app: PageContext, def: AttributeDefinitionRow, at?: { x: number; y: number }): CommandReply {
  const begun = app.bridge.beginCommand('ATTDEF');
  if (begun.status === 'error') return begun;
  let reply = begun;
  const answers = [def.tag, def.prompt, def.defaultValue, ''];
  if (at) answers.push(`${at.x},${at.y}`);
  for (const answer of answers) {
    reply = app.bridge.enterText(answer);
    if (reply.status === 'error') break;
  }
  return reply;
}

/**
 * The definitions go to the attribute store and all of them into the drawing: the user places
 * the first with the kernel's ATTDEF, the others follow one below another from there.
 */
function placeDefinitions(app: PageContext, defs: AttributeDefinitionRow[]): void {
  if (!defs.length) return;
  for (const d of defs) defineAttribute({ tag: d.tag, prompt: d.prompt, default: d.defaultValue });
  const [first, ...rest] = defs;
  const reply = runAttdef(app, first!);
  if (reply.status === 'error') return app.printRaw(String(reply.message ?? t('ATTDEF 启动失败')));
  app.updateCommandLinePrompt(reply);
  if (!rest.length) return;
  app.pending.afterCommand = (done) => app.guard(() => {
    const placed = typeof done.entityId === 'string' ? app.bridge.entityJson(done.entityId) : null;
    if (!placed) return app.printRaw(t`ATTDEF: 其余 ${rest.length} 个属性定义未放置`);
    const height = Number(placed.height) > 0 ? Number(placed.height) : 2.5;
    let y = Number(placed.y);
    for (const def of rest) {
      y -= height * DEFINITION_PITCH;
      const r = runAttdef(app, def, { x: Number(placed.x), y });
      if (r.status === 'error') {
        app.bridge.cancelCommand();
        return app.printRaw(String(r.message ?? 'ATTDEF'));
      }
    }
    app.printRaw(t`ATTDEF: 已放置 ${defs.length} 个属性定义`);
    app.updateCommandLinePrompt(app.bridge.commandState());
    app.render();
  });
}

/** The attribute editor on one block reference: a row per attribute, saved as one undo step. */
function editAttributes(app: PageContext, id: string): void {
  const record = app.bridge.entityJson(id);
  if (!record || typeof record.block_name !== 'string') return app.print('ATTEDIT: 未选中块参照');
  const rows = (Array.isArray(record.attributes) ? record.attributes as { tag?: unknown; value?: unknown }[] : [])
    .map((a) => ({ tag: String(a.tag ?? ''), value: String(a.value ?? '') }));
  const before = new Map(rows.map((r) => [r.tag, r.value]));
  const dialog = attributeDialogOf(app);
  dialog.onSave((edited) => app.guard(() => {
    const changed = Object.fromEntries(edited.filter((r) => before.get(r.tag) !== r.value).map((r) => [r.tag, r.value]));
    if (Object.keys(changed).length === 0) return;
    const reply = app.bridge.setEntityProperty(id, 'attributes', JSON.stringify(changed));
    if (reply.status !== 'ok') return app.printRaw(String(reply.message ?? 'ATTEDIT'));
    app.printRaw(t`ATTEDIT: 已更新 ${Object.keys(changed).length} 个属性值`);
    app.render();
  }));
  dialog.showEdit(rows);
  app.print('ATTEDIT: 属性编辑对话框已打开');
}

/**
 * Records a block reference the kernel placed in the page's insert store, with the block's
 * attribute values, so that ATTSYNC and the automation hooks see the drawing's real inserts.
 */
export function recordKernelInsert(app: PageContext, entityId: string): InsertRecord | null {
  const e = app.bridge.entityJson(entityId);
  if (!e || typeof e.block_name !== 'string') return null;
  const attributes: Record<string, string> = {};
  for (const a of Array.isArray(e.attributes) ? (e.attributes as { tag?: unknown; value?: unknown }[]) : []) {
    if (typeof a.tag === 'string') attributes[a.tag] = String(a.value ?? '');
  }
  const block = blockStore.getOrCreate(e.block_name);
  // A block first seen through an insert takes its definitions from the insert's attributes.
  if (block.attributeDefs.length === 0) {
    for (const [tag, value] of Object.entries(attributes)) block.attributeDefs.push({ tag, prompt: tag, defaultValue: value });
  }
  const x = Number(e.x ?? (e.position as { x?: unknown } | undefined)?.x ?? 0) || 0;
  const y = Number(e.y ?? (e.position as { y?: unknown } | undefined)?.y ?? 0) || 0;
  return insertStore.add(e.block_name, x, y, attributes, entityId);
}

/** Block references in the drawing, by id. */
function kernelInserts(app: PageContext): Set<string> {
  const ids = new Set<string>();
  for (const id of app.bridge.getEntitiesByType('Block')) ids.add(id);
  return ids;
}

const attributeWords: [string[], Handler][] = [
  // The kernel places the reference; the page's insert store then records it.
  [['INSERT'], (app, { upper }) => {
    const before = kernelInserts(app);
    const reply = app.bridge.beginCommand(upper.length > 1 ? upper.join(' ') : 'INSERT');
    if (reply.status === 'error') return app.printRaw(reply.message ? String(reply.message) : t('INSERT 启动失败'));
    const record = () => {
      for (const id of kernelInserts(app)) if (!before.has(id)) recordKernelInsert(app, id);
    };
    app.updateCommandLinePrompt(reply);
    if (app.commandRunning()) app.pending.afterCommand = () => app.guard(record);
    else record();
    app.render();
  }],
  [['ATTDEF'], (app) => {
    attributeDialogOf(app).showDefine();
    app.print('ATTDEF: 属性定义对话框已打开');
  }],
  // A selected block reference is edited at once; otherwise the next click picks one.
  [['ATTEDIT'], (app) => {
    const chosen = app.bridge.selectionIds().find((id) => typeof app.bridge.entityJson(id)?.block_name === 'string');
    if (chosen) return editAttributes(app, chosen);
    app.pending.pick = (id) => app.guard(() => (id ? editAttributes(app, id) : app.print('ATTEDIT: 未选中块参照')));
    app.setPrompt(t('ATTEDIT: 选择块参照: '));
  }],
  // The kernel brings the drawing's references in line with their blocks' definitions, as one
  // undo step; the name may follow the word, and Enter at its prompt takes every block.
  [['ATTSYNC'], (app, { words }) => {
    const name = words.slice(1).join(' ').trim();
    const reply = app.bridge.beginCommand(name ? `ATTSYNC ${name}` : 'ATTSYNC');
    if (reply.status === 'error') return app.printRaw(String(reply.message ?? 'ATTSYNC'));
    app.updateCommandLinePrompt(reply);
    app.render();
  }],
  [['ATTVISIBLE'], (app, { upper }) => {
    const arg = upper[1] ?? '';
    if (arg === '0' || arg === 'OFF') {
      setAttributesVisible(false);
      app.print('ATTVISIBLE: 属性已隐藏');
    } else if (arg === '1' || arg === 'ON') {
      setAttributesVisible(true);
      app.print('ATTVISIBLE: 属性已显示');
    } else {
      setAttributesVisible(!getAttributesVisible());
      app.printRaw(t`ATTVISIBLE: 已切换为 ${getAttributesVisible() ? t('显示') : t('隐藏')}`);
    }
  }],
];

// ---- blocks ---------------------------------------------------------------------------------

const blockWords: [string[], Handler][] = [
  // Objects selected before BLOCK become its selection; the kernel asks name, base point and the rest.
  [['BLOCK'], (app) => {
    const ids = app.bridge.selectionIds();
    const reply = app.bridge.beginCommand(ids.length ? `BLOCK sel:${ids.join(',')}` : 'BLOCK');
    if (reply.status === 'error') return app.printRaw(String(reply.message ?? t('BLOCK 启动失败')));
    app.updateCommandLinePrompt(reply);
    app.render();
  }],
];

/** Every row this module answers, by row name of the command table, with its handler. */
export function layerXrefAttributeHandlers(): [string[], Handler][] {
  return [...layerWords, ...xrefWords, ...attributeWords, ...blockWords];
}

/** Hooks the panels to the page: the status bar's layer button and the sync after drawing changes. */
export function setupLayerXrefPanels(app: PageContext): void {
  app.ui.layersSync = () => {
    syncLayers(app);
    syncXrefs(app);
  };
  app.ui.statusBar?.onSetting((name) => {
    if (name === 'layer') app.guard(() => openLayerManager(app));
  });
  // Undo, -LAYER and loads change layers behind the panels' back: an open panel follows the
  // drawing's data version.
  let seen = -1;
  const follow = window.setInterval(() => {
    const s = state(app);
    if (!s.layers?.visible && !s.xrefs?.visible) return;
    const version = Number(app.bridge.dataVersion());
    if (version === seen) return;
    seen = version;
    app.guard(() => app.ui.layersSync?.());
  }, 400);
  app.life.onDispose(() => window.clearInterval(follow));
}
