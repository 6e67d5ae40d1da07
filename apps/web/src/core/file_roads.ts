// The roads that bring a drawing into the kernel and write it out: the host's open dialog, the
// browser's file chooser, drops, DWG files through the host's converter or (in a browser and by
// IMPORTDWG) the kernel's own reader, and saving as DXF through the host or as a browser download.
// Every successful open reads the drawing into a kernel document of its own and a tab of its own;
// the drawing that was shown stays live in its tab.
import type { StatusReply } from '../bridge/kernel_bridge';
import { t } from '../i18n/i18n';
import { offerDownload } from '../widgets/dom';
import { buildDwgConverterGuide, guideCommand, guideSummary } from '../widgets/dwg_converter_guide';
import {
  activeDrawingChanged, baseName, markTabBeforeLeaving, mdiOpenIntoTab, rememberCleanState, syncLayersUi, zoomExtents,
  type DocsContext,
} from './documents';
import type { PageContext } from './page_state';
import { dxfSourceInParts, dxfSourceOf } from './dxf_text';
import { shellErrorText } from './shell_bridge';

/** What opening and saving drawings read and write. */
export type FilesContext = DocsContext & Pick<PageContext, 'shell'>;

export const SAVE_FORMAT = 'DXF R2013 (AC1027)';
const GUIDE_SELECTOR = '[data-testid="dwg-converter-guide"]';
const SETTLE_MS = 80;

const isDwgName = (name: string) => name.toLowerCase().endsWith('.dwg');
const asDxfName = (name: string) => (isDwgName(name) ? `${name.slice(0, -4)}.dxf` : name);
const noConverter = (m: string) => m.includes('DWG_NO_CONVERTER') || m.includes('未找到 DWG 转换器');
const loaded = (reply: StatusReply) => reply.status === 'ok' || reply.status === 'completed';

/**
 * A name the host can write to: an absolute path the user handed over (a host dialog, a drop,
 * the sibling of a converted DWG). Bare names from the browser and "Drawing1" are not.
 */
export function isHostPath(name: string | undefined): name is string {
  return !!name && /^(\/|[A-Za-z]:[\\/]|\\\\)/.test(name);
}

function settleView(app: FilesContext): void {
  app.renderer?.resize();
  zoomExtents(app);
  app.render();
}

export function openFile(app: FilesContext): void {
  if (app.shell.isDesktopShell) {
    app.print('请选择 DXF/DWG 文件…');
    app.shell.invoke('native_open_dxf').catch((e: unknown) => app.printRaw(t`打开失败: ${shellErrorText(e)}`));
    return;
  }
  if (!app.ui.fileInput) {
    app.print('文件选择器未初始化');
    return;
  }
  app.print('请选择 DXF/DWG 文件…');
  app.ui.fileInput.click();
}

function base64Of(bytes: Uint8Array): string {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(text);
}

/** Files larger than this are read a part of this size at a time. */
export const FILE_READ_PART = 4 * 1024 * 1024;

/**
 * A file's bytes. The browser hands the bytes of a read over on the page's thread, which a file
 * of tens of megabytes holds for most of a second: a large file is read a part at a time, with
 * `between` (a frame) between parts.
 */
export async function fileBytes(file: Blob, between: () => Promise<void> = nextFrame): Promise<Uint8Array> {
  if (file.size <= FILE_READ_PART) return new Uint8Array(await file.arrayBuffer());
  const bytes = new Uint8Array(file.size);
  for (let at = 0; at < file.size; at += FILE_READ_PART) {
    if (at > 0) await between();
    bytes.set(new Uint8Array(await file.slice(at, at + FILE_READ_PART).arrayBuffer()), at);
  }
  return bytes;
}

