// The page's own records of layouts, page setups and the space mode. They answer in the kernel's
// place once the kernel has shown that it lacks layout support, keep page setups by layout id and
// name for the page-setup dialog and plotting, and hold the space mode that the page reports as
// TILEMODE.

export type SpaceMode = 'mspace' | 'pspace';

export interface PageSetupRecord {
  paper_size: string;
  orientation: string;
  plot_scale: number;
  offset_x: number;
  offset_y: number;
  margin_left: number;
  margin_right: number;
  margin_top: number;
  margin_bottom: number;
}

/**
 * The kernel's page-setup record of a layout: the one record kept. The page's flat
 * `PageSetupRecord` and the dialogs are converted to and from it at the edges.
 */
export interface KernelPageSetup {
  paper_size: string;
  orientation: string;
  paper_width: number;
  paper_height: number;
  margins: { left: number; right: number; top: number; bottom: number };
  plot_offset_x: number;
  plot_offset_y: number;
  plot_scale: number;
  plot_centered: boolean;
  plot_to_fit: boolean;
}

/** A paper-space viewport as the kernel lists it (paper units; scale = paper per model unit). */
export interface ViewportRecord {
  id: string;
  handle: number;
  center: { x: number; y: number };
  width: number;
  height: number;
  view_center: { x: number; y: number };
  view_height: number;
  scale: number;
  locked: boolean;
  on: boolean;
}

export function pageSetupFromKernel(k: KernelPageSetup): PageSetupRecord {
  return {
    paper_size: k.paper_size, orientation: k.orientation.toLowerCase(), plot_scale: k.plot_scale,
    offset_x: k.plot_offset_x, offset_y: k.plot_offset_y,
    margin_left: k.margins.left, margin_right: k.margins.right, margin_top: k.margins.top, margin_bottom: k.margins.bottom,
  };
}

export function pageSetupToKernel(r: PageSetupRecord): Partial<KernelPageSetup> {
  return {
    paper_size: r.paper_size, orientation: r.orientation.toUpperCase(), plot_scale: r.plot_scale,
    plot_offset_x: r.offset_x, plot_offset_y: r.offset_y,
    margins: { left: r.margin_left, right: r.margin_right, top: r.margin_top, bottom: r.margin_bottom },
  };
}

export interface PageLayoutRecord {
  id: number;
  name: string;
  is_model: boolean;
  tab_order: number;
  page_setup?: PageSetupRecord;
}

export interface LayoutReply {
  status?: string;
  message?: string;
  [key: string]: unknown;
}

/** Calls one kernel layout method; throws when the kernel throws or lacks the method. */
export type LayoutKernelCall = (method: string, fallback: LayoutReply, ...args: unknown[]) => LayoutReply;

/** What TILEMODE answers to a value that names no space. */
export const TILEMODE_USAGE = 'TILEMODE 需要 0(图纸空间) 或 1(模型空间)';

/** A typed TILEMODE value: 1 (model space), 0 (paper space), or null for anything else. */
export function tileModeValue(text: string | undefined): 0 | 1 | null {
  const trimmed = (text ?? '').trim();
  if (!/^[+-]?\d+$/.test(trimmed)) return null;
  const n = Number.parseInt(trimmed, 10);
  return n === 0 || n === 1 ? n : null;
}

const FALLBACK_WORDS = /not\s?supported|not\s?implemented|unknown|unsupported/i;

function modelRecord(): PageLayoutRecord {
  return { id: 0, name: 'Model', is_model: true, tab_order: 0 };
}

function summary(r: PageLayoutRecord) {
  return { id: r.id, name: r.name, tab_order: r.tab_order, is_model: r.is_model };
}

export class PageLayouts {
  frontendLayouts = new Map<number, PageLayoutRecord>([[0, modelRecord()]]);
  frontendCurrentLayoutId = 0;
  frontendNextLayoutId = 1;
  frontendSpaceMode: SpaceMode = 'mspace';
  useFrontendFallback = false;
  frontendPageSetupByName = new Map<string, PageSetupRecord>();

  constructor(private readonly kernel: LayoutKernelCall) {}

  /** Back to the Model layout alone, in model space (after a kernel clear and at start). */
  reset(): void {
    this.frontendLayouts = new Map([[0, modelRecord()]]);
    this.frontendCurrentLayoutId = 0;
    this.frontendNextLayoutId = 1;
    this.frontendSpaceMode = 'mspace';
  }

