// @vitest-environment jsdom
import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { caseWords, commandTableMismatches } from '../../src/core/dispatcher';
import type { CommandTableRow } from '../../src/bridge/kernel_types';
import { type Engine, loadNodeKernel, newEngine } from '../support/node_kernel';
import { ok, outputLines, pageApp } from '../support/page_app';

// Words resolve through the real kernel's command table, whatever the fake answers otherwise.
let words: Engine;
beforeAll(async () => {
  words = newEngine(await loadNodeKernel());
});

/** A fake kernel with a variable store and a command that may be running. */
function kernel(extra: Record<string, (...a: never[]) => unknown> = {}) {
  const vars = new Map<string, string>([['OSMODE', '0']]);
  const state: { running: string | null } = { running: null };
  const known = new Set(['LINE', 'L', 'CIRCLE', 'FILLET', 'MOVE', 'ERASE']);
  return {
    vars, state,
    methods: {
      get_sysvar: (name: string) => {
        const v = vars.get(name.toUpperCase());
        return v === undefined ? '{"status":"error","message":"unknown sysvar"}'
          : JSON.stringify({ status: 'ok', value: Number.isFinite(Number(v)) ? Number(v) : v });
      },
      set_sysvar: (name: string, value: string) => { vars.set(name.toUpperCase(), value); return ok(); },
      set_osmode: (mode: bigint) => { vars.set('OSMODE', String(mode)); },
      begin_command: (text: string) => {
        const word = text.split(' ')[0]!;
        if (!known.has(word)) return JSON.stringify({ status: 'error', message: `Unknown command: ${word}` });
        state.running = word;
        return ok({ prompt: `${word} prompt: `, requiresInput: true });
      },
      executeCommandString: (text: string) => { throw new Error(`cannot run ${text}`); },
      command_state: () => state.running
        ? JSON.stringify({ status: 'active', command: state.running, prompt: 'p: ', options: [], requiresInput: false })
        : '{"status":"idle"}',
      zoom_at: () => undefined,
      view_json: () => '{"scale":2,"offsetX":0,"offsetY":0}',
      resolve_command_name: (word: string) => words.resolve_command_name(word) as string,
      ...extra,
    },
  };
}

