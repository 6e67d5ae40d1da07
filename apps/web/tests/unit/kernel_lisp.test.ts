// LISP through the real WebAssembly kernel under Node: shape forms become entities that the
// display list shows and that undo one by one; errors change nothing; deep recursion and
// runaway loops end with their errors and leave the kernel usable.
import { beforeAll, describe, expect, it } from 'vitest';
import type { CadEngineHandle, KernelModule } from '../../src/bridge/kernel_types';
import { loadNodeKernel } from '../support/node_kernel';

let kernel: KernelModule;
beforeAll(async () => {
  kernel = await loadNodeKernel();
});

// lisp_waiting is exported for hosts and tests; the page keeps its own record of a waiting program.
type Engine = Required<CadEngineHandle> & { lisp_waiting(): boolean };
const engine = () => new kernel.CadEngine() as Engine;
const ids = (e: Engine) => (JSON.parse(e.display_list()) as { id: string }[]).map((d) => d.id);

describe('run_lisp in the WebAssembly kernel', () => {
  it('draws shape forms as entities of the display list, each one undo step', () => {
    const e = engine();
    const reply = JSON.parse(e.run_lisp('(line 0 0 10 10) (circle 0 0 5) (+ 1 2)'));
    expect(reply).toMatchObject({ status: 'ok', created: 2 });
    expect(reply.ids).toHaveLength(2);
    expect(ids(e)).toEqual(reply.ids);
    const [line] = JSON.parse(e.display_list()) as Record<string, unknown>[];
    expect(line).toMatchObject({ type: 'Line', x1: 0, y1: 0, x2: 10, y2: 10 });

    expect(JSON.parse(e.undo()).status).toBe('ok');
    expect(ids(e)).toEqual([reply.ids[0]]);
    expect(JSON.parse(e.undo()).status).toBe('ok');
    expect(ids(e)).toEqual([]);
    expect(e.can_undo()).toBe(false);
  });

  it('answers errors in the reply and keeps the drawing as it was', () => {
    const e = engine();
    expect(JSON.parse(e.run_lisp('(line 0 0 1 1) (foo)'))).toEqual({
      message: 'Undefined variable: foo',
      status: 'error',
    });
    expect(JSON.parse(e.run_lisp('(1 2'))).toEqual({ message: 'Parse error: Unclosed list', status: 'error' });
    expect(e.entity_count()).toBe(0);
  });

  it('ends deep recursion and endless loops with errors instead of breaking the page', () => {
    const e = engine();
    const deep = '(defun f (n) (if (= n 0) 0 (+ 1 (f (- n 1))))) (f 100000)';
    expect(JSON.parse(e.run_lisp(deep))).toEqual({ message: 'Stack overflow', status: 'error' });
    expect(JSON.parse(e.run_lisp('(while T 1)')).message).toMatch(/^Evaluation error: step limit/);
    const nested = '('.repeat(200000) + ')'.repeat(200000);
    expect(JSON.parse(e.run_lisp(nested)).message).toBe('Parse error: Nesting deeper than 10000 levels');
    const tail = '(defun g (n) (if (= n 0) (line 0 0 1 1) (g (- n 1)))) (g 100000)';
    expect(JSON.parse(e.run_lisp(tail)).message).toBe('Undefined variable: line');
    expect(JSON.parse(e.run_lisp('(point 1 2)')).created).toBe(1);
  });
});

const run = (e: Engine, text: string) => JSON.parse(e.run_lisp(text)) as Record<string, unknown>;
const entities = (e: Engine) => JSON.parse(e.display_list()) as Record<string, unknown>[];

