// The single entry for command words from the menus, the toolbar, the shortcuts, the context menu
// and the command line: the page's own commands run here, every other word begins a kernel
// command. Every word is a row of the kernel's command table (names, aliases, the per-command
// facts); the page files its handlers under row names, and a typed word is resolved through the
// table and the user's aliases.
import type { CommandTableRow } from '../bridge/kernel_types';
import { t } from '../i18n/i18n';
import { cancelActive, handleEnter, showSelectionUi, syncSelectionUi } from '../input/canvas_input';
import { runLisp, startPurgeQuestion, toggleLispMode } from '../input/command_routing';
import { offerDownload } from '../widgets/dom';
import type { ArrangeMode } from '../widgets/mdi_windows';
import { mdiCloseAll, newDrawing } from './documents';
import {
  capabilityLines, formatDwgSupport, formatExplodeMatrix, formatGripPolicy, formatSplineditMatrix, formatXrefMatrix,
  formatXrefNestPolicy,
} from './info_tables';
import { openDialogWord } from './panels';
import { openFile, saveFile, showDwgConverterGuide } from './file_roads';
import { imageFileHandlers } from './image_files';
import { layerXrefAttributeHandlers, scrollPanelIntoView } from './layer_xref_commands';
import type { PageContext } from './page_state';
import { registerPlotCommands } from './plot_commands';
import { ABOUT_LINE, EXCHANGE_NOTES, EXPLODE_CLIP_NOTE, HELP_LINE } from './texts';
import { applyFnToggle, drawingAidOn, osmodeOnSwitchOn, syncStatusToggles } from './toggles';
import { switchLanguage } from './unsaved_work';

/** What a handler gets: the trimmed text, its words as typed and in upper case, the command name. */
export interface CommandInput {
  text: string;
  words: string[];
  upper: string[];
  /** The command name the first word stands for (the word itself for the page's own words). */
  word: string;
}

type Handler = (app: PageContext, input: CommandInput) => void;

function num(word: string | undefined): number | null {
  if (word === undefined || word.trim() === '') return null;
  const n = Number(word);
  return Number.isFinite(n) ? n : null;
}

/** Begins a kernel command and applies its reply; prints the failure text when it does not start. */
function beginKernel(
  app: PageContext, text: string,
  opts: { strict?: boolean; failure?: string; after?: () => void; uiOnly?: (app: PageContext) => void } = {},
): boolean {
  const reply = app.bridge.beginCommand(text);
  if (reply.status === 'ui_only' && opts.uiOnly) {
    opts.uiOnly(app);
    return true;
  }
  const failed = opts.strict ? reply.status !== 'ok' : reply.status === 'error';
  if (failed) {
    const name = text.split(/\s+/)[0]!;
    app.printRaw(reply.message ? String(reply.message) : (opts.failure ? t(opts.failure) : t`${name} 启动失败`));
    return false;
  }
  app.updateCommandLinePrompt(reply);
  opts.after?.();
  app.render();
  return true;
}

/** Begins a transform with its word alone and shows only its prompt, not its input mode. */
function beginTransform(app: PageContext, word: string): void {
  const reply = app.bridge.beginCommand(word);
  if (reply.status !== 'ok') {
    app.printRaw(reply.message ? String(reply.message) : t`${word} 启动失败`);
    return;
  }
  if (reply.prompt) app.setPrompt(String(reply.prompt));
  app.render();
}

function kernelWord(text: string, opts: Parameters<typeof beginKernel>[2] = {}): Handler {
  return (app) => {
    beginKernel(app, text, opts);
  };
}

function drawOrder(option: 'FRONT' | 'BACK', done: string): Handler {
  return (app) => {
    const hadSelection = app.bridge.selectionPacked().length > 0;
    const reply = app.bridge.beginCommand(`DRAWORDER ${option}`);
    if (reply.status === 'error') {
      app.printRaw(reply.message ? String(reply.message) : t('DRAWORDER 启动失败'));
      return;
    }
    app.updateCommandLinePrompt(reply);
    if (hadSelection) {
      app.updateCommandLinePrompt(app.bridge.enterText(''));
      app.flash(t(done));
    }
    app.render();
  };
}

