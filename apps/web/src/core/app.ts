// The page's application controller: holds the bridge, the renderer and the widgets, starts the
// page, schedules drawing, applies kernel replies to the command line and owns the page's own
// interaction state. Canvas input, the dispatcher and the command-line routing live beside it.
import { getCadBridge, type CadBridge, type CommandReply } from '../bridge/kernel_bridge';
import { t } from '../i18n/i18n';
import * as canvasInput from '../input/canvas_input';
import * as routing from '../input/command_routing';
import { CadRenderer } from '../render/renderer';
import { CommandLine } from '../widgets/command_line';
import { ContextMenu } from '../widgets/context_menu';
import { DynamicInput } from '../widgets/dynamic_input';
import { MenuBar } from '../widgets/menu_bar';
import { OsnapOverrideRenderer } from '../widgets/osnap_override';
import { ShortcutManager } from '../widgets/shortcut_manager';
import { StatusBar } from '../widgets/status_bar';
import { TextWindow } from '../widgets/text_window';
import { Toolbar } from '../widgets/toolbar';
import type { MdiManager } from '../widgets/mdi_manager';
import type { MdiViewportRenderer, MdiWindowManager } from '../widgets/mdi_windows';
import { execute } from './dispatcher';
import * as documents from './documents';
import { setupFileIo } from './file_io';
import * as files from './file_roads';
import { shellBridge, type ShellBridge } from './shell_bridge';
import { exposeTestHooks } from './test_hooks';
import * as toggles from './toggles';

export interface AppCallbacks {
  onEngineReady?: () => void;
  onSelectionChange?: (ids: string[]) => void;
}

export type ModifyState =
  | { kind: 'none' }
  | { kind: 'id-p1' }
  | { kind: 'dist-p1' }
  | { kind: 'dist-p2'; x1: number; y1: number };

export interface SnapResult {
  found: boolean;
  x: number;
  y: number;
  type?: string;
}

export const ALIAS_STORAGE_KEY = 'vexlora.cui.aliases.v1';

export const READY_TEXT = 'Morvanta 引擎就绪。输入命令或点击工具栏开始绘图。';

function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

export class CadApp {
  readonly bridge: CadBridge;
  renderer: CadRenderer | null = null;
  readonly canvas: HTMLCanvasElement;
  readonly callbacks: AppCallbacks;
  menuBar: MenuBar | null = null;
  toolbar: Toolbar | null = null;
  statusBar: StatusBar | null = null;
  commandLine: CommandLine | null = null;
  contextMenu: ContextMenu | null = null;
  osnapOverrideRenderer: OsnapOverrideRenderer | null = null;
  shortcutManager: ShortcutManager | null = null;
  dynamicInput: DynamicInput | null = null;
  textWindow: TextWindow | null = null;
  mdi: MdiManager | null = null;
  mdiWindowManager: MdiWindowManager | null = null;
  mdiViewportRenderer: MdiViewportRenderer | null = null;
  /** Drawings of the inactive document tabs, by document id. */
  readonly docSnapshots = new Map<string, documents.DocumentSnapshot>();
  docCounter = 0;
  /** The data version at which the active drawing was last loaded or saved. */
  cleanDataVersion = 0;
  webFileInput: HTMLInputElement | null = null;
  /** Brings the layer panel in line with the drawing; set by the panel when there is one. */
  layersUiSync: (() => void) | null = null;
  __lastSyncedSelectionKey = '';
  __lastSnapAt = 0;
  __lastSnapResult: SnapResult | null = null;
  switchingDoc = false;
  suppressContextMenu = false;
  _awaitingPurgeConfirm = false;
  _pendingPurgeSub = '';
  clipboardJson: string | null = null;
  snapCycle: { key: string; index: number; pts: { x: number; y: number; type?: string }[] } | null = null;
  modify: ModifyState = { kind: 'none' };
  winSelect: { x1: number; y1: number; active: boolean; downClient?: { x: number; y: number } } = { x1: 0, y1: 0, active: false };
  panning = false;
  spaceHeld = false;
  panTool = false;
  lastPan = { x: 0, y: 0 };
  lastMouseWorld = { x: 0, y: 0 };
  /** The pointer's world point at the last pointer-move step (Tab cycles snap points there). */
  lastPointerWorld = { x: 0, y: 0 };
  /** The context-menu event of the current right press was already seen. */
  contextMenuSeen = false;
  gripEdit = false;
  zoomWindowPending = false;
  zoomOptionPending = false;
  dynEnabled = true;
  disposers: (() => void)[] = [];
  disposed = false;
  renderScheduled = false;
  lispMode = false;
  /** The press that the next release belongs to began on the canvas. */
  pressOnCanvas = false;
  private lastErrorShown = '';
  private lastGuardError = '';
  private lastGuardErrorAt = 0;

