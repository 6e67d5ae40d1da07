// What a submitted command-line line is: the PURGE answer, LISP, Enter, a ZOOM option, data for
// the running kernel command, or a command word for the dispatcher. Also the point syntax the
// routing recognises and the object-snap mode bits the page writes to OSMODE.
import type { CommandReply } from '../bridge/kernel_bridge';
import type { Output, PageContext } from '../core/page_state';
import { t } from '../i18n/i18n';
import { osnapOverrideLabels } from '../widgets/osnap_override';
import { handleEnter, type InputContext, zoomWindowCorner } from './canvas_input';
import { answerLisp, lispWaiting, runLisp } from './lisp_input';

export { runLisp };

/** What the command-line routing reads and writes. */
export type RoutingContext = InputContext & Pick<PageContext, 'execute' | 'life'> & Output;

const NUMBER = String.raw`-?\d+(?:\.\d+)?`;
const COORD = new RegExp(String.raw`^@?\(?(${NUMBER})(?:,|，|\s)(${NUMBER})\)?$`);
const ZOOM_OPTIONS = new Set(['A', 'ALL', 'E', 'EXTENTS', 'W', 'WINDOW', 'P', 'PREVIOUS', 'C', 'CENTER', 'S', 'SCALE', 'IN', 'OUT']);

export const PANEL_OSMODE_BITS: Record<string, number> = {
  endpoint: 1, midpoint: 2, center: 4, intersection: 32, quadrant: 16, insertion: 64,
  perpendicular: 128, tangent: 256, nearest: 512,
};