function zoom(app: PageContext, { upper }: CommandInput): void {
  const option = upper[1];
  const b = app.bridge;
  switch (option) {
    case undefined:
      app.pending.zoomOption = true;
      app.print('ZOOM: 指定窗口角点或输入选项 [全部(A)/中心(C)/范围(E)/上一个(P)/比例(S)/窗口(W)] <实时>:');
      return;
    case 'E': case 'EXTENTS': case 'A': case 'ALL':
      b.zoomExtents();
      break;
    case 'IN':
      b.zoomAt(1.25, 0, 0);
      break;
    case 'OUT':
      b.zoomAt(0.8, 0, 0);
      break;
    case 'P': case 'PREVIOUS':
      if (b.zoomPrevious().status !== 'ok') app.print('没有上一个视图');
      break;
    case 'W': case 'WINDOW':
      app.pending.zoomWindow = true;
      app.print('拖拽框选缩放窗口…');
      return;
    case 'C': case 'CENTER': {
      const height = num(upper[4]);
      b.zoomCenter(num(upper[2]) ?? 0, num(upper[3]) ?? 0, height ?? undefined);
      break;
    }
    case 'S': case 'SCALE':
      b.zoomScale(num(upper[2]) ?? 1, upper[3] !== 'XP');
      break;
    default:
      app.printRaw(t`未知 ZOOM 选项: ${option}。可用: E/W/P/C/S/IN/OUT`);
      return;
  }
  app.ui.statusBar?.updateZoom(b.view().scale);
  app.render();
}

/** Whether model space is worked through a paper-space viewport that is locked. */
export function activeViewportLocked(app: Pick<PageContext, 'bridge'>): boolean {
  const id = app.bridge.activeViewport();
  return id !== null && app.bridge.viewportList().some((v) => v.id === id && v.locked);
}

/**
 * UNDO and REDO (U, MREDO) are the kernel's rows: a count or other option goes to the kernel's
 * command; the bare word is one step of the same history, which during a running command takes
 * back its newest input (Ctrl+Z between LINE segments).
 */
function undoRedo(which: 'undo' | 'redo'): Handler {
  return (app, { upper }) => {
    const reply = upper.length > 1 ? app.bridge.beginCommand(upper.join(' '))
      : which === 'undo' ? app.bridge.undo() : app.bridge.redo();
    app.flash(reply.message ? String(reply.message) : t(which === 'undo' ? '撤销' : '重做'));
    syncSelectionUi(app);
  };
}

function drawingAid(variable: string, toggle: string): Handler {
  return (app, { word }) => {
    const wasOn = drawingAidOn(app, variable);
    app.bridge.setSysvar(variable, wasOn ? '0' : '1');
    if (toggle === 'osnap') app.bridge.setOsmode(wasOn ? 0 : osmodeOnSwitchOn(app));
    syncStatusToggles(app);
    app.flash(`${word} ${t(wasOn ? '关' : '开')}`);
  };
}

function numericVar(
  variable: string, valid: (n: number) => boolean, current: number, usage: [before: string, after: string],
  done: (app: PageContext, n: number) => void,
): Handler {
  return (app, { upper }) => {
    const n = num(upper[1]);
    if (n !== null && valid(n)) {
      app.bridge.setSysvar(variable, String(n));
      done(app, n);
      return;
    }
    const [before, after] = usage;
    app.printRaw(`${t(before)}${app.bridge.getSysvarNumber(variable) ?? current}${t(after)}`);
  };
}

function getvar(app: PageContext, { upper }: CommandInput): void {
  const name = upper[1];
  if (!name) {
    app.print('GETVAR <变量名>');
    return;
  }
  let value: unknown;
  try {
    value = name === 'TILEMODE' ? app.bridge.getTileMode() : app.bridge.getSysvarValue(name);
    if (value === null) value = app.bridge.getSysvar(name) || undefined;
  } catch {
    value = undefined;
  }
  app.printRaw(`${name} = ${value === undefined ? '(undefined)' : String(value)}`);
}

/**
 * A system variable's name typed as a command: with a value after it, that value is set; alone,
 * it shows the current value and waits for the new one. False when no such variable exists.
 */
function askSysvar(app: PageContext, name: string, words: readonly string[]): boolean {
  const current = /^[A-Z_$][A-Z0-9_$]*$/.test(name) ? app.bridge.getSysvarValue(name) : null;
  if (current === null) return false;
  if (words.length > 1) {
    app.execute(`SETVAR ${name} ${words.slice(1).join(' ')}`);
    return true;
  }
  app.pending.sysvar = name;
  app.printRaw(t`变量 ${name} 的新值 <${String(current)}>:`);
  return true;
}

