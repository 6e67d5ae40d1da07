// The page's application controller: owns the bridge, the renderer and the state slices, starts
// the page, schedules drawing and applies kernel replies to the command line. Every other module
// receives the narrow part of the controller it names (page_state.ts), never the controller.
import { getCadBridge, type CadBridge, type CommandReply } from '../bridge/kernel_bridge';
import { setupAccountButton } from '../auth/auth_dialog';
import { ALIAS_STORAGE_KEY } from '../dialogs/alias_dialog';
import { DimStyleManager } from '../dialogs/style_dialogs';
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
import { Toolbar } from '../widgets/toolbar';
import { checkCommandHandlers, execute, pageCommandWords } from './dispatcher';
import * as documents from './documents';
import { setupFileIo } from './file_io';
import { BUSY_DRAWING_ENTITIES, EditInSteps, LongInput } from './long_input';
import { setupPanels, syncDrawingAidStatus } from './panels';
import * as files from './file_roads';
import { shellBridge, type ShellBridge } from './shell_bridge';
import { setupLayerXrefPanels } from './layer_xref_commands';
import { escapeToPaperSpace, mountLayoutTabs } from './layout_space';
import { exposeTestHooks } from './test_hooks';
import {
  LifeCycle, newDocumentTabs, newPendingQuestions, newPointerState, newViewState, newWidgets,
  type AppCallbacks, type ClipboardState, type PageContext, type SnapResult,
} from './page_state';
import * as toggles from './toggles';
import * as unsaved from './unsaved_work';

export type { AppCallbacks, ModifyState, SnapResult } from './page_state';

export { ALIAS_STORAGE_KEY } from '../dialogs/alias_dialog';

export const READY_TEXT = 'Morvanta 引擎就绪。输入命令或点击工具栏开始绘图。';

function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

export class CadApp implements PageContext {
  readonly bridge: CadBridge;
  readonly shell: ShellBridge;
  readonly canvas: HTMLCanvasElement;
  readonly callbacks: AppCallbacks;
  renderer: CadRenderer | null = null;
  readonly ui = newWidgets();
  readonly pointer = newPointerState();
  readonly view = newViewState();
  readonly pending = newPendingQuestions();
  readonly tabs = newDocumentTabs();
  readonly clipboard: ClipboardState = { json: null };
  readonly life = new LifeCycle();
  private renderFrame: number | null = null;
  private lastErrorShown = '';
  private lastGuardError = '';
  private lastGuardErrorAt = 0;
  private showingPicked = false;

  constructor(
    canvas: HTMLCanvasElement, callbacks: AppCallbacks = {}, bridge: CadBridge = getCadBridge(),
    shell: ShellBridge = shellBridge,
  ) {
    this.canvas = canvas;
    this.callbacks = callbacks;
    this.bridge = bridge;
    bridge.onWorking = (reply) => this.editInSteps.follow(reply);
    this.shell = shell;
  }

  async initialize(): Promise<void> {
    await this.bridge.initialize();
    if (this.life.disposed) return;
    const renderer = new CadRenderer(this.canvas, this.bridge);
    this.renderer = renderer;
    renderer.setOnBackendFallback(() => this.print('渲染后端: WebGL 上下文丢失，已自动回退 Canvas2D'));
    renderer.resize();
    documents.firstView(this);
    let gpuNotice = false;
    if (new URLSearchParams(location.search).get('renderBackend') !== 'canvas') {
      try {
        gpuNotice = !(await renderer.enableWebGl());
      } catch {
        gpuNotice = false;
      }
      if (this.life.disposed) return;
    }
    canvasInput.setupCanvasEvents(this);
    this.setupUi();
    setupFileIo(this);
    this.render();
    this.callbacks.onEngineReady?.();
    if (gpuNotice) this.print('渲染后端: WebGL 不可用，已回退 Canvas2D');
    this.print(READY_TEXT);
    const missing = this.bridge.missingKernelMethods();
    if (missing.length > 0) this.printRaw(t`内核缺少以下方法，相关功能不可用: ${missing.join(', ')}`);
    if (this.bridge.getSysvarValue('TILEMODE') !== 1) this.bridge.setSysvar('TILEMODE', '1');
    exposeTestHooks(this);
    this.warmUpReaderWhenIdle();
    setTimeout(() => {
      if (this.life.disposed) return;
      this.renderer?.resize();
      // The canvas may have taken its final size only now: an empty first drawing is placed again.
      if (this.bridge.entityCount() === 0) this.guard(() => documents.firstView(this));
      this.render();
    }, 0);
  }

  /** Requests one redraw in the next animation frame. */
  render(): void {
    if (this.renderFrame !== null || this.life.disposed) return;
    this.renderFrame = requestAnimationFrame(() => {
      this.renderFrame = null;
      if (this.life.disposed) return;
      this.renderNow();
    });
  }

