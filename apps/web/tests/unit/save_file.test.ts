// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { CadApp } from '../../src/core/app';
import { setupFileIo } from '../../src/core/file_io';
import { dxfOf, FakeDrawing } from '../support/fake_drawing';
import { fakeHost, settle, type FakeHost, type HostHandler } from '../support/fake_shell';
import { outputLines, pageApp } from '../support/page_app';

async function savePage(host?: Record<string, HostHandler>): Promise<{ app: CadApp; drawing: FakeDrawing; host: FakeHost | null }> {
  const drawing = new FakeDrawing();
  const fake = host ? fakeHost(host) : null;
  const { app } = await pageApp(drawing.methods, fake ? { shell: fake.shell } : {});
  setupFileIo(app);
  return { app, drawing, host: fake };
}

const active = (app: CadApp) => app.tabs.mdi!.getActiveDocument()!;

/** Catches browser downloads: the file name and the text of each. */
function catchDownloads(): { name: string; blob: Blob }[] {
  const seen: { name: string; blob: Blob }[] = [];
  const blobs = new Map<string, Blob>();
  let n = 0;
  Object.assign(URL, {
    createObjectURL: (blob: Blob) => {
      const url = `blob:test/${n++}`;
      blobs.set(url, blob);
      return url;
    },
    revokeObjectURL: () => undefined,
  });
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
    seen.push({ name: this.download, blob: blobs.get(this.href)! });
  });
  return seen;
}

afterEach(() => {
  vi.restoreAllMocks();
  document.body.replaceChildren();
});

describe('SAVE in the host', () => {
  it('writes a drawing opened from a path back to that path and reports it once written', async () => {
    let finishWrite: () => void = () => undefined;
    const { app, drawing, host } = await savePage({
      read_dxf_file: () => dxfOf('A'),
      write_dxf_file: () => new Promise<null>((ok) => { finishWrite = () => ok(null); }),
    });
    await window.__vexlora_open_result!('/tmp/o.dxf', '/home/u/plan.dxf', null);
    drawing.draw('B');
    app.renderNow();
    expect(active(app).isDirty).toBe(true);
    app.execute('SAVE');
    await settle();
    expect(host!.argsOf('write_dxf_file')).toEqual([{ path: '/home/u/plan.dxf', content: dxfOf('A', 'B') }]);
    expect(outputLines(app).join('\n')).not.toContain('已保存');
    finishWrite();
    await settle();
    expect(outputLines(app)).toContain('已保存 /home/u/plan.dxf（DXF R2013 (AC1027)）');
    expect(host!.commands()).not.toContain('save_file_dialog');
    expect(active(app).isDirty).toBe(false);
    app.renderNow();
    expect(active(app).isDirty).toBe(false);
    drawing.draw('C');
    app.renderNow();
    expect(active(app).isDirty).toBe(true);
  });

  it.each([
    ['SAVE of a new drawing', 'NEW', 'SAVE'],
    ['SAVE at start', '', 'SAVE'],
    ['SAVEAS of a drawing with a path', 'OPENED', 'SAVEAS'],
    ['EXPORT', 'OPENED', 'EXPORT'],
  ])('%s asks where to save and takes the chosen path', async (_, before, command) => {
    const { app, drawing, host } = await savePage({
      read_dxf_file: () => dxfOf('A'),
      save_file_dialog: () => '/home/u/chosen.dxf',
      write_dxf_file: () => null,
    });
    if (before === 'OPENED') await window.__vexlora_open_result!('/tmp/o.dxf', '/home/u/plan.dxf', null);
    if (before === 'NEW') app.execute('NEW');
    app.execute(command);
    await settle();
    expect(host!.commands().slice(-2)).toEqual(['save_file_dialog', 'write_dxf_file']);
    expect(host!.argsOf('write_dxf_file')[0]!.path).toBe('/home/u/chosen.dxf');
    expect(drawing.filename).toBe('/home/u/chosen.dxf');
    expect(active(app).title).toBe('chosen.dxf');
    expect(outputLines(app)).toContain('已保存 /home/u/chosen.dxf（DXF R2013 (AC1027)）');
  });

  it('ends silently when the save dialog is cancelled', async () => {
    const { app, drawing, host } = await savePage({ save_file_dialog: () => null });
    drawing.draw('A');
    app.renderNow();
    app.execute('SAVEAS');
    await settle();
    expect(host!.commands()).toEqual(['save_file_dialog']);
    expect(outputLines(app).join('\n')).not.toContain('保存');
    expect(active(app).isDirty).toBe(true);
  });

  it('reports a failed write and leaves the tab modified', async () => {
    const { app, drawing } = await savePage({
      read_dxf_file: () => dxfOf('A'),
      write_dxf_file: () => { throw '写入文件失败: Permission denied'; },
    });
    await window.__vexlora_open_result!('/tmp/o.dxf', '/home/u/plan.dxf', null);
    drawing.draw('B');
    app.renderNow();
    app.execute('SAVE');
    await settle();
    expect(outputLines(app).slice(-2)).toEqual(['保存失败: 写入文件失败: Permission denied', '❌ 保存失败']);
    expect(outputLines(app).join('\n')).not.toContain('已保存');
    expect(active(app).isDirty).toBe(true);
  });

  it('asks where to save a drawing that came from a browser file', async () => {
    const { app, host } = await savePage({ save_file_dialog: () => null });
    await app.loadDxfFile(new File([dxfOf('A')], 'plan.dxf'));
    app.execute('SAVE');
    await settle();
    expect(host!.commands()).toEqual(['save_file_dialog']);
  });
});

describe('SAVE in a browser', () => {
  it.each([
    ['at start', null, 'untitled.dxf'],
    ['after opening a file', 'plan.dxf', 'plan.dxf'],
    ['after NEW', 'NEW', 'Drawing1.dxf'],
  ])('downloads the kernel text %s', async (_, before, fileName) => {
    const downloads = catchDownloads();
    const { app, drawing } = await savePage();
    if (before === 'NEW') app.execute('NEW');
    else if (before) await app.loadDxfFile(new File([dxfOf('A')], before));
    app.execute('SAVE');
    await settle();
    expect(downloads.map((d) => d.name)).toEqual([fileName]);
    expect(downloads[0]!.blob.type).toBe('application/dxf');
    expect(await downloads[0]!.blob.text()).toBe(dxfOf(...drawing.entities));
    expect(outputLines(app).at(-1)).toBe(`已下载 ${fileName}（DXF R2013 (AC1027)）`);
  });

  it('prints a kernel that cannot write the drawing and downloads nothing', async () => {
    const downloads = catchDownloads();
    const { app, drawing } = await savePage();
    drawing.saveError = 'writer failed';
    app.execute('SAVE');
    await settle();
    expect(downloads).toEqual([]);
    expect(outputLines(app).at(-1)).toBe('保存失败: writer failed');
  });
});
