// @vitest-environment jsdom
// Layout tabs, viewport, page-setup and plot commands over a recording kernel: which kernel
// calls each user action makes, what the command line says, and that the plot preview is built
// from DOM nodes that drawing text cannot turn into markup.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ok, outputLines, pageApp } from '../support/page_app';

const layouts = (current: number) => ok({
  current_id: current,
  layouts: [{ id: 0, name: 'Model', is_model: true, tab_order: 0 }, { id: 1, name: 'Sheet', is_model: false, tab_order: 1 }],
});
const setup = {
  paper_size: 'A4', orientation: 'Portrait', paper_width: 210, paper_height: 297,
  margins: { left: 10, right: 10, top: 10, bottom: 10 }, plot_offset_x: 0, plot_offset_y: 0,
  plot_scale: 1, plot_centered: true, plot_to_fit: false,
};
/** A drawing of one line and a text that looks like markup, on an A4 portrait sheet. */
const plotKernel = {
  layout_list: () => layouts(0),
  get_page_setup: () => ok({ page_setup: setup }),
  extents_json: () => JSON.stringify({ minX: 0, minY: 0, maxX: 100, maxY: 50 }),
  display_list: () => JSON.stringify([
    { id: 'a', type: 'Line', layer: '0', color: '7', visible: true, x1: 0, y1: 0, x2: 100, y2: 50 },
    { id: 'b', type: 'Text', layer: '0', color: '7', visible: true, x: 0, y: 40, height: 2.5, rotation: 0, text: '<script>alert(1)</script>' },
  ]),
};

beforeEach(() => {
  URL.createObjectURL = vi.fn(() => 'blob:x');
  URL.revokeObjectURL = vi.fn();
});

describe('layout tabs and spaces', () => {
  it('shows the layouts and switches space when a tab is clicked', async () => {
    let current = 0;
    const { app, log } = await pageApp({
      layout_list: () => layouts(current),
      get_sysvar: ((name: string) => ok({ value: name === 'TILEMODE' && current !== 0 ? 0 : 1 })) as never,
      enter_paper_space: (id: bigint) => {
        current = Number(id);
        return ok({ mode: 'pspace', layout_id: current });
      },
      enter_model_space: () => {
        current = 0;
        return ok({ mode: 'mspace' });
      },
    });
    const tabs = [...document.querySelectorAll('[data-testid^="layout-tab-"]')].map((b) => b.textContent);
    expect(tabs).toEqual(['模型', 'Sheet', '+']);
    (document.querySelector('[data-testid="layout-tab-Sheet"]') as HTMLButtonElement).click();
    expect(log.of('enter_paper_space')).toEqual([[1n]]);
    expect(document.querySelector('.status-space')!.textContent).toBe('PSPACE');
    expect(document.querySelector('[data-testid="layout-tab-Sheet"]')!.getAttribute('aria-selected')).toBe('true');
    app.execute('MSPACE');
    expect(log.of('enter_model_space').length).toBe(1);
    expect(outputLines(app).at(-1)).toBe('MSPACE: 进入模型空间（TILEMODE=1）');
  });
});

describe('viewports', () => {
  it.each([
    ['MVIEW', [0, 0, 100, 75]],
    ['VIEWPORT CREATE 10 20 0 0', [10, 20, 110, 95]],
    ['MVIEW NEW 5 5 50 40', [5, 5, 55, 45]],
  ])('%s creates the viewport over %j', async (line, corners) => {
    const { app, log } = await pageApp({ viewport_create: () => ok({ viewport: { id: 'vp-1' } }) });
    app.execute(line);
    expect(log.of('viewport_create')).toEqual([corners]);
    expect(outputLines(app).at(-1)).toBe('已创建视口: vp-1');
  });

  it('sets the scale and the lock, and passes refusals on', async () => {
    const { app, log } = await pageApp({
      viewport_set_scale: (_id: string, s: string) => (s === '1:50' ? ok() : JSON.stringify({ status: 'error', message: 'Viewport is locked.' })),
      viewport_set_lock: () => ok(),
    });
    app.execute('VIEWPORT SCALE vp-1 1:50');
    expect(outputLines(app).at(-1)).toBe('视口 vp-1 比例设为 1:50');
    app.execute('VIEWPORT LOCK vp-1 ON');
    expect(outputLines(app).at(-1)).toBe('视口 vp-1 已锁定');
    app.execute('VIEWPORT SCALE vp-1 1:20');
    expect(outputLines(app).at(-1)).toBe('Viewport is locked.');
    app.execute('VIEWPORT SCALE');
    expect(outputLines(app).at(-1)).toBe('用法: VIEWPORT SCALE <视口ID> <比例|XPSyntax>');
    expect(log.of('viewport_set_scale')).toEqual([['vp-1', '1:50'], ['vp-1', '1:20']]);
    expect(log.of('viewport_set_lock')).toEqual([['vp-1', true]]);
  });
});

