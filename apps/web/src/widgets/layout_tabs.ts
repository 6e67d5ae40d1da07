// The layout tabs under the drawing: "Model" and the paper layouts in tab order, the current one
// marked, a "+" that adds a layout, and on a paper layout's tab a double click that renames it in
// place and a context menu that renames or removes it. The layouts themselves are the drawing's
// (read and changed through the bridge); the tabs keep only what they show.
import type { CadBridge } from '../bridge/kernel_bridge';
import type { SpaceMode } from '../bridge/page_layouts';
import { t } from '../i18n/i18n';
import { containerById, el } from './dom';

export interface LayoutTab {
  id: number;
  name: string;
  isModel: boolean;
  isActive: boolean;
}

/** The bridge calls the tabs make: the kernel's layouts and the space it works in. */
export type LayoutSource = Pick<
  CadBridge,
  'layoutList' | 'layoutCreate' | 'layoutRemove' | 'layoutRename' | 'layoutSetCurrent'
  | 'setTileMode' | 'getSpaceMode' | 'enterPaperSpace' | 'enterViewport'
>;

/**
 * The name a new layout gets: "Layout{n}" (n the number of paper layouts plus one) without a
 * wish; while the name is taken, its trailing number goes up by one ("A10" → "A11", "Plan" →
 * "Plan1").
 */
export function nextLayoutName(taken: readonly string[], paperCount: number, wish?: string): string {
  let name = wish?.trim() || `Layout${paperCount + 1}`;
  const used = new Set(taken);
  while (used.has(name)) {
    const m = /^(.*?)(\d*)$/.exec(name)!;
    const n = m[2] ? Number.parseInt(m[2], 10) : 0;
    name = `${m[1]}${n + 1}`;
  }
  return name;
}

function modelTab(): LayoutTab {
  return { id: 0, name: 'Model', isModel: true, isActive: true };
}

export class LayoutTabs {
  readonly container: HTMLElement;
  tabBar: HTMLElement | null = null;
  private layouts: LayoutTab[] = [modelTab()];
  private onLayoutChangeCallback: (name: string, isModel: boolean) => void = () => undefined;
  private onSpaceModeCallback: (mode: SpaceMode) => void = () => undefined;
  private onNoticeCallback: (text: string) => void = () => undefined;
  private onLayoutAddCallback: (name: string, id: number) => void = () => undefined;
  private menu: HTMLElement | null = null;
  private readonly closeMenu = (e: Event) => {
    if (this.menu && !(e.target instanceof Node && this.menu.contains(e.target))) this.hideMenu();
  };

  constructor(container: HTMLElement | string, private readonly source: LayoutSource) {
    this.container = typeof container === 'string' ? containerById(container) : container;
    // The tabs are drawn anew after every change (the first click of a double click included),
    // so their double click and menu are taken where they bubble to.
    this.container.addEventListener('dblclick', (e) => {
      const tab = this.paperTabAt(e.target);
      if (!tab) return;
      e.preventDefault();
      this.startRename(tab.button, tab.name);
    });
    this.container.addEventListener('contextmenu', (e) => {
      const tab = this.paperTabAt(e.target);
      if (!tab) return;
      e.preventDefault();
      this.showMenu(e.clientX, e.clientY, tab.button, tab.name);
    });
    this.syncFromWasm();
    this.draw();
  }

  /** The drawing's layouts as tabs, the current one active; errors keep the tabs as they were. */
  syncFromWasm(): void {
    try {
      const r = this.source.layoutList() as { status?: string; layouts?: unknown; current_id?: unknown };
      if (r.status !== 'ok' || !Array.isArray(r.layouts) || r.layouts.length === 0) return;
      const current = Number(r.current_id ?? 0);
      this.layouts = (r.layouts as { id: unknown; name: unknown; is_model: unknown }[]).map((l) => ({
        id: Number(l.id), name: String(l.name), isModel: l.is_model === true, isActive: Number(l.id) === current,
      }));
      if (!this.layouts.some((l) => l.isActive)) {
        const model = this.layouts.find((l) => l.isModel);
        if (model) model.isActive = true;
      }
    } catch {
      // A kernel without layouts leaves the Model tab alone.
    }
    this.draw();
  }

  getLayouts(): LayoutTab[] {
    return this.layouts.map((l) => ({ ...l }));
  }

  getActiveLayout(): LayoutTab | null {
    const active = this.layouts.find((l) => l.isActive);
    return active ? { ...active } : null;
  }

