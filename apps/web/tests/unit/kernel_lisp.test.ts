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

type Engine = Required<CadEngineHandle>;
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