  private tryWasmLayout(call: () => LayoutReply, fallback: () => LayoutReply): LayoutReply {
    if (this.useFrontendFallback) return fallback();
    let answer: LayoutReply;
    try {
      answer = call();
    } catch {
      this.useFrontendFallback = true;
      return fallback();
    }
    if (answer && answer.status === 'error') {
      if (FALLBACK_WORDS.test(String(answer.message ?? ''))) this.useFrontendFallback = true;
      return fallback();
    }
    return answer;
  }

  private ordered(): PageLayoutRecord[] {
    return [...this.frontendLayouts.values()].sort((a, b) => a.tab_order - b.tab_order);
  }

  layoutList(): LayoutReply {
    const answer = this.tryWasmLayout(
      () => this.kernel('layout_list', { status: 'error', layouts: [], current_id: 0 }),
      () => ({ status: 'ok', layouts: this.ordered().map(summary), current_id: this.frontendCurrentLayoutId }),
    );
    if (answer.status === 'ok' && this.frontendLayouts.size > 0) {
      const layouts = Array.isArray(answer.layouts) ? (answer.layouts as Record<string, unknown>[]) : [];
      answer.layouts = layouts;
      for (const rec of this.ordered()) {
        if (rec.name && !layouts.some((l) => l.name === rec.name)) layouts.push(summary(rec));
      }
      for (const rec of this.ordered()) {
        if (!rec.name) continue;
        const i = layouts.findIndex((l) => l.name === rec.name);
        if (i >= 0 && Number(layouts[i]!.id) !== rec.id && rec.page_setup) layouts[i] = summary(rec);
      }
    }
    return answer;
  }

  layoutCreate(name: string): LayoutReply {
    const answer = this.tryWasmLayout(
      () => this.kernel('layout_create', { status: 'error' }, name),
      () => {
        const id = this.frontendNextLayoutId++;
        this.frontendLayouts.set(id, { id, name, is_model: false, tab_order: this.frontendLayouts.size });
        return { status: 'ok', id };
      },
    );
    if (answer.status === 'ok' && answer.id !== undefined && answer.id !== null) {
      const id = Number(answer.id);
      if (!this.frontendLayouts.has(id)) {
        this.frontendLayouts.set(id, { id, name, is_model: false, tab_order: this.frontendLayouts.size });
      }
      if (id >= this.frontendNextLayoutId) this.frontendNextLayoutId = id + 1;
    }
    return answer;
  }

  layoutRemove(id: number): LayoutReply {
    const rec = this.frontendLayouts.get(id);
    if (!rec) {
      return this.tryWasmLayout(
        () => this.kernel('layout_remove', { status: 'error' }, BigInt(id)),
        () => ({ status: 'error', message: `Layout ${id} not found` }),
      );
    }
    if (rec.is_model) return { status: 'error', message: 'Cannot remove Model layout' };
    const answer = this.tryWasmLayout(
      () => this.kernel('layout_remove', { status: 'error' }, BigInt(id)),
      () => ({ status: 'ok' }),
    );
    this.frontendLayouts.delete(id);
    if (this.frontendCurrentLayoutId === id) this.frontendCurrentLayoutId = 0;
    return answer.status === 'error' ? { status: 'ok' } : answer;
  }

  layoutRename(id: number, name: string): LayoutReply {
    const answer = this.tryWasmLayout(
      () => this.kernel('layout_rename', { status: 'error' }, BigInt(id), name),
      () => {
        const rec = this.frontendLayouts.get(id);
        if (!rec) return { status: 'error', message: `Layout ${id} not found` };
        if (rec.is_model) return { status: 'error', message: 'Cannot rename Model layout' };
        rec.name = name;
        return { status: 'ok' };
      },
    );
    if (answer.status === 'ok') {
      const rec = this.frontendLayouts.get(id);
      if (rec) rec.name = name;
    }
    return answer;
  }

  layoutSetCurrent(id: number): LayoutReply {
    const answer = this.tryWasmLayout(
      () => this.kernel('layout_set_current', { status: 'error' }, BigInt(id)),
      () =>
        this.frontendLayouts.has(id) ? { status: 'ok' } : { status: 'error', message: `Layout ${id} not found` },
    );
    this.frontendCurrentLayoutId = id;
    const rec = this.frontendLayouts.get(id);
    this.frontendSpaceMode = id === 0 || rec?.is_model ? 'mspace' : 'pspace';
    return answer;
  }

  getCurrentLayout(): LayoutReply {
    return this.tryWasmLayout(
      () => this.kernel('get_current_layout', { status: 'error' }),
      () => {
        const rec = this.frontendLayouts.get(this.frontendCurrentLayoutId);
        return rec
          ? { status: 'ok', id: rec.id, name: rec.name, page_setup: rec.page_setup }
          : { status: 'error', message: 'No current layout' };
      },
    );
  }

