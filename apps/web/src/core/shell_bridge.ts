// The page's door to the desktop host: finds the API object the host injects into every page,
// calls the host's native commands by name, and fans the host's menu and file-drop events out to
// listeners in the page. In a plain browser there is no API and nothing is subscribed.

export interface ShellEvent {
  payload?: unknown;
}

type Invoke = (command: string, args?: Record<string, unknown>) => Promise<unknown>;
type Listen = (event: string, handler: (event: ShellEvent) => void) => unknown;

export interface ShellApi {
  invoke: Invoke;
  listen: Listen | null;
}

/** The 23 events of the host's native menu; each arrives with an empty payload. */
export const MENU_EVENTS = [
  'menu-open', 'menu-save', 'menu-save-as', 'menu-new-window', 'menu-undo', 'menu-redo', 'menu-about',
  'menu-check-update', 'menu-docs', 'menu-zoom-in', 'menu-zoom-out', 'menu-zoom-fit', 'menu-pan', 'menu-regen',
  'menu-tool-line', 'menu-tool-circle', 'menu-tool-arc', 'menu-tool-rect', 'menu-tool-trim', 'menu-tool-offset',
  'menu-cut', 'menu-copy', 'menu-paste',
] as const;

/** The host's event for files dropped on its window. */
export const FILE_DROP_EVENT = 'shell://drag-drop';

/** The dropped paths of a drop event's payload: a bare list or a record with `paths`. */
export function dropPaths(payload: unknown): string[] {
  const list = Array.isArray(payload)
    ? payload
    : payload !== null && typeof payload === 'object' && Array.isArray((payload as { paths?: unknown }).paths)
      ? (payload as { paths: unknown[] }).paths
      : [];
  return list.filter((p): p is string => typeof p === 'string' && p !== '');
}

function findApi(scope: object): ShellApi | null {
  const shell = (scope as { __SHELL__?: unknown }).__SHELL__;
  if (shell === null || typeof shell !== 'object') return null;
  const s = shell as { core?: { invoke?: unknown }; invoke?: unknown; event?: { listen?: unknown } };
  const owner = typeof s.core?.invoke === 'function' ? s.core : typeof s.invoke === 'function' ? s : null;
  if (!owner) return null;
  const invoke = (owner.invoke as Invoke).bind(owner);
  const events = s.event;
  const listen = events && typeof events.listen === 'function' ? (events.listen as Listen).bind(events) : null;
  return { invoke, listen };
}

export class ShellBridge {
  readonly api: ShellApi | null;
  private readonly menuListeners = new Map<string, (() => void)[]>();
  private readonly fileDropListeners: ((path: string) => void)[] = [];

  constructor(scope: object = globalThis) {
    this.api = findApi(scope);
    const listen = this.api?.listen;
    if (!listen) return;
    const subscribe = (name: string, handler: (event: ShellEvent) => void) => {
      try {
        const pending = listen(name, handler);
        if (pending instanceof Promise) pending.catch(() => undefined);
      } catch {
        // A host that refuses one subscription still serves the others.
      }
    };
    for (const name of MENU_EVENTS) {
      subscribe(name, () => {
        for (const listener of [...(this.menuListeners.get(name) ?? [])]) listener();
      });
    }
    subscribe(FILE_DROP_EVENT, (event) => {
      const first = dropPaths(event?.payload)[0];
      if (first === undefined) return;
      for (const listener of [...this.fileDropListeners]) listener(first);
    });
  }

  get isDesktopShell(): boolean {
    return this.api !== null;
  }

  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T> {
    if (!this.api) return Promise.reject(new Error('Desktop shell API is unavailable'));
    try {
      return this.api.invoke(command, args) as Promise<T>;
    } catch (e) {
      return Promise.reject(e);
    }
  }

  logDebug(text: string): void {
    if (!this.api) return;
    this.invoke('debug_log', { msg: text }).catch(() => undefined);
  }

  /** The path chosen in the host's save dialog, or null when the user cancelled. */
  async saveFileDialog(): Promise<string | null> {
    const answer = await this.invoke('save_file_dialog');
    return typeof answer === 'string' && answer !== '' ? answer : null;
  }

  onMenuEvent(name: string, listener: () => void): void {
    const list = this.menuListeners.get(name) ?? [];
    list.push(listener);
    this.menuListeners.set(name, list);
  }

  onFileDrop(listener: (path: string) => void): void {
    this.fileDropListeners.push(listener);
  }
}

/** Host command errors arrive as plain texts; anything else is shown by its message. */
export function shellErrorText(e: unknown): string {
  if (typeof e === 'string') return e;
  if (e instanceof Error) return e.message;
  if (e !== null && typeof e === 'object' && typeof (e as { message?: unknown }).message === 'string') {
    return (e as { message: string }).message;
  }
  return String(e);
}

export const shellBridge = new ShellBridge();