function setvar(app: PageContext, { upper, words }: CommandInput): void {
  // The name is upper-cased; a text value keeps its case (CLAYER walls stays "walls").
  const name = upper[1];
  const value = words[2];
  if (!name || value === undefined) {
    app.print('SETVAR <变量名> <值>');
    return;
  }
  if (name === 'TILEMODE') {
    // Switching spaces changes the layout shown; the TILEMODE word does it and refuses values
    // that name no space.
    app.execute(`TILEMODE ${value}`);
    return;
  }
  try {
    app.bridge.setSysvar(name, value);
  } catch {
    // SETVAR reports the assignment whether or not the kernel took it.
  }
  app.printRaw(`SETVAR ${name} = ${value}`);
  // The drawing aids' variables show in the status bar and the snap panel; GRIDMODE and the like
  // change the picture without changing the drawing.
  syncStatusToggles(app);
  app.render();
}

function wblock(app: PageContext, { words }: CommandInput): void {
  const arg = words.slice(1).join(' ');
  const ids = app.bridge.selectionIds();
  let file = 'wblock.dxf';
  const withDxf = (name: string) => (name.toLowerCase().endsWith('.dxf') ? name : `${name}.dxf`);
  const key = (k: string) => new RegExp(String.raw`(?:^|\s)${k}=(\S*)`, 'i').exec(arg)?.[1];
  const fileArg = key('FILE');
  const nameArg = key('NAME');
  const blockArg = key('BLOCK');
  let registered: string | null = null;
  if (arg) {
    if (fileArg !== undefined) file = withDxf(fileArg);
    else if (nameArg === undefined && blockArg === undefined && !arg.includes('=')) file = withDxf(arg);
    if (nameArg !== undefined) {
      if (!ids.length) {
        app.print('WBLOCK NAME=: 请先选择要写入块定义的对象');
        return;
      }
      const reply = app.bridge.registerBlockDefinition(nameArg, ids);
      if (reply.status !== 'ok') {
        app.flash(`${t('注册块失败: ')}${String(reply.message ?? '')}`);
        return;
      }
      app.printRaw(t`已注册块定义: ${nameArg}（${ids.length}）`);
      registered = nameArg;
    } else if (blockArg !== undefined) {
      const reply = app.bridge.wblockBlockToDxfString(blockArg);
      if (reply.status !== 'ok' || typeof reply.dxf !== 'string') {
        app.flash(`${t('写块失败: ')}${String(reply.message ?? '')}`);
        return;
      }
      if (fileArg === undefined) file = `${blockArg}.dxf`;
      download(reply.dxf, file);
      app.flash(t`已写出块 ${blockArg} → ${file}（${reply.count ?? '?'}）`);
      return;
    }
  }
  if (!ids.length) {
    app.print('Usage: 先选择对象后 WBLOCK [FILE=out.dxf] | WBLOCK NAME=blk [FILE=…] | WBLOCK BLOCK=existing [FILE=…]');
    return;
  }
  const reply = app.bridge.wblockToDxfString(ids);
  if (reply.status !== 'ok' || typeof reply.dxf !== 'string') {
    app.flash(`${t('写块失败: ')}${String(reply.message ?? '')}`);
    return;
  }
  download(reply.dxf, file);
  const count = reply.count ?? ids.length;
  app.flash(`${t`已写出 ${count} 个对象 → ${file}`}${registered ? t`（并注册块 ${registered}）` : ''}`);
}

function download(text: string, file: string): void {
  offerDownload(file, text, 'application/dxf');
}

function selectAll(app: PageContext): void {
  const e = app.bridge.extents();
  if (!e) return;
  // Everything takes the place of what was selected, so the window's answer is the selection
  // itself and the ids of a large drawing cross from the kernel once. While a command runs, the
  // window is the command's input instead.
  const fresh = !app.commandRunning();
  if (fresh) app.bridge.clearSelection();
  const ids = app.bridge.selectWindowPacked(e.minX, e.minY, e.maxX, e.maxY, true);
  if (!ids || (!ids.length && !fresh)) {
    if (fresh) {
      const shown = syncSelectionUi(app);
      app.callbacks.onSelectionChange?.(shown);
    }
    return;
  }
  // Read once, for the highlight, the grips and the panels alike.
  const selected = fresh ? showSelectionUi(app, ids) : syncSelectionUi(app);
  app.callbacks.onSelectionChange?.(selected);
  if (ids.length) app.flash(t`全选 ${ids.length} 个对象`);
}

