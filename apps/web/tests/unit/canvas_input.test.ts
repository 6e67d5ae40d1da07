// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { idList } from '../../src/bridge/packed_ids';
import type { CadApp } from '../../src/core/app';
import { GRIP_OBJECT_LIMIT, setupCanvasEvents } from '../../src/input/canvas_input';
import type { CadRenderer, Overlay } from '../../src/render/renderer';
import type { FakeMethods } from '../support/fake_kernel';
import { ok, outputLines, pageApp } from '../support/page_app';

/** World units are client pixels here: the stub renderer maps (x, y) to (x, -y). */
function stubRenderer(app: CadApp): Overlay {
  const overlay = { grips: [], selectionIds: [] } as unknown as Overlay;
  app.renderer = {
    screenToWorldCss: (x: number, y: number) => ({ x, y: -y }),
    worldToCss: (x: number, y: number) => ({ x, y: -y }),
    setOverlay: (fields: Partial<Overlay>) => Object.assign(overlay, fields),
    getOverlay: () => overlay,
    render: () => undefined,
    resize: () => undefined,
    dispose: () => undefined,
  } as unknown as CadRenderer;
  return overlay;
}

async function canvasApp(methods: FakeMethods) {
  const { app, log } = await pageApp({ view_json: () => '{"scale":1,"offsetX":0,"offsetY":0}', ...methods });
  const overlay = stubRenderer(app);
  setupCanvasEvents(app);
  return { app, log, overlay };
}

function press(app: CadApp, x: number, y: number, init: MouseEventInit = {}) {
  app.canvas.dispatchEvent(new MouseEvent('mousedown', { clientX: x, clientY: y, button: 0, bubbles: true, ...init }));
}

function release(x: number, y: number, init: MouseEventInit = {}) {
  window.dispatchEvent(new MouseEvent('mouseup', { clientX: x, clientY: y, button: 0, bubbles: true, ...init }));
}

/** A kernel with a selection, whose own click pick fails (so the page picks) unless told. */
function selectionKernel(opts: {
  selected?: string[]; window?: string[]; pickadd?: number; pickfirst?: number; click?: string;
  /** The window changes the selection as the kernel's does (replaced under PICKADD 0, else joined). */
  windowSelects?: boolean;
}) {
  let selection = [...(opts.selected ?? [])];
  const vars: Record<string, number> = { PICKADD: opts.pickadd ?? 1, PICKFIRST: opts.pickfirst ?? 1 };
  return {
    selection: () => selection,
    methods: {
      click: () => opts.click ?? '{"status":"error"}',
      selection_ids_packed: () => selection.join(','),
      select_by_ids: (ids: string) => { selection = JSON.parse(ids); return ids; },
      clear_selection: () => { selection = []; return ok(); },
      select_window_packed: () => {
        const window = opts.window ?? [];
        if (opts.windowSelects) {
          selection = vars.PICKADD === 0 ? [...window] : [...selection, ...window.filter((id) => !selection.includes(id))];
        }
        return window.join(',');
      },
      get_sysvar: (name: string) => (name in vars ? JSON.stringify({ status: 'ok', value: vars[name] }) : '{"status":"error"}'),
    } satisfies FakeMethods,
  };
}

describe('grips', () => {
  it('lets a hot grip go on a second click on it, as a double click gives, without moving it', async () => {
    const { app, log, overlay } = await canvasApp({ grip_select: () => ok(), grip_edit_drag: () => ok({ mode: 'Stretch' }) });
    (overlay as unknown as { grips: unknown[] }).grips = [{ x: 100, y: -100, index: 4 }];
    press(app, 100, 100);
    release(100, 100);
    expect(app.ui.commandLine!.getPrompt()).toBe('指定拉伸点: ');
    press(app, 102, 101);
    release(102, 101);
    expect(log.of('grip_edit_drag')).toEqual([]);
    expect(app.pointer.gripEdit).toBe(false);
    expect(app.ui.commandLine!.getPrompt()).toBe('命令: ');
    // A hot grip placed elsewhere still moves.
    press(app, 100, 100);
    release(100, 100);
    press(app, 140, 100);
    release(140, 100);
    expect(log.of('grip_edit_drag')).toEqual([[140, -100]]);
  });
});