  /** Draws now a redraw that was requested for the next frame: for work done inside a frame
   *  callback (the pointer's step), whose request would otherwise wait one frame more. */
  flushRender(): void {
    if (this.renderFrame === null || this.life.disposed) return;
    cancelAnimationFrame(this.renderFrame);
    this.renderFrame = null;
    this.renderNow();
  }

  /** Draws at once; a kernel error is printed once instead of breaking every frame. */
  renderNow(): void {
    // The drawing shown stays as it is while an edit goes on in steps: the frame after the
    // edit's end shows it.
    if (this.editInSteps.active) return;
    try {
      // The frames follow the view: they are placed again before each frame is drawn.
      this.ui.viewportFramesSync?.();
      this.renderer?.render();
      // Every change the user can see passes through a frame, so the status bar's current layer
      // and properties follow whatever set them.
      syncDrawingAidStatus(this);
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

  print(text: string): void {
    this.ui.commandLine?.addOutput(t(text));
  }

  printRaw(text: string): void {
    this.ui.commandLine?.addOutput(text);
  }

  flash(text?: string): void {
    if (text) this.ui.commandLine?.addOutput(text);
    this.render();
  }

  setPrompt(text: string): void {
    this.ui.commandLine?.setPrompt(text);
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

  getDimStyleManager(): DimStyleManager | null {
    return this.ui.dimStyleManager;
  }

  /** The last snap answer of a pointer move ({found, x, y, type}), or null before the first. */
  getLastSnapResult(): SnapResult | null {
    return this.pointer.lastSnapResult;
  }

  /** When the last snap query ran, in milliseconds of the page's performance clock. */
  getLastSnapAt(): number {
    return this.pointer.lastSnapAt;
  }

  /**
   * Objects picked at a command's "Select objects" are highlighted as the idle prompt's selection
   * is, until the step ends; then the drawing's own selection is shown again.
   */
  private showPicked(reply: CommandReply): void {
    if (Array.isArray(reply.picked)) {
      this.showingPicked = true;
      this.renderer?.setOverlay({ selectionIds: reply.picked.map(String), grips: [] });
    } else if (this.showingPicked && reply.status !== undefined) {
      this.showingPicked = false;
      this.renderer?.setOverlay({ selectionIds: this.bridge.selectionPacked() });
    }
  }

  commandRunning(state: CommandReply = this.bridge.commandState()): boolean {
    return state.status === 'active' || state.status === 'working';
  }

  /** An edit the kernel works through in steps, with its progress in the status bar. */
  readonly editInSteps = new EditInSteps(
    { commandStep: (ms) => this.bridge.commandStep(ms), cancelCommand: () => this.bridge.cancelCommand() },
    (text) => this.ui.statusBar?.showProgress(text),
    (reply) => this.guard(() => this.editInStepsEnded(reply)),
  );

  private editInStepsEnded(reply: CommandReply): void {
    this.renderer?.setOverlay({ rubberBand: null, dynInput: null, tracking: null });
    if (reply.status === 'cancelled') {
      this.setPrompt(t('命令: '));
      this.ui.commandLine?.setTextInputMode(false);
      this.ui.dynamicInput?.clear();
      canvasInput.syncSelectionUi(this);
      this.flash(t('命令已取消'));
    } else {
      this.updateCommandLinePrompt(reply);
      canvasInput.syncSelectionUi(this);
    }
    this.render();
  }

  updateCommandLinePrompt(reply: CommandReply): void {
    // The input started an edit in steps: the prompt stays until the edit ends.
    if (reply.status === 'working') return;
    this.showPicked(reply);
    const cl = this.ui.commandLine;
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
    const dyn = this.ui.dynamicInput;
    if (dyn) {
      if (prompt) dyn.update(prompt, options);
      else dyn.clear();
    }
    const after = this.pending.afterCommand;
    if (after && !this.commandRunning(readState())) {
      this.pending.afterCommand = null;
      after(reply);
    }
  }

  private readonly longInput = new LongInput(
    () => this.bridge.entityCount() >= BUSY_DRAWING_ENTITIES,
    (action) => this.guard(action),
  );

  runInput(action: () => void): void {
    this.longInput.submit(action);
  }

  followInput(action: () => void): void {
    this.longInput.follow(action);
  }

  execute(text: string): void {
    this.runInput(() => execute(this, text));
  }

  handleCommandLine(first: string, rest: string[]): void {
    this.runInput(() => routing.handleCommandLine(this, first, rest));
  }

  // ---- file roads, kept on the controller for the root view and the tests ----

  loadDxfFile(file: File): Promise<void> {
    return files.loadDxfFile(this, file);
  }

  openDwgPath(path: string): Promise<void> {
    return files.openDwgPath(this, path);
  }

  showDwgConverterGuide(path?: string): void {
    files.showDwgConverterGuide(this, path);
  }

  applyDxf(text: string | Uint8Array, name: string): void {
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

  setupUi(): void {
    const ui = this.ui;
    ui.dimStyleManager = new DimStyleManager();
    const byId = (id: string) => document.getElementById(id);
    const menuHost = byId('menu-bar-container');
    if (menuHost) {
      ui.menuBar = new MenuBar(menuHost);
      ui.menuBar.onCommand((command) => this.execute(command));
    }
    const toolHost = byId('toolbar-container');
    if (toolHost) {
      const toolbar = new Toolbar(toolHost);
      ui.toolbar = toolbar;
      toolbar.onClick((id) => {
        const command = toolbar.getCommandForItem(id);
        if (command) this.execute(command);
      });
    }
    const statusHost = byId('status-bar-container');
    if (statusHost) {
      ui.statusBar = new StatusBar(statusHost);
      ui.statusBar.onToggle((name, on) => this.guard(() => toggles.applyToggle(this, name, on)));
    }
    mountLayoutTabs(this);
    setupLayerXrefPanels(this);
    ui.commandLine = new CommandLine('command-line-container');
    ui.commandLine.onCommand((first, rest) => this.handleCommandLine(first, rest));
    ui.commandLine.onCancel(() => this.guard(() => {
      if (!escapeToPaperSpace(this)) canvasInput.cancelActive(this);
    }));
    checkCommandHandlers(this);
    // The page's own commands take their options on the same line ("GETVAR TILEMODE"); kernel
    // commands ask for theirs, so Space ends a line that starts with one.
    const pageWords = pageCommandWords(this);
    ui.commandLine.setLiteralSpace((line) => this.pending.lispMode
      || (pageWords.has(line.trim().split(/\s+/)[0]!.toUpperCase()) && !this.commandRunning()));
    const overrideRenderer = new OsnapOverrideRenderer();
    ui.osnapOverride = overrideRenderer;
    this.life.onDispose(() => overrideRenderer.dispose());
    if (this.canvas.parentElement) ui.dynamicInput = new DynamicInput(this.canvas.parentElement);
    const shortcuts = new ShortcutManager();
    ui.shortcuts = shortcuts;
    this.life.onDispose(() => shortcuts.dispose());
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
    const menu = new ContextMenu();
    ui.contextMenu = menu;
    this.life.onDispose(() => menu.dispose());
    this.listen(document, 'osnap-override:selected', (detail) =>
      this.guard(() => routing.oneShotOsnap(this, String(detail?.mode ?? ''))));
    this.guard(() => documents.setupDocuments(this));
    this.guard(() => unsaved.installUnloadGuard(this));
    this.guard(() => unsaved.restoreCarried(this));
    this.guard(() => toggles.syncStatusToggles(this));
    this.guard(() => restoreAliases(this));
    // Panels, dialogs, completion and the account button.
    this.guard(() => setupPanels(this));
    if (menuHost && typeof fetch === 'function') {
      this.guard(() => setupAccountButton(menuHost, (fn) => this.life.onDispose(fn)));
    }
    const commandLine = ui.commandLine;
    commandLine.setCompleter((word) => this.bridge.completeCommand(word));
  }

  private listen(target: EventTarget, name: string, handler: (detail: Record<string, unknown> | undefined) => void): void {
    const listener = (e: Event) => handler((e as CustomEvent).detail as Record<string, unknown> | undefined);
    target.addEventListener(name, listener);
    this.life.onDispose(() => target.removeEventListener(name, listener));
  }

  /**
   * A WebAssembly engine runs a function unoptimised until it has run for a while, and a long
   * loop keeps its unoptimised code to the end: the first large drawing would be read a good
   * part slower than the next. Once the page is idle, the kernel reads a small drawing of its
   * own and drops it, so that the user's first file is read by optimised code.
   */
  private warmUpReaderWhenIdle(): void {
    const warm = () => {
      if (this.life.disposed) return;
      try {
        this.bridge.warmUpReader();
      } catch {
        // Only an optimisation: a kernel that cannot warm up reads the first file cold.
      }
    };
    if (typeof requestIdleCallback === 'function') requestIdleCallback(warm, { timeout: 3000 });
    else setTimeout(warm, 500);
  }

  dispose(): void {
    this.life.dispose();
    this.renderer?.dispose();
    this.ui.textWindow?.root.remove();
  }
}

/** Command aliases the user saved in this browser go back into the kernel at start. */
function restoreAliases(app: Pick<PageContext, 'bridge' | 'print' | 'printRaw' | 'flash'>): void {
  let entries: unknown;
  try {
    entries = JSON.parse(localStorage.getItem(ALIAS_STORAGE_KEY) ?? 'null');
  } catch {
    return;
  }
  if (!Array.isArray(entries) || entries.length === 0) return;
  let restored = 0;
  let failure = '';
  for (const entry of entries) {
    const { alias, command } = (entry ?? {}) as { alias?: unknown; command?: unknown };
    const reply = app.bridge.aliasAdd(String(alias ?? ''), String(command ?? ''));
    if (reply.status === 'ok') restored++;
    else failure ||= String(reply.message ?? '');
  }
  if (restored > 0) app.flash(t`已恢复 ${restored} 条自定义别名`);
  if (restored < entries.length && failure) app.printRaw(t`${entries.length - restored} 条自定义别名未能恢复: ${failure}`);
}