function copySelection(app: PageContext, failText: string): string[] | null {
  const ids = app.bridge.selectionIds();
  if (!ids.length) {
    app.flash(t('未选择对象'));
    return null;
  }
  const reply = app.bridge.exportEntitiesJson(ids);
  if (reply.status !== 'ok' || typeof reply.entities !== 'string') {
    app.flash(`${t(failText)}${String(reply.message ?? '')}`);
    return null;
  }
  app.clipboard.json = reply.entities;
  return ids;
}

function radiusDim(diameter: boolean): Handler {
  return (app) => {
    const id = app.bridge.selectionIds()[0];
    if (!id) {
      app.print('请先选择圆/弧');
      return;
    }
    const e = app.bridge.entityJson(id) ?? {};
    const g = (e.geometry && typeof e.geometry === 'object' ? { ...e, ...e.geometry } : e) as Record<string, unknown>;
    const [cx, cy, r] = [g.cx, g.cy, g.r].map((v) => Number(v ?? 0) || 0) as [number, number, number];
    const reply = diameter ? app.bridge.dimDiameter(cx, cy, 2 * r) : app.bridge.dimRadius(cx, cy, r);
    if (reply.status === 'ok') app.flash(reply.message ? String(reply.message) : t('标注完成'));
    else app.flash(`${diameter ? 'DIMDIAMETER' : 'DIMRADIUS'}: ${String(reply.message ?? t('标注失败'))}`);
  };
}

function dwgConverter(app: PageContext): void {
  if (!app.shell.isDesktopShell) {
    app.print('Web 模式无需转换器：DWGIMPORT 走内置 WASM 子集解码（AC1015）');
    app.print('完整 DWG 请用桌面端（LibreDWG/ODA 转换）或另存 R2000 DXF');
    return;
  }
  app.shell.invoke('check_dwg_converter').then(
    (answer) => {
      const a = (answer ?? {}) as { available?: boolean; tool?: string; isOda?: boolean };
      if (a.available === true) {
        app.printRaw(`${t`✓ DWG 转换器可用: ${a.tool ?? ''}`}${a.isOda ? t('（ODA）') : t('（LibreDWG）')}`);
        app.flash(t('✓ DWG 转换器已就绪'));
      } else {
        showDwgConverterGuide(app);
      }
    },
    () => showDwgConverterGuide(app),
  );
}

// The page's handlers, each filed under the name of its row of the command table; the row's
// aliases reach it through the table.
const handlers = new Map<string, Handler>();
const on = (names: string[], handler: Handler) => names.forEach((name) => handlers.set(name, handler));

// View
on(['ZOOM'], zoom);
on(['CANCEL'], (app) => cancelActive(app));
on(['PAN'], (app) => {
  if (activeViewportLocked(app)) {
    app.print('视口已锁定，无法平移。使用 MVIEW LOCK 解锁。');
    return;
  }
  app.view.panTool = true;
  app.canvas.style.cursor = 'grab';
  app.print('拖动画面平移。触控板可双指滑动。按 Esc 结束。');
});
on(['REDRAW'], (app) => app.render());
// Listed commands the page has no tool for yet: the kernel's "ui_only" answer says so.
on(['UNITS', 'LIMITS', 'SELECT'], (app, { word }) => app.updateCommandLinePrompt(app.bridge.beginCommand(word)));
on(['REGEN'], (app) => {
  app.bridge.regenDimensions();
  app.render();
});
on(['UNDO'], undoRedo('undo'));
on(['REDO'], undoRedo('redo'));
on(['WIREFRAME', 'SHADED', 'HIDDEN', '2D'], (app, { word }) => {
  const reply = app.bridge.setVisualStyle(word.toLowerCase());
  if (reply.status === 'ok') app.flash(t`视觉样式: ${word}`);
  else app.flash(`${word}: ${String(reply.message ?? '')}`);
});
on(['3DORBIT'], (app) => app.print('3DORBIT: 当前 Canvas 为 2D 正交投影，无 3D 相机/ACIS 视图。库级 orbit 状态存在但未产品化。'));
on(['VIEW'], (app) => app.print('VIEW: 命名视图功能暂未实现。可用 ZOOM/PAN 调整视图。'));