describe('press and release', () => {
  it.each([
    [106, 100, 'click'],
    [107, 100, 'window'],
    [93, 100, 'crossing'],
  ])('a release at (%s, %s) after a press at (100, 100) is a %s', async (x, y, kind) => {
    const k = selectionKernel({ window: ['w'] });
    const { app, log } = await canvasApp(k.methods);
    press(app, 100, 100);
    release(x, y);
    if (kind === 'click') {
      expect(log.of('click')).toEqual([[x, -y, false]]);
    } else {
      expect(log.of('click')).toEqual([]);
      expect(log.of('select_window_packed')[0]).toEqual([100, -100, x, -y, kind === 'crossing']);
    }
  });

  it.each([
    [0, false, ['w1', 'a']],
    [0, true, ['a', 'w1']],
    [1, false, ['a', 'w1']],
    [1, true, ['a', 'w1']],
    [2, false, ['a', 'w1']],
    [2, true, []],
  ])('a window under PICKADD %s with Shift %s selects %j', async (pickadd, shift, result) => {
    const k = selectionKernel({ selected: ['a'], window: ['w1', 'a'], pickadd, windowSelects: true });
    const { app, overlay } = await canvasApp(k.methods);
    press(app, 0, 0, { shiftKey: shift });
    release(50, 50, { shiftKey: shift });
    expect(k.selection()).toEqual(result);
    expect(idList(overlay.selectionIds)).toEqual(result);
    expect(outputLines(app).at(-1)).toBe(`选择 ${result.length} 个对象 (窗口)`);
  });

  it.each([
    [0, false, ['n']],
    [0, true, ['a', 'n']],
    [1, false, ['a', 'n']],
    [2, true, ['a', 'n']],
  ])('the page pick under PICKADD %s with Shift %s selects %j', async (pickadd, shift, result) => {
    const k = selectionKernel({ selected: ['a'], window: ['n'], pickadd });
    const { app } = await canvasApp(k.methods);
    press(app, 10, 10, { shiftKey: shift });
    release(10, 10, { shiftKey: shift });
    expect(k.selection()).toEqual(result);
  });

  it.each([
    [GRIP_OBJECT_LIMIT, GRIP_OBJECT_LIMIT],
    [GRIP_OBJECT_LIMIT + 1, 0],
  ])('a window of %s objects highlights them all and asks for the grips of %s', async (count, asked) => {
    const ids = Array.from({ length: count }, (_, i) => `e${i}`);
    const k = selectionKernel({ selected: ['e0'], window: ids, windowSelects: true });
    const { app, log, overlay } = await canvasApp({
      ...k.methods,
      grips_for: () => JSON.stringify([{ x: 0, y: 0, index: 0, type: 'end' }]),
    });
    press(app, 0, 0);
    release(50, 50);
    expect(k.selection()).toEqual(ids);
    expect(idList(overlay.selectionIds)).toEqual(ids);
    expect(log.of('grips_for')).toHaveLength(asked);
    expect(overlay.grips).toHaveLength(asked);
    // The kernel holds the window already: a whole drawing's ids are not sent back to it.
    expect(log.of('select_by_ids')).toEqual([]);
  });

  it('toggles a picked entity off with Shift and clears on empty space without it', async () => {
    const k = selectionKernel({ selected: ['a', 'n'], window: ['n'] });
    const { app } = await canvasApp(k.methods);
    press(app, 10, 10, { shiftKey: true });
    release(10, 10, { shiftKey: true });
    expect(k.selection()).toEqual(['a']);
    const empty = selectionKernel({ selected: ['a'], window: [] });
    const second = await canvasApp(empty.methods);
    press(second.app, 10, 10, { shiftKey: true });
    release(10, 10, { shiftKey: true });
    expect(empty.selection()).toEqual(['a']);
    press(second.app, 10, 10);
    release(10, 10);
    expect(empty.selection()).toEqual([]);
  });

  it('follows the kernel pick when its click answers ok, and refuses page picks under PICKFIRST 0', async () => {
    const k = selectionKernel({ selected: ['k'], click: ok({ picked: 'k' }), window: ['n'] });
    const { app, log, overlay } = await canvasApp(k.methods);
    press(app, 10, 10);
    release(10, 10);
    expect(log.of('select_window_packed')).toEqual([]);
    expect(idList(overlay.selectionIds)).toEqual(['k']);
    const off = selectionKernel({ pickfirst: 0, window: ['n'] });
    const second = await canvasApp(off.methods);
    press(second.app, 10, 10);
    release(10, 10);
    expect(off.selection()).toEqual([]);
    expect(outputLines(second.app).at(-1)).toBe('PICKFIRST=0：请先启动命令再选择');
  });

  it('ignores a release whose press began off the canvas', async () => {
    const { log } = await canvasApp({ click: () => ok() });
    release(10, 10);
    expect(log.of('click')).toEqual([]);
  });
});

