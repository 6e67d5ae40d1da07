// The canvas context menu: the running command's options, or the general editing menu. A chosen
// item fires the document event "contextmenu:command".
import { t } from '../i18n/i18n';
import { el, fire } from './dom';

export interface OptionsMenuRequest {
  x: number;
  y: number;
  commandOptions: { keyword: string; label: string }[];
  activeCommand?: string;
}

export interface GeneralMenuRequest {
  x: number;
  y: number;
  selectionCount: number;
  entityId?: string;
}

type Entry = [label: string, command: string] | null;

function generalEntries(selectionCount: number): Entry[] {
  const edit: Entry[] = selectionCount > 0
    ? [['复制', 'COPY'], ['移动', 'MOVE'], ['旋转', 'ROTATE'], ['缩放', 'SCALE'], ['镜像', 'MIRROR'], ['特性', 'PROPERTIES'], ['删除', 'ERASE']]
    : [['确认', '__ENTER__'], ['取消', 'CANCEL']];
  return [
    ...edit, null,
    ['粘贴', 'PASTE'], ['全选', 'SELECT_ALL'], null,
    ['范围缩放', 'ZOOM E'], ['上一个视图', 'ZOOM P'], ['窗口缩放', 'ZOOM W'], ['平移', 'PAN'], null,
    ['端点捕捉', 'OSNAP END'], ['中点捕捉', 'OSNAP MID'], ['圆心捕捉', 'OSNAP CEN'], ['交点捕捉', 'OSNAP INT'],
    ['对象捕捉', 'OSNAP'], ['捕捉', 'SNAP'], ['栅格', 'GRID'], null,
    ['选项', 'OPTIONS'],
  ];
}

export class ContextMenu {
  readonly root: HTMLElement;
  private readonly outside = (e: MouseEvent) => {
    if (!this.root.contains(e.target as Node)) this.hide();
  };
  private readonly escape = (e: KeyboardEvent) => {
    if (e.key === 'Escape') this.hide();
  };

  constructor() {
    this.root = el('div', 'context-menu');
    this.root.dataset.testid = 'context-menu';
    this.root.hidden = true;
    document.body.append(this.root);
    document.addEventListener('mousedown', this.outside, true);
    document.addEventListener('keydown', this.escape, true);
  }

  isVisible(): boolean {
    return !this.root.hidden;
  }

  show(request: OptionsMenuRequest | GeneralMenuRequest): void {
    this.root.replaceChildren();
    let entries: Entry[];
    let id: string | undefined;
    if ('commandOptions' in request) {
      this.root.append(el('div', 'context-menu-header', request.activeCommand ?? ''));
      entries = [...request.commandOptions.map((o): Entry => [o.label, `__OPTION__:${o.keyword}`]), null, [t('取消'), 'CANCEL']];
    } else {
      entries = generalEntries(request.selectionCount).map((e) => (e ? [t(e[0]), e[1]] : null));
      id = request.entityId;
    }
    for (const entry of entries) {
      if (!entry) {
        this.root.append(el('div', 'context-menu-separator'));
        continue;
      }
      const [label, command] = entry;
      const item = el('button', 'context-menu-item', label);
      item.type = 'button';
      item.dataset.command = command;
      item.addEventListener('click', () => {
        this.hide();
        fire(document, 'contextmenu:command', { command, id });
      });
      this.root.append(item);
    }
    this.root.style.left = `${request.x}px`;
    this.root.style.top = `${request.y}px`;
    this.root.hidden = false;
  }

  hide(): void {
    this.root.hidden = true;
  }

  dispose(): void {
    document.removeEventListener('mousedown', this.outside, true);
    document.removeEventListener('keydown', this.escape, true);
    this.root.remove();
  }
}