// Kernel commands begun by the page
handlers.set('ERASE', (app) => {
  // With a selection the kernel's ERASE erases it within the start; without one it asks for objects.
  beginKernel(app, 'ERASE', {
    strict: true,
    after: () => {
      // Shown whether or not anyone listens: an optional call would skip its argument.
      const ids = syncSelectionUi(app);
      app.callbacks.onSelectionChange?.(ids);
    },
  });
});
on(['EXPLODE'], (app) => {
  app.print(EXPLODE_CLIP_NOTE);
  beginKernel(app, 'EXPLODE', { strict: true });
});
on(['ARRAY'], (app) => {
  const ids = app.bridge.selectionPacked();
  beginKernel(app, ids.length ? `ARRAY sel:${ids.joined()}` : 'ARRAY');
});
on(['ARRAYPOLAR'], kernelWord('ARRAY POLAR', { failure: 'ARRAYPOLAR 启动失败' }));
// DRAWORDERFRONT and DRAWORDERBACK are aliases of DRAWORDER that carry its option.
const drawOrderFront = drawOrder('FRONT', '置于顶层');
const drawOrderBack = drawOrder('BACK', '置于底层');
const drawOrderAsked = kernelWord('DRAWORDER');
on(['DRAWORDER'], (app, input) => {
  const typed = input.upper[0];
  (typed === 'DRAWORDERFRONT' ? drawOrderFront : typed === 'DRAWORDERBACK' ? drawOrderBack : drawOrderAsked)(app, input);
});
// The commands the page begins by their name alone are the table's nameOnly rows (execute).
on(['LIST'], (app) => {
  const hadSelection = app.bridge.selectionPacked().length > 0;
  const reply = app.bridge.beginCommand('LIST');
  if (reply.status === 'error') {
    app.printRaw(reply.message ? String(reply.message) : t('LIST 启动失败'));
    return;
  }
  if (hadSelection) {
    const listed = app.bridge.enterText('');
    if (listed.message) app.printRaw(String(listed.message));
  } else {
    app.updateCommandLinePrompt(reply);
  }
  app.render();
});
on(['SPLINEDIT'], (app) => {
  const reply = app.bridge.beginCommand('SPLINEDIT');
  if (reply.status === 'error') {
    app.printRaw(`SPLINEDIT: ${reply.message ? String(reply.message) : t('无法启动')}`);
    return;
  }
  app.print('SPLINEDIT: 已启动。点选控制点再点击其新位置；选项 添加(A)/删除(D)/阶数(O)/权值(W)/闭合(C)/打开(OPEN)/反转(R)/合并(J)/拟合(F)/转多段线(P)/节点(K)/放弃(U)/退出(X)');
  app.updateCommandLinePrompt(reply);
  app.render();
});
on(['REGION'], (app) => {
  const reply = app.bridge.beginCommand('REGION');
  if (reply.status === 'error') app.printRaw(`REGION: ${reply.message ? String(reply.message) : t('无法启动')}`);
  else {
    app.print('REGION: 面域命令已启动');
    // Its prompt shows at once: each click inside a closed polyline adds a region.
    app.updateCommandLinePrompt(reply);
  }
});
on(['XCLIP'], (app, { upper }) => {
  const option = upper[1];
  if (option === 'ON' || option === '1') {
    app.flash(t('XCLIP ON: 使用 XCLIP NEW 设置剪裁边界'));
    return;
  }
  const off = option === 'OFF' || option === '0';
  const text = off ? 'XCLIP OFF' : option === 'NEW' || option === 'N' ? 'XCLIP NEW' : 'XCLIP';
  const reply = app.bridge.beginCommand(text);
  if (reply.status === 'error') {
    app.printRaw(reply.message ? String(reply.message) : t('XCLIP 启动失败'));
    return;
  }
  if (off) app.bridge.enterText('OFF');
  app.updateCommandLinePrompt(reply);
  app.render();
});

