// The layout tabs under the drawing: "Model" and the paper layouts in tab order, the current one
// marked, and a "+" that adds a layout. The tabs only show and report; the page switches spaces.
import { t } from '../i18n/i18n';
import { el } from './dom';

export interface LayoutTab {
  id: number;
  name: string;
  is_model: boolean;
}

export class LayoutTabs {
  private selectHandler: (id: number) => void = () => undefined;
  private addHandler: () => void = () => undefined;
  private readonly bar: HTMLDivElement;

  constructor(host: HTMLElement) {
    this.bar = el('div', 'layout-tabs');
    this.bar.setAttribute('role', 'tablist');
    this.bar.dataset.testid = 'layout-tabs';
    this.bar.style.cssText = 'display:flex;gap:2px;padding:2px 6px;font-size:12px';
    host.appendChild(this.bar);
  }

  onSelect(handler: (id: number) => void): void {
    this.selectHandler = handler;
  }

  onAdd(handler: () => void): void {
    this.addHandler = handler;
  }

  show(tabs: LayoutTab[], currentId: number): void {
    this.bar.replaceChildren();
    for (const tab of tabs) {
      const b = el('button', 'layout-tab', tab.is_model ? t('模型') : tab.name);
      b.type = 'button';
      b.setAttribute('role', 'tab');
      b.dataset.testid = `layout-tab-${tab.is_model ? 'Model' : tab.name}`;
      b.dataset.layoutId = String(tab.id);
      const current = tab.id === currentId;
      b.setAttribute('aria-selected', current ? 'true' : 'false');
      b.style.fontWeight = current ? 'bold' : 'normal';
      b.addEventListener('click', () => this.selectHandler(tab.id));
      this.bar.appendChild(b);
    }
    const add = el('button', 'layout-tab-add', '+');
    add.type = 'button';
    add.title = t('新建布局');
    add.dataset.testid = 'layout-tab-add';
    add.addEventListener('click', () => this.addHandler());
    this.bar.appendChild(add);
  }
}
