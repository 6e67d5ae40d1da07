// The modal guide shown when the desktop host finds no DWG converter: two ways to install one on
// the system the page runs on, a command to copy, and a retry when a DWG file was waiting. Built
// from elements and text nodes only.
import { t } from '../i18n/i18n';
import { el } from './dom';

/** The systems whose steps differ: where a converter comes from and where the host looks. */
export type GuidePlatform = 'mac' | 'linux' | 'windows';

/** The system the page runs on, from what the browser or the desktop web view reports. */
export function guidePlatform(nav: Pick<Navigator, 'platform' | 'userAgent'> = navigator): GuidePlatform {
  const text = `${nav.platform ?? ''} ${nav.userAgent ?? ''}`;
  if (/Win/i.test(nav.platform ?? '')) return 'windows';
  if (/Mac|iPhone|iPad/i.test(nav.platform ?? '')) return 'mac';
  if (/Linux|X11|BSD/i.test(text)) return 'linux';
  if (/Windows/i.test(text)) return 'windows';
  return /Mac OS X|Macintosh/i.test(text) ? 'mac' : 'linux';
}

const ODA_SITE = 'https://www.opendesign.com/guestfiles/oda_file_converter';
const LIBREDWG_SITE = 'https://www.gnu.org/software/libredwg/';

interface PlatformSteps {
  /** The command box of option one: what to run, and what it is for. */
  command: string;
  commandIntro: string;
  /** The line printed in the command line when the guide opens. */
  summary: string;
  libreNote: () => (string | Node)[];
  odaNote: () => (string | Node)[];
}

const STEPS: Record<GuidePlatform, PlatformSteps> = {
  mac: {
    command: 'brew install libredwg',
    commandIntro: '',
    summary: '打开 DWG 需要 LibreDWG（brew install libredwg）或 ODA File Converter',
    libreNote: () => [t('需要先安装 Homebrew（'), link('https://brew.sh', 'brew.sh'), t('）；安装后无需重启，直接重试即可。')],
    odaNote: () => [t('从 Open Design Alliance 官网（'), link(ODA_SITE, 'opendesign.com'),
      t('）下载 macOS 版；安装到 /Applications/ODAFileConverter.app 后会被自动找到。')],
  },
  linux: {
    command: 'command -v dwg2dxf',
    commandIntro: '安装后在终端检查 dwg2dxf 是否在 PATH 中：',
    summary: '打开 DWG 需要 LibreDWG 的 dwg2dxf（位于 PATH 中）或 ODA File Converter',
    libreNote: () => [t('用发行版的软件包管理器安装 LibreDWG，或从 GNU 官网（'), link(LIBREDWG_SITE, 'gnu.org/software/libredwg'),
      t('）下载源码编译安装；把 dwg2dxf 放进 PATH 中的文件夹（如 /usr/local/bin）后无需重启，直接重试即可。')],
    odaNote: () => [t('从 Open Design Alliance 官网（'), link(ODA_SITE, 'opendesign.com'),
      t('）下载 Linux 版（.deb 或 .rpm）并安装；ODAFileConverter 位于 PATH 中即会被自动找到。')],
  },
  windows: {
    command: 'where dwg2dxf',
    commandIntro: '安装后在命令提示符中检查 dwg2dxf 是否在 PATH 中：',
    summary: '打开 DWG 需要 LibreDWG 的 dwg2dxf.exe（位于 PATH 中）或 ODA File Converter',
    libreNote: () => [t('从 GNU 官网（'), link(LIBREDWG_SITE, 'gnu.org/software/libredwg'),
      t('）下载 Windows 版压缩包并解压，把含 dwg2dxf.exe 的文件夹加入 PATH 后重新打开本程序即可。')],
    odaNote: () => [t('从 Open Design Alliance 官网（'), link(ODA_SITE, 'opendesign.com'),
      t('）下载 Windows 版并安装；ODAFileConverter.exe 所在文件夹位于 PATH 中即会被自动找到。')],
  },
};

/** The command the guide offers to copy on this system. */
export function guideCommand(platform: GuidePlatform = guidePlatform()): string {
  return STEPS[platform].command;
}

/** The line the command line shows when the guide opens on this system. */
export function guideSummary(platform: GuidePlatform = guidePlatform()): string {
  return STEPS[platform].summary;
}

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

export function buildDwgConverterGuide(actions: DwgGuideActions, platform: GuidePlatform = guidePlatform()): HTMLElement {
  const steps = STEPS[platform];
  const overlay = el('div', 'modal-overlay');
  overlay.dataset.testid = 'dwg-converter-guide';
  overlay.dataset.platform = platform;
  const dialog = el('div', 'modal-dialog dwg-guide');
  dialog.setAttribute('role', 'dialog');
  dialog.setAttribute('aria-modal', 'true');

  const head = el('div', 'modal-head');
  head.append(el('h3', undefined, t('打开 DWG 需要转换器')),
    button('modal-close', 'dwg-guide-close', '×', actions.onClose));

  const body = el('div', 'modal-body');
  body.append(el('p', undefined, t('Morvanta 通过外部转换器读取 DWG（DXF 无需任何安装）。任选其一：')));

  const first = el('section', 'dwg-guide-option');
  const code = el('code', 'dwg-guide-command', steps.command);
  const row = el('div', 'dwg-guide-command-row');
  row.append(code, button('dwg-guide-copy', 'dwg-guide-copy', t('复制命令'), actions.onCopy));
  first.append(el('h4', undefined, t('方式一：LibreDWG（推荐，免费开源）')), note(...steps.libreNote()));
  if (steps.commandIntro) first.append(note(t(steps.commandIntro)));
  first.append(row);

  const second = el('section', 'dwg-guide-option');
  second.append(el('h4', undefined, t('方式二：ODA File Converter（免费，官方转换质量）')), note(...steps.odaNote()));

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