export async function loadDxfFile(app: FilesContext, file: File): Promise<void> {
  const name = file.name;
  if (!isDwgName(name)) {
    const bytes = await fileBytes(file);
    if (bytes.length >= DXF_STEPS_FROM_BYTES) await applyDxfInSteps(app, await dxfSourceInParts(bytes, nextFrame), name);
    else applyDxf(app, dxfSourceOf(bytes), name);
    return;
  }
  if (!app.shell.isDesktopShell) {
    // A browser has no converter: the kernel reads the versions it knows, and a later version is
    // answered with the advice to convert it.
    const reply = importDwgBytes(app, await fileBytes(file), name);
    if (!loaded(reply) && reply.recommendation === 'ConvertToDxf') showDwgConverterGuide(app);
    return;
  }
  app.printRaw(t`正在准备 DWG: ${name} ...`);
  try {
    const base64 = base64Of(await fileBytes(file));
    const path = await app.shell.invoke('write_temp_bytes', { fileName: name, base64 });
    if (typeof path !== 'string' || path === '') throw new Error(t('未得到临时文件路径'));
    await openDwgPath(app, path, name);
  } catch (e) {
    const message = shellErrorText(e);
    app.print('═══ DWG 打开失败 ═══');
    app.printRaw(t`文件: ${name}`);
    app.printRaw(t`错误: ${message}`);
    app.print('建议: 请检查文件是否完整，或尝试在其他 CAD 软件中重新另存为 R2000 DXF 格式');
    app.flash(t`❌ DWG 打开失败: ${name}`);
  }
}

function converterFailureReason(message: string): string {
  const m = message.toLowerCase();
  if (m.includes('unsupported') || m.includes('version')) return '此 DWG 文件版本暂不支持，请在其他 CAD 软件中另存为 R2000 格式';
  if (m.includes('not found') || m.includes('no such file')) return '文件不存在或路径无效';
  if (m.includes('permission') || m.includes('access')) return '文件权限不足，请检查文件是否被其他程序占用';
  return 'DWG 转换失败，文件可能损坏或格式不支持';
}

/**
 * Converts a DWG file on the host's disk and opens the result. `shownName` names a file that
 * went through a temporary copy (a browser file in the host): the drawing takes that name, so a
 * later SAVE asks where to write instead of writing next to the temporary copy.
 */
export async function openDwgPath(app: FilesContext, path: string, shownName?: string): Promise<void> {
  app.printRaw(t`正在转换 DWG: ${path} ...`);
  let text: unknown;
  try {
    text = await app.shell.invoke('convert_dwg_to_dxf', { path });
  } catch (e) {
    const message = shellErrorText(e);
    if (noConverter(message)) {
      showDwgConverterGuide(app, path, shownName);
      return;
    }
    const reason = t(converterFailureReason(message));
    app.print('═══ DWG 转换失败 ═══');
    app.printRaw(t`错误: ${reason}`);
    app.printRaw(t`详情: ${message}`);
    app.flash(`❌ ${reason}`);
    return;
  }
  if (typeof text !== 'string' || text.trim() === '') {
    app.print('═══ DWG 转换失败 ═══');
    app.print('转换器返回空内容，文件可能损坏或版本不支持');
    app.print('建议在其他 CAD 软件中将文件另存为 R2000 DXF 格式后重试');
    app.flash(t('❌ DWG 转换失败：文件损坏或版本不支持'));
    return;
  }
  applyDxf(app, text, asDxfName(shownName ?? path));
}

export function dwgGuideVisible(): boolean {
  return document.querySelector(GUIDE_SELECTOR) !== null;
}

export function showDwgConverterGuide(app: FilesContext, path?: string, shownName?: string): void {
  if (dwgGuideVisible()) return;
  app.print('═══ 需要安装 DWG 转换器 ═══');
  app.print(guideSummary());
  app.print('输入 DWGCONVERTER 可随时查看安装引导');
  const close = () => guide.remove();
  const guide = buildDwgConverterGuide({
    onClose: close,
    onCopy: () => {
      const clipboard = navigator.clipboard;
      const failed = () => app.flash(t('复制失败，请手动选择命令文本'));
      if (!clipboard?.writeText) {
        failed();
        return;
      }
      const command = guideCommand();
      clipboard.writeText(command).then(() => {
        app.flash(t`已复制: ${command}`);
        app.print('已复制命令到剪贴板');
      }, failed);
    },
    ...(path !== undefined && path !== ''
      ? { onRetry: () => { close(); void openDwgPath(app, path, shownName); } }
      : {}),
  });
  document.body.append(guide);
}

