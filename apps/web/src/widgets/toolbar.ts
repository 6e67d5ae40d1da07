// The toolbar: one button per drawing, editing and view tool; a click names the item, and the
// controller asks for the command behind it.
import { t } from '../i18n/i18n';
import { el } from './dom';

interface ToolItem {
  id: string;
  label: string;
  command: string;
}

const GROUPS: ToolItem[][] = [
  [
    { id: 'new', label: '新建', command: 'NEW' },
    { id: 'open', label: '打开', command: 'OPEN' },
    { id: 'save', label: '保存', command: 'SAVE' },
  ],
  [
    { id: 'undo', label: '撤销', command: 'UNDO' },
    { id: 'redo', label: '重做', command: 'REDO' },
  ],
  [
    { id: 'line', label: '直线', command: 'LINE' },
    { id: 'polyline', label: '多段线', command: 'POLYLINE' },
    { id: 'circle', label: '圆', command: 'CIRCLE' },
    { id: 'arc', label: '圆弧', command: 'ARC' },
    { id: 'rectangle', label: '矩形', command: 'RECTANGLE' },
    { id: 'point', label: '点', command: 'POINT' },
    { id: 'xline', label: '构造线', command: 'XLINE' },
    { id: 'text', label: '文字', command: 'TEXT' },
  ],
  [
    { id: 'move', label: '移动', command: 'MOVE' },
    { id: 'copy', label: '复制', command: 'COPY' },
    { id: 'rotate', label: '旋转', command: 'ROTATE' },
    { id: 'offset', label: '偏移', command: 'OFFSET' },
    { id: 'trim', label: '修剪', command: 'TRIM' },
    { id: 'erase', label: '删除', command: 'ERASE' },
  ],
  [
    { id: 'zoom-extents', label: '范围缩放', command: 'ZOOM E' },
    { id: 'pan', label: '平移', command: 'PAN' },
  ],
];

export class Toolbar {
  readonly root: HTMLElement;
  private readonly commands = new Map<string, string>();
  private clickHandler: ((id: string) => void) | null = null;

  constructor(container: HTMLElement) {
    this.root = el('div', 'toolbar');
    this.root.setAttribute('role', 'toolbar');
    for (const group of GROUPS) {
      const box = el('div', 'toolbar-group');
      for (const item of group) {
        this.commands.set(item.id, item.command);
        const button = el('button', 'toolbar-button', t(item.label));
        button.type = 'button';
        button.title = `${t(item.label)} (${item.command})`;
        button.dataset.testid = `tool-${item.id}`;
        // The button never takes the keyboard focus: keys typed next still reach the drawing
        // area, and Space or Enter do not press the button again.
        button.addEventListener('mousedown', (e) => e.preventDefault());
        button.addEventListener('click', () => this.clickHandler?.(item.id));
        box.append(button);
      }
      this.root.append(box);
    }
    container.append(this.root);
  }

  onClick(callback: (id: string) => void): void {
    this.clickHandler = callback;
  }

  getCommandForItem(id: string): string | undefined {
    return this.commands.get(id);
  }
}