// Documents and files
on(['NEW'], (app) => newDrawing(app));
const saving = (saveAs: boolean) => (app: PageContext) => {
  saveFile(app, saveAs).catch((e: unknown) => app.printRaw(t`保存失败: ${e instanceof Error ? e.message : String(e)}`));
};
on(['SAVE'], (app) => {
  app.print(EXCHANGE_NOTES.SAVE);
  saving(false)(app);
});
on(['SAVEAS'], (app) => {
  app.print(EXCHANGE_NOTES.SAVEAS);
  saving(true)(app);
});
on(['EXPORT'], saving(true));
on(['OPEN'], (app) => {
  app.print(EXCHANGE_NOTES.OPEN);
  openFile(app);
});
on(['IMPORT'], (app) => {
  app.print(EXCHANGE_NOTES.IMPORT);
  openFile(app);
});
on(['IMPORTDWG'], () => window.dispatchEvent(new CustomEvent('vexlora:importdwg')));
const arrange: [string, ArrangeMode, string][] = [
  ['WINDOW_TILE', 'tile', 'WINDOW_TILE: 平铺所有文档窗口'],
  ['WINDOW_CASCADE', 'cascade', 'WINDOW_CASCADE: 层叠所有文档窗口'],
  ['WINDOW_ARRANGE_ICONS', 'icons', 'WINDOW_ARRANGE_ICONS: 最小化所有文档为图标'],
];
for (const [word, mode, line] of arrange) {
  on([word], (app) => {
    app.tabs.windows?.arrange(mode);
    app.print(line);
    document.dispatchEvent(new CustomEvent('vexlora:mdi-arrange', { detail: { mode } }));
  });
}
on(['WINDOW_CLOSE_ALL'], (app) => mdiCloseAll(app));
on(['CLOSE'], (app, { word }) => app.printRaw(t`${word}：桌面版暂未实现`));
on(['EXIT'], (app) => {
  app.print('EXIT: Web 端请关闭浏览器标签；桌面版请用窗口关闭');
  app.flash('EXIT');
});
on(['WBLOCK'], wblock);
on(['DWGCONVERTER'], dwgConverter);

// Drawing aids, variables and page-side measuring
for (const word of ['TOGGLE_OSNAP', 'TOGGLE_GRID', 'TOGGLE_ORTHO', 'TOGGLE_SNAP', 'TOGGLE_POLAR', 'TOGGLE_OTRACK',
  'TOGGLE_DYN', 'TOGGLE_COORDS', 'TOGGLE_ISOMETRIC', 'TOGGLE_TEXT']) {
  on([word], (app) => applyFnToggle(app, word));
}
on(['SNAP'], drawingAid('SNAPMODE', 'snap'));
on(['GRID'], drawingAid('GRIDMODE', 'grid'));
on(['ORTHO'], drawingAid('ORTHOMODE', 'ortho'));
on(['POLAR'], drawingAid('POLARMODE', 'polar'));
on(['OSNAP'], drawingAid('OSNAPOVERRIDE', 'osnap'));
on(['GETVAR'], getvar);
on(['SETVAR'], setvar);
on(['TEXTSIZE'], numericVar('TEXTSIZE', (n) => n > 0, 2.5, ['当前文字高度: ', '（用法: TEXTSIZE <值>）'],
  (app, n) => app.flash(`TEXTSIZE = ${n}`)));
on(['LTSCALE'], numericVar('LTSCALE', (n) => n > 0, 1, ['当前线型比例: ', '（用法: LTSCALE <值>）'],
  (app, n) => { app.render(); app.flash(`LTSCALE = ${n}`); }));
on(['PSLTSCALE'], numericVar('PSLTSCALE', (n) => n === 0 || n === 1, 1, ['当前 PSLTSCALE: ', '（用法: PSLTSCALE <0|1>）'],
  (app, n) => { app.render(); app.flash(`PSLTSCALE = ${n}`); }));
on(['PICKFIRST'], numericVar('PICKFIRST', (n) => n === 0 || n === 1, 1, ['当前 PICKFIRST: ', '（用法: PICKFIRST <0|1>）'],
  (app, n) => app.flash(`PICKFIRST = ${n} (${t(n === 1 ? '先选后命令' : '先命令后选')})`)));
on(['PICKADD'], numericVar('PICKADD', (n) => n === 0 || n === 1 || n === 2, 1, ['当前 PICKADD: ', '（用法: PICKADD <0|1|2>）'],
  (app, n) => app.flash(`PICKADD = ${n} (${t(['替换', '追加', 'Shift切换'][n]!)})`)));