describe('the selection after a click', () => {
  it.each([
    ['a base point of a running command', 0, 'active', 'ok', false],
    ['a point that ends a command which changed the drawing', 1, 'active', 'completed', true],
    ['a pick with no command running', 1, 'idle', 'ok', false],
    ['a point that starts an edit in steps', 0, 'active', 'working', true],
  ] as const)('%s reads the kernel selection %i times', async (_what, reads, state, status, changes) => {
    let version = 5;
    const k = selectionKernel({
      selected: ['a', 'b'],
      click: JSON.stringify({ status, ...(status === 'working' ? { progress: 0 } : {}) }),
    });
    const { app, log, overlay } = await canvasApp({
      ...k.methods,
      click: () => {
        if (changes) version++;
        return k.methods.click();
      },
      data_version: () => BigInt(version),
      command_state: () => JSON.stringify({ status: state, command: 'MOVE' }),
      command_step: () => JSON.stringify({ status: 'working', progress: 0.5 }),
      cancel_command: () => JSON.stringify({ status: 'cancelled' }),
    });
    try {
      press(app, 10, 10);
      release(10, 10);
      expect(log.of('click')).toHaveLength(1);
      expect(log.of('selection_ids_packed')).toHaveLength(reads);
      if (reads) expect(idList(overlay.selectionIds)).toEqual(['a', 'b']);
      if (status === 'working') {
        // Any other kernel method would finish the edit at once, leaving nothing to step through.
        const after = log.calls.slice(log.calls.findIndex((c) => c.startsWith('click(')) + 1);
        expect(after.filter((c) => !/^(data_version|command_state|command_step|cancel_command)\(/.test(c))).toEqual([]);
      }
    } finally {
      app.editInSteps.cancel();
    }
  });
});

describe('right button, wheel and keys', () => {
  const running = (options: string[]) => ({
    command_state: () => JSON.stringify({ status: 'active', command: 'LINE', prompt: 'p: ', options }),
    right_click: () => ok({ status: 'completed' }),
    enter_text: () => ok(),
    cancel_command: () => '{"status":"cancelled"}',
  });

  it('acts as Enter on a right release during a command without options', async () => {
    const { app, log } = await canvasApp(running([]));
    app.canvas.dispatchEvent(new MouseEvent('mousedown', { button: 2, clientX: 5, clientY: 5 }));
    window.dispatchEvent(new MouseEvent('mouseup', { button: 2, clientX: 5, clientY: 5 }));
    expect(log.of('right_click')).toHaveLength(1);
    app.canvas.dispatchEvent(new MouseEvent('contextmenu', { button: 2, clientX: 5, clientY: 5, cancelable: true }));
    expect(app.ui.contextMenu!.isVisible()).toBe(false);
  });

  it('opens the options menu on a right click during a command with options', async () => {
    const { app, log } = await canvasApp(running(['C/Close', 'U']));
    app.canvas.dispatchEvent(new MouseEvent('mousedown', { button: 2, clientX: 5, clientY: 5 }));
    app.canvas.dispatchEvent(new MouseEvent('contextmenu', { button: 2, clientX: 5, clientY: 5, cancelable: true }));
    window.dispatchEvent(new MouseEvent('mouseup', { button: 2, clientX: 5, clientY: 5 }));
    expect(log.of('right_click')).toEqual([]);
    const items = [...app.ui.contextMenu!.root.querySelectorAll('.context-menu-item')].map((b) => (b as HTMLElement).dataset.command);
    expect(items).toEqual(['__OPTION__:C', '__OPTION__:U', 'CANCEL']);
  });

  it('zooms about the pointer with Ctrl and pans without it', async () => {
    const { app, log } = await canvasApp({ zoom_at: () => undefined, pan: () => undefined });
    app.canvas.dispatchEvent(new WheelEvent('wheel', { deltaY: 100, clientX: 40, clientY: 30, ctrlKey: true, cancelable: true }));
    app.canvas.dispatchEvent(new WheelEvent('wheel', { deltaY: -100, clientX: 40, clientY: 30, metaKey: true, cancelable: true }));
    app.canvas.dispatchEvent(new WheelEvent('wheel', { deltaX: 3, deltaY: 20, cancelable: true }));
    expect(log.of('zoom_at')).toEqual([[0.9, 40, 30], [1.1, 40, 30]]);
    expect(log.of('pan')).toEqual([[-3, -20]]);
  });

  it('puts keys typed on the drawing area into the command line and runs nothing before Enter or Space', async () => {
    const { app, log } = await canvasApp({ ...running([]), begin_command: () => ok() });
    window.dispatchEvent(new KeyboardEvent('keydown', { key: '5' }));
    document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'c', bubbles: true }));
    document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'C', shiftKey: true, bubbles: true }));
    expect(app.ui.commandLine!.pendingText()).toBe('5cC');
    expect(document.activeElement).toBe(app.ui.commandLine!.input);
    expect(log.of('begin_command')).toEqual([]);
    expect(log.of('enter_text')).toEqual([]);
    app.ui.commandLine!.input.value = '5';
    window.dispatchEvent(new KeyboardEvent('keydown', { key: ' ' }));
    expect(log.of('enter_text')).toEqual([['5']]);
    expect(app.ui.commandLine!.pendingText()).toBe('');
  });

  it('cancels a running command on Escape, and clears the selection when none runs', async () => {
    const first = await canvasApp(running([]));
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    expect(outputLines(first.app).at(-1)).toBe('命令已取消');
    first.app.dispose();
    const k = selectionKernel({ selected: ['a'] });
    const second = await canvasApp({ ...k.methods, cancel_command: () => '{"status":"idle"}' });
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    expect(k.selection()).toEqual([]);
    expect(outputLines(second.app).at(-1)).toBe('已清除选择');
    // Escape with nothing selected says nothing more.
    const lines = outputLines(second.app).length;
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    expect(outputLines(second.app).length).toBe(lines);
  });

  it('leaves LISP mode on Escape, so the next line is a command again', async () => {
    const { app, log } = await canvasApp({ cancel_command: () => '{"status":"idle"}', run_lisp: () => ok({ created: 0, ids: [] }) });
    app.execute('LISP');
    expect(app.pending.lispMode).toBe(true);
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    expect(app.pending.lispMode).toBe(false);
    expect(outputLines(app)).toContain('退出 LISP 模式');
    app.handleCommandLine('LINE', []);
    expect(log.of('run_lisp')).toEqual([]);
  });
});

