// The status bar: pointer coordinates, zoom, space, the drawing-aid toggles and the current
// layer, colour, linetype and lineweight.
import { t } from '../i18n/i18n';
import { el } from './dom';

const TOGGLES: [string, string][] = [
  ['grid', '栅格'], ['snap', '捕捉'], ['ortho', '正交'], ['polar', '极轴'], ['osnap', '对象捕捉'],
];
const SETTINGS: [string, string][] = [
  ['layer', '图层'], ['color', '颜色'], ['linetype', '线型'], ['lineweight', '线宽'],
];

export class StatusBar {
  readonly root: HTMLElement;
  private readonly coords: HTMLElement;
  private readonly zoom: HTMLElement;
  private readonly space: HTMLElement;
  private readonly progress: HTMLElement;
  private readonly toggles = new Map<string, HTMLButtonElement>();
  private readonly settings = new Map<string, HTMLElement>();
  private toggleHandler: ((name: string, on: boolean) => void) | null = null;
  private readonly settingHandlers: ((name: string) => void)[] = [];

  constructor(container: HTMLElement) {
    this.root = el('div', 'status-bar');
    this.coords = el('span', 'status-coords', '0.0000, 0.0000');
    this.coords.dataset.testid = 'status-coords';
    this.zoom = el('span', 'status-zoom', '100%');
    this.zoom.dataset.testid = 'status-zoom';
    this.space = el('span', 'status-space', 'MODEL');
    this.progress = el('span', 'status-progress busy-mark-look');
    this.progress.dataset.testid = 'status-progress';
    this.progress.setAttribute('role', 'status');
    this.progress.hidden = true;
    this.root.append(this.coords, this.zoom, this.space, this.progress);
    for (const [name, label] of TOGGLES) {
      const button = el('button', 'status-toggle', t(label));
      button.type = 'button';
      button.dataset.toggle = name;
      button.setAttribute('aria-pressed', 'false');
      button.addEventListener('click', () => {
        const on = button.getAttribute('aria-pressed') !== 'true';
        this.updateToggleState(name, on);
        this.toggleHandler?.(name, on);
      });
      this.toggles.set(name, button);
      this.root.append(button);
    }
    for (const [name, label] of SETTINGS) {
      const item = el('button', 'status-setting');
      item.type = 'button';
      item.dataset.setting = name;
      item.title = t(label);
      item.append(el('span', 'status-setting-label', `${t(label)}: `), el('span', 'status-setting-value', 'ByLayer'));
      item.addEventListener('click', () => this.settingHandlers.forEach((h) => h(name)));
      this.settings.set(name, item);
      this.root.append(item);
    }
    this.setCurrentLayer('0');
    container.append(this.root);
  }

  /** A line on long work under way (a large drawing opening); null takes it away. */
  showProgress(text: string | null): void {
    this.progress.hidden = text === null;
    this.progress.textContent = text ?? '';
  }

  onToggle(callback: (name: string, on: boolean) => void): void {
    this.toggleHandler = callback;
  }

  /** Adds a listener for clicks on the layer, colour, linetype and lineweight buttons. */
  onSetting(callback: (name: string) => void): void {
    this.settingHandlers.push(callback);
  }

  updateCoords(x: number, y: number): void {
    this.coords.textContent = `${x.toFixed(4)}, ${y.toFixed(4)}`;
  }

  updateZoom(scale: number): void {
    this.zoom.textContent = `${Math.round(scale * 100)}%`;
  }

  updateSpaceMode(mode: 'MODEL' | 'MSPACE' | 'PSPACE'): void {
    this.space.textContent = mode;
  }

  updateToggleState(name: string, on: boolean): void {
    const button = this.toggles.get(name);
    if (!button) return;
    button.setAttribute('aria-pressed', on ? 'true' : 'false');
    button.classList.toggle('active', on);
  }

  private setValue(name: string, text: string): void {
    const value = this.settings.get(name)?.querySelector('.status-setting-value');
    if (value && value.textContent !== text) value.textContent = text;
  }

  setCurrentLayer(text: string): void { this.setValue('layer', text); }
  setCurrentColor(text: string): void { this.setValue('color', text); }
  setCurrentLinetype(text: string): void { this.setValue('linetype', text); }
  setCurrentLineweight(text: string): void { this.setValue('lineweight', text); }
}
