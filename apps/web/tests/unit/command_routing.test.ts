// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { osmodeFromModes, parseCoord } from '../../src/input/command_routing';
import { ok, outputLines, pageApp } from '../support/page_app';

describe('parseCoord', () => {
  it.each([
    ['10,20', { x: 10, y: 20 }],
    ['10，20', { x: 10, y: 20 }],
    ['10 20', { x: 10, y: 20 }],
    ['@-1.5,2', { x: -1.5, y: 2 }],
    ['(3,4)', { x: 3, y: 4 }],
    ['10, 20', null],
    ['10,,20', null],
    ['1,2,3', null],
    ['10<45', null],
    ['.5,1', null],
    ['', null],
  ])('%j gives %j', (text, point) => {
    expect(parseCoord(text)).toEqual(point);
  });
});

describe('command-line routing', () => {
  async function whileRunning(options: string[] = [], extra = {}) {
    const sent: string[] = [];
    const { app, log } = await pageApp({
      command_state: () => JSON.stringify({ status: 'active', command: 'LINE', prompt: 'next point: ', options, requiresInput: false }),
      enter_text: (text: string) => { sent.push(text); return text === 'JUNK' ? '{"status":"ignored"}' : ok({ prompt: 'next point: ' }); },
      begin_command: () => '{"status":"error","message":"Unknown command"}',
      executeCommandString: () => '{"status":"error"}',
      ...extra,
    });
    return { app, sent, log };
  }

  it.each([
    ['10,20', []],
    ['10，20', []],
    ['10', ['20']],
    ['@10<45', []],
    ['1,2,3', []],
    ['1', [',', '2', ',', '3']],
    ['-5', []],
  ])('sends %j %j to the running command as data', async (w, rest) => {
    const { app, sent } = await whileRunning();
    app.handleCommandLine(w, rest);
    expect(sent).toEqual([[w, ...rest].join(' ')]);
  });

  it('sends every line to the running command first and never starts another command', async () => {
    const { app, sent, log } = await whileRunning();
    app.handleCommandLine('10,', ['20']);
    app.handleCommandLine('JUNK', []);
    expect(sent).toEqual(['10, 20', 'JUNK']);
    expect(log.of('begin_command')).toEqual([]);
    expect(outputLines(app).at(-1)).toBe('无效输入: JUNK');
  });

  it('runs a view word the command refuses and applies a snap override to the next pick', async () => {
    const { app, sent, log } = await whileRunning([], {
      enter_text: (text: string) => { sent.push(text); return '{"status":"ignored"}'; },
      command_state: () => JSON.stringify({ status: 'active', command: 'LINE', prompt: 'p', options: [], requiresPoint: true }),
      zoom_extents: () => ok(),
      set_osmode: () => undefined,
    });
    app.handleCommandLine('ZOOM', ['E']);
    expect(log.of('zoom_extents')).toEqual([[]]);
    app.handleCommandLine('MID', []);
    expect(sent).toEqual(['ZOOM E']);
    expect(log.of('set_osmode')).toEqual([[2n]]);
  });

  it.each([
    ['P', 'Enter array type [Rectangular(R)/Polar(P)/Path(PA)] <R>: ', []],
    ['R', '输入阵列类型 [矩形(R)/环形(P)/路径(PA)] <R>: ', []],
    ['P', 'Select first line or [Polyline/Distance/Angle/Trim/mMethod] <10>: ', []],
    ['Z', 'Enter justification: ', ['T/Top', 'Z/Zero', 'B/Bottom']],
  ])('never runs %j as a page word where the step offers it', async (w, prompt, options) => {
    const { app, log } = await whileRunning([], {
      enter_text: () => '{"status":"ignored"}',
      command_state: () => JSON.stringify({ status: 'active', command: 'ARRAY', prompt, options }),
      pan: () => ok(),
      zoom_extents: () => ok(),
    });
    app.handleCommandLine(w, []);
    expect(log.calls.filter((c) => /zoom/i.test(c))).toEqual([]);
    expect(app.view.panTool).toBe(false);
    expect(outputLines(app).at(-1)).toBe(`无效输入: ${w}`);
  });

  it('sends command words to a command that has options', async () => {
    const { app, sent } = await whileRunning(['C/Close', 'U/Undo']);
    app.handleCommandLine('LINE', []);
    expect(sent).toEqual(['LINE']);
  });

  it('reports input the command does not take', async () => {
    const { app } = await whileRunning(['C/Close']);
    app.handleCommandLine('JUNK', []);
    expect(outputLines(app).at(-1)).toBe('无效输入: JUNK');
  });

  it('ends a running command step with an empty line as a right click', async () => {
    const { app, log } = await whileRunning([], { right_click: () => ok({ status: 'completed' }) });
    app.pointer.lastMouseWorld = { x: 3, y: 4 };
    app.handleCommandLine('', []);
    expect(log.of('right_click')).toEqual([[3, 4]]);
  });

  it('asks before PURGE and sends the option only after a yes', async () => {
    const sent: string[] = [];
    const { app, log } = await pageApp({
      begin_command: () => ok(),
      enter_text: (text: string) => { sent.push(text); return ok({ message: 'purged 2' }); },
    });
    app.execute('PURGE LA');
    app.handleCommandLine('N', []);
    expect(outputLines(app).slice(-3)).toEqual(['⚠️ 即将清理: 未使用的 LA', '输入 Y 确认，或按 ESC 取消', '❌ 已取消清理操作']);
    expect(log.of('begin_command')).toEqual([]);
    app.execute('PURGE LA');
    app.handleCommandLine('Y', []);
    expect(log.of('begin_command')).toEqual([['PURGE']]);
    expect(sent).toEqual(['LA']);
    expect(outputLines(app).at(-1)).toBe('purged 2');
  });

  it.each([
    ['2', [], 'zoom_scale', [2, true]],
    ['e', [], 'zoom_extents', []],
  ])('takes %j after ZOOM as its option', async (w, rest, method, args) => {
    const { app, log } = await pageApp({ zoom_scale: () => ok(), zoom_extents: () => ok() });
    app.execute('ZOOM');
    app.handleCommandLine(w, rest);
    expect(log.of(method)).toEqual([args]);
  });

  it('leaves the ZOOM wait on an empty line or a bad option without an Enter', async () => {
    const { app, log } = await pageApp({ right_click: () => ok(), repeat_last_command: () => ok() });
    app.execute('ZOOM');
    app.handleCommandLine('', []);
    app.execute('ZOOM');
    app.handleCommandLine('x', []);
    expect(log.calls.filter((c) => /right_click|repeat/.test(c))).toEqual([]);
    expect(outputLines(app).slice(-1)).toEqual(['无效 ZOOM 选项: x']);
    expect(outputLines(app)).toContain('ZOOM: 已退出（实时缩放未实现，可用 ZOOM IN/OUT）');
  });

  it('evaluates LISP in LISP mode and leaves it with LISP', async () => {
    const { app, log } = await pageApp({ run_lisp: () => ok({ created: 0, ids: [] }) });
    app.execute('LISP');
    app.handleCommandLine('(+', ['1', '2)']);
    app.handleCommandLine('lisp', []);
    expect(log.of('run_lisp')).toEqual([['(+ 1 2)']]);
    expect(app.pending.lispMode).toBe(false);
    expect(outputLines(app).slice(-2)).toEqual(['LISP 执行成功，创建 0 个对象', '退出 LISP 模式']);
  });

  it('gives OSMODE 39 for endpoint, midpoint, center and intersection', () => {
    expect(osmodeFromModes([
      { id: 'endpoint', enabled: true }, { id: 'midpoint', enabled: true }, { id: 'center', enabled: true },
      { id: 'intersection', enabled: true }, { id: 'nearest', enabled: false }, { id: 'bogus', enabled: true },
    ])).toBe(39);
  });

  it('keeps a one-shot snap mode until the next canvas click', async () => {
    const vars = new Map([['OSMODE', '4133']]);
    const { app } = await pageApp({
      get_sysvar: (n: string) => JSON.stringify({ status: 'ok', value: Number(vars.get(n) ?? 0) }),
      set_osmode: (m: bigint) => { vars.set('OSMODE', String(m)); },
    });
    document.dispatchEvent(new CustomEvent('osnap-override:selected', { detail: { mode: 'EXT' } }));
    expect(vars.get('OSMODE')).toBe('4096');
    app.handleCommandLine('10,10', []);
    expect(vars.get('OSMODE')).toBe('4096');
    document.dispatchEvent(new CustomEvent('point:input', { detail: { x: 0, y: 0 } }));
    expect(vars.get('OSMODE')).toBe('4133');
    expect(outputLines(app)).toContain('临时捕捉: 延长点 (Extension)');
  });
});