describe('dispatcher entry and kernel commands', () => {
  it.each([
    ['line 0,0 10,10', 'LINE 0,0 10,10'],
    ['l', 'L'],
    ['fillet r 5', 'FILLET'],
    ['  circle  ', 'CIRCLE'],
    ['-la', '-LAYER'],
    ['revcloud', 'REVISIONCLOUD'],
  ])('typing %j begins %j in the kernel', async (typed, begun) => {
    const k = kernel();
    const { app, log } = await pageApp(k.methods);
    app.execute(typed);
    expect(log.of('begin_command')[0]).toEqual([begun]);
  });

  it('begins MOVE alone and shows its prompt without switching to text input', async () => {
    const { app, log } = await pageApp(kernel().methods);
    app.execute('move 10');
    expect(log.of('begin_command')).toEqual([['MOVE']]);
    expect(app.ui.commandLine!.getPrompt()).toBe('MOVE prompt: ');
    expect(app.ui.commandLine!.isTextInputMode()).toBe(false);
  });

  it('tries an unknown word in the kernel twice, then names it', async () => {
    const { app, log } = await pageApp(kernel().methods);
    app.execute('foo bar');
    expect(log.of('begin_command')).toEqual([['FOO BAR']]);
    expect(log.of('executeCommandString')).toEqual([['FOO BAR']]);
    expect(outputLines(app).at(-1)).toBe('未知命令: FOO（输入 HELP 查看帮助）');
  });

  it('prints the kernel message when a table command will not start', async () => {
    const { app } = await pageApp(kernel().methods);
    app.execute('TRIM');
    expect(outputLines(app).at(-1)).toBe('Unknown command: TRIM');
  });

  it.each([
    ['u', 'undo', []],
    ['PU', null, ['⚠️ 即将清理: 所有未使用项（图层/线型/块定义）', '输入 Y 确认，或按 ESC 取消']],
    ['3do', null, ['3DORBIT: 当前 Canvas 为 2D 正交投影，无 3D 相机/ACIS 视图。库级 orbit 状态存在但未产品化。']],
    ['os', 'set_osmode', ['OSNAP 开']],
    ['z in', 'zoom_at', []],
  ])('resolves the alias %j through the kernel to the page command', async (typed, call, lines) => {
    const { app, log } = await pageApp(kernel({ undo: () => ok({ message: '撤销' }) }).methods);
    app.execute(typed);
    if (call) expect(log.of(call)).toHaveLength(1);
    expect(log.of('begin_command')).toEqual([]);
    if (lines.length) expect(outputLines(app).slice(-lines.length)).toEqual(lines);
  });

  it.each([
    ['ma', 'MATCHPROP'],
    ['drawOrderFront', 'DRAWORDER FRONT'],
    ['DRAWORDER', 'DRAWORDER'],
    ['dli', 'DIMLINEAR'],
  ])('begins the kernel command that %j stands for', async (typed, begun) => {
    const { app, log } = await pageApp(kernel({
      begin_command: (text: string) => ok({ prompt: `${text}: ` }),
      selection_ids_packed: () => '',
    }).methods);
    app.execute(typed);
    expect(log.of('begin_command')[0]).toEqual([begun]);
  });

  it('follows an alias the user added to the kernel', async () => {
    expect(JSON.parse(words.alias_add('zzq', 'redo'))).toEqual({ status: 'ok' });
    try {
      const { app, log } = await pageApp(kernel({ redo: () => ok() }).methods);
      app.execute('ZZQ');
      expect(log.of('redo')).toHaveLength(1);
    } finally {
      words.alias_remove('ZZQ');
    }
  });

  it('does nothing for an empty text and prints nothing for it', async () => {
    const { app, log } = await pageApp(kernel().methods);
    app.execute('   ');
    expect(log.calls).toEqual([]);
  });

  it('prints a thrown kernel error and keeps going', async () => {
    const { app } = await pageApp(kernel({ undo: () => { throw new Error('trap in undo'); } }).methods);
    app.execute('UNDO');
    expect(outputLines(app).at(-1)).toBe('错误: trap in undo');
    app.execute('OPTIONS');
    expect(outputLines(app).at(-1)).toBe('选项：使用状态栏开关与捕捉设置面板');
  });

  it('covers the page words it builds', () => {
    for (const word of ['ZOOM', 'UNDO', 'REDO', 'ERASE', 'NEW', 'GETVAR', 'SETVAR', 'DIST', 'ID', 'SELECT_ALL',
      'CLIPCOPY', 'CUT', 'PASTE', 'PURGE', 'LISP', 'GRID', 'OSNAP', 'TOGGLE_GRID', 'PICKADD', 'HELP', 'WBLOCK']) {
      expect(caseWords()).toContain(word);
    }
  });
});

describe('the kernel command table and the page handlers', () => {
  const rows = (): CommandTableRow[] => JSON.parse(words.command_table()).commands;

  it('files every handler under a page row, and every page row has a handler', () => {
    expect(commandTableMismatches(rows())).toEqual([]);
  });

  it('stops the start in development and tests when they disagree', async () => {
    const table = rows();
    const stray: CommandTableRow = { ...table.find((r) => r.name === 'ZOOM')!, name: 'ZOOMX', aliases: [] };
    const cases: [CommandTableRow[], string][] = [
      [table.filter((r) => r.name !== 'PAGESETUP'), 'handler PAGESETUP has no page row in the command table'],
      [[...table, stray], 'page row ZOOMX has no handler'],
    ];
    for (const [commands, problem] of cases) {
      const text = JSON.stringify({ status: 'ok', commands });
      await expect(pageApp(kernel({ command_table: () => text }).methods)).rejects.toThrow(problem);
    }
  });

  it.each([
    ['quit', 'EXIT: Web 端请关闭浏览器标签；桌面版请用窗口关闭'],
    ['limitsinfo', '能力与限制:'],
    ['print device hp', '打印设备已设置为: HP'],
  ])('reaches the page row that %j is an alias of', async (typed, line) => {
    const { app, log } = await pageApp(kernel().methods);
    app.execute(typed);
    expect(log.of('begin_command')).toEqual([]);
    expect(outputLines(app)).toContain(line);
  });

  it('hands UNDO and REDO with a count to the kernel\'s history command', async () => {
    const { app, log } = await pageApp(kernel({
      begin_command: (text: string) => ok({ message: `${text} done` }),
    }).methods);
    app.execute('undo 3');
    app.execute('mredo 2');
    expect(log.of('begin_command')).toEqual([['UNDO 3'], ['MREDO 2']]);
    expect(log.of('undo')).toEqual([]);
    expect(log.of('redo')).toEqual([]);
  });
});

