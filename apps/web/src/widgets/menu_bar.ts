// The menu bar: drop-down menus whose items name commands, the language items included (the
// controller switches the language so that the open drawings are kept).
import { t } from '../i18n/i18n';
import { el } from './dom';

type MenuItem = [label: string, command: string];

const MENUS: [string, MenuItem[]][] = [
  ['文件', [['新建', 'NEW'], ['打开...', 'OPEN'], ['保存', 'SAVE'], ['另存为...', 'SAVEAS'], ['导入 DWG...', 'IMPORTDWG']]],
  ['编辑', [['撤销', 'UNDO'], ['重做', 'REDO'], ['复制', 'CLIPCOPY'], ['剪切', 'CUT'], ['粘贴', 'PASTE'], ['全选', 'SELECT_ALL'], ['删除', 'ERASE']]],
  ['视图', [['范围缩放', 'ZOOM E'], ['放大', 'ZOOM IN'], ['缩小', 'ZOOM OUT'], ['上一个视图', 'ZOOM P'], ['平移', 'PAN'], ['重生成', 'REGEN']]],
  ['绘图', [['直线', 'LINE'], ['多段线', 'POLYLINE'], ['圆', 'CIRCLE'], ['圆弧', 'ARC'], ['矩形', 'RECTANGLE'], ['点', 'POINT'], ['构造线', 'XLINE'], ['射线', 'RAY'], ['文字', 'TEXT']]],
  ['修改', [['移动', 'MOVE'], ['复制对象', 'COPY'], ['旋转', 'ROTATE'], ['缩放', 'SCALE'], ['镜像', 'MIRROR'], ['偏移', 'OFFSET'], ['修剪', 'TRIM'], ['延伸', 'EXTEND'], ['打断', 'BREAK'], ['合并', 'JOIN'], ['拉长', 'LENGTHEN'], ['圆角', 'FILLET'], ['分解', 'EXPLODE']]],
  ['工具', [['图层', 'LAYER'], ['特性', 'PROPERTIES'], ['距离', 'DIST'], ['点坐标', 'ID'], ['选项', 'OPTIONS']]],
  ['帮助', [['帮助', 'HELP'], ['关于', 'ABOUT']]],
  ['语言', [['中文', '__LANG_ZH__'], ['English', '__LANG_EN__']]],
];

export class MenuBar {
  readonly root: HTMLElement;
  private commandHandler: ((command: string) => void) | null = null;
  private open: HTMLElement | null = null;

  constructor(container: HTMLElement) {
    this.root = el('nav', 'menu-bar');
    for (const [title, items] of MENUS) {
      const menu = el('div', 'menu');
      const head = el('button', 'menu-title', t(title));
      head.type = 'button';
      const list = el('div', 'menu-items');
      list.hidden = true;
      for (const [label, command] of items) {
        const item = el('button', 'menu-item', t(label));
        item.type = 'button';
        item.dataset.command = command;
        item.addEventListener('click', () => {
          this.close();
          this.choose(command);
        });
        list.append(item);
      }
      head.addEventListener('click', () => {
        const wasOpen = this.open === list;
        this.close();
        if (!wasOpen) {
          list.hidden = false;
          this.open = list;
        }
      });
      menu.append(head, list);
      this.root.append(menu);
    }
    document.addEventListener('mousedown', (e) => {
      if (this.open && !this.root.contains(e.target as Node)) this.close();
    });
    container.append(this.root);
  }

  onCommand(callback: (command: string) => void): void {
    this.commandHandler = callback;
  }

  private close(): void {
    if (this.open) this.open.hidden = true;
    this.open = null;
  }

  /** A language pick goes to the controller too: it keeps the open drawings over the reload. */
  private choose(command: string): void {
    this.commandHandler?.(command);
  }
}