describe('page setup and plot', () => {
  it('edits the kernel\'s page-setup record in the dialog', async () => {
    const { app, log } = await pageApp({
      layout_list: () => layouts(0),
      get_page_setup: () => ok({ page_setup: setup }),
      set_page_setup: (_id: bigint, text: string) => ok({ page_setup: { ...setup, ...JSON.parse(text) } }),
    });
    app.execute('PAGESETUP');
    const dialog = document.querySelector('[data-testid="page-setup-dialog"]')!;
    expect(dialog).not.toBeNull();
    (dialog.querySelector('select[name="paper_size"]') as HTMLSelectElement).value = 'A3';
    (dialog.querySelector('select[name="orientation"]') as HTMLSelectElement).value = 'landscape';
    (dialog.querySelector('input[name="plot_to_fit"]') as HTMLInputElement).checked = true;
    (dialog.querySelector('[data-testid="page-setup-ok"]') as HTMLButtonElement).click();
    const [[id, text]] = log.of('set_page_setup') as [[bigint, string]];
    expect(id).toBe(0n);
    expect(JSON.parse(text)).toMatchObject({ paper_size: 'A3', orientation: 'LANDSCAPE', plot_to_fit: true, margins: { left: 10 } });
    expect(document.querySelector('[data-testid="page-setup-dialog"]')).toBeNull();
  });

  it('previews the plot as DOM nodes and exports it', async () => {
    const { app } = await pageApp(plotKernel);
    app.execute('PLOT');
    const preview = document.querySelector('[data-testid="plot-preview"]')!;
    expect(preview.querySelector('svg line')).not.toBeNull();
    expect(preview.querySelector('script')).toBeNull();
    expect(preview.querySelector('svg text')!.textContent).toBe('<script>alert(1)</script>');
    expect(outputLines(app).at(-1)).toBe('打印预览: 210×297mm, 2 个实体');
    app.execute('PLOT SVG plan');
    expect(outputLines(app).at(-1)).toBe('已导出 SVG: plan');
    expect(URL.createObjectURL).toHaveBeenCalled();
  });

  it('prints the refusal of an empty drawing instead of a preview', async () => {
    const { app } = await pageApp({ ...plotKernel, extents_json: () => '{}' });
    app.execute('PLOT');
    expect(document.querySelector('[data-testid="plot-preview"]')).toBeNull();
    expect(outputLines(app).at(-1)).toBe('图形为空');
  });

  /** A kernel that keeps one layout's record and validates like the real one (names in any case). */
  function setupKernel() {
    let record = { ...setup };
    const sizes: Record<string, [number, number]> = { A4: [210, 297], A3: [297, 420], LETTER: [215.9, 279.4], TABLOID: [279.4, 431.8] };
    return {
      layout_list: () => layouts(1),
      get_page_setup: () => ok({ page_setup: record }),
      set_page_setup: (_id: bigint, text: string) => {
        const change = JSON.parse(text) as Record<string, unknown>;
        let next = { ...record, ...change };
        if (typeof change.paper_size === 'string') {
          const size = sizes[change.paper_size.toUpperCase()];
          if (!size) return JSON.stringify({ status: 'error', message: 'unknown paper size' });
          next = { ...next, paper_size: change.paper_size === 'Tabloid' ? 'AnsiB' : change.paper_size };
        }
        const [w, h] = sizes[next.paper_size === 'AnsiB' ? 'TABLOID' : next.paper_size.toUpperCase()]!;
        const landscape = String(next.orientation).toUpperCase() === 'LANDSCAPE';
        record = { ...next, orientation: landscape ? 'Landscape' : 'Portrait', paper_width: landscape ? h : w, paper_height: landscape ? w : h };
        return ok({ page_setup: record });
      },
    };
  }

  it.each([
    ['PAGESETUP PAPER Letter', '纸张大小已设置为: Letter', { paper_size: 'Letter' }],
    ['PAGESETUP PAPER letter', '无效的纸张大小: letter', null],
    ['PAGESETUP PAPER', '用法: PAGESETUP PAPER <A4|A3|A2|A1|A0|Letter|Legal|Tabloid>', null],
    ['PAGESETUP ORIENTATION Portrait', '打印方向已设置为: 纵向', { orientation: 'PORTRAIT' }],
    ['PAGESETUP ORIENTATION upright', '用法: PAGESETUP ORIENTATION <portrait|landscape>', null],
    ['PAGESETUP SCALE 2.5', '打印比例已设置为: 1:2.5', { plot_scale: 2.5, plot_to_fit: false }],
    ['PAGESETUP SCALE 0', '用法: PAGESETUP SCALE <比例>', null],
    ['PAGESETUP SCALE', '用法: PAGESETUP SCALE <比例>', null],
    ['PAGESETUP AREA Window', '打印区域已设置为: window', null],
    ['PAGESETUP AREA all', '用法: PAGESETUP AREA <extents|limits|display|window>', null],
    ['PAGESETUP OFFSET 5 -2.5', '打印偏移已设置为: 5, -2.5', { plot_offset_x: 5, plot_offset_y: -2.5, plot_centered: false }],
    ['PAGESETUP OFFSET 5', '用法: PAGESETUP OFFSET <X> <Y>', null],
    ['PAGESETUP OFFSET x 1', '用法: PAGESETUP OFFSET <X> <Y>', null],
    ['PAGESETUP MARGINS', '未知子命令: MARGINS', null],
  ])('%s answers "%s" after the limit note and writes %j to the layout', async (line, answer, written) => {
    const { app, log } = await pageApp(setupKernel());
    app.execute(line);
    expect(outputLines(app)).toEqual(['PAGESETUP: 图纸尺寸、方向、比例与边距保存在布局中', answer]);
    const writes = log.of('set_page_setup').map(([id, text]) => [id, JSON.parse(text as string)]);
    expect(writes).toEqual(written ? [[1n, written]] : []);
  });

  it('shows the layout\'s setup with the plot area chosen, and reports a refusal instead of success', async () => {
    const kernel = setupKernel();
    const { app } = await pageApp({
      ...kernel,
      set_page_setup: (id: bigint, text: string) => (JSON.parse(text).plot_offset_x === 900
        ? JSON.stringify({ status: 'error', message: 'margins exceed paper size' }) : kernel.set_page_setup(id, text)),
    });
    for (const line of ['PAGESETUP PAPER Tabloid', 'PAGESETUP ORIENTATION landscape', 'PAGESETUP AREA display', 'PAGESETUP SCALE 4', 'PAGESETUP OFFSET 3 4']) {
      app.execute(line);
    }
    app.execute('PAGESETUP SHOW');
    expect(outputLines(app).at(-1)).toBe(['当前页面设置:', '  纸张: Tabloid (431.8×279.4mm)', '  方向: 横向', '  区域: display',
      '  比例: 1:4', '  偏移: 3, 4'].join('\n'));
    app.execute('PAGESETUP OFFSET 900 0');
    expect(outputLines(app).at(-1)).toBe('margins exceed paper size');
  });

  it.each([
    ['PLOT DEVICE hp laserjet', ['打印设备已设置为: HP LASERJET',
      '注意: Morvanta 当前仅支持系统打印机和基础 PDF/SVG 导出，不支持 PC3 绘图仪配置文件和完整的 PDF 设备栈']],
    ['PLOT PRINTER', ['用法: PLOT DEVICE <打印机名称>']],
    ['PLOT FOO', ['未知子命令: FOO']],
  ])('%s prints the plot note first, then %j', async (line, lines) => {
    const { app } = await pageApp({});
    app.execute(line);
    expect(outputLines(app)).toEqual(['PLOT: 输出 SVG/PDF，或经系统打印对话框打印；不驱动绘图仪', ...lines]);
  });

  it('prints the plotted sheet alone from the preview, then closes it', async () => {
    const { app } = await pageApp(plotKernel);
    document.head.appendChild(document.createElement('style'));
    const seen: { svgWidth: string | null; printing: boolean; pageRules: string[] }[] = [];
    window.print = vi.fn(() => {
      seen.push({
        svgWidth: document.querySelector('#plot-print-sheet svg')?.getAttribute('width') ?? null,
        printing: document.body.classList.contains('plot-printing'),
        pageRules: [...document.styleSheets].flatMap((s) => [...s.cssRules].map((r) => r.cssText)).filter((t) => t.startsWith('@page')),
      });
      window.dispatchEvent(new Event('afterprint'));
    });
    app.execute('PLOT');
    const dialog = document.querySelector('.plot-preview-dialog.modal-overlay')!;
    expect(dialog.querySelector('.preview-info')!.textContent).toBe('尺寸: 210×297mm — 2 entities');
    expect([...dialog.querySelectorAll('.modal-actions button')].map((b) => b.textContent)).toContain('打印');
    (dialog.querySelector('.print-btn') as HTMLButtonElement).click();
    expect(window.print).toHaveBeenCalledTimes(1);
    expect(seen[0]!.svgWidth).toBe('210mm');
    expect(seen[0]!.printing).toBe(true);
    // jsdom keeps no page size; the browser test reads it.
    expect(seen[0]!.pageRules).toHaveLength(1);
    // Afterwards the page is as before: no sheet, no print class, no page rule.
    expect(document.getElementById('plot-print-sheet')).toBeNull();
    expect(document.body.classList.contains('plot-printing')).toBe(false);
    expect([...document.styleSheets].flatMap((s) => [...s.cssRules])).toEqual([]);
    expect(document.querySelector('.plot-preview-dialog')).toBeNull();
  });
});