describe('page commands', () => {
  it('switches the grid on and off again', async () => {
    const k = kernel();
    const { app } = await pageApp(k.methods);
    app.execute('GRID');
    expect(k.vars.get('GRIDMODE')).toBe('1');
    app.execute('grid');
    expect(k.vars.get('GRIDMODE')).toBe('0');
    expect(outputLines(app).slice(-2)).toEqual(['GRID 开', 'GRID 关']);
  });

  it('restores the default snap modes when OSNAP switches snap on from OSMODE 0', async () => {
    const k = kernel();
    const { app } = await pageApp(k.methods);
    app.execute('OSNAP');
    expect(k.vars.get('OSMODE')).toBe('4133');
    app.execute('OSNAP');
    expect(k.vars.get('OSMODE')).toBe('0');
    // Modes kept while object snap is off do not make it on: OSNAP switches it on and keeps them.
    k.vars.set('OSMODE', '37');
    k.vars.set('OSNAPOVERRIDE', '0');
    app.execute('OSNAP');
    expect([k.vars.get('OSNAPOVERRIDE'), k.vars.get('OSMODE')]).toEqual(['1', '37']);
    expect(outputLines(app).at(-1)).toBe('OSNAP 开');
  });

  // Object snap is on by OSNAPOVERRIDE alone ("1", 1 or "true"); OSMODE is what it snaps to.
  it.each([
    // word, OSNAPOVERRIDE before, OSMODE before -> OSNAPOVERRIDE, OSMODE after, line
    ['TOGGLE_OSNAP', '0', '37', '1', '37', '对象捕捉 开'],
    ['TOGGLE_OSNAP', '0', '0', '1', '4133', '对象捕捉 开'],
    // A drawing that never switched object snap: its modes decide, as the status bar shows.
    ['TOGGLE_OSNAP', undefined, '33', '0', '0', '对象捕捉 关'],
    ['TOGGLE_OSNAP', undefined, '0', '1', '4133', '对象捕捉 开'],
    ['TOGGLE_OSNAP', '1', '37', '0', '0', '对象捕捉 关'],
    ['TOGGLE_OSNAP', 'true', '4', '0', '0', '对象捕捉 关'],
    ['OSNAP', '1', '0', '0', '0', 'OSNAP 关'],
    ['OSNAP', '0', '512', '1', '512', 'OSNAP 开'],
    ['OSNAP END', '0', '0', '1', '4133', 'OSNAP 开'],
  ])('%s with OSNAPOVERRIDE %s and OSMODE %s gives %s and %s', async (word, override, osmode, overrideAfter, osmodeAfter, line) => {
    const k = kernel();
    if (override !== undefined) k.vars.set('OSNAPOVERRIDE', override);
    k.vars.set('OSMODE', osmode);
    const { app } = await pageApp(k.methods);
    app.execute(word);
    expect([k.vars.get('OSNAPOVERRIDE'), k.vars.get('OSMODE')]).toEqual([overrideAfter, osmodeAfter]);
    expect(outputLines(app).at(-1)).toBe(line);
    // The status bar shows object snap by the modes it snaps to.
    expect(document.querySelector('[data-toggle="osnap"]')!.getAttribute('aria-pressed')).toBe(String(Number(osmodeAfter) > 0));
  });

  it('switches object snap off and on again from the status bar to the default set', async () => {
    const k = kernel();
    const { app } = await pageApp(k.methods);
    const { applyToggle } = await import('../../src/core/toggles');
    applyToggle(app, 'osnap', true);
    expect(k.vars.get('OSMODE')).toBe('4133');
    applyToggle(app, 'osnap', false);
    expect([k.vars.get('OSNAPOVERRIDE'), k.vars.get('OSMODE')]).toEqual(['0', '0']);
    applyToggle(app, 'osnap', true);
    expect([k.vars.get('OSNAPOVERRIDE'), k.vars.get('OSMODE')]).toEqual(['1', '4133']);
  });

  it.each([
    ['PICKADD 3', '当前 PICKADD: 1（用法: PICKADD <0|1|2>）', undefined],
    ['PICKADD 2', 'PICKADD = 2 (Shift切换)', '2'],
    ['PICKFIRST 0', 'PICKFIRST = 0 (先命令后选)', '0'],
    ['LTSCALE -1', '当前线型比例: 1（用法: LTSCALE <值>）', undefined],
    ['TEXTSIZE 3.5', 'TEXTSIZE = 3.5', '3.5'],
  ])('%s', async (typed, line, stored) => {
    const k = kernel();
    const { app } = await pageApp(k.methods);
    app.execute(typed);
    expect(outputLines(app).at(-1)).toBe(line);
    const name = typed.split(' ')[0]!;
    expect(k.vars.get(name)).toBe(stored);
  });

  it('reads and writes variables with GETVAR and SETVAR', async () => {
    const k = kernel();
    const { app } = await pageApp(k.methods);
    app.execute('setvar lunits 2');
    app.execute('getvar lunits');
    app.execute('getvar tilemode');
    app.execute('getvar');
    expect(outputLines(app).slice(-4)).toEqual(['SETVAR LUNITS = 2', 'LUNITS = 2', 'TILEMODE = 1', 'GETVAR <变量名>']);
  });

  it('zooms in and out about the top-left corner', async () => {
    const { app, log } = await pageApp(kernel().methods);
    app.execute('ZOOM IN');
    app.execute('zoom out');
    app.execute('ZOOM Q');
    expect(log.of('zoom_at')).toEqual([[1.25, 0, 0], [0.8, 0, 0]]);
    expect(outputLines(app).at(-1)).toBe('未知 ZOOM 选项: Q。可用: E/W/P/C/S/IN/OUT');
  });

  it('pastes each copy 10 units right and up from the cut entities', async () => {
    const k = kernel({
      selection_ids_packed: () => 'a,b',
      export_entities_json: () => ok({ entities: '[{"id":"a"},{"id":"b"}]', count: 2 }),
      modify_erase: () => ok(),
      import_entities_json: () => ok({ count: 2 }),
    });
    const { app, log } = await pageApp(k.methods);
    app.execute('CUT');
    app.execute('PASTE');
    app.execute('CLIPPASTE');
    expect(log.of('modify_erase')).toEqual([['["a","b"]']]);
    expect(log.of('import_entities_json')).toEqual([
      ['[{"id":"a"},{"id":"b"}]', 10, 10], ['[{"id":"a"},{"id":"b"}]', 10, 10],
    ]);
    expect(outputLines(app).slice(-3)).toEqual(['剪切 2 个对象', '粘贴 2 个对象', '粘贴 2 个对象']);
  });

  describe('ERASE', () => {
    it('erases nothing of its own when the kernel does not start ERASE', async () => {
      const k = kernel({
        begin_command: () => JSON.stringify({
          status: 'ui_only', message: 'Command ERASE requires UI interface (no command-line factory)',
        }),
        selection_ids_packed: () => 'a',
      });
      const { app, log } = await pageApp(k.methods);
      app.execute('erase');
      expect(log.of('modify_erase')).toEqual([]);
      expect(outputLines(app).at(-1)).toBe('Command ERASE requires UI interface (no command-line factory)');
    });

    it('leaves a kernel ERASE command to the kernel and prints its reply once', async () => {
      const k = kernel({
        begin_command: () => ok({ action: 'completed', message: 'ERASE 完成: 删除 2 个对象' }),
        selection_ids_packed: () => 'a,b',
      });
      const { app, log } = await pageApp(k.methods);
      app.execute('ERASE');
      expect(log.of('modify_erase')).toEqual([]);
      expect(outputLines(app)).toEqual(['ERASE 完成: 删除 2 个对象']);
    });
  });

  describe('WBLOCK', () => {
    beforeEach(() => {
      URL.createObjectURL = vi.fn(() => 'blob:x');
      URL.revokeObjectURL = vi.fn();
    });

    it.each([
      ['WBLOCK plan', 'plan.dxf', 'wblock_to_dxf_string'],
      ['WBLOCK FILE=a BLOCK=door', 'a.dxf', 'wblock_block_to_dxf_string'],
      ['WBLOCK BLOCK=door', 'door.dxf', 'wblock_block_to_dxf_string'],
      ['WBLOCK', 'wblock.dxf', 'wblock_to_dxf_string'],
    ])('%s writes %s', async (typed, file, method) => {
      const names: string[] = [];
      const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
        names.push(this.download);
      });
      const { app, log } = await pageApp(kernel({
        selection_ids_packed: () => 'a',
        wblock_to_dxf_string: () => ok({ dxf: '0\nEOF\n', count: 1 }),
        wblock_block_to_dxf_string: () => ok({ dxf: '0\nEOF\n', count: 3, block: 'door' }),
      }).methods);
      app.execute(typed);
      expect(names).toEqual([file]);
      expect(log.of(method)).toHaveLength(1);
      click.mockRestore();
    });

    it('asks for a selection first', async () => {
      const { app } = await pageApp(kernel({ selection_ids_packed: () => '' }).methods);
      app.execute('WBLOCK');
      expect(outputLines(app).at(-1)).toMatch(/^Usage: 先选择对象后 WBLOCK/);
    });
  });
});