/** The active tab is about to give the kernel over to a drawing being opened. */
function leaveActiveTab(app: FilesContext): void {
  const active = app.tabs.mdi?.activeDocumentId;
  if (active) markTabBeforeLeaving(app, active);
}

/** The kernel document a successful open made (the active one, should the reply not say). */
function openedDocument(app: FilesContext, reply: StatusReply): number {
  return typeof reply.document === 'number' ? reply.document : app.bridge.activeDocument();
}

/**
 * A failed open shows the drawing that was there, which the kernel showed again without an edit:
 * a drawing that was clean stays clean rather than take the kernel's new data version as a change.
 */
function keepCleanAfterFailedOpen(app: FilesContext, wasChanged: boolean): void {
  if (!wasChanged) rememberCleanState(app);
}

function afterLoad(app: FilesContext): void {
  app.bridge.invalidateDisplayCache();
  app.renderer?.setOverlay({ grips: [], selectionIds: [] });
  settleView(app);
  syncLayersUi(app);
  settleAgainIfResized(app);
}

function canvasSize(app: FilesContext): string {
  const r = app.canvas.getBoundingClientRect();
  return `${r.width}x${r.height}`;
}

/**
 * A new tab may change the canvas's size a moment after the drawing is in: the view is fitted
 * again then, and only then, so that a huge drawing is not settled and drawn twice for nothing.
 */
function settleAgainIfResized(app: FilesContext): void {
  const size = canvasSize(app);
  setTimeout(() => {
    if (!app.life.disposed && canvasSize(app) !== size) settleView(app);
  }, SETTLE_MS);
}

/**
 * afterLoad for a drawing read in steps, which may be huge: the view is fitted to its extents
 * before anything is drawn, the display list is fetched over frames of its own, and the drawing
 * is drawn once, in the next.
 */
async function afterLoadInSteps(app: FilesContext, stillMine: () => boolean): Promise<boolean> {
  app.bridge.invalidateDisplayCache();
  app.renderer?.setOverlay({ grips: [], selectionIds: [] });
  app.renderer?.resize();
  zoomExtents(app);
  syncLayersUi(app);
  await nextFrame();
  if (!stillMine()) return false;
  try {
    await app.bridge.fetchDisplayItemsInParts(nextFrame);
  } catch {
    // The frame that draws it fetches the list again and reports what fails.
  }
  await nextFrame();
  if (!stillMine()) return false;
  app.render();
  settleAgainIfResized(app);
  return true;
}

function shownCount(app: FilesContext): number {
  try {
    return app.bridge.displayItems().length;
  } catch {
    return 0;
  }
}

/**
 * A file opened twice is one document: when the name is a host path that a tab holds already,
 * that tab comes to the front with its unsaved changes, and the answer is true.
 */
function showOpenAlready(app: FilesContext, name: string): boolean {
  // Only a host path names one file for sure; a browser gives bare names, which may repeat.
  const open = isHostPath(name) ? app.tabs.mdi?.findByPath(name) : null;
  if (!open) return false;
  app.tabs.mdi?.activateDocument(open.id);
  app.tabs.windows?.activateViewport(open.id);
  app.flash(t`${baseName(name)} 已打开，已切换到该图形`);
  return true;
}

/** What the page does with the kernel's answer to opening a DXF text as a new document. */
function finishDxfOpen(app: FilesContext, reply: StatusReply, name: string, wasChanged: boolean): void {
  if (!openedIntoTab(app, reply, name, wasChanged)) return;
  afterLoad(app);
  reportOpened(app, reply, name);
}

/**
 * finishDxfOpen for a drawing read in steps, which may be huge: its first draw is spread over
 * frames as well. Ends when the drawing is drawn or another opening took its place.
 */
async function finishDxfOpenInSteps(
  app: FilesContext, reply: StatusReply, name: string, wasChanged: boolean, stillMine: () => boolean,
): Promise<void> {
  if (!openedIntoTab(app, reply, name, wasChanged)) return;
  if (await afterLoadInSteps(app, stillMine)) reportOpened(app, reply, name);
}

