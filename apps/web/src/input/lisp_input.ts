// LISP typed on the command line: the reply of a run, and the answers a waiting program gets from
// the command line, canvas clicks, Enter and Escape.
import type { StatusReply } from '../bridge/kernel_bridge';
import type { Output, PageContext } from '../core/page_state';
import { t } from '../i18n/i18n';

/** What the LISP routing reads and writes. */
export type LispContext = Pick<PageContext, 'bridge' | 'pending'> & Output;

/** Input kinds of a waiting program that a click on the canvas answers with its point. */
const CLICK_KINDS = new Set(['point', 'distance', 'angle', 'entity']);

/** Shows a reply: the program's printed output, then its result or the input it waits for. */
export function showLispReply(app: LispContext, reply: StatusReply): void {
  if (typeof reply.output === 'string') {
    for (const line of reply.output.split('\n')) if (line.trim() !== '') app.printRaw(line);
  }
  if (reply.status === 'input') {
    app.pending.lisp = { kind: String(reply.input ?? 'string'), prompt: String(reply.prompt ?? '') };
    app.setPrompt(app.pending.lisp.prompt);
    app.render();
    return;
  }
  app.pending.lisp = null;
  app.setPrompt(app.pending.lispMode ? 'LISP> ' : t('命令: '));
  if (reply.status === 'ok') {
    app.printRaw(t`LISP 执行成功，创建 ${Number(reply.created ?? 0) || 0} 个对象`);
  } else {
    app.printRaw(`${t('LISP 错误: ')}${reply.message ? String(reply.message) : t('未知')}`);
  }
  app.render();
}

export function runLisp(app: LispContext, text: string): void {
  showLispReply(app, app.bridge.runLisp(text));
}

/** Whether a program waits; typed lines, Enter and Escape then go to it. */
export function lispWaiting(app: LispContext): boolean {
  return app.pending.lisp !== null;
}

/** The answer to a waiting program: a typed line, or "" for Enter. */
export function answerLisp(app: LispContext, text: string): void {
  showLispReply(app, app.bridge.lispAnswer(text));
}

/** A canvas click answers a program that waits for a point or an entity; false otherwise. */
export function answerLispClick(app: LispContext, x: number, y: number): boolean {
  if (!app.pending.lisp || !CLICK_KINDS.has(app.pending.lisp.kind)) return false;
  answerLisp(app, `${x},${y}`);
  return true;
}

/** Escape while a program waits: it ends with its error. */
export function cancelLisp(app: LispContext): void {
  showLispReply(app, app.bridge.lispCancel());
}