  /** Model space on the Model layout or through a viewport of a paper layout; else paper space. */
  getSpaceMode(): SpaceMode {
    const active = this.layouts.find((l) => l.isActive);
    if (!active || active.isModel) return 'mspace';
    return this.source.getSpaceMode().mode === 'mspace' ? 'mspace' : 'pspace';
  }

  onLayoutChange(callback: (name: string, isModel: boolean) => void): void {
    this.onLayoutChangeCallback = callback;
  }

  onSpaceModeChange(callback: (mode: SpaceMode) => void): void {
    this.onSpaceModeCallback = callback;
  }

  onLayoutAdd(callback: (name: string, id: number) => void): void {
    this.onLayoutAddCallback = callback;
  }

  /** Lines the tabs have to say (a refused rename), for the command line. */
  onNotice(callback: (text: string) => void): void {
    this.onNoticeCallback = callback;
  }

  activateLayout(name: string): void {
    const tab = this.layouts.find((l) => l.name === name);
    if (!tab) return;
    if (tab.isActive) {
      // The layout shown already: its tab takes a viewport's model space back to paper.
      if (!tab.isModel && this.getSpaceMode() === 'mspace') this.enterPaperSpace();
      return;
    }
    try {
      this.source.layoutSetCurrent(tab.id);
      if (tab.isModel) this.source.setTileMode(1);
      else this.source.enterPaperSpace(tab.id);
    } catch {
      // The tab still switches: the page shows the layout it was asked for.
    }
    for (const l of this.layouts) l.isActive = l === tab;
    this.draw();
    this.onLayoutChangeCallback(tab.name, tab.isModel);
    if (!tab.isModel) this.onSpaceModeCallback('pspace');
  }

  /**
   * Model space: on the Model layout by TILEMODE 1, in a paper layout through one of its
   * viewports (an empty id: the one last worked in, else the first). False when the layout has
   * no viewport that shows the model.
   */
  enterModelSpace(viewportId = ''): boolean {
    const active = this.layouts.find((l) => l.isActive);
    try {
      if (!active || active.isModel) this.source.setTileMode(1);
      else if (this.source.enterViewport(viewportId).status !== 'ok') return false;
    } catch {
      return false;
    }
    this.onSpaceModeCallback('mspace');
    return true;
  }

  /** Paper space of the active paper layout; false on the Model layout, which has none. */
  enterPaperSpace(): boolean {
    const active = this.layouts.find((l) => l.isActive);
    if (!active || active.isModel) return false;
    try {
      this.source.enterPaperSpace(active.id);
    } catch {
      // The page's space mode changed all the same.
    }
    this.onSpaceModeCallback('pspace');
    return true;
  }

  /** Adds a paper layout (not made current) and answers the name it got. */
  addLayout(name?: string): string {
    const chosen = nextLayoutName(this.layouts.map((l) => l.name), this.layouts.filter((l) => !l.isModel).length, name);
    let id = Date.now();
    try {
      const r = this.source.layoutCreate(chosen);
      if (r.status === 'ok' && r.id !== undefined && r.id !== null) id = Number(r.id);
    } catch {
      // The tab shows at once; the next read of the kernel's list drops it if the kernel refused.
    }
    this.layouts.push({ id, name: chosen, isModel: false, isActive: false });
    this.draw();
    // Not a change of layout: the one shown stays current.
    this.onLayoutAddCallback(chosen, id);
    return chosen;
  }

  removeLayout(name: string): boolean {
    const i = this.layouts.findIndex((l) => l.name === name);
    const tab = this.layouts[i];
    if (!tab || tab.isModel) return false;
    try {
      this.source.layoutRemove(tab.id);
    } catch {
      // The tab goes regardless.
    }
    this.layouts.splice(i, 1);
    const model = this.layouts.find((l) => l.isModel);
    // The drawing is back on the Model layout: the page follows it there, space and all.
    if (tab.isActive && model) this.activateLayout(model.name);
    else this.draw();
    return true;
  }

  renameLayout(oldName: string, newName: string): boolean {
    const name = newName.trim();
    const tab = this.layouts.find((l) => l.name === oldName);
    if (!tab || tab.isModel || name === '' || this.layouts.some((l) => l.name === name)) return false;
    try {
      this.source.layoutRename(tab.id, name);
    } catch {
      // The tab is renamed regardless.
    }
    tab.name = name;
    this.draw();
    return true;
  }

