// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { CadApp } from '../../src/core/app';
import { useLocaleForTests } from '../../src/i18n/i18n';
import { MdiViewportRenderer, MdiWindowManager } from '../../src/widgets/mdi_windows';
import { dxfOf, FakeDrawing } from '../support/fake_drawing';
import { outputLines, pageApp, realPageApp } from '../support/page_app';

async function tabsPage(): Promise<{ app: CadApp; drawing: FakeDrawing }> {
  const drawing = new FakeDrawing();
  const { app } = await pageApp(drawing.methods);
  return { app, drawing };
}

const titles = (app: CadApp) => app.tabs.mdi!.getAllDocuments().map((d) => d.title);
const activeTitle = (app: CadApp) => app.tabs.mdi!.getActiveDocument()?.title ?? null;
const tabEl = (title: string) =>
  [...document.querySelectorAll<HTMLElement>('.mdi-tab')].find((t) => t.querySelector('.mdi-tab-title')!.textContent!.startsWith(title))!;
const closeButton = (title: string) => tabEl(title).querySelector<HTMLElement>('.mdi-tab-close')!;

afterEach(() => {
  vi.restoreAllMocks();
});

describe('document tabs', () => {
  it('starts with one active, clean "Drawing1" tab', async () => {
    const { app } = await tabsPage();
    expect(titles(app)).toEqual(['Drawing1']);
    expect(activeTitle(app)).toBe('Drawing1');
    expect(document.querySelectorAll('.mdi-tab.active')).toHaveLength(1);
    expect([...app.tabs.kernelIds.values()]).toEqual([app.bridge.activeDocument()]);
  });

  it('keeps the edits of each drawing when switching between tabs', async () => {
    const { app, drawing } = await tabsPage();
    drawing.draw('first');
    app.applyDxf(dxfOf('A'), 'a.dxf');
    expect(titles(app)).toEqual(['Drawing1', 'a.dxf']);
    drawing.draw('second');
    tabEl('Drawing1').click();
    expect(drawing.entities).toEqual(['first']);
    expect(drawing.filename).toBe('Drawing1');
    expect(outputLines(app).at(-1)).toBe('切换到 Drawing1');
    tabEl('a.dxf').click();
    expect(drawing.entities).toEqual(['A', 'second']);
    expect(drawing.filename).toBe('a.dxf');
  });

  it('restores the view of the tab it switches to', async () => {
    const { app, drawing } = await tabsPage();
    drawing.view = { scale: 3, offsetX: 10, offsetY: 20 };
    app.applyDxf(dxfOf('A'), 'a.dxf');
    drawing.view = { scale: 5, offsetX: 1, offsetY: 2 };
    tabEl('Drawing1').click();
    expect(drawing.view).toEqual({ scale: 3, offsetX: 10, offsetY: 20 });
    tabEl('a.dxf').click();
    expect(drawing.view).toEqual({ scale: 5, offsetX: 1, offsetY: 2 });
  });

  it('shows the first remaining drawing after closing the active one of three', async () => {
    const { app, drawing } = await tabsPage();
    drawing.draw('zero');
    app.applyDxf(dxfOf('A'), 'a.dxf');
    app.applyDxf(dxfOf('B'), 'b.dxf');
    expect(app.tabs.mdi!.closeDocument(app.tabs.mdi!.activeDocumentId!)).toBe(true);
    expect(titles(app)).toEqual(['Drawing1', 'a.dxf']);
    expect(activeTitle(app)).toBe('Drawing1');
    expect(drawing.entities).toEqual(['zero']);
    // The closed tab's kernel document is gone; the others stay open there.
    expect([...app.tabs.kernelIds.keys()]).toEqual(app.tabs.mdi!.getAllDocuments().map((d) => d.id));
    expect(drawing.documentIds()).toEqual([...app.tabs.kernelIds.values()]);
    expect(app.tabs.windows!.getViewportCount()).toBe(2);
  });

  it('leaves one clean, empty "Drawing1" after the last tab is closed', async () => {
    const { app, drawing } = await tabsPage();
    app.applyDxf(dxfOf('A'), 'a.dxf');
    drawing.draw('B');
    app.execute('WINDOW_CLOSE_ALL');
    expect(titles(app)).toEqual(['Drawing1']);
    expect(activeTitle(app)).toBe('Drawing1');
    expect(app.tabs.mdi!.getActiveDocument()!.isDirty).toBe(false);
    expect(drawing.entities).toEqual([]);
    expect(drawing.filename).toBe('Drawing1');
    expect(drawing.documentIds()).toEqual([...app.tabs.kernelIds.values()]);
    expect(drawing.documentIds()).toHaveLength(1);
    expect(outputLines(app).at(-1)).toBe('已关闭所有文档');
  });

  it('asks before closing a modified tab and keeps it when the user declines', async () => {
    const { app, drawing } = await tabsPage();
    app.applyDxf(dxfOf('A'), 'a.dxf');
    drawing.draw('B');
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(false);
    closeButton('a.dxf').click();
    await Promise.resolve();
    expect(confirm).toHaveBeenCalledWith('「a.dxf」已修改，确定关闭？未保存更改将丢失。');
    expect(titles(app)).toEqual(['Drawing1', 'a.dxf']);
    expect(drawing.entities).toEqual(['A', 'B']);
  });

  it('waits for an answer that comes later, as the host gives it', async () => {
    const { app, drawing } = await tabsPage();
    app.applyDxf(dxfOf('A'), 'a.dxf');
    drawing.draw('B');
    let answer: (ok: boolean) => void = () => undefined;
    vi.spyOn(window, 'confirm').mockReturnValue(new Promise<boolean>((ok) => { answer = ok; }) as unknown as boolean);
    closeButton('a.dxf').click();
    await Promise.resolve();
    expect(titles(app)).toEqual(['Drawing1', 'a.dxf']);
    answer(true);
    await new Promise((r) => setTimeout(r, 0));
    expect(titles(app)).toEqual(['Drawing1']);
    expect(drawing.entities).toEqual([]);
  });

  it('closes an unchanged tab without asking', async () => {
    const { app } = await tabsPage();
    app.applyDxf(dxfOf('A'), 'a.dxf');
    const confirm = vi.spyOn(window, 'confirm');
    closeButton('Drawing1').click();
    await Promise.resolve();
    expect(confirm).not.toHaveBeenCalled();
    expect(titles(app)).toEqual(['a.dxf']);
  });

  it('marks a changed drawing on the next frame but not while a switch loads it', async () => {
    const { app, drawing } = await tabsPage();
    app.renderNow();
    expect(app.tabs.mdi!.getActiveDocument()!.isDirty).toBe(false);
    drawing.draw('A');
    app.tabs.switching = true;
    app.renderNow();
    expect(app.tabs.mdi!.getActiveDocument()!.isDirty).toBe(false);
    app.tabs.switching = false;
    app.renderNow();
    expect(app.tabs.mdi!.getActiveDocument()!.isDirty).toBe(true);
    expect(tabEl('Drawing1').textContent).toContain('Drawing1 •');
  });

  it('NEW keeps the tab, empties the drawing and marks it clean', async () => {
    const { app, drawing } = await tabsPage();
    app.applyDxf(dxfOf('A'), 'a.dxf');
    drawing.draw('B');
    app.renderNow();
    app.execute('NEW');
    expect(titles(app)).toEqual(['Drawing1', 'Drawing1']);
    expect(app.tabs.mdi!.getActiveDocument()!.isDirty).toBe(false);
    expect(app.tabs.mdi!.getActiveDocument()!.filePath).toBeUndefined();
    expect(drawing.entities).toEqual([]);
    // NEW empties the tab's own kernel document and makes none besides it.
    expect(drawing.documentIds()).toEqual([...app.tabs.kernelIds.values()]);
    expect(outputLines(app).at(-1)).toBe('新建图形');
  });

  it('names each drawing window after its own tab after NEW and after a tab switch', async () => {
    const { app } = await tabsPage();
    app.applyDxf(dxfOf('A'), 'a.dxf');
    app.execute('WINDOW_TILE');
    const frameTitle = (active: boolean) => [...document.querySelectorAll<HTMLElement>('#mdi-viewport-container .mdi-viewport')]
      .filter((f) => f.classList.contains('active') === active)
      .map((f) => f.querySelector('.mdi-viewport-title')!.textContent);
    expect(frameTitle(true)).toEqual(['a.dxf']);
    app.execute('NEW');
    expect(frameTitle(true)).toEqual(['Drawing1']);
    app.applyDxf(dxfOf('B'), 'b.dxf');
    app.execute('WINDOW_TILE');
    tabEl('Drawing1').click();
    expect(app.tabs.windows!.getActiveViewport()!.docId).toBe(app.tabs.mdi!.getActiveDocument()!.id);
    expect(frameTitle(true)).toEqual(['Drawing1']);
  });

  it('switches tabs without writing or reading any drawing, even one the kernel could not write', async () => {
    const { app, drawing } = await tabsPage();
    drawing.draw('first');
    drawing.saveError = 'writer failed';
    app.applyDxf(dxfOf('A'), 'a.dxf');
    for (const title of ['Drawing1', 'a.dxf', 'Drawing1']) tabEl(title).click();
    expect(drawing.saves).toBe(0);
    expect(drawing.reads).toBe(1);
    expect(drawing.entities).toEqual(['first']);
    expect(activeTitle(app)).toBe('Drawing1');
  });

  it('marks the tab it leaves when an edit was not drawn yet, and keeps the tab it comes to clean', async () => {
    const { app, drawing } = await tabsPage();
    app.applyDxf(dxfOf('A'), 'a.dxf');
    drawing.draw('B');
    tabEl('Drawing1').click();
    app.renderNow();
    expect(app.tabs.mdi!.getAllDocuments().map((d) => [d.title, d.isDirty])).toEqual([['Drawing1', false], ['a.dxf', true]]);
    expect(tabEl('a.dxf').textContent).toContain('a.dxf •');
  });

  it('gives up the page\'s own questions of the drawing it leaves and shows the running command of the one it comes to', async () => {
    const { app, drawing } = await tabsPage();
    let running: Record<number, string> = {};
    const stateOf = () => JSON.stringify(running[drawing.active]
      ? { status: 'active', command: running[drawing.active], prompt: 'Specify next point:' } : { status: 'idle' });
    (app.bridge.eng() as unknown as Record<string, unknown>).command_state = stateOf;
    const first = drawing.active;
    app.applyDxf(dxfOf('A'), 'a.dxf');
    running = { [first]: 'LINE' };
    app.pending.zoomWindow = true;
    app.pending.modify = { kind: 'id-p1' };
    tabEl('Drawing1').click();
    expect(app.pending.zoomWindow).toBe(false);
    expect(app.pending.modify).toEqual({ kind: 'none' });
    expect(app.ui.commandLine!.getPrompt()).toBe('Specify next point: ');
    tabEl('a.dxf').click();
    expect(app.ui.commandLine!.getPrompt()).toBe('命令: ');
  });
});

