// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { CommandLine, promptEnding } from '../../src/widgets/command_line';

beforeEach(() => {
  document.body.innerHTML = '<div id="command-line-container"></div>';
});

function typeLine(cl: CommandLine, text: string): void {
  cl.input.value = text;
  cl.input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
}

describe('command line', () => {
  it('refuses to build without its container', () => {
    document.body.innerHTML = '';
    expect(() => new CommandLine()).toThrow('Container command-line-container not found');
  });

  it('hands on the first word upper-cased and the rest as typed', () => {
    const cl = new CommandLine();
    const got: [string, string[]][] = [];
    cl.onCommand((first, rest) => got.push([first, rest]));
    typeLine(cl, '  line  0,0 Ab ');
    typeLine(cl, '   ');
    cl.setTextInputMode(true);
    typeLine(cl, 'hello World ');
    expect(got).toEqual([['LINE', ['0,0', 'Ab']], ['', []], ['hello World ', []]]);
  });

  it('ends a line on Space as on Enter, except in a text answer or a LISP expression', () => {
    const cl = new CommandLine();
    const got: [string, string[]][] = [];
    cl.onCommand((first, rest) => got.push([first, rest]));
    let lisp = false;
    cl.setLiteralSpace(() => lisp);
    const space = () => {
      const e = new KeyboardEvent('keydown', { key: ' ', bubbles: true, cancelable: true });
      cl.input.dispatchEvent(e);
      return e.defaultPrevented;
    };
    cl.input.value = 'l';
    expect(space()).toBe(true);
    cl.input.value = '';
    expect(space()).toBe(true);
    cl.input.value = '(+ 1';
    expect(space()).toBe(false);
    lisp = true;
    cl.input.value = 'x';
    expect(space()).toBe(false);
    lisp = false;
    cl.setTextInputMode(true);
    cl.input.value = 'two';
    expect(space()).toBe(false);
    cl.setTextInputMode(false);
    cl.setLiteralSpace((line) => line.toUpperCase() === 'GETVAR');
    cl.input.value = 'getvar';
    expect(space()).toBe(false);
    expect(got).toEqual([['L', []], ['', []]]);
  });

  it('shows 30 output lines, keeps 200, newest first, as text only', () => {
    const cl = new CommandLine();
    for (let i = 0; i < 250; i++) cl.addOutput(`<b>line ${i}</b>`);
    expect(cl.getOutputs()).toHaveLength(200);
    expect(cl.getOutputs()[0]).toBe('<b>line 249</b>');
    const shown = cl.root.querySelectorAll('.command-line-output-line');
    expect(shown).toHaveLength(30);
    expect(shown[0]!.textContent).toBe('<b>line 249</b>');
    expect(cl.root.querySelector('b')).toBeNull();
  });

  it('keeps the last 100 submitted lines, newest first, and recalls them with the arrows', () => {
    const cl = new CommandLine();
    for (let i = 0; i < 120; i++) typeLine(cl, `CMD${i}`);
    const history = cl.getHistory();
    expect(history).toHaveLength(100);
    expect(history[0]!.command).toBe('CMD119');
    expect(history[99]!.command).toBe('CMD20');
    cl.input.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowUp' }));
    cl.input.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowUp' }));
    expect(cl.input.value).toBe('CMD118');
  });

  it('cancels and clears the input on Escape', () => {
    const cl = new CommandLine();
    let cancelled = 0;
    cl.onCancel(() => cancelled++);
    cl.input.value = 'LIN';
    cl.input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    expect(cancelled).toBe(1);
    expect(cl.input.value).toBe('');
  });
});

describe('prompt ending', () => {
  it.each([
    ['Specify radius of circle', 'Specify radius of circle: '],
    ['Enter scale factor <1>:', 'Enter scale factor <1>: '],
    ['命令: ', '命令: '],
    ['指定第一点：', '指定第一点：'],
    ['LISP> ', 'LISP> '],
  ])('shows %j as %j, so the typed value follows a colon', (prompt, shown) => {
    expect(promptEnding(prompt)).toBe(shown);
  });
});