describe('LISP routines on the drawing in the WebAssembly kernel', () => {
  it('draws a grid of circles as one undo step', () => {
    const e = engine();
    const reply = run(e, `(setq i 0)
      (repeat 10 (setq j 0)
        (repeat 10 (entmake (list '(0 . "CIRCLE") (list 10 (* i 10.0) (* j 10.0)) '(40 . 2.0))) (setq j (1+ j)))
        (setq i (1+ i)))`);
    expect(reply).toMatchObject({ status: 'ok', created: 100 });
    const circles = entities(e);
    expect(circles).toHaveLength(100);
    expect(circles[37]).toMatchObject({ type: 'Circle', cx: 30, cy: 70, r: 2 });
    e.undo();
    expect(e.entity_count()).toBe(0);
  });

  it('moves the entities of layer A to layer B through association lists', () => {
    const e = engine();
    run(e, `(entmake '((0 . "LINE") (8 . "A") (10 0 0) (11 5 5)))
      (entmake '((0 . "CIRCLE") (8 . "A") (10 0 0) (40 . 3)))
      (entmake '((0 . "LINE") (8 . "C") (10 1 1) (11 2 2)))`);
    expect(run(e, `(foreach en (ssget "X" '((8 . "A")))
        (setq ed (entget en)) (entmod (subst (cons 8 "B") (assoc 8 ed) ed)))`).status).toBe('ok');
    expect(entities(e).map((d) => d.layer)).toEqual(['B', 'B', 'C']);
  });

  it('numbers the selected texts in the order they were selected', () => {
    const e = engine();
    const made = run(e, `(repeat 3 (entmake '((0 . "TEXT") (10 0 0) (40 . 2.5) (1 . "x"))))`);
    const ids = made.ids as string[];
    e.select_by_ids(JSON.stringify([ids[2], ids[0]]));
    expect(run(e, `(setq n 1) (foreach en (ssget '((0 . "TEXT")))
        (setq ed (entget en)) (entmod (subst (list 1 (itoa n)) (assoc 1 ed) ed)) (setq n (1+ n)))`).status).toBe('ok');
    expect(entities(e).map((d) => d.text)).toEqual(['2', 'x', '1']);
  });

  it('adds up the lengths of lines and polylines', () => {
    const e = engine();
    run(e, `(entmake '((0 . "LINE") (10 0 0) (11 3 4)))
      (entmake '((0 . "LWPOLYLINE") (70 . 0) (10 0 0) (20 . 0) (10 . 6) (20 . 0) (10 . 6) (20 . 8)))`);
    const reply = run(e, `(setq total 0.0)
      (foreach en (ssget "X" '((0 . "LINE,LWPOLYLINE")))
        (setq px nil)
        (foreach p (entget en)
          (setq c (car p) v (cadr p))
          (cond ((= c 10) (setq nx v))
                ((= c 20) (progn (if px (setq total (+ total (distance (list px py) (list nx v))))) (setq px nx py v)))
                ((= c 11) (setq ex v))
                ((= c 21) (setq total (+ total (distance (list px py) (list ex v))))))))
      (setvar "USERR1" total) (princ total)`);
    expect(reply).toMatchObject({ status: 'ok', output: '19' });
    expect(JSON.parse(e.get_sysvar('USERR1')).value).toBe(19);
  });

  it('runs LINE through a list of points and waits for a typed point', () => {
    const e = engine();
    expect(run(e, `(command "LINE") (foreach p '((0 0) (10 0) (10 10)) (command p)) (command "")`))
      .toMatchObject({ status: 'ok', created: 2 });
    const waiting = run(e, '(setq p (getpoint "到哪里: ")) (command "LINE" p \'(0 0) "")');
    expect(waiting).toMatchObject({ status: 'input', input: 'point', prompt: '到哪里: ' });
    expect(e.lisp_waiting()).toBe(true);
    expect(JSON.parse(e.lisp_answer('5,5'))).toMatchObject({ status: 'ok', created: 1 });
    expect(entities(e)).toHaveLength(3);
    expect(run(e, '(getreal "值: ")').status).toBe('input');
    expect(JSON.parse(e.lisp_cancel())).toEqual({
      message: '求值错误: 函数已取消', messageId: 'LispCancelled', messageArgs: [], status: 'error' });
    expect(e.lisp_waiting()).toBe(false);
  });

  it('stops a runaway recursion through its step budget with the memory it started with', () => {
    const e = engine();
    const heap = () => (kernel as unknown as { HEAP8: Int8Array }).HEAP8.length;
    const before = heap();
    expect(run(e, '(defun g (x) (g x)) (g 1)').message).toMatch(/^Evaluation error: step limit/);
    expect(heap()).toBe(before);
  }, 60000);
});

