// Wires the host and the browser to the file roads at start: the host's menu events become
// commands, the host's open dialog answers through a page-global callback, the hidden file input
// serves OPEN in a browser, and files dropped on the canvas or on the host's window are opened.
import { t } from '../i18n/i18n';
import { FileDropZone } from '../widgets/file_drop_zone';
import { baseName } from './documents';
import { applyDxf, loadDxfFile, openDwgPath, showDwgConverterGuide, type FilesContext } from './file_roads';
import type { PageContext } from './page_state';
import { shellErrorText } from './shell_bridge';

/** Menu events of the host and the command each one runs; the other menu events do nothing. */
export const MENU_COMMANDS: Readonly<Record<string, string>> = {
  'menu-new-window': 'NEW',
  'menu-open': 'OPEN',
  'menu-save': 'SAVE',
  'menu-save-as': 'SAVEAS',
  'menu-undo': 'UNDO',
  'menu-redo': 'REDO',
  'menu-zoom-in': 'ZOOM IN',
  'menu-zoom-out': 'ZOOM OUT',
  'menu-zoom-fit': 'ZOOM E',
  'menu-regen': 'REGEN',
  'menu-pan': 'PAN',
  'menu-tool-line': 'LINE',
  'menu-tool-circle': 'CIRCLE',
  'menu-tool-arc': 'ARC',
  'menu-tool-rect': 'RECTANGLE',
  'menu-tool-trim': 'TRIM',
  'menu-tool-offset': 'OFFSET',
  'menu-about': 'ABOUT',
};

const isDwgPath = (path: string) => path.toLowerCase().endsWith('.dwg');

/** How long a canvas drop in the host waits for the host's own report of the same drop. */
const HOST_DROP_WAIT_MS = 300;
const HOST_DROP_WINDOW_MS = 2000;

/** What the file wiring reads: the file roads and the command entry for the host's menu. */
export type FileIoContext = FilesContext & Pick<PageContext, 'canvas' | 'execute'>;

export type OpenResultCallback = (path: unknown, name: unknown, error: unknown) => Promise<void>;

declare global {
  interface Window {
    __vexlora_open_result?: OpenResultCallback;
  }
}

/** Runs a road started by an event; whatever it throws is printed instead of being lost. */
function run(app: FilesContext, road: () => Promise<void>): void {
  road().catch((e: unknown) => {
    if (!app.life.disposed) app.printRaw(t`加载失败: ${shellErrorText(e)}`);
  });
}

/** The host's answer after its own open dialog: (temporary path, shown path, error). */
export async function openResult(app: FilesContext, path: unknown, name: unknown, error: unknown): Promise<void> {
  const shown = typeof name === 'string' && name !== '' ? name : null;
  if (error !== null && error !== undefined && error !== '') {
    const message = shellErrorText(error);
    if (noConverterText(message)) {
      showDwgConverterGuide(app);
      return;
    }
    app.print('═══ 打开失败 ═══');
    app.printRaw(t`文件: ${shown ?? '?'}`);
    app.printRaw(t`错误: ${message}`);
    app.flash(t`❌ 打开失败: ${message}`);
    return;
  }
  if (typeof path !== 'string' || path === '' || shown === null) return;
  app.printRaw(t`正在加载 ${shown} …`);
  app.shell.logDebug(`open_result: payload=${path} name=${shown}`);
  let text: unknown;
  try {
    text = await app.shell.invoke('read_dxf_file', { path });
  } catch (e) {
    const message = shellErrorText(e);
    app.shell.logDebug(`open_result: read failed ${message}`);
    app.printRaw(t`读取打开内容失败: ${message}`);
    app.flash(t('❌ 打开失败'));
    return;
  }
  const length = typeof text === 'string' ? text.length : -1;
  app.shell.logDebug(`open_result: content len=${length}, applyDxf start`);
  try {
    applyDxf(app, typeof text === 'string' ? text : '', shown);
    app.shell.logDebug('open_result: applyDxf done');
  } catch (e) {
    const message = shellErrorText(e);
    app.shell.logDebug(`open_result: applyDxf THREW ${message}`);
    app.printRaw(t`加载失败: ${message}`);
    app.flash(t('❌ 打开失败'));
  }
}

function noConverterText(message: string): boolean {
  return message.includes('DWG_NO_CONVERTER') || message.includes('未找到 DWG 转换器');
}

/** A path the host handed over by a drop on its window. */
async function openDroppedPath(app: FilesContext, path: string): Promise<void> {
  if (isDwgPath(path)) {
    await openDwgPath(app, path);
    return;
  }
  let text: unknown;
  try {
    text = await app.shell.invoke('read_dxf_file', { path });
  } catch (e) {
    app.printRaw(t`读取失败: ${shellErrorText(e)}`);
    return;
  }
  applyDxf(app, typeof text === 'string' ? text : '', path);
}

export function setupFileIo(app: FileIoContext): void {
  const shell = app.shell;
  const live = (action: () => void) => () => {
    if (!app.life.disposed) action();
  };
  for (const [event, command] of Object.entries(MENU_COMMANDS)) {
    shell.onMenuEvent(event, live(() => app.execute(command)));
  }

  const callback: OpenResultCallback = async (path, name, error) => {
    if (app.life.disposed) return;
    await openResult(app, path, name, error).catch((e: unknown) => app.printRaw(t`加载失败: ${shellErrorText(e)}`));
  };
  window.__vexlora_open_result = callback;
  app.life.onDispose(() => {
    if (window.__vexlora_open_result === callback) delete window.__vexlora_open_result;
  });

  const input = document.createElement('input');
  input.type = 'file';
  input.accept = '.dxf,.dwg';
  input.style.display = 'none';
  input.dataset.testid = 'file-input';
  input.addEventListener('change', () => {
    const file = input.files?.[0];
    if (file) run(app, () => loadDxfFile(app, file));
    input.value = '';
  });
  document.body.append(input);
  app.ui.fileInput = input;
  app.life.onDispose(() => {
    input.remove();
    if (app.ui.fileInput === input) app.ui.fileInput = null;
  });

  // The host's web view hands a drop on the canvas to the page as well as to the host, which then
  // sends the dropped path: the same file must not open twice, and the host's full path wins.
  const hostDrops: { name: string; at: number }[] = [];
  const hostHadIt = (name: string, since: number) => hostDrops.some((d) => d.name === name && d.at >= since);
  const openPageDrop = (file: File, text: string | undefined) => {
    const dropped = text?.trim();
    if (dropped && isDwgPath(dropped) && shell.isDesktopShell) run(app, () => openDwgPath(app, dropped));
    else run(app, () => loadDxfFile(app, file));
  };
  const zone = new FileDropZone(app.canvas, {
    onFileDrop: (file, text) => {
      if (app.life.disposed) return;
      if (!shell.isDesktopShell) {
        openPageDrop(file, text);
        return;
      }
      const since = Date.now() - HOST_DROP_WINDOW_MS;
      setTimeout(() => {
        if (!app.life.disposed && !hostHadIt(file.name, since)) openPageDrop(file, text);
      }, HOST_DROP_WAIT_MS);
    },
  });
  app.life.onDispose(() => zone.destroy());

  shell.onFileDrop((path) => {
    if (app.life.disposed) return;
    const now = Date.now();
    hostDrops.push({ name: baseName(path), at: now });
    while (hostDrops.length > 0 && hostDrops[0]!.at < now - HOST_DROP_WINDOW_MS) hostDrops.shift();
    run(app, () => openDroppedPath(app, path));
  });
}
