// @vitest-environment jsdom
// Input on a large drawing waits for a frame that shows the page busy, then runs in the order it
// came; on a small drawing, and inside another input, it runs at once.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LongInput } from '../../src/core/long_input';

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