/** The new document in a tab of its own; false, with the failure told, when the open failed. */
function openedIntoTab(app: FilesContext, reply: StatusReply, name: string, wasChanged: boolean): boolean {
  if (!loaded(reply)) {
    keepCleanAfterFailedOpen(app, wasChanged);
    // The kernel names the line of the file where reading stopped, when one is to blame.
    const where = typeof reply.line === 'number' ? t`（第 ${reply.line} 行）` : '';
    app.printRaw(`${t('DXF 加载失败: ')}${reply.message ? String(reply.message) : t('未知错误')}${where}`);
    return false;
  }
  app.bridge.setFilename(name);
  mdiOpenIntoTab(app, name, openedDocument(app, reply));
  rememberCleanState(app);
  return true;
}

function reportOpened(app: FilesContext, reply: StatusReply, name: string): void {
  app.flash(t`已打开 ${name}（${app.bridge.entityCount()} 个实体，显示 ${shownCount(app)}）`);
  // A damaged file opens with what could be read; the user is told what was lost.
  const warnings = Array.isArray(reply.warnings) ? reply.warnings.map((w) => String(w)) : [];
  for (const warning of warnings) app.printRaw(`⚠️ ${name}: ${warning}`);
  if (warnings.length) app.flash(`⚠️ ${warnings[0]}`);
}

/**
 * Loads DXF text (or a file's UTF-8 bytes) as a new document in a new tab. A kernel error thrown
 * by the load reaches the caller.
 */
export function applyDxf(app: FilesContext, text: string | Uint8Array, name: string): void {
  if (showOpenAlready(app, name)) return;
  // The drawing opens as a document of its own; the tab that was active keeps its drawing live.
  leaveActiveTab(app);
  const wasChanged = activeDrawingChanged(app);
  finishDxfOpen(app, app.bridge.openDxfDocument(text), name, wasChanged);
}

/** Files from this many bytes open in steps between frames, with their progress shown. */
export const DXF_STEPS_FROM_BYTES = 2 * 1024 * 1024;
/** Kernel time per step: well inside the time the page may hold its thread at once. */
const OPEN_STEP_MS = 40;
/** The opening in steps under way; a later one takes its place. */
let openingInSteps = 0;

const nextFrame = () => new Promise<void>((resolve) => {
  // A page in the background gets no frames: a timer keeps the opening going there.
  let done = false;
  const go = () => {
    if (!done) {
      done = true;
      resolve();
    }
  };
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => setTimeout(go, 0));
  setTimeout(go, 100);
});

/**
 * applyDxf for a large text: the kernel reads it a step at a time between frames, so that the
 * page keeps drawing and answering, and the status bar shows how far it is. The drawing that was
 * shown stays as it is until the last step makes the new one; opening another file meanwhile
 * abandons this one.
 */
export async function applyDxfInSteps(app: FilesContext, text: string | Uint8Array, name: string): Promise<void> {
  if (!app.bridge.canOpenDxfInSteps()) {
    applyDxf(app, text, name);
    return;
  }
  if (showOpenAlready(app, name)) return;
  const mine = ++openingInSteps;
  const bar = app.ui.statusBar;
  const show = (fraction: number) => bar?.showProgress(t`正在打开 ${name} … ${Math.floor(fraction * 100)}%`);
  show(0);
  try {
    const filled = typeof text === 'string'
      ? null
      : await app.bridge.fillDxfTextBufferInParts(text, async () => {
        await nextFrame();
        show(0);
      });
    if (typeof text !== 'string' && (filled === null || mine !== openingInSteps || app.life.disposed)) return;
    const stillMine = () => mine === openingInSteps && !app.life.disposed;
    let reply = filled === null ? app.bridge.openDxfBegin(text) : app.bridge.openDxfBeginFilled(filled);
    while (reply.status === 'reading' || (reply.status === 'ok' && reply.document === undefined)) {
      await nextFrame();
      // Another open or a closed tab abandoned it in the kernel: nothing was made.
      if (mine !== openingInSteps || app.life.disposed || !app.bridge.openingInSteps) return;
      // The last step makes the new drawing the kernel's active one: the tab shown until then is
      // marked as the step finds it.
      leaveActiveTab(app);
      const wasChanged = activeDrawingChanged(app);
      reply = app.bridge.openDxfStep(OPEN_STEP_MS);
      if (reply.status === 'reading') {
        show(Number(reply.progress) || 0);
        continue;
      }
      await finishDxfOpenInSteps(app, reply, name, wasChanged, stillMine);
      return;
    }
    await finishDxfOpenInSteps(app, reply, name, activeDrawingChanged(app), stillMine);
  } finally {
    if (mine === openingInSteps) bar?.showProgress(null);
  }
}