  readonly shell: ShellBridge;

  constructor(
    canvas: HTMLCanvasElement, callbacks: AppCallbacks = {}, bridge: CadBridge = getCadBridge(),
    shell: ShellBridge = shellBridge,
  ) {
    this.canvas = canvas;
    this.callbacks = callbacks;
    this.bridge = bridge;
    this.shell = shell;
  }

  async initialize(): Promise<void> {
    await this.bridge.initialize();
    if (this.disposed) return;
    const renderer = new CadRenderer(this.canvas, this.bridge);
    this.renderer = renderer;
    renderer.setOnBackendFallback(() => this.print('渲染后端: WebGL 上下文丢失，已自动回退 Canvas2D'));
    renderer.resize();
    this.bridge.zoomExtents();
    let gpuNotice = false;
    if (new URLSearchParams(location.search).get('renderBackend') !== 'canvas') {
      try {
        gpuNotice = !(await renderer.enableWebGl());
      } catch {
        gpuNotice = false;
      }
      if (this.disposed) return;
    }
    canvasInput.setupCanvasEvents(this);
    this.setupUi();
    setupFileIo(this);
    this.render();
    this.callbacks.onEngineReady?.();
    if (gpuNotice) this.print('渲染后端: WebGL 不可用，已回退 Canvas2D');
    this.print(READY_TEXT);
    if (this.bridge.getSysvarValue('TILEMODE') !== 1) this.bridge.setSysvar('TILEMODE', '1');
    exposeTestHooks(this);
    setTimeout(() => {
      if (this.disposed) return;
      this.renderer?.resize();
      this.render();
    }, 0);
  }

  /** Requests one redraw in the next animation frame. */
  render(): void {
    if (this.renderScheduled || this.disposed) return;
    this.renderScheduled = true;
    requestAnimationFrame(() => {
      this.renderScheduled = false;
      if (this.disposed) return;
      this.renderNow();
    });
  }

  /** Draws at once; a kernel error is printed once instead of breaking every frame. */
  renderNow(): void {
    try {
      this.renderer?.render();
      this.lastErrorShown = '';
      documents.markDirtyAfterFrame(this);
    } catch (e) {
      const message = errorText(e);
      if (message !== this.lastErrorShown) {
        this.lastErrorShown = message;
        this.print(`${t('绘图失败: ')}${message}`);
      }
    }
  }

  /** Adds a line to the command-line output; the text is looked up in the dictionary. */
  print(text: string): void {
    this.commandLine?.addOutput(t(text));
  }

  /** Adds an already-built line (values from drawings or the kernel stay as they are). */
  printRaw(text: string): void {
    this.commandLine?.addOutput(text);
  }

  flash(text?: string): void {
    if (text) this.commandLine?.addOutput(text);
    this.render();
  }

  setPrompt(text: string): void {
    this.commandLine?.setPrompt(text);
  }

