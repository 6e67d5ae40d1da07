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
const svg = `<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="210mm" height="297mm" viewBox="0 0 210 297">
<line x1="55" y1="173.5" x2="155" y2="123.5" stroke="rgb(0,0,0)" stroke-width="0.25"/>
<text x="10" y="10" font-size="2.5" fill="rgb(0,0,0)">&lt;script&gt;alert(1)&lt;/script&gt;</text>
</svg>
`;

beforeEach(() => {
  URL.createObjectURL = vi.fn(() => 'blob:x');
  URL.revokeObjectURL = vi.fn();
});

describe('layout tabs and spaces', () => {
  it('shows the layouts and switches space when a tab is clicked', async () => {
    let current = 0;
    const { app, log } = await pageApp({
      layout_list: () => layouts(current),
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
    (dialog.querySelector('select[name="orientation"]') as HTMLSelectElement).value = 'Landscape';
    (dialog.querySelector('input[name="plot_to_fit"]') as HTMLInputElement).checked = true;
    (dialog.querySelector('[data-testid="page-setup-ok"]') as HTMLButtonElement).click();
    const [[id, text]] = log.of('set_page_setup') as [[bigint, string]];
    expect(id).toBe(0n);
    expect(JSON.parse(text)).toMatchObject({ paper_size: 'A3', orientation: 'LANDSCAPE', plot_to_fit: true, margins: { left: 10 } });
    expect(document.querySelector('[data-testid="page-setup-dialog"]')).toBeNull();
  });

  it('previews the plot as DOM nodes and exports it', async () => {
    const { app } = await pageApp({ plot_to_svg: () => JSON.stringify({ status: 'ok', svg }) });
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

  it('prints the kernel\'s refusal instead of a preview', async () => {
    const { app } = await pageApp({ plot_to_svg: () => JSON.stringify({ message: 'drawing is empty', status: 'error' }) });
    app.execute('PLOT');
    expect(document.querySelector('[data-testid="plot-preview"]')).toBeNull();
    expect(outputLines(app).at(-1)).toBe('drawing is empty');
  });
});