function dwgImportFailure(m: string): [reason: string, details: string[]] {
  const lower = m.toLowerCase();
  if (lower.includes('unsupported version') || lower.includes('unsupported dwg version')) {
    return ['此 DWG 文件版本暂不支持', [t`不支持的 DWG 版本: ${m}`, t('当前仅支持 R14/R2000 格式（AC1014/AC1015）'),
      t('建议使用其他 CAD 软件或转换工具将文件转为 R2000 格式后再导入')]];
  }
  // The kernel's reader says "Invalid file format" of a file it cannot make out.
  if (lower.includes('invalid format') || lower.includes('invalid file format') || lower.includes('parse error')) {
    return ['文件损坏或格式不正确', [t`DWG 文件解析失败: ${m}`, t('可能原因:'), t('  • 文件已损坏（传输中断、磁盘错误）'),
      t('  • 非标准 DWG 格式'), t('  • 文件被其他程序占用'), t('建议: 在其他 CAD 软件中打开并另存为新文件后重试')]];
  }
  if (lower.includes('io error') || lower.includes('compression')) {
    return ['文件读取失败', [t`DWG 文件读取错误: ${m}`, t('可能原因:'), t('  • 文件被压缩或加密'), t('  • 文件权限不足'),
      t('  • 文件路径包含特殊字符')]];
  }
  return ['DWG 导入失败', [t`导入失败: ${m}`, t('请检查文件是否完整，或尝试在其他 CAD 软件中重新保存')]];
}

/** Prints why a DWG import failed, with the reason chosen from the message, and flashes it. */
export function reportDwgImportFailure(app: FilesContext, name: string, m: string): void {
  const [reason, details] = dwgImportFailure(m);
  app.print('═══ DWG 导入失败 ═══');
  app.printRaw(t`文件: ${name}`);
  app.printRaw(t`错误: ${t(reason)}`);
  for (const line of details) app.printRaw(line);
  app.flash(`❌ ${t(reason)}`);
}

/** "HATCH ×2, LINE ×1": counts by kind, as the report lists what was left out. */
function kindCounts(counts: Iterable<[string, number]>): string {
  return [...counts].map(([kind, n]) => `${kind} ×${n}`).join(', ');
}

/** The report's lines on what the drawing lacks: skipped objects by kind, damaged ones dropped. */
function leftOutLines(reply: StatusReply, name: string): string[] {
  const lines: string[] = [];
  const skipped = reply.skipped_kinds;
  if (skipped && typeof skipped === 'object' && !Array.isArray(skipped)) {
    const counts = Object.entries(skipped as Record<string, unknown>).map(([k, n]): [string, number] => [k, Number(n)]);
    if (counts.length) lines.push(t`跳过的对象: ${kindCounts(counts)}`);
  }
  if (Array.isArray(reply.dropped) && reply.dropped.length) {
    const counts = new Map<string, number>();
    for (const d of reply.dropped as { kind?: unknown }[]) {
      const kind = typeof d?.kind === 'string' && d.kind !== '' ? d.kind : '?';
      counts.set(kind, (counts.get(kind) ?? 0) + 1);
    }
    lines.push(t`已丢弃的损坏对象: ${kindCounts(counts)}`);
  }
  const warnings = Array.isArray(reply.warnings) ? reply.warnings.map((w) => String(w)) : [];
  for (const warning of warnings) lines.push(`⚠️ ${name}: ${warning}`);
  return lines;
}

/**
 * Loads DWG bytes through the kernel's own reader, as a new tab or merged into the drawing, and
 * answers the kernel's reply.
 */
