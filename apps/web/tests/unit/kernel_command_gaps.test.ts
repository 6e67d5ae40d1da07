// Commands and direct operations the kernel runs on its own, through the Node build of the real
// WASM module: the external-reference commands and LTSCALE, XCLIP's states on a pre-selected
// reference, explode and align, LISP's local variables, and pasting into another drawing.
import { beforeAll, describe, expect, it } from 'vitest';
import type { KernelModule } from '../../src/bridge/kernel_types';
import { type Engine, loadNodeKernel, newEngine } from '../support/node_kernel';

let kernel: KernelModule;
beforeAll(async () => {
  kernel = await loadNodeKernel();
});

const parse = (text: string) => JSON.parse(text) as Record<string, unknown>;

/** What the program prints of its last expression's value. */
function lisp(e: Engine, setup: string, expr: string): string {
  const reply = parse(e.run_lisp(`${setup} (princ ${expr})`));
  return String(reply.status === 'ok' ? reply.output : reply.message);
}

describe('kernel command gaps', () => {
  it('runs the external-reference commands and LTSCALE from typed lines', () => {
    const e = newEngine(kernel);
    const steps: [string, string[], string][] = [
      ['XREFLIST', [], '外部参照列表: (无)'],
      ['XA', ['site=dir/site.dxf'], '[未加载] 已记录 site ← dir/site.dxf，但未读取文件内容：选择文件后重载'],
      ['XREFDETACH', ['nope'], "[XREF 错误] XREF 'nope' not found"],
      ['XREFUNLOAD', ['site'], '[OK] 已卸载: site'],
      ['XREF', [], '外部参照列表:\n  site [附加|已卸载] dir/site.dxf — 0 个实体'],
      ['LTSCALE', ['0'], 'LTSCALE 值必须大于 0'],
    ];
    for (const [word, lines, last] of steps) {
      let reply = parse(e.begin_command(word));
      for (const line of lines) reply = parse(e.enter_text(line));
      expect(reply.message, word).toBe(last);
      e.cancel_command();
    }
    e.begin_command('LTS');
    e.enter_text('2.5');
    expect(parse(e.get_sysvar('LTSCALE')).value).toBe(2.5);
    expect(parse(e.begin_command('LTSCALE')).prompt).toBe('输入新线型比例 <当前: 2.500>: ');
    e.delete();
  });

  it('explodes and aligns through the direct operations', () => {
    const e = newEngine(kernel);
    e.begin_command('RECTANGLE');
    e.click(0, 0, false);
    const rect = parse(e.click(10, 10, false)).entityId as string;
    expect(parse(e.modify_explode(JSON.stringify([rect])))).toEqual({ status: 'ok', command: 'EXPLODE', count: 4 });
    const line = parse(e.executeCommandString('LINE 0,0 1,0')).entityId as string;
    expect(parse(e.modify_align(JSON.stringify([line]), 0, 0, 1, 0, 5, 5, 5, 7)))
      .toEqual({ status: 'ok', command: 'ALIGN', count: 1 });
    expect(parse(e.modify_align(JSON.stringify([line]), 0, 0, 0, 0, 5, 5, 5, 7))).toMatchObject({
      status: 'error', command: 'ALIGN',
    });
    e.delete();
  });

  it('binds DEFUN locals for one call and runs every expression of a COND clause', () => {
    const e = newEngine(kernel);
    expect(lisp(e, '(setq y 1) (defun f (x / y) (setq y (* x 2)) y)', '(list (f 4) y)')).toBe('(8 1)');
    expect(lisp(e, '', '(cond (T (setq a 1) (setq b 2) (+ a b)))')).toBe('3');
    e.delete();
  });

  it('pastes into another drawing with the layer the records were on', () => {
    const source = newEngine(kernel);
    source.create_layer('Walls');
    source.set_current_layer('Walls');
    const id = parse(source.executeCommandString('LINE 0,0 3,4')).entityId as string;
    const copied = parse(source.export_entities_json(JSON.stringify([id]))).entities as string;
    const target = newEngine(kernel);
    const reply = parse(target.import_entities_json(copied, 10, 10));
    expect(reply.status).toBe('ok');
    const layers = parse(target.layers_json()) as unknown;
    expect(JSON.stringify(layers)).toContain('Walls');
    const pasted = parse(target.entity_json((reply.ids as string[])[0]!));
    expect(pasted.layer).toBe('Walls');
    source.delete();
    target.delete();
  });
});
