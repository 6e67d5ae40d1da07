// What a submitted command-line line is: the PURGE answer, LISP, Enter, a ZOOM option, data for
// the running kernel command, or a command word for the dispatcher. Also the point syntax the
// routing recognises and the object-snap mode bits the page writes to OSMODE.
import type { StatusReply } from '../bridge/kernel_bridge';
import type { CadApp } from '../core/app';
import { t } from '../i18n/i18n';
import { osnapOverrideLabels } from '../widgets/osnap_override';
import { handleEnter } from './canvas_input';

const NUMBER = String.raw`-?\d+(?:\.\d+)?`;
const COORD = new RegExp(String.raw`^@?\(?(${NUMBER})(?:,|，|\s)(${NUMBER})\)?$`);
const PLAIN_NUMBER = /^-?\d+(?:\.\d+)?$/;
const NUMBER_LIST = new RegExp(String.raw`^${NUMBER}(?:\s*,\s*${NUMBER}){2,}$`);
const ZOOM_OPTIONS = new Set(['A', 'ALL', 'E', 'EXTENTS', 'W', 'WINDOW', 'P', 'PREVIOUS', 'C', 'CENTER', 'S', 'SCALE', 'IN', 'OUT']);
const TEXT_COMMANDS = new Set(['TEXT', 'MTEXT', '-TEXT', 'DDEDIT']);

export const PANEL_OSMODE_BITS: Record<string, number> = {
  endpoint: 1, midpoint: 2, center: 4, intersection: 32, quadrant: 16, insertion: 64,
  perpendicular: 128, tangent: 256, nearest: 512,
};

export const OVERRIDE_OSMODE_BITS: Record<string, number> = {
  END: 1, MID: 2, CEN: 4, INT: 32, INS: 64, PER: 128, TAN: 256, EXT: 4096,
};

/** A point typed as "x,y", "x，y" or "x y", optionally with "@" and parentheses. */
export function parseCoord(text: string): { x: number; y: number } | null {
  const m = COORD.exec(text);
  return m ? { x: Number(m[1]), y: Number(m[2]) } : null;
}

/** OSMODE from the modes enabled in the object-snap panel. */
export function osmodeFromModes(modes: readonly { id: string; enabled: boolean }[]): number {
  let bits = 0;
  for (const m of modes) if (m.enabled) bits |= PANEL_OSMODE_BITS[m.id] ?? 0;
  return bits;
}

/** Input kinds of a waiting LISP program that a click on the canvas answers with its point. */
export const LISP_CLICK_KINDS = new Set(['point', 'distance', 'angle', 'entity']);

/** Shows a LISP reply: the program's printed output, then its result or the input it waits for. */
export function showLispReply(app: CadApp, reply: StatusReply): void {
  if (typeof reply.output === 'string') {
    for (const line of reply.output.split('\n')) if (line.trim() !== '') app.printRaw(line);
  }
  if (reply.status === 'input') {
    app.lispInput = { kind: String(reply.input ?? 'string'), prompt: String(reply.prompt ?? '') };
    app.setPrompt(app.lispInput.prompt);
    app.render();
    return;
  }
  app.lispInput = null;
  app.setPrompt(app.lispMode ? 'LISP> ' : t('命令: '));
  if (reply.status === 'ok') {
    app.printRaw(t`LISP 执行成功，创建 ${Number(reply.created ?? 0) || 0} 个对象`);
  } else {
    app.printRaw(`${t('LISP 错误: ')}${reply.message ? String(reply.message) : t('未知')}`);
  }
  app.render();
}

export function runLisp(app: CadApp, text: string): void {
  showLispReply(app, app.bridge.runLisp(text));
}

/** The answer to a waiting LISP program: a typed line, "" for Enter, "x,y" for a click. */
export function answerLisp(app: CadApp, text: string): void {
  showLispReply(app, app.bridge.lispAnswer(text));
}

/** Escape while a LISP program waits: the program ends with its error. */
export function cancelLisp(app: CadApp): void {
  showLispReply(app, app.bridge.lispCancel());
}