export function importDwgBytes(app: FilesContext, bytes: Uint8Array | ArrayBuffer, name: string, merge = false): StatusReply {
  const docName = asDxfName(name);
  if (merge) app.bridge.invalidateDisplayCache();
  else leaveActiveTab(app);
  const wasChanged = activeDrawingChanged(app);
  const reply = merge ? app.bridge.loadDwgBytes(bytes, true) : app.bridge.openDwgDocument(bytes);
  if (!loaded(reply)) {
    keepCleanAfterFailedOpen(app, wasChanged);
    reportDwgImportFailure(app, name, reply.message ? String(reply.message) : t('未知错误'));
    return reply;
  }
  if (!merge) {
    app.bridge.setFilename(docName);
    mdiOpenIntoTab(app, docName, openedDocument(app, reply));
  }
  rememberCleanState(app);
  afterLoad(app);
  const ok = reply.entities_ok !== undefined ? Number(reply.entities_ok) : app.bridge.entityCount();
  const skipped = reply.skipped !== undefined ? Number(reply.skipped) : 0;
  const version = reply.version !== undefined ? String(reply.version) : '?';
  app.print('═══ DWG 导入报告 ═══');
  app.printRaw(t`文件: ${name}`);
  app.printRaw(t`版本: ${version}`);
  app.printRaw(t`实体: ${ok} 成功, ${skipped} 跳过`);
  for (const line of leftOutLines(reply, name)) app.printRaw(line);
  app.printRaw(`IMPORTDWG: ${name} version=${version} entities_ok=${ok} skipped=${skipped} merge=${merge}`);
  app.flash(t`已导入 DWG ${name}（${ok} 实体${skipped > 0 ? t`，跳过 ${skipped}` : ''}）`);
  return reply;
}

function download(text: string, fileName: string): void {
  offerDownload(fileName, text, 'application/dxf');
}

/**
 * SAVE (save-as false), SAVEAS and EXPORT (true). In the host a drawing with a path the user
 * handed over is written there; any other asks the save dialog first. In a browser the text is
 * downloaded. A save is reported only once it succeeded; a failed one leaves the tab modified.
 */
export async function saveFile(app: FilesContext, saveAs: boolean): Promise<void> {
  let text: string;
  try {
    text = app.bridge.saveDxfToString();
  } catch (e) {
    app.printRaw(t`保存失败: ${shellErrorText(e)}`);
    app.flash();
    return;
  }
  const savedVersion = app.bridge.dataVersion();
  const docId = app.tabs.mdi?.activeDocumentId ?? null;
  const name = app.bridge.filename();
  const done = () => {
    if (docId === null || app.tabs.mdi?.activeDocumentId === docId) {
      if (docId !== null) app.tabs.mdi?.markClean(docId);
      app.tabs.cleanDataVersion = savedVersion;
    }
  };

  if (!app.shell.isDesktopShell) {
    let fileName = baseName(name ?? '') || 'untitled.dxf';
    if (!fileName.toLowerCase().endsWith('.dxf')) fileName = `${fileName}.dxf`;
    download(text, fileName);
    done();
    app.printRaw(t`已下载 ${fileName}（${SAVE_FORMAT}）`);
    return;
  }

  let path: string | null = !saveAs && isHostPath(name) ? name : null;
  const chosen = path === null;
  if (chosen) {
    try {
      path = await app.shell.saveFileDialog();
    } catch (e) {
      app.printRaw(t`保存失败: ${shellErrorText(e)}`);
      app.flash();
      return;
    }
    if (path === null) return;
  }
  try {
    await app.shell.invoke('write_dxf_file', { path, content: text });
  } catch (e) {
    app.printRaw(t`保存失败: ${shellErrorText(e)}`);
    app.flash(t('❌ 保存失败'));
    return;
  }
  if (chosen) {
    // A tab left while the dialog was open takes its new name when it is shown again.
    const stillActive = docId === null || app.tabs.mdi?.activeDocumentId === docId;
    if (stillActive) app.bridge.setFilename(path!);
    if (docId !== null) {
      app.tabs.mdi?.retitleDocument(docId, baseName(path!), path!);
      app.tabs.windows?.retitleViewport(docId, baseName(path!));
    }
  }
  done();
  app.printRaw(t`已保存 ${path!}（${SAVE_FORMAT}）`);
  app.flash();
}
