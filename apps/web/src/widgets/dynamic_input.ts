// The prompt box beside the cursor: the running command's prompt and its options.
import { el } from './dom';

export class DynamicInput {
  readonly root: HTMLElement;

  constructor(parent: HTMLElement) {
    this.root = el('div', 'dynamic-input');
    this.root.dataset.testid = 'dynamic-input';
    this.root.hidden = true;
    parent.append(this.root);
  }

  update(prompt: string, options: string[] = []): void {
    this.root.textContent = options.length ? `${prompt} [${options.join('/')}]` : prompt;
    this.root.hidden = false;
  }

  hide(): void {
    this.root.hidden = true;
  }

  clear(): void {
    this.root.textContent = '';
    this.hide();
  }
}
