// The one-shot object-snap menu (Shift + right click): a chosen mode is fired as the document
// event "osnap-override:selected".
import { t } from '../i18n/i18n';
import { el, fire } from './dom';

export const osnapOverrideLabels: Record<string, string> = {
  END: '端点 (Endpoint)', MID: '中点 (Midpoint)', CEN: '圆心 (Center)', PER: '垂足 (Perpendicular)',
  TAN: '切点 (Tangent)', INT: '交点 (Intersection)', INS: '插入点 (Insertion)', EXT: '延长点 (Extension)',
};

export class OsnapOverrideRenderer {
  readonly root: HTMLElement;
  private readonly onShow = (e: Event) => {
    const { x, y } = ((e as CustomEvent).detail ?? {}) as { x?: number; y?: number };
    this.show(Number(x) || 0, Number(y) || 0);
  };
  private readonly outside = (e: MouseEvent) => {
    if (!this.root.contains(e.target as Node)) this.root.hidden = true;
  };

  constructor() {
    this.root = el('div', 'context-menu osnap-override');
    this.root.hidden = true;
    for (const [mode, label] of Object.entries(osnapOverrideLabels)) {
      const item = el('button', 'context-menu-item', t(label));
      item.type = 'button';
      item.addEventListener('click', () => {
        this.root.hidden = true;
        fire(document, 'osnap-override:selected', { mode });
      });
      this.root.append(item);
    }
    document.body.append(this.root);
    document.addEventListener('osnap-override:show', this.onShow);
    document.addEventListener('mousedown', this.outside, true);
  }

  private show(x: number, y: number): void {
    this.root.style.left = `${x}px`;
    this.root.style.top = `${y}px`;
    this.root.hidden = false;
  }

  dispose(): void {
    document.removeEventListener('osnap-override:show', this.onShow);
    document.removeEventListener('mousedown', this.outside, true);
    this.root.remove();
  }
}
