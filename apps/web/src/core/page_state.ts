// The page controller's state cut into narrow slices (pointer, view, pending questions, document
// tabs, widgets, clipboard) and the context each page module receives instead of the controller.
import type { CadBridge, CommandReply, ViewRecord } from '../bridge/kernel_bridge';
import type { SelectedIds } from '../bridge/packed_ids';
import type { CadRenderer } from '../render/renderer';
import type { CommandLine } from '../widgets/command_line';
import type { ContextMenu } from '../widgets/context_menu';
import type { DynamicInput } from '../widgets/dynamic_input';
import type { LayoutTabs } from '../widgets/layout_tabs';
import type { MdiManager } from '../widgets/mdi_manager';
import type { MdiViewportRenderer, MdiWindowManager } from '../widgets/mdi_windows';
import type { MenuBar } from '../widgets/menu_bar';
import type { OsnapOverrideRenderer } from '../widgets/osnap_override';
import type { ShortcutManager } from '../widgets/shortcut_manager';
import type { StatusBar } from '../widgets/status_bar';
import type { TextWindow } from '../widgets/text_window';
import type { Toolbar } from '../widgets/toolbar';
import type { AliasDialog } from '../dialogs/alias_dialog';
import type { ColorDialog, LineWeightDialog, LinetypeDialog } from '../dialogs/property_dialogs';
import type { MlstyleDialog } from '../dialogs/mlstyle_dialog';
import type { DimStyleDialog, DimStyleManager, TextStyleDialog } from '../dialogs/style_dialogs';
import type { PropertyPanel } from '../widgets/property_panel';
import type { SnapPanel } from '../widgets/snap_panel';
import type { ShellBridge } from './shell_bridge';
import type { ViewportManager } from './viewports';

export interface AppCallbacks {
  onEngineReady?: () => void;
  onSelectionChange?: (ids: SelectedIds) => void;
}

export interface Point {
  x: number;
  y: number;
}

export interface SnapResult {
  found: boolean;
  x: number;
  y: number;
  type?: string;
}

/** The page's own point picks: ID and DIST wait for clicks on the canvas. */
export type ModifyState =
  | { kind: 'none' }
  | { kind: 'id-p1' }
  | { kind: 'dist-p1' }
  | { kind: 'dist-p2'; x1: number; y1: number };

/** What the pointer is doing on the canvas: the current press, picks, grips and snap markers. */
export interface PointerState {
  lastMouseWorld: Point;
  /** The pointer's world point at the last pointer-move step (Tab cycles snap points there). */
  lastPointerWorld: Point;
  /** The press that the next release belongs to began on the canvas. */
  pressOnCanvas: boolean;
  /** The context-menu event of the current right press was already seen. */
  contextMenuSeen: boolean;
  suppressContextMenu: boolean;
  /** A grip is hot: the next click (or the end of the drag that picked it) places it. */
  gripEdit: boolean;
  /** Where the hot grip stood and where the press that picked it was, while it is hot. */
  gripFrom: { world: Point; client: Point; pressed: boolean } | null;
  winSelect: { x1: number; y1: number; active: boolean; downClient?: Point };
  snapCycle: { key: string; index: number; pts: { x: number; y: number; type?: string }[] } | null;
  lastSnapAt: number;
  lastSnapResult: SnapResult | null;
}

/** How the user moves the view and what the view shows besides the drawing. */
export interface ViewState {
  panning: boolean;
  spaceHeld: boolean;
  panTool: boolean;
  lastPan: Point;
  dynEnabled: boolean;
}

/** Questions the page itself asked and waits for an answer to. */
export interface PendingQuestions {
  modify: ModifyState;
  zoomWindow: boolean;
  /** The first corner of a zoom window given by a click or typed point, waiting for the second. */
  zoomCorner: Point | null;
  zoomOption: boolean;
  /** The PURGE option waiting for the user's Y, or null. */
  purge: string | null;
  /** The system variable whose name was typed as a command, waiting for its new value. */
  sysvar: string | null;
  lispMode: boolean;
  /** What a waiting LISP program asked for; typed lines, clicks, Enter and Escape answer it. */
  lisp: { kind: string; prompt: string } | null;
  /** Takes the entity under the next canvas click (null when none is there); Escape drops it. */
  pick: ((id: string | null) => void) | null;
  /** Runs once with the reply that ends the running kernel command; Escape drops it. */
  afterCommand: ((reply: CommandReply) => void) | null;
}

/** A drawing written out with its name and view: what carries it over a reload of the page. */
export interface DocumentSnapshot {
  dxf: string;
  filename: string;
  view: Pick<ViewRecord, 'scale' | 'offsetX' | 'offsetY'>;
}

/** The document tabs: each tab's drawing is a live document of the kernel, one of them active. */
export interface DocumentTabs {
  /** The kernel's document of each tab, by tab id. */
  readonly kernelIds: Map<string, number>;
  counter: number;
  /** The data version at which the active drawing was last loaded or saved. */
  cleanDataVersion: number;
  /** A tab switch or NEW is replacing the kernel's drawing: the change is not a user edit. */
  switching: boolean;
  /** The page is being left on purpose with its drawings carried along: no question on unload. */
  leaving: boolean;
  mdi: MdiManager | null;
  windows: MdiWindowManager | null;
  frames: MdiViewportRenderer | null;
}

/** The side panels and the status bar's dialogs (each dialog made on first use). */
export interface PanelWidgets {
  propertyPanel: PropertyPanel | null;
  snapPanel: SnapPanel | null;
  colorDialog: ColorDialog | null;
  linetypeDialog: LinetypeDialog | null;
  lineWeightDialog: LineWeightDialog | null;
  aliasDialog: AliasDialog | null;
  dimStyleDialog: DimStyleDialog | null;
  mlstyleDialog: MlstyleDialog | null;
  /** The dimension-style presets the DIMSTYLE dialog offers. */
  dimStyleManager: DimStyleManager | null;
  textStyleDialog: TextStyleDialog | null;
}