describe('document tabs over the real kernel', () => {
  const lineDxf = (n: number) =>
    ['0', 'SECTION', '2', 'ENTITIES', '0', 'LINE', '8', '0', '10', '0', '20', '0', '11', String(n), '21', '0', '0', 'ENDSEC', '0', 'EOF', ''].join('\n');
  const dirty = (app: CadApp) => app.tabs.mdi!.getAllDocuments().map((d) => [d.title, d.isDirty]);

  it('keeps opened and switched drawings clean, and marks only the tab an undrawn edit was made in', async () => {
    const app = await realPageApp();
    for (const n of [1, 2, 3]) app.applyDxf(lineDxf(n), `d${n}.dxf`);
    app.renderNow();
    const [, d1, d2] = app.tabs.mdi!.getAllDocuments();
    app.tabs.mdi!.activateDocument(d1!.id);
    app.renderNow();
    expect(dirty(app)).toEqual([['Drawing1', false], ['d1.dxf', false], ['d2.dxf', false], ['d3.dxf', false]]);
    app.bridge.executeCommandString('LINE 0 5 5 5');
    app.tabs.mdi!.activateDocument(d2!.id);
    app.applyDxf(lineDxf(4), 'd4.dxf');
    app.renderNow();
    expect(dirty(app)).toEqual([['Drawing1', false], ['d1.dxf', true], ['d2.dxf', false], ['d3.dxf', false], ['d4.dxf', false]]);
    expect(app.bridge.openDocuments().map((d) => d.name)).toEqual([null, 'd1.dxf', 'd2.dxf', 'd3.dxf', 'd4.dxf']);
    app.tabs.mdi!.activateDocument(d1!.id);
    expect(app.bridge.entityCount()).toBe(2);
  });
});

