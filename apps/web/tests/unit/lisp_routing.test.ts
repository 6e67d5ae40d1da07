// @vitest-environment jsdom
// LISP on the page's command line over the real kernel: a program that asks for input waits with
// its prompt, and the next typed line, canvas click, Enter or Escape answers it.
import { describe, expect, it } from 'vitest';
import { cancelActive, handleClick, handleEnter } from '../../src/input/canvas_input';
import { outputLines, realPageApp } from '../support/page_app';

const entities = (app: Awaited<ReturnType<typeof realPageApp>>) =>
  app.bridge.displayList() as unknown as Record<string, unknown>[];

describe('LISP input on the page', () => {
  it('shows the prompt, takes a typed value, a click and Enter, and prints the output', async () => {
    const app = await realPageApp();
    app.handleCommandLine('(setq r (getreal "半径: ")) (setq c (getpoint "圆心: "))'
      + ' (entmake (list \'(0 . "CIRCLE") (cons 10 c) (cons 40 r))) (prompt "好") (getstring "完成? ")', []);
    expect(app.pending.lisp).toEqual({ kind: 'real', prompt: '半径: ' });
    app.handleCommandLine('2.5', []);
    expect(app.pending.lisp?.kind).toBe('point');
    handleClick(app, 10, 20, false);
    expect(app.pending.lisp).toEqual({ kind: 'string', prompt: '完成? ' });
    expect(entities(app)).toHaveLength(1);
    handleEnter(app);
    expect(app.pending.lisp).toBeNull();
    expect(outputLines(app).slice(-2)).toEqual(['好', 'LISP 执行成功，创建 1 个对象']);
    expect(entities(app)[0]).toMatchObject({ type: 'Circle', cx: 10, cy: 20, r: 2.5 });
  });

  it('ends a waiting program on Escape', async () => {
    const app = await realPageApp();
    app.handleCommandLine('(entmake \'((0 . "POINT") (10 1 1))) (getint "n: ")', []);
    expect(entities(app)).toHaveLength(1);
    cancelActive(app);
    expect(app.pending.lisp).toBeNull();
    expect(outputLines(app).at(-1)).toBe('LISP 错误: 求值错误: 函数已取消');
    expect(entities(app)).toHaveLength(0);
  });
});