  getSpaceMode(): LayoutReply {
    return { status: 'ok', mode: this.frontendSpaceMode, layout_id: this.frontendCurrentLayoutId };
  }

  enterModelSpace(): LayoutReply {
    const answer = this.tryWasmLayout(
      () => this.kernel('enter_model_space', { status: 'error' }),
      () => ({ status: 'ok', mode: 'mspace' }),
    );
    this.frontendSpaceMode = 'mspace';
    return answer;
  }

  enterPaperSpace(id: number): LayoutReply {
    const answer = this.tryWasmLayout(
      () => this.kernel('enter_paper_space', { status: 'error' }, BigInt(Math.max(0, Math.trunc(id)))),
      () => ({ status: 'ok', mode: 'pspace', layout_id: id }),
    );
    this.frontendSpaceMode = 'pspace';
    if (id >= 0) this.frontendCurrentLayoutId = id;
    return answer;
  }

  getTileMode(): number {
    return this.frontendSpaceMode === 'mspace' ? 1 : 0;
  }

  setTileMode(value: number): LayoutReply {
    return value === 1 ? this.enterModelSpace() : this.enterPaperSpace(this.frontendCurrentLayoutId);
  }

  setLayoutPageSetup(
    id: number, paper: string, orientation: string, scale: number,
    left: number, right: number, top: number, bottom: number, offsetX = 0, offsetY = 0,
  ): LayoutReply {
    let rec = this.frontendLayouts.get(id);
    if (!rec) {
      rec = { id, name: '', is_model: false, tab_order: this.frontendLayouts.size };
      this.frontendLayouts.set(id, rec);
    }
    rec.page_setup = {
      paper_size: paper, orientation, plot_scale: scale, offset_x: offsetX, offset_y: offsetY,
      margin_left: left, margin_right: right, margin_top: top, margin_bottom: bottom,
    };
    if (rec.name) this.frontendPageSetupByName.set(rec.name, { ...rec.page_setup });
    try {
      this.kernel('set_page_setup', { status: 'error' }, BigInt(id), JSON.stringify(pageSetupToKernel(rec.page_setup)));
    } catch {
      // The page record is what the dialogs read; a kernel without page setups changes nothing.
    }
    return { status: 'ok' };
  }

  rememberPageSetupByName(
    name: string, paper: string, orientation: string, scale: number,
    left: number, right: number, top: number, bottom: number, offsetX = 0, offsetY = 0,
  ): void {
    const setup: PageSetupRecord = {
      paper_size: paper, orientation, plot_scale: scale, offset_x: offsetX, offset_y: offsetY,
      margin_left: left, margin_right: right, margin_top: top, margin_bottom: bottom,
    };
    this.frontendPageSetupByName.set(name, setup);
    const rec = [...this.frontendLayouts.values()].find((r) => r.name === name);
    if (rec) rec.page_setup = { ...setup };
  }

  getLayoutPageSetup(id: number): LayoutReply {
    const rec = this.frontendLayouts.get(id);
    if (rec?.page_setup) return { status: 'ok', page_setup: rec.page_setup };
    const byName = rec?.name ? this.frontendPageSetupByName.get(rec.name) : undefined;
    return byName ? { status: 'ok', page_setup: byName } : { status: 'error' };
  }

  getLayoutPageSetupByName(name: string): LayoutReply {
    const stored = this.frontendPageSetupByName.get(name);
    if (stored) return { status: 'ok', page_setup: stored };
    const rec = [...this.frontendLayouts.values()].find((r) => r.name !== '' && r.name === name && r.page_setup);
    return rec ? { status: 'ok', page_setup: rec.page_setup } : { status: 'error' };
  }

  clearLayoutPageSetup(id: number): LayoutReply {
    const rec = this.frontendLayouts.get(id);
    if (rec) {
      delete rec.page_setup;
      if (rec.name) this.frontendPageSetupByName.delete(rec.name);
    }
    return { status: 'ok' };
  }

  /** Keeps the page's copy in step after the kernel's record changed. */
  adoptKernelPageSetup(id: number, setup: KernelPageSetup | undefined): void {
    if (!setup) return;
    const rec = this.frontendLayouts.get(id);
    if (!rec) return;
    rec.page_setup = pageSetupFromKernel(setup);
    if (rec.name) this.frontendPageSetupByName.set(rec.name, { ...rec.page_setup });
  }
}
