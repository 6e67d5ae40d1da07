// @vitest-environment jsdom
// Input on a large drawing waits for a frame that shows the page busy, then runs in the order it
// came; on a small drawing, and inside another input, it runs at once. An edit the kernel works
// through in steps goes on a step per frame with its progress shown, holds other input back, and
// Escape stops it.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { EDIT_STEP_MS, EditInSteps, LongInput } from '../../src/core/long_input';

const mark = () => document.querySelector('[data-testid=busy-mark]');

describe('long input', () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ['setTimeout', 'requestAnimationFrame'] }));
  afterEach(() => vi.useRealTimers());

  it('runs at once on a small drawing', () => {
    const ran: string[] = [];
    new LongInput(() => false, (a) => a()).submit(() => ran.push('a'));
    expect(ran).toEqual(['a']);
    expect(mark()).toBeNull();
  });

  it('on a large drawing shows the mark first, then runs every waiting input in order and takes the mark away', () => {
    const ran: string[] = [];
    const input = new LongInput(() => true, (a) => a());
    input.submit(() => {
      ran.push('first');
      // What an input runs itself belongs to it.
      input.submit(() => ran.push('inner'));
    });
    input.submit(() => ran.push('second'));
    // A press after them keeps its place; with nothing waiting it runs at once.
    input.follow(() => ran.push('press'));
    expect(ran).toEqual([]);
    expect(mark()?.textContent).toBe('正在处理…');
    expect(document.documentElement.dataset.busy).toBe('1');
    expect(input.waiting).toBe(3);
    vi.runAllTimers();
    expect(ran).toEqual(['first', 'inner', 'second', 'press']);
    expect(mark()).toBeNull();
    expect(document.documentElement.dataset.busy).toBeUndefined();
    input.follow(() => ran.push('later'));
    expect(ran.at(-1)).toBe('later');
  });

  it('keeps going after an input that throws, as the guard reports it', () => {
    const ran: string[] = [];
    const input = new LongInput(() => true, (a) => {
      try {
        a();
      } catch {
        ran.push('reported');
      }
    });
    input.submit(() => {
      throw new Error('kernel error');
    });
    input.submit(() => ran.push('next'));
    vi.runAllTimers();
    expect(ran).toEqual(['reported', 'next']);
    expect(mark()).toBeNull();
  });
});

describe('edit in steps', () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ['setTimeout', 'requestAnimationFrame'] }));
  afterEach(() => vi.useRealTimers());

  /** A kernel that answers "working" with the given progress values, then `last`. */
  function steppingKernel(progress: number[], last: Record<string, unknown>) {
    const calls: string[] = [];
    return {
      calls,
      commandStep: (ms: number) => {
        calls.push(`step ${ms}`);
        const p = progress.shift();
        return p === undefined ? last : { status: 'working', progress: p };
      },
      cancelCommand: () => {
        calls.push('cancel');
        return { status: 'cancelled' };
      },
    };
  }

  it.each([
    ['runs to its end', false, ['step', 'step', 'step'], { status: 'ok', message: 'MOVE done' }],
    ['stops at Escape', true, ['step', 'cancel'], { status: 'cancelled' }],
  ])('%s, showing its progress and holding other input back', async (_name, escape, calls, ended) => {
    const kernel = steppingKernel([0.25, 0.5], { status: 'ok', message: 'MOVE done' });
    const shown: (string | null)[] = [];
    const finished: unknown[] = [];
    const steps = new EditInSteps(kernel, (text) => shown.push(text), (reply) => finished.push(reply));
    const button = document.createElement('button');
    document.body.append(button);
    let clicks = 0;
    button.addEventListener('click', () => clicks++);

    steps.follow({ status: 'ok' });
    expect(steps.active).toBe(false);
    steps.follow({ status: 'working', progress: 0 });
    expect(steps.active).toBe(true);
    expect(document.documentElement.dataset.working).toBe('1');
    await vi.advanceTimersToNextTimerAsync();
    await vi.advanceTimersToNextTimerAsync();
    button.click();
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'a', cancelable: true }));
    expect(clicks).toBe(0);
    if (escape) window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', cancelable: true }));
    await vi.runAllTimersAsync();

    expect(kernel.calls.map((c) => c.replace(/ \d+$/, ''))).toEqual(calls);
    expect(kernel.calls[0]).toBe(`step ${EDIT_STEP_MS}`);
    expect(shown[0]).toBe('正在处理… 0%');
    expect(shown).toContain('正在处理… 25%');
    expect(shown.at(-1)).toBeNull();
    expect(finished).toEqual([ended]);
    expect(steps.active).toBe(false);
    expect(document.documentElement.dataset.working).toBeUndefined();
    button.click();
    expect(clicks).toBe(1);
    button.remove();
  });
});