on(['TEXTSTYLE'], (app, { upper }) => {
  if (upper.length > 1) {
    const name = upper.slice(1).join(' ');
    app.bridge.setSysvar('TEXTSTYLE', name);
    app.flash(`TEXTSTYLE = ${name}`);
  } else {
    openDialogWord(app, 'TEXTSTYLE');
  }
});
on(['OPTIONS'], (app) => app.print('选项：使用状态栏开关与捕捉设置面板'));
on(['DIST'], (app) => {
  app.pending.modify = { kind: 'dist-p1' };
  app.setPrompt(t('DIST: 指定第一点: '));
});
on(['ID'], (app) => {
  app.pending.modify = { kind: 'id-p1' };
  app.setPrompt(t('ID: 指定点: '));
});
on(['QSELECT'], (app) => app.print('QSELECT: 面板未初始化'));

// Information texts
on(['HELP'], (app) => app.print(HELP_LINE));
on(['ABOUT'], (app) => app.print(ABOUT_LINE));

// Selection, clipboard and radius dimensions
on(['SELECT_ALL'], selectAll);
on(['CLIPCOPY'], (app) => {
  const ids = copySelection(app, '复制失败: ');
  if (ids) app.flash(t`已复制 ${ids.length} 个对象`);
});
on(['CUT'], (app) => {
  const ids = copySelection(app, '剪切失败: ');
  if (!ids) return;
  app.bridge.modifyErase(ids);
  app.renderer?.setOverlay({ grips: [] });
  app.flash(t`剪切 ${ids.length} 个对象`);
});
on(['PASTE'], (app) => {
  if (!app.clipboard.json) {
    app.flash(t('剪贴板为空'));
    return;
  }
  const reply = app.bridge.importEntitiesJson(app.clipboard.json, 10, 10);
  if (reply.status === 'error') app.flash(`${t('粘贴失败: ')}${String(reply.message ?? '')}`);
  else app.flash(t`粘贴 ${Number(reply.count ?? 0) || 0} 个对象`);
});
on(['DIMRADIUS'], radiusDim(false));
on(['DIMDIAMETER'], radiusDim(true));

// Information tables
const printLines = (lines: () => readonly string[]): Handler => (app) => {
  for (const line of lines()) app.printRaw(line);
};
on(['LIMITATIONS'], printLines(() => capabilityLines.map((l) => t(l))));
on(['XREFMATRIX'], printLines(formatXrefMatrix));
on(['XREFNEST'], printLines(formatXrefNestPolicy));
on(['DWGIMPORT'], printLines(formatDwgSupport));
on(['EXPLODEMATRIX'], printLines(formatExplodeMatrix));
on(['GRIPINFO'], printLines(formatGripPolicy));
on(['SPLINEDITMATRIX'], printLines(formatSplineditMatrix));

// Panels and the status bar's dialogs
const DIALOG_LINES: Record<string, string> = {
  COLOR: 'COLOR: 打开颜色选择对话框',
  LINETYPE: 'LINETYPE: 打开线型管理器',
  LWEIGHT: 'LWEIGHT: 打开线宽设置对话框',
};
on(['COLOR', 'LINETYPE', 'LWEIGHT'], (app, { word }) => {
  openDialogWord(app, word);
  app.print(DIALOG_LINES[word]!);
});
on(['DIMSTYLE'], (app) => {
  openDialogWord(app, 'DIMSTYLE');
});
on(['MLSTYLE'], (app) => {
  openDialogWord(app, 'MLSTYLE');
});
on(['CUI'], (app) => {
  openDialogWord(app, 'CUI');
});
on(['PROPERTIES'], (app) => {
  const panel = app.ui.propertyPanel;
  if (!panel) {
    app.print('PROPERTIES: 特性面板不可用');
    return;
  }
  syncSelectionUi(app);
  panel.show();
  scrollPanelIntoView('property-panel-container');
  app.print('PROPERTIES: 已打开属性面板');
  app.flash(t('属性面板'));
});

// PURGE question and LISP mode
on(['PURGE'], (app, { upper }) => startPurgeQuestion(app, upper));

// Layers by the selection, external references and the attribute store
for (const [words, handler] of layerXrefAttributeHandlers()) on(words, handler);
for (const [words, handler] of imageFileHandlers()) on(words, handler);
on(['LISP'], (app) => toggleLispMode(app));

// Layouts, viewports, page setups and plotting
registerPlotCommands(on);

/** The row names the page has handlers for. */
export function caseWords(): string[] {
  return [...handlers.keys()];
}

