// The text window (F2): the command history and the output lines in a panel of their own.
import { t } from '../i18n/i18n';
import { el } from './dom';

export class TextWindow {
  readonly root: HTMLElement;
  private readonly body: HTMLElement;

  constructor() {
    this.root = el('div', 'text-window');
    this.root.dataset.testid = 'text-window';
    this.root.hidden = true;
    const head = el('div', 'text-window-head', t('文本窗口'));
    const close = el('button', 'text-window-close', '×');
    close.type = 'button';
    close.addEventListener('click', () => this.hide());
    head.append(close);
    this.body = el('div', 'text-window-body');
    this.root.append(head, this.body);
    document.body.append(this.root);
  }

  isVisible(): boolean {
    return !this.root.hidden;
  }

  hide(): void {
    this.root.hidden = true;
  }

  toggle(lines: string[]): void {
    if (this.isVisible()) {
      this.hide();
      return;
    }
    this.body.replaceChildren(...lines.map((line) => el('div', 'text-window-line', line)));
    this.root.hidden = false;
  }
}
