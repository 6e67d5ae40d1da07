// @vitest-environment jsdom
// Page commands that lean on kernel methods, run over the real kernel: each either does its work
// or says plainly that the kernel cannot do it yet. None reports a success that did not happen.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ALIAS_STORAGE_KEY, type CadApp } from '../../src/core/app';
import { outputLines, realPageApp } from '../support/page_app';

const DXF = [
  '0', 'SECTION', '2', 'ENTITIES',
  '0', 'LINE', '8', '0', '10', '0', '20', '0', '30', '0', '11', '10', '21', '0', '31', '0',
  '0', 'CIRCLE', '8', '0', '10', '50', '20', '50', '30', '0', '40', '5',
  '0', 'ENDSEC', '0', 'EOF', '',
].join('\n');

/** A page over the real kernel with a line and a circle; `select` picks the named kinds. */
async function drawingPage(...select: ('Line' | 'Circle')[]): Promise<CadApp> {
  const app = await realPageApp();
  app.applyDxf(DXF, 'plan.dxf');
  const ids = select.flatMap((kind) => app.bridge.getEntitiesByType(kind));
  expect(ids).toHaveLength(select.length);
  app.bridge.selectByIds(ids);
  return app;
}

const last = (app: CadApp) => outputLines(app).at(-1);
/** The plain reply of a page command whose kernel method is missing. */
const unavailable = (method: string) => `当前内核尚未提供此功能（${method}）`;

beforeEach(() => {
  URL.createObjectURL = vi.fn(() => 'blob:x');
  URL.revokeObjectURL = vi.fn();
});

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

describe('page commands over the real kernel', () => {
  it('CLIPCOPY, CUT and PASTE copy whole records through the kernel', async () => {
    const app = await drawingPage('Line');
    const count = app.bridge.entityCount();
    app.execute('CLIPCOPY');
    expect(last(app)).toBe('已复制 1 个对象');
    app.execute('CUT');
    expect(last(app)).toBe('剪切 1 个对象');
    expect(app.bridge.entityCount()).toBe(count - 1);
    app.execute('PASTE');
    expect(last(app)).toBe('粘贴 1 个对象');
    expect(app.bridge.entityCount()).toBe(count);
    // The pasted line lies 10 units right and up of the one that was cut.
    const [id] = app.bridge.getEntitiesByType('Line');
    const copy = JSON.parse(app.bridge.exportEntitiesJson([id!]).entities as string);
    expect(copy[0].Line.start).toEqual({ x: 10, y: 10, z: 0 });
    expect(copy[0].Line.end).toEqual({ x: 20, y: 10, z: 0 });
    // One paste is one undo step.
    app.bridge.undo();
    expect(app.bridge.entityCount()).toBe(count - 1);
  });

  it.each([
    ['DIMRADIUS', 'dim_radius'],
    ['DIMDIAMETER', 'dim_diameter'],
  ])('%s dimensions the selected circle or says that the kernel cannot', async (word, method) => {
    const app = await drawingPage('Circle');
    const count = app.bridge.entityCount();
    app.execute(word);
    if (app.bridge.hasKernelMethod(method)) {
      expect(app.bridge.entityCount()).toBe(count + 1);
    } else {
      expect(last(app)).toBe(`${word}: ${unavailable(method)}`);
      expect(outputLines(app)).not.toContain('标注完成');
      expect(app.bridge.entityCount()).toBe(count);
    }
  });

  it('WBLOCK NAME= registers the block before writing, or writes nothing when it cannot', async () => {
    const app = await drawingPage('Line', 'Circle');
    const written: string[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      written.push(this.download);
    });
    app.execute('WBLOCK NAME=door FILE=door');
    if (app.bridge.hasKernelMethod('register_block_definition')) {
      expect(written).toEqual(['door.dxf']);
    } else {
      expect(last(app)).toBe(`注册块失败: ${unavailable('register_block_definition')}`);
      expect(written).toEqual([]);
    }
  });

  it('WBLOCK of a selection writes the kernel\'s DXF text', async () => {
    const app = await drawingPage('Line', 'Circle');
    const blobs: Blob[] = [];
    URL.createObjectURL = vi.fn((b: Blob) => { blobs.push(b); return 'blob:x'; });
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => undefined);
    app.execute('WBLOCK part');
    expect(last(app)).toBe('已写出 2 个对象 → part.dxf');
    const text = await blobs[0]!.text();
    expect(text).toMatch(/\nLINE\r?\n/);
    expect(text).toMatch(/\nCIRCLE\r?\n/);
  });

  it('restores saved aliases through the kernel or says that they could not be restored', async () => {
    localStorage.setItem(ALIAS_STORAGE_KEY, '[{"alias":"QQ","command":"LINE"}]');
    const app = await realPageApp();
    if (app.bridge.hasKernelMethod('alias_add')) {
      expect(outputLines(app)).toEqual(['已恢复 1 条自定义别名']);
    } else {
      expect(outputLines(app)).toEqual([`1 条自定义别名未能恢复: ${unavailable('alias_add')}`]);
    }
  });

  it('imports DWG bytes through the kernel reader or reports the import as failed', async () => {
    const app = await realPageApp();
    app.importDwgBytes(new Uint8Array([0x41, 0x43, 0x31, 0x30, 0x31, 0x35]), 'part.dwg');
    const lines = outputLines(app);
    if (!app.bridge.hasKernelMethod('load_dwg_bytes')) {
      expect(lines).toContain('═══ DWG 导入失败 ═══');
      expect(lines).toContain(`导入失败: ${unavailable('load_dwg_bytes')}`);
    }
    expect(lines).not.toContain('═══ DWG 导入报告 ═══');
    expect(app.tabs.mdi!.getAllDocuments().map((d) => d.title)).toEqual(['Drawing1']);
  });

  it('a visual style the kernel cannot set is not reported as set', async () => {
    const app = await realPageApp();
    app.execute('WIREFRAME');
    expect(last(app)).toBe(app.bridge.hasKernelMethod('set_visual_style')
      ? '视觉样式: WIREFRAME' : `WIREFRAME: ${unavailable('set_visual_style')}`);
  });
});