  /**
   * Runs a user action; a thrown kernel error is printed and the page goes on. The same error
   * repeated by every pointer move within a second is printed once.
   */
  guard(action: () => void): void {
    try {
      action();
    } catch (e) {
      const message = errorText(e);
      const now = Date.now();
      if (message !== this.lastGuardError || now - this.lastGuardErrorAt > 1000) {
        this.printRaw(`${t('错误: ')}${message}`);
      }
      this.lastGuardError = message;
      this.lastGuardErrorAt = now;
      this.render();
    }
  }

  commandRunning(state: CommandReply = this.bridge.commandState()): boolean {
    return state.status === 'active';
  }

  updateCommandLinePrompt(reply: CommandReply): void {
    const cl = this.commandLine;
    if (reply.message !== undefined && reply.message !== null && reply.message !== '') {
      cl?.addOutput(String(reply.message));
    }
    let prompt = typeof reply.prompt === 'string' && reply.prompt !== '' ? reply.prompt : '';
    let options = Array.isArray(reply.options) ? reply.options.map(String) : [];
    let expectsValue = reply.expectsValue === true;
    let state: CommandReply | null = null;
    const readState = () => (state ??= this.bridge.commandState());
    if (!prompt) {
      const s = readState();
      if (this.commandRunning(s)) {
        prompt = typeof s.prompt === 'string' ? s.prompt : '';
        if (Array.isArray(s.options)) options = s.options.map(String);
        if (s.expectsValue !== undefined) expectsValue = s.expectsValue === true;
      }
    }
    if ('requiresInput' in reply) {
      cl?.setTextInputMode(prompt !== '' && reply.requiresInput === true);
    } else {
      const s = readState();
      cl?.setTextInputMode(this.commandRunning(s) && s.requiresInput === true);
    }
    cl?.setPrompt(prompt || t('命令: '));
    cl?.setPlaceholder(expectsValue ? t('键入数值（半径/角度）…') : t('输入命令或别名 (如 LINE, L, CIRCLE, C)...'));
    if (this.dynamicInput) {
      if (prompt) this.dynamicInput.update(prompt, options);
      else this.dynamicInput.clear();
    }
  }

  execute(text: string): void {
    this.guard(() => execute(this, text));
  }

  handleCommandLine(first: string, rest: string[]): void {
    this.guard(() => routing.handleCommandLine(this, first, rest));
  }

  handleEnter(): void {
    canvasInput.handleEnter(this);
  }

  cancelActive(): void {
    canvasInput.cancelActive(this);
  }

  syncSelectionUi(): void {
    canvasInput.syncSelectionUi(this);
  }

  syncLayersUi(): void {
    this.layersUiSync?.();
  }

  // ---- files and documents (file_roads.ts, documents.ts) ----

  openFile(): void {
    files.openFile(this);
  }

  loadDxfFile(file: File): Promise<void> {
    return files.loadDxfFile(this, file);
  }

  openDwgPath(path: string): Promise<void> {
    return files.openDwgPath(this, path);
  }

  showDwgConverterGuide(path?: string): void {
    files.showDwgConverterGuide(this, path);
  }

  applyDxf(text: string, name: string): void {
    files.applyDxf(this, text, name);
  }

  importDwgBytes(bytes: Uint8Array | ArrayBuffer, name: string, merge = false): void {
    files.importDwgBytes(this, bytes, name, merge);
  }

  /** A DWG file that could not even be read from the browser: reported like a failed import. */
  importDwgFailed(name: string, message: string): void {
    files.reportDwgImportFailure(this, name, `IO error: ${message}`);
  }

  saveFile(saveAs: boolean): Promise<void> {
    return files.saveFile(this, saveAs);
  }

  zoomExtents(): void {
    files.zoomExtents(this);
  }

  newDocId(): string {
    return documents.newDocId(this);
  }

  snapshotActiveDoc(): documents.DocumentSnapshot {
    return documents.snapshotActiveDoc(this);
  }

  mdiOpenIntoTab(name: string): void {
    documents.mdiOpenIntoTab(this, name);
  }