  private draw(): void {
    this.hideMenu();
    const bar = el('div', 'layout-tabs');
    bar.setAttribute('role', 'tablist');
    bar.dataset.testid = 'layout-tabs';
    bar.style.cssText = 'display:flex;gap:2px;padding:2px 6px;font-size:12px';
    for (const tab of this.layouts) {
      const b = el('button', tab.isActive ? 'layout-tab active' : 'layout-tab', tab.isModel ? t('模型') : tab.name);
      b.type = 'button';
      b.setAttribute('role', 'tab');
      b.dataset.testid = `layout-tab-${tab.isModel ? 'Model' : tab.name}`;
      b.dataset.layoutName = tab.name;
      b.dataset.isModel = String(tab.isModel);
      b.dataset.layoutId = String(tab.id);
      b.setAttribute('aria-selected', tab.isActive ? 'true' : 'false');
      b.style.fontWeight = tab.isActive ? 'bold' : 'normal';
      b.addEventListener('click', () => this.activateLayout(tab.name));
      bar.appendChild(b);
    }
    const add = el('button', 'layout-tab-add', '+');
    add.type = 'button';
    add.title = t('新建布局');
    add.setAttribute('aria-label', t('新建布局'));
    add.dataset.testid = 'layout-tab-add';
    add.addEventListener('click', () => {
      const name = this.addLayout();
      this.onNoticeCallback(t`已创建布局: ${name}`);
    });
    bar.appendChild(add);
    this.container.replaceChildren(bar);
    this.tabBar = bar;
  }

  private paperTabAt(target: EventTarget | null): { button: HTMLElement; name: string } | null {
    const button = target instanceof Element ? target.closest<HTMLElement>('button.layout-tab') : null;
    if (!button || button.dataset.isModel !== 'false' || !this.container.contains(button)) return null;
    return { button, name: button.dataset.layoutName ?? '' };
  }

  /** The tab's label becomes a field: Enter or leaving it renames, Escape keeps the name. */
  private startRename(button: HTMLElement, name: string): void {
    this.hideMenu();
    const input = el('input', 'layout-tab-rename');
    input.value = name;
    input.dataset.testid = 'layout-tab-rename';
    input.setAttribute('aria-label', t('重命名布局'));
    input.style.cssText = 'font:inherit;width:10em';
    let done = false;
    const finish = (commit: boolean) => {
      if (done) return;
      done = true;
      const wanted = input.value.trim();
      if (!commit || wanted === name) {
        this.draw();
        return;
      }
      if (!this.renameLayout(name, wanted)) {
        this.onNoticeCallback(wanted === '' ? t('布局名不能为空') : t`无法重命名布局: ${wanted}`);
        this.draw();
        return;
      }
      this.onNoticeCallback(t`布局已重命名: ${name} → ${wanted}`);
    };
    input.addEventListener('keydown', (e) => {
      // The page's keys (shortcuts, Escape on the canvas) stay out of the field.
      e.stopPropagation();
      if (e.key === 'Enter') finish(true);
      else if (e.key === 'Escape') finish(false);
    });
    input.addEventListener('blur', () => finish(true));
    button.replaceWith(input);
    input.focus();
    input.select();
  }

  private showMenu(x: number, y: number, button: HTMLElement, name: string): void {
    this.hideMenu();
    const menu = el('div', 'context-menu layout-tab-menu');
    menu.dataset.testid = 'layout-tab-menu';
    menu.setAttribute('role', 'menu');
    menu.style.cssText = `position:fixed;left:${x}px;top:${y}px;z-index:1000`;
    const item = (label: string, testid: string, action: () => void) => {
      const b = el('button', 'context-menu-item', label);
      b.type = 'button';
      b.setAttribute('role', 'menuitem');
      b.dataset.testid = testid;
      b.addEventListener('click', () => {
        this.hideMenu();
        action();
      });
      menu.appendChild(b);
    };
    item(t('重命名布局'), 'layout-tab-menu-rename', () => this.startRename(button, name));
    item(t('删除布局'), 'layout-tab-menu-delete', () => {
      this.onNoticeCallback(this.removeLayout(name) ? t`已删除布局: ${name}` : t`无法删除布局: ${name}`);
    });
    document.body.appendChild(menu);
    this.menu = menu;
    document.addEventListener('mousedown', this.closeMenu, true);
  }

  private hideMenu(): void {
    this.menu?.remove();
    this.menu = null;
    document.removeEventListener('mousedown', this.closeMenu, true);
  }
}