/** What the dispatcher reads of the command table. */
interface WordTable {
  rows: Map<string, CommandTableRow>;
  /**
   * Typed word -> row name for the rows the page runs: their names, and the aliases of those
   * the kernel does not resolve (the unlisted ones). Listed aliases go through the kernel, which
   * also knows the user's aliases.
   */
  pageWords: Map<string, string>;
}

const wordTables = new WeakMap<readonly CommandTableRow[], WordTable>();

function wordTable(app: Pick<PageContext, 'bridge'>): WordTable {
  const rows = app.bridge.commandTable();
  let table = wordTables.get(rows);
  if (!table) {
    table = { rows: new Map(rows.map((r) => [r.name, r])), pageWords: new Map() };
    // Without the kernel's table the page's words are its handlers' names alone.
    for (const name of rows.length ? [] : handlers.keys()) table.pageWords.set(name, name);
    for (const row of rows) {
      if (!row.pageHandles) continue;
      table.pageWords.set(row.name, row.name);
      if (row.category === null) for (const alias of row.aliases) table.pageWords.set(alias, row.name);
    }
    wordTables.set(rows, table);
  }
  return table;
}

/**
 * Where the page's handlers and the kernel's page rows disagree: a handler filed under a name
 * that is no page row, or a page row with no handler. Empty when the kernel gives no table.
 */
export function commandTableMismatches(rows: readonly CommandTableRow[]): string[] {
  if (!rows.length) return [];
  const pageRows = new Set(rows.filter((r) => r.pageHandles).map((r) => r.name));
  const out: string[] = [];
  for (const name of handlers.keys()) if (!pageRows.has(name)) out.push(`handler ${name} has no page row in the command table`);
  for (const name of pageRows) if (!handlers.has(name)) out.push(`page row ${name} has no handler`);
  return out;
}

/** Checked at start-up: a mismatch stops the page in development and tests, and is logged otherwise. */
export function checkCommandHandlers(app: Pick<PageContext, 'bridge'>): void {
  const mismatches = commandTableMismatches(app.bridge.commandTable());
  if (!mismatches.length) return;
  const message = `command table and page handlers disagree: ${mismatches.join('; ')}`;
  if (import.meta.env?.DEV === true) throw new Error(message);
  console.error(message);
}

/** The words typed on the command line that the page runs itself (names and aliases). */
export function pageCommandWords(app: Pick<PageContext, 'bridge'>): Set<string> {
  const words = new Set(wordTable(app).pageWords.keys());
  for (const row of app.bridge.commandTable()) if (row.pageHandles) for (const alias of row.aliases) words.add(alias);
  return words;
}

/** The row the typed word stands for, if any, and its name (the word itself when it has none). */
export function commandRowOf(app: Pick<PageContext, 'bridge'>, typed: string): { name: string; row?: CommandTableRow } {
  const table = wordTable(app);
  const name = table.pageWords.get(typed) ?? app.bridge.resolveCommandName(typed) ?? typed;
  return { name, row: table.rows.get(name) };
}

export function execute(app: PageContext, raw: string): void {
  const text = raw.trim();
  const upperText = text.toUpperCase();
  if (upperText === '') return;
  if (text === '__ENTER__') {
    handleEnter(app);
    return;
  }
  if (text === '__LANG_ZH__' || text === '__LANG_EN__') {
    switchLanguage(app, text === '__LANG_EN__' ? 'en' : 'zh-CN');
    return;
  }
  if (text.startsWith('(')) {
    runLisp(app, text);
    return;
  }
  const words = text.split(/\s+/);
  const upper = upperText.split(/\s+/);
  const typed = upper[0]!;
  const { name: word, row } = commandRowOf(app, typed);
  const handler = handlers.get(word);
  if (handler) {
    // Whatever the page word changes through the engine is one undo step.
    app.bridge.editGroup(() => handler(app, { text, words, upper, word }));
    return;
  }
  if (row?.promptOnly) {
    beginTransform(app, word);
    return;
  }
  if (row?.nameOnly) {
    beginKernel(app, word);
    return;
  }
  const reply = app.bridge.beginCommand(upper.length > 1 ? upperText : typed);
  if (reply.status === 'error') {
    const direct = app.bridge.executeCommandString(upperText);
    if (direct.status !== 'error') app.render();
    else if (!askSysvar(app, typed, words)) app.printRaw(t`未知命令: ${typed}（输入 HELP 查看帮助）`);
    return;
  }
  app.updateCommandLinePrompt(reply);
  app.render();
}