export function startPurgeQuestion(app: CadApp, words: readonly string[]): void {
  const option = words[1] ?? 'ALL';
  app.printRaw(`${t('⚠️ 即将清理: ')}${option === 'ALL' ? t('所有未使用项（图层/线型/块定义）') : t`未使用的 ${option}`}`);
  app.print('输入 Y 确认，或按 ESC 取消');
  app._pendingPurgeSub = option;
  app._awaitingPurgeConfirm = true;
}

export function toggleLispMode(app: CadApp): void {
  app.lispMode = !app.lispMode;
  if (app.lispMode) {
    app.setPrompt('LISP> ');
    app.print('进入 LISP 模式：实体、选择集、命令、系统变量与输入函数可用；(line)/(circle)/(point)/(arc) 直接写入图形。');
  } else {
    app.setPrompt(t('命令: '));
    app.print('退出 LISP 模式');
  }
}

export function handleCommandLine(app: CadApp, w: string, rest: readonly string[]): void {
  const line = [w, ...rest].join(' ');
  const trimmed = line.trim();
  if (app.lispInput) {
    answerLisp(app, trimmed);
    return;
  }
  if (app._awaitingPurgeConfirm) {
    app._awaitingPurgeConfirm = false;
    const answer = w.toUpperCase();
    if (answer === 'Y' || answer === 'YES') {
      const begun = app.bridge.beginCommand('PURGE');
      if (begun.status === 'error') {
        app.print('PURGE: 命令未就绪');
      } else {
        const reply = app.bridge.enterText(app._pendingPurgeSub);
        if (reply.message) app.printRaw(String(reply.message));
        app.render();
      }
    } else {
      app.print('❌ 已取消清理操作');
    }
    return;
  }
  if (app.lispMode || w.startsWith('(') || trimmed.startsWith('(')) {
    if (app.lispMode && trimmed.toUpperCase() === 'LISP') {
      app.execute('LISP');
      return;
    }
    runLisp(app, trimmed);
    return;
  }
  if (trimmed === '') {
    if (app.zoomOptionPending) {
      app.zoomOptionPending = false;
      app.print('ZOOM: 已退出（实时缩放未实现，可用 ZOOM IN/OUT）');
    } else {
      handleEnter(app);
    }
    return;
  }
  if (app.zoomOptionPending) {
    app.zoomOptionPending = false;
    const o = w.trim().toUpperCase();
    if (ZOOM_OPTIONS.has(o)) app.execute(`ZOOM ${o}${rest.length ? ` ${rest.join(' ')}` : ''}`);
    else if (/^\d+(?:\.\d+)?$/.test(o)) app.execute(`ZOOM S ${o}`);
    else app.printRaw(t`无效 ZOOM 选项: ${w}`);
    return;
  }
  const state = app.bridge.commandState();
  if (app.commandRunning(state)) {
    const command = String(state.command ?? '').toUpperCase();
    const options = Array.isArray(state.options) ? state.options : [];
    const isData = w.startsWith('@')
      || parseCoord(rest.length ? line : w) !== null
      || PLAIN_NUMBER.test(w)
      || TEXT_COMMANDS.has(command)
      || state.requiresInput === true
      || options.length > 0
      || NUMBER_LIST.test(trimmed);
    if (isData) {
      const reply = app.bridge.enterText(trimmed);
      app.updateCommandLinePrompt(reply);
      if (reply.status === 'ignored') app.printRaw(t`无效输入: ${line}`);
      app.render();
      return;
    }
  }
  app.execute(line);
}

/** The one-shot object snap: OSMODE takes one mode until the next click on the canvas. */
export function oneShotOsnap(app: CadApp, mode: string): void {
  const bit = OVERRIDE_OSMODE_BITS[mode];
  if (!bit) return;
  const before = app.bridge.getSysvarNumber('OSMODE') ?? 0;
  app.bridge.setOsmode(bit);
  app.flash(`${t('临时捕捉: ')}${t(osnapOverrideLabels[mode] ?? mode)}`);
  const restore = () => {
    document.removeEventListener('point:input', restore);
    app.guard(() => app.bridge.setOsmode(before));
  };
  document.addEventListener('point:input', restore);
  app.disposers.push(() => document.removeEventListener('point:input', restore));
}