  /** Activates a document tab; its drawing comes into the kernel through the switch callback. */
  switchToDocument(id: string): void {
    this.mdi?.activateDocument(id);
  }

  mdiCloseAll(): void {
    documents.mdiCloseAll(this);
  }

  renderMDIViewports(): void {
    documents.renderMDIViewports(this);
  }

  setupUi(): void {
    const byId = (id: string) => document.getElementById(id);
    const menuHost = byId('menu-bar-container');
    if (menuHost) {
      this.menuBar = new MenuBar(menuHost);
      this.menuBar.onCommand((command) => this.execute(command));
    }
    const toolHost = byId('toolbar-container');
    if (toolHost) {
      this.toolbar = new Toolbar(toolHost);
      this.toolbar.onClick((id) => {
        const command = this.toolbar?.getCommandForItem(id);
        if (command) this.execute(command);
      });
    }
    const statusHost = byId('status-bar-container');
    if (statusHost) {
      this.statusBar = new StatusBar(statusHost);
      this.statusBar.onToggle((name, on) => this.guard(() => toggles.applyToggle(this, name, on)));
    }
    this.commandLine = new CommandLine('command-line-container');
    this.commandLine.onCommand((first, rest) => this.handleCommandLine(first, rest));
    this.commandLine.onCancel(() => this.guard(() => this.cancelActive()));
    this.osnapOverrideRenderer = new OsnapOverrideRenderer();
    const overrideRenderer = this.osnapOverrideRenderer;
    this.disposers.push(() => overrideRenderer.dispose());
    if (this.canvas.parentElement) this.dynamicInput = new DynamicInput(this.canvas.parentElement);
    this.shortcutManager = new ShortcutManager();
    const shortcuts = this.shortcutManager;
    this.disposers.push(() => shortcuts.dispose());
    this.listen(document, 'shortcut:command', (detail) => {
      if (detail?.command) this.execute(String(detail.command));
    });
    this.listen(document, 'contextmenu:command', (detail) => {
      const command = String(detail?.command ?? '');
      if (command.startsWith('__OPTION__:')) {
        this.guard(() => {
          this.updateCommandLinePrompt(this.bridge.enterText(command.slice(11)));
          this.render();
        });
      } else if (command) {
        this.execute(command);
      }
    });
    this.contextMenu = new ContextMenu();
    const menu = this.contextMenu;
    this.disposers.push(() => menu.dispose());
    this.listen(document, 'osnap-override:selected', (detail) =>
      this.guard(() => routing.oneShotOsnap(this, String(detail?.mode ?? ''))));
    this.guard(() => documents.setupDocuments(this));
    this.guard(() => toggles.syncStatusToggles(this));
    this.guard(() => this.restoreAliases());
  }

  /** Command aliases the user saved in this browser go back into the kernel at start. */
  private restoreAliases(): void {
    let entries: unknown;
    try {
      entries = JSON.parse(localStorage.getItem(ALIAS_STORAGE_KEY) ?? 'null');
    } catch {
      return;
    }
    if (!Array.isArray(entries)) return;
    let restored = 0;
    for (const entry of entries) {
      const { alias, command } = (entry ?? {}) as { alias?: unknown; command?: unknown };
      if (this.bridge.aliasAdd(String(alias ?? ''), String(command ?? '')).status === 'ok') restored++;
    }
    if (restored > 0) this.flash(t`已恢复 ${restored} 条自定义别名`);
  }

  private listen(target: EventTarget, name: string, handler: (detail: Record<string, unknown> | undefined) => void): void {
    const listener = (e: Event) => handler((e as CustomEvent).detail as Record<string, unknown> | undefined);
    target.addEventListener(name, listener);
    this.disposers.push(() => target.removeEventListener(name, listener));
  }

  dispose(): void {
    this.disposed = true;
    for (const d of this.disposers) d();
    this.disposers = [];
    this.renderer?.dispose();
    this.textWindow?.root.remove();
  }
}