describe('document windows', () => {
  function windows(n: number): MdiWindowManager {
    const m = new MdiWindowManager();
    for (let i = 0; i < n; i++) m.addViewport(`d${i}`, `T${i}`);
    return m;
  }

  it('tiles five windows in three columns and two rows of 266 by 300 pixels', () => {
    const tiled = windows(5).tileWindows();
    expect(tiled.map((w) => [w.x, w.y, w.width, w.height])).toEqual([
      [0, 0, 266, 300], [266, 0, 266, 300], [532, 0, 266, 300], [0, 300, 266, 300], [266, 300, 266, 300],
    ]);
  });

  it('cascades thirty windows at 200 by 150 pixels each', () => {
    const cascaded = windows(30).cascadeWindows();
    expect(cascaded.every((w) => w.width === 200 && w.height === 150)).toBe(true);
    expect(cascaded[2]).toMatchObject({ x: 48, y: 48 });
  });

  it('arranges icons along the bottom and restores one to the whole area', () => {
    const m = windows(3);
    m.arrangeIcons();
    expect(m.getAllViewports().map((w) => [w.x, w.y, w.width, w.height, w.isMinimized])).toEqual([
      [8, 560, 160, 32, true], [176, 560, 160, 32, true], [344, 560, 160, 32, true],
    ]);
    m.restoreViewport('d1');
    expect(m.getActiveViewport()).toMatchObject({ docId: 'd1', x: 0, y: 0, width: 800, height: 600, isMinimized: false, isActive: true });
  });

  it('draws no frame for a single whole window and a frame per window otherwise', () => {
    const container = document.createElement('div');
    const frames = new MdiViewportRenderer();
    frames.setContainer(container);
    const m = windows(1);
    frames.render(m.getAllViewports());
    expect(container.children).toHaveLength(0);
    expect(container.classList.contains('mdi-active')).toBe(false);
    const two = windows(2);
    two.activateViewport('d1');
    frames.render(two.tileWindows());
    expect(container.querySelectorAll('.mdi-viewport')).toHaveLength(2);
    expect(container.querySelector('.mdi-viewport.active .mdi-viewport-title')!.textContent).toBe('T1');
    expect(container.classList.contains('mdi-active')).toBe(true);
  });

  it('tiles the open documents from WINDOW_TILE and announces it', async () => {
    const { app } = await tabsPage();
    app.applyDxf(dxfOf('A'), 'a.dxf');
    const seen: unknown[] = [];
    document.addEventListener('vexlora:mdi-arrange', (e) => seen.push((e as CustomEvent).detail), { once: true });
    app.execute('WINDOW_TILE');
    expect(seen).toEqual([{ mode: 'tile' }]);
    expect(document.querySelectorAll('#mdi-viewport-container .mdi-viewport')).toHaveLength(2);
    expect(outputLines(app).at(-1)).toBe('WINDOW_TILE: 平铺所有文档窗口');
  });
});