export const OVERRIDE_OSMODE_BITS: Record<string, number> = {
  END: 1, MID: 2, CEN: 4, NOD: 8, QUA: 16, INT: 32, INS: 64, PER: 128, TAN: 256, NEA: 512, EXT: 4096,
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

export function startPurgeQuestion(app: RoutingContext, words: readonly string[]): void {
  const option = words[1] ?? 'ALL';
  app.printRaw(`${t('⚠️ 即将清理: ')}${option === 'ALL' ? t('所有未使用项（图层/线型/块定义）') : t`未使用的 ${option}`}`);
  app.print('输入 Y 确认，或按 ESC 取消');
  app.pending.purge = option;
}

export function toggleLispMode(app: RoutingContext): void {
  app.pending.lispMode = !app.pending.lispMode;
  if (app.pending.lispMode) {
    app.setPrompt('LISP> ');
    app.print('进入 LISP 模式：实体、选择集、命令、系统变量与输入函数可用；(line)/(circle)/(point)/(arc) 直接写入图形。');
  } else {
    app.setPrompt(t('命令: '));
    app.print('退出 LISP 模式');
  }
}

export function handleCommandLine(app: RoutingContext, w: string, rest: readonly string[]): void {
  const line = [w, ...rest].join(' ');
  const trimmed = line.trim();
  if (lispWaiting(app)) {
    answerLisp(app, trimmed);
    return;
  }
  const sysvar = app.pending.sysvar;
  if (sysvar !== null) {
    // Enter keeps the value; anything else is the new one, as SETVAR would take it.
    app.pending.sysvar = null;
    if (trimmed !== '') app.execute(`SETVAR ${sysvar} ${trimmed}`);
    return;
  }
  const purge = app.pending.purge;
  if (purge !== null) {
    app.pending.purge = null;
    const answer = w.toUpperCase();
    if (answer === 'Y' || answer === 'YES') {
      const begun = app.bridge.beginCommand('PURGE');
      if (begun.status === 'error') {
        app.print('PURGE: 命令未就绪');
      } else {
        const reply = app.bridge.enterText(purge);
        if (reply.message) app.printRaw(String(reply.message));
        app.render();
      }
    } else {
      app.print('❌ 已取消清理操作');
    }
    return;
  }
  if (app.pending.lispMode || w.startsWith('(') || trimmed.startsWith('(')) {
    if (app.pending.lispMode && trimmed.toUpperCase() === 'LISP') {
      app.execute('LISP');
      return;
    }
    runLisp(app, trimmed);
    return;
  }
  if (trimmed === '') {
    if (app.pending.zoomOption) {
      app.pending.zoomOption = false;
      app.print('ZOOM: 已退出（实时缩放未实现，可用 ZOOM IN/OUT）');
    } else {
      handleEnter(app);
    }
    return;
  }
  if (app.pending.zoomWindow || app.pending.zoomOption) {
    // A typed corner of the zoom window; after the first, "@dx,dy" is taken from it.
    const p = parseCoord(trimmed);
    if (p) {
      app.pending.zoomOption = false;
      const first = app.pending.zoomCorner;
      const relative = first !== null && trimmed.startsWith('@');
      zoomWindowCorner(app, relative ? { x: first.x + p.x, y: first.y + p.y } : p);
      return;
    }
  }
  if (app.pending.zoomOption) {
    app.pending.zoomOption = false;
    const o = w.trim().toUpperCase();
    if (ZOOM_OPTIONS.has(o)) app.execute(`ZOOM ${o}${rest.length ? ` ${rest.join(' ')}` : ''}`);
    else if (/^\d+(?:\.\d+)?$/.test(o)) app.execute(`ZOOM S ${o}`);
    else app.printRaw(t`无效 ZOOM 选项: ${w}`);
    return;
  }
  const state = app.bridge.commandState();
  if (app.commandRunning(state)) {
    answerRunningCommand(app, state, w, rest);
    return;
  }
  app.execute(line);
}

/**
 * A line typed while a kernel command runs goes to that command first: its keywords, options,
 * numbers and points. A snap override word at a point prompt applies to the next pick; a word the
 * command does not take runs only when it leaves the drawing alone (ZOOM, SETVAR, ...), and is
 * otherwise refused, so typing never starts another command or cancels the running one.
 */
function answerRunningCommand(app: RoutingContext, state: CommandReply, w: string, rest: readonly string[]): void {
  const line = [w, ...rest].join(' ');
  const upper = w.toUpperCase().replace(/^'/, '');
  if (rest.length === 0 && OVERRIDE_OSMODE_BITS[upper] && state.requiresPoint === true) {
    oneShotOsnap(app, upper);
    return;
  }
  const reply = app.bridge.enterText(line.trim());
  if (reply.status === 'ignored') {
    // The command table's transparent rows change the view or the drawing aids, never the drawing.
    // A word the step offers as an option is the command's even when refused: P at ARRAY's type
    // is never PAN.
    const word = app.bridge.resolveCommandName(upper) ?? upper;
    const offered = promptOptionWords(String(state.prompt ?? ''), state.options ?? []);
    if (!offered.has(upper) && app.bridge.commandTable().some((row) => row.name === word && row.transparent)) {
      app.execute(line.replace(/^'/, ''));
      return;
    }
    app.printRaw(t`无效输入: ${line}`);
  }
  app.updateCommandLinePrompt(reply);
  if (!app.commandRunning()) app.renderer?.setOverlay({ rubberBand: null, dynInput: null, tracking: null });
  app.render();
}

/**
 * The words a prompt offers: each "[A(B)/Cc/...]" item and option label gives its word, the
 * letters in its parentheses and its capitals ("Polar(P)" gives POLAR and P, "mMethod" M).
 */
export function promptOptionWords(prompt: string, options: readonly unknown[]): Set<string> {
  const items: string[] = [];
  for (const m of prompt.matchAll(/\[([^\]]*)\]/g)) items.push(...(m[1] ?? '').split('/'));
  for (const o of options) items.push(...String(o).split('/'));
  const words = new Set<string>();
  for (const raw of items) {
    const item = raw.trim();
    if (!item) continue;
    const code = /\(([^)]+)\)/.exec(item)?.[1];
    if (code) words.add(code.trim().toUpperCase());
    const bare = item.replace(/\([^)]*\)/g, '').trim();
    if (bare) words.add(bare.toUpperCase());
    const capitals = bare.replace(/[^A-Z0-9]/g, '');
    if (capitals) words.add(capitals);
  }
  return words;
}

/** The one-shot object snap: OSMODE takes one mode until the next click on the canvas. */
export function oneShotOsnap(app: RoutingContext, mode: string): void {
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
  app.life.onDispose(() => document.removeEventListener('point:input', restore));
}