describe('kernel errors during input and drawing', () => {
  it('prints a thrown kernel error once and keeps taking clicks and frames', async () => {
    let calls = 0;
    const { app } = await canvasApp({
      click: () => {
        calls++;
        throw new Error('memory access out of bounds');
      },
    });
    press(app, 10, 10);
    release(10, 10);
    press(app, 20, 20);
    release(20, 20);
    expect(calls).toBe(2);
    expect(outputLines(app).filter((l) => l === '错误: memory access out of bounds')).toHaveLength(1);

    app.renderer!.render = () => { throw new Error('view_json trapped'); };
    app.renderNow();
    app.renderNow();
    expect(outputLines(app).filter((l) => l === '绘图失败: view_json trapped')).toHaveLength(1);
    app.renderer!.render = () => undefined;
    app.renderNow();
    app.renderer!.render = () => { throw new Error('view_json trapped'); };
    app.renderNow();
    expect(outputLines(app).filter((l) => l === '绘图失败: view_json trapped')).toHaveLength(2);
  });
});

describe('frames', () => {
  it('draws a pan step in the frame that ran it, once', async () => {
    const frames: FrameRequestCallback[] = [];
    const realRaf = window.requestAnimationFrame;
    const realCancel = window.cancelAnimationFrame;
    window.requestAnimationFrame = (cb: FrameRequestCallback) => frames.push(cb);
    window.cancelAnimationFrame = (handle: number) => { frames[handle - 1] = () => undefined; };
    const tick = () => {
      const now = frames.splice(0);
      // Cancelled requests keep their place so that handles stay valid within a tick.
      now.forEach((cb) => cb(0));
    };
    try {
      const { app } = await canvasApp({ pan: () => ok() });
      let draws = 0;
      app.renderer!.render = () => { draws++; };
      tick();
      draws = 0;
      app.view.panning = true;
      app.view.lastPan = { x: 0, y: 0 };
      app.canvas.dispatchEvent(new MouseEvent('mousemove', { clientX: 30, clientY: 5, bubbles: true }));
      tick();
      expect(draws).toBe(1);
      tick();
      expect(draws).toBe(1);
    } finally {
      window.requestAnimationFrame = realRaf;
      window.cancelAnimationFrame = realCancel;
    }
  });
});