describe('unsaved drawings over a language switch', () => {
  afterEach(() => useLocaleForTests('zh-CN'));

  it('carries every open drawing, its name and its unsaved mark over the reload', async () => {
    const { app, drawing } = await tabsPage();
    app.applyDxf(dxfOf('A'), '/d/a.dxf');
    drawing.draw('edit');
    app.renderNow();
    const reload = vi.fn();
    vi.stubGlobal('location', { ...location, reload, href: location.href });
    try {
      app.execute('__LANG_EN__');
    } finally {
      vi.unstubAllGlobals();
    }
    expect(reload).toHaveBeenCalledOnce();
    expect(app.tabs.leaving).toBe(true);
    localStorage.removeItem('vexlora.locale');
    app.dispose();

    const next = await tabsPage();
    expect(titles(next.app)).toEqual(['Drawing1', 'a.dxf']);
    expect(activeTitle(next.app)).toBe('a.dxf');
    expect(next.drawing.entities).toEqual(['A', 'edit']);
    expect(next.app.tabs.mdi!.getAllDocuments().map((d) => d.isDirty)).toEqual([false, true]);
    expect(sessionStorage.getItem('vexlora.carried-drawings.v1')).toBeNull();
  });

  it('asks before losing unsaved drawings when they cannot be stored, and stays on No', async () => {
    const { app, drawing } = await tabsPage();
    drawing.draw('edit');
    app.renderNow();
    const full = { getItem: () => null, removeItem: () => undefined, setItem: () => { throw new Error('QuotaExceededError'); } };
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(false);
    vi.stubGlobal('sessionStorage', full);
    try {
      app.execute('__LANG_EN__');
    } finally {
      vi.unstubAllGlobals();
    }
    expect(confirm).toHaveBeenCalledOnce();
    expect(confirm.mock.calls[0]![0]).toContain('Drawing1');
    expect(app.tabs.leaving).toBe(false);
    expect(outputLines(app).at(-1)).toBe('已取消切换语言');
  });
});
