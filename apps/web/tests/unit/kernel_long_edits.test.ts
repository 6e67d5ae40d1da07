// Edits of a large selection in steps through the Node build of the real WASM module: the steps
// end with the drawing the one-call edit makes, Escape half way leaves the saved drawing and the
// history as they were, and any engine method the page may call meanwhile (but the view's and the
// steps' own) finishes the edit first, so that none sees it half done.
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { KernelModule } from '../../src/bridge/kernel_types';
import { type Engine, loadNodeKernel, newEngine } from '../support/node_kernel';

let kernel: KernelModule;
beforeAll(async () => {
  kernel = await loadNodeKernel();
});

const COUNT = 300;

function drawing(): string {
  const parts = ['0\nSECTION\n2\nENTITIES\n'];
  for (let i = 0; i < COUNT; i++) {
    const x = (i % 20) * 5;
    const y = Math.floor(i / 20) * 5;
    parts.push(i % 2 === 0
      ? `0\nLINE\n8\n0\n10\n${x}\n20\n${y}\n11\n${x + 3}\n21\n${y + 2}\n`
      : `0\nLWPOLYLINE\n8\n0\n90\n3\n70\n0\n10\n${x}\n20\n${y}\n10\n${x + 3}\n20\n${y}\n10\n${x + 3}\n20\n${y + 2}\n`);
  }
  parts.push('0\nENDSEC\n0\nEOF\n');
  return parts.join('');
}

/** An engine holding the drawing with all of it selected; `stepped` lowers the threshold. */
function selected(stepped: boolean): Engine {
  const e = newEngine(kernel);
  e.set_stepped_edit_limits(stepped ? 100 : 0, 10, 1);
  expect(JSON.parse(e.load_dxf(drawing())).status).toBe('ok');
  e.select_window(-10, -10, 200, 200, true);
  return e;
}

/** The saved drawing without the next handle, which undo never hands back. */
const saved = (e: Engine) => e.save_dxf_to_string().replace(/\$HANDSEED\n\s*5\n[0-9A-F]+\n/, '');

afterEach(() => {
  newEngine(kernel).set_stepped_edit_limits(0, 0, 0);
});

describe('long edits in steps', () => {
  it.each([
    ['MOVE', ['0,0', '7,3']],
    ['COPY', ['0,0', '7,3']],
    ['ERASE', []],
    ['EXPLODE', ['']],
  ])('%s ends with the one-call drawing, undo and redo', (word, inputs) => {
    const once = selected(false);
    const before = saved(once);
    let onceReply = JSON.parse(once.begin_command(word));
    for (const input of inputs) onceReply = JSON.parse(once.enter_text(input));

    const e = selected(true);
    let reply = JSON.parse(e.begin_command(word));
    for (const input of inputs) reply = JSON.parse(e.enter_text(input));
    expect(reply).toMatchObject({ status: 'working', progress: 0, command: word });
    let steps = 0;
    while (reply.status === 'working') {
      reply = JSON.parse(e.command_step(1));
      steps++;
    }
    expect(steps).toBeGreaterThan(10);
    expect(reply).toEqual(onceReply);
    expect(saved(e)).toBe(saved(once));
    for (const d of [once, e]) {
      expect(JSON.parse(d.undo()).status).toBe('ok');
      expect(saved(d)).toBe(before);
      expect(d.can_undo()).toBe(false);
      d.redo();
    }
    expect(saved(e)).toBe(saved(once));
  });

  it('Escape half way leaves the saved drawing and the history as they were', () => {
    const e = selected(true);
    const before = saved(e);
    e.begin_command('MOVE');
    e.enter_text('0,0');
    expect(JSON.parse(e.enter_text('7,3')).status).toBe('working');
    expect(JSON.parse(e.command_step(1)).status).toBe('working');
    expect(JSON.parse(e.cancel_command()).status).toBe('cancelled');
    expect(JSON.parse(e.command_step(1)).status).toBe('idle');
    expect(saved(e)).toBe(before);
    expect([e.can_undo(), e.can_redo()]).toEqual([false, false]);
  });

  it.each([
    ['the view', (e: Engine) => e.view_json(), true],
    ['the data version', (e: Engine) => e.data_version(), true],
    ['the display list', (e: Engine) => e.display_list_delta(0n), false],
    ['a click', (e: Engine) => e.click(0, 0, false), false],
    ['the entity count', (e: Engine) => e.entity_count(), false],
  ])('%s while an edit works', (_name, call, leaves) => {
    const e = selected(true);
    e.begin_command('MOVE');
    e.enter_text('0,0');
    e.enter_text('7,3');
    call(e);
    expect(JSON.parse(e.command_state()).status).toBe(leaves ? 'working' : 'idle');
  });
});
