// The page's own external-reference records: they mirror what the kernel attached and answer the
// XREF actions in the kernel's place when the kernel has no external-reference support.

export interface PageXrefRecord {
  name: string;
  path: string;
  path_type: 'absolute' | 'relative';
  state: 'loaded' | 'unloaded';
  entity_count: number;
  isOverlay: boolean;
}

export interface XrefReply {
  status?: string;
  message?: string;
  [key: string]: unknown;
}

const RELOAD_NOTE = 'WASM/前端: state→Loaded; host DXF re-parse not available in browser';

function pathType(path: string): 'absolute' | 'relative' {
  return path.startsWith('/') || path.includes(':') ? 'absolute' : 'relative';
}

function notFound(name: string): XrefReply {
  return { status: 'error', message: `XREF "${name}" 未找到` };
}

export class PageXrefs {
  readonly records = new Map<string, PageXrefRecord>();

  store(name: string, path: string, overlay: boolean): void {
    this.records.set(name, {
      name, path, path_type: pathType(path), state: 'loaded', entity_count: 0, isOverlay: overlay,
    });
  }

  /** Copies a change the kernel accepted into the page records. */
  mirror(action: string, argText: string): void {
    let args: { name?: unknown; path?: unknown };
    try {
      args = JSON.parse(argText) ?? {};
    } catch {
      return;
    }
    const kind = action.toLowerCase();
    const name = String(args.name ?? '');
    if (kind === 'attach' || kind === 'overlay') this.store(name, String(args.path ?? ''), kind === 'overlay');
    else if (kind === 'detach') this.records.delete(name);
  }

  /** Answers an XREF action from the page records alone. */
  handle(action: string, argText: string): XrefReply {
    let args: { name?: unknown; path?: unknown };
    try {
      const parsed: unknown = JSON.parse(argText || '{}');
      args = parsed && typeof parsed === 'object' ? (parsed as typeof args) : {};
    } catch (e) {
      return { status: 'error', message: `XREF 参数解析失败: ${e instanceof Error ? e.message : String(e)}` };
    }
    const kind = action.toLowerCase();
    const name = typeof args.name === 'string' ? args.name : args.name == null ? '' : String(args.name);
    const path = typeof args.path === 'string' ? args.path : args.path == null ? '' : String(args.path);
    switch (kind) {
      case 'attach':
      case 'overlay': {
        const label = kind === 'overlay' ? 'OVERLAY' : 'ATTACH';
        if (!name || !path) return { status: 'error', message: `XREF ${label} 需要 name 和 path` };
        this.store(name, path, kind === 'overlay');
        return {
          status: 'ok',
          message: kind === 'overlay'
            ? `XREF OVERLAY: ${name} = ${path}（overlay，不加载嵌套）`
            : `XREF ATTACH: ${name} = ${path}`,
        };
      }
      case 'detach':
        if (!this.records.delete(name)) return notFound(name);
        return { status: 'ok', message: `XREF DETACH: ${name}` };
      case 'reload': {
        if (name) {
          const rec = this.records.get(name);
          if (!rec) return notFound(name);
          rec.state = 'loaded';
          return { status: 'ok', message: `XREF RELOAD: ${name}`, reloaded: [name], note: RELOAD_NOTE };
        }
        const names = [...this.records.keys()];
        for (const rec of this.records.values()) rec.state = 'loaded';
        return {
          status: 'ok',
          message: names.length ? 'XREF RELOAD ALL' : 'XREF RELOAD: （无参照）',
          reloaded: names,
          note: RELOAD_NOTE,
        };
      }
      case 'unload': {
        const rec = this.records.get(name);
        if (!rec) return notFound(name);
        rec.state = 'unloaded';
        return { status: 'ok', message: `XREF UNLOAD: ${name}` };
      }
      case 'list':
        return { status: 'ok', message: `已附加 ${this.records.size} 个外部参照` };
      default:
        return { status: 'error', message: `未知 XREF 操作: ${action}` };
    }
  }
}