describe('saved command aliases', () => {
  it.each([
    ['[{"alias":"QQ","command":"LINE"},{"alias":"","command":"X"}]', [['QQ', 'LINE'], ['', 'X']],
      ['已恢复 1 条自定义别名', '1 条自定义别名未能恢复: empty alias']],
    ['{"alias":"QQ"}', [], []],
    ['not json', [], []],
  ])('restores %s at start', async (stored, added, lines) => {
    localStorage.setItem('vexlora.cui.aliases.v1', stored);
    const seen: string[][] = [];
    const { app } = await pageApp({
      alias_add: ((alias: string, command: string) => {
        seen.push([alias, command]);
        return alias ? ok() : '{"status":"error","message":"empty alias"}';
      }) as never,
    });
    localStorage.clear();
    expect(seen).toEqual(added);
    expect(outputLines(app)).toEqual(lines);
  });
});

describe('panel and dialog words', () => {
  const panels = () => {
    document.body.insertAdjacentHTML('beforeend', '<div id="layer-manager-container"></div><div id="property-panel-container"></div>');
    const scrolled: string[] = [];
    Element.prototype.scrollIntoView = function (this: Element, arg?: boolean | ScrollIntoViewOptions) {
      // Only the panels' containers: the panels scroll their own rows too.
      if (this.id.endsWith('-container')) scrolled.push(`${this.id} ${JSON.stringify(arg)}`);
    };
    return scrolled;
  };

  it.each([
    ['LAYER', ['LAYER: 已打开图层管理面板（命令行用 -LAYER）', '图层管理'], 'layer-manager-container'],
    ['DDLMODES', ['LAYER: 已打开图层管理面板（命令行用 -LAYER）', '图层管理'], 'layer-manager-container'],
    ['ddlmodes', ['LAYER: 已打开图层管理面板（命令行用 -LAYER）', '图层管理'], 'layer-manager-container'],
    ['COLOR', ['COLOR: 打开颜色选择对话框'], null],
    ['LINETYPE', ['LINETYPE: 打开线型管理器'], null],
    ['LWEIGHT', ['LWEIGHT: 打开线宽设置对话框'], null],
  ])('%s prints %j and brings its panel into view', async (word, lines, panel) => {
    const k = kernel({ layers_json: () => JSON.stringify([{ name: '0', current: true, visible: true }]) });
    const { app, log } = await pageApp(k.methods);
    const scrolled = panels();
    app.execute(word);
    expect(outputLines(app).slice(-lines.length)).toEqual(lines);
    expect(scrolled).toEqual(panel ? [`${panel} {"behavior":"smooth","block":"nearest"}`] : []);
    expect(log.of('begin_command')).toEqual([]);
  });

  it('PROPERTIES shows the property panel and brings it into view', async () => {
    const k = kernel();
    const { app } = await pageApp(k.methods);
    const scrolled = panels();
    const { setupPanels } = await import('../../src/core/panels');
    setupPanels(app);
    app.execute('PROPERTIES');
    expect(outputLines(app).slice(-2)).toEqual(['PROPERTIES: 已打开属性面板', '属性面板']);
    expect(scrolled).toEqual(['property-panel-container {"behavior":"smooth","block":"nearest"}']);
  });

  it.each([
    [true, '视口已锁定，无法平移。使用 MVIEW LOCK 解锁。', false],
    [false, '拖动画面平移。触控板可双指滑动。按 Esc 结束。', true],
  ])('PAN in a viewport locked %s', async (locked, line, panning) => {
    const k = kernel({
      active_viewport: () => ok({ viewport: 'vp-1' }),
      viewport_list: () => ok({ viewports: [{ id: 'vp-1', locked }, { id: 'vp-2', locked: !locked }] }),
    });
    const { app } = await pageApp(k.methods);
    app.execute('PAN');
    expect(outputLines(app).at(-1)).toBe(line);
    expect(app.view.panTool).toBe(panning);
  });
});
