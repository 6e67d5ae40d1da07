// The modal guide shown when the desktop host finds no DWG converter: two ways to install one,
// the install command to copy, and a retry when a DWG file was waiting. Built from elements and
// text nodes only.
import { t } from '../i18n/i18n';
import { el } from './dom';

export const DWG_INSTALL_COMMAND = 'brew install libredwg';

export interface DwgGuideActions {
  onClose: () => void;
  onCopy: () => void;
  /** Present only when the guide was opened for a file that can be opened again. */
  onRetry?: () => void;
}

function button(className: string, testid: string, label: string, action: () => void): HTMLButtonElement {
  const b = el('button', className, label);
  b.type = 'button';
  b.dataset.testid = testid;
  b.addEventListener('click', (e) => {
    e.stopPropagation();
    action();
  });
  return b;
}

function note(...parts: (string | Node)[]): HTMLElement {
  const p = el('p', 'dwg-guide-note');
  p.append(...parts);
  return p;
}

function link(href: string, label: string): HTMLAnchorElement {
  const a = el('a', undefined, label);
  a.href = href;
  a.target = '_blank';
  a.rel = 'noopener noreferrer';
  return a;
}

export function buildDwgConverterGuide(actions: DwgGuideActions): HTMLElement {
  const overlay = el('div', 'modal-overlay');
  overlay.dataset.testid = 'dwg-converter-guide';
  const dialog = el('div', 'modal-dialog dwg-guide');
  dialog.setAttribute('role', 'dialog');
  dialog.setAttribute('aria-modal', 'true');

  const head = el('div', 'modal-head');
  head.append(el('h3', undefined, t('打开 DWG 需要转换器')),
    button('modal-close', 'dwg-guide-close', '×', actions.onClose));

  const body = el('div', 'modal-body');
  body.append(el('p', undefined, t('Morvanta 通过外部转换器读取 DWG（DXF 无需任何安装）。任选其一：')));

  const first = el('section', 'dwg-guide-option');
  const code = el('code', 'dwg-guide-command', DWG_INSTALL_COMMAND);
  const row = el('div', 'dwg-guide-command-row');
  row.append(code, button('dwg-guide-copy', 'dwg-guide-copy', t('复制命令'), actions.onCopy));
  first.append(
    el('h4', undefined, t('方式一：LibreDWG（推荐，免费开源）')),
    row,
    note(t('需要先安装 Homebrew（'), link('https://brew.sh', 'brew.sh'), t('）；安装后无需重启，直接重试即可。')),
  );

  const second = el('section', 'dwg-guide-option');
  second.append(
    el('h4', undefined, t('方式二：ODA File Converter（免费，官方转换质量）')),
    note(t('从 Open Design Alliance 官网（'), link('https://www.opendesign.com/guestfiles/oda_file_converter', 'opendesign.com'),
      t('）下载 macOS 版；安装到 /Applications/ODAFileConverter.app 后会被自动找到。')),
  );

  const alternative = el('p', 'dwg-guide-alternative');
  alternative.append(t('替代方案：在其他 CAD 软件中把文件另存为'), el('strong', undefined, ' R2000 DXF '),
    t('后直接打开（无需转换器）。'));
  body.append(first, second, alternative);

  const foot = el('div', 'modal-foot');
  foot.append(button('modal-button', 'dwg-guide-dismiss', t('关闭'), actions.onClose));
  if (actions.onRetry) {
    foot.append(button('modal-button modal-button-primary', 'dwg-guide-retry', t('已安装，重试打开'), actions.onRetry));
  }
  dialog.append(head, body, foot);
  overlay.append(dialog);
  return overlay;
}