export interface Widgets extends PanelWidgets {
  menuBar: MenuBar | null;
  toolbar: Toolbar | null;
  statusBar: StatusBar | null;
  commandLine: CommandLine | null;
  contextMenu: ContextMenu | null;
  osnapOverride: OsnapOverrideRenderer | null;
  shortcuts: ShortcutManager | null;
  dynamicInput: DynamicInput | null;
  textWindow: TextWindow | null;
  fileInput: HTMLInputElement | null;
  /** Brings the layer panel in line with the drawing; set by the panel when there is one. */
  layersSync: (() => void) | null;
  /** Brings the layout tabs in line with the drawing's layouts. */
  layoutTabsSync: (() => void) | null;
  layoutTabs: LayoutTabs | null;
  /** The current layout's paper-space viewports and which one is active. */
  viewports: ViewportManager | null;
  /** Places the viewport frames over the canvas again (each drawn frame calls it). */
  viewportFramesSync: (() => void) | null;
}

export interface ClipboardState {
  /** Entities copied by CLIPCOPY or CUT, as the kernel exported them. */
  json: string | null;
}

/** What ends with the page: listeners and widgets to remove, and whether that happened. */
export class LifeCycle {
  disposed = false;
  private readonly disposers: (() => void)[] = [];

  onDispose(fn: () => void): void {
    this.disposers.push(fn);
  }

  dispose(): void {
    this.disposed = true;
    for (const fn of this.disposers.splice(0)) fn();
  }
}

export function newPointerState(): PointerState {
  return {
    lastMouseWorld: { x: 0, y: 0 }, lastPointerWorld: { x: 0, y: 0 }, pressOnCanvas: false, contextMenuSeen: false,
    suppressContextMenu: false, gripEdit: false, gripFrom: null, winSelect: { x1: 0, y1: 0, active: false }, snapCycle: null,
    lastSnapAt: 0, lastSnapResult: null,
  };
}

export function newViewState(): ViewState {
  return { panning: false, spaceHeld: false, panTool: false, lastPan: { x: 0, y: 0 }, dynEnabled: true };
}

export function newPendingQuestions(): PendingQuestions {
  return { modify: { kind: 'none' }, zoomWindow: false, zoomCorner: null, zoomOption: false, purge: null, sysvar: null, lispMode: false, lisp: null, pick: null, afterCommand: null };
}

export function newDocumentTabs(): DocumentTabs {
  return { kernelIds: new Map(), counter: 0, cleanDataVersion: 0, switching: false, leaving: false, mdi: null, windows: null, frames: null };
}

function newPanelWidgets(): PanelWidgets {
  return {
    propertyPanel: null, snapPanel: null, colorDialog: null, linetypeDialog: null, lineWeightDialog: null,
    aliasDialog: null, dimStyleDialog: null, mlstyleDialog: null, dimStyleManager: null, textStyleDialog: null,
  };
}

export function newWidgets(): Widgets {
  return {
    menuBar: null, toolbar: null, statusBar: null, commandLine: null, contextMenu: null, osnapOverride: null,
    shortcuts: null, dynamicInput: null, textWindow: null, fileInput: null, layersSync: null, layoutTabsSync: null,
    layoutTabs: null, viewports: null, viewportFramesSync: null,
    ...newPanelWidgets(),
  };
}

/**
 * Everything a page module may reach: the kernel bridge, the host, the state slices and the
 * controller's output and scheduling. Each module names the part it uses with `Pick`.
 */
export interface PageContext {
  readonly bridge: CadBridge;
  /** An edit the kernel works through in steps: whether one goes on, and when the last ended. */
  readonly editInSteps: { readonly active: boolean; readonly endedAt: number | null };
  readonly shell: ShellBridge;
  readonly canvas: HTMLCanvasElement;
  readonly callbacks: AppCallbacks;
  readonly renderer: CadRenderer | null;
  readonly ui: Widgets;
  readonly pointer: PointerState;
  readonly view: ViewState;
  readonly pending: PendingQuestions;
  readonly tabs: DocumentTabs;
  readonly clipboard: ClipboardState;
  readonly life: LifeCycle;
  /** Adds a line to the command-line output; the text is looked up in the dictionary. */
  print(text: string): void;
  /** Adds an already-built line (values from drawings or the kernel stay as they are). */
  printRaw(text: string): void;
  flash(text?: string): void;
  setPrompt(text: string): void;
  /** Requests one redraw in the next animation frame. */
  render(): void;
  renderNow(): void;
  flushRender(): void;
  /** Runs a user action; a thrown kernel error is printed and the page goes on. */
  guard(action: () => void): void;
  commandRunning(state?: CommandReply): boolean;
  updateCommandLinePrompt(reply: CommandReply): void;
  /**
   * Runs user input that may start long kernel work (a command's last point, Enter, a window or a
   * page command): guarded, and on a large drawing after a frame that shows the page busy, in the
   * order the inputs came.
   */
  runInput(action: () => void): void;
  /** Runs user input now, or after input that waits to run (a press after a release that waits). */
  followInput(action: () => void): void;
  /** Runs a command word through the dispatcher. */
  execute(text: string): void;
  /** Routes a submitted command-line line. */
  handleCommandLine(first: string, rest: string[]): void;
}

/** The output side of the context: what almost every module uses. */
export type Output = Pick<PageContext, 'print' | 'printRaw' | 'flash' | 'setPrompt' | 'render'>;
