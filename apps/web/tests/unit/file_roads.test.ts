// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { CadApp } from '../../src/core/app';
import { MENU_COMMANDS, setupFileIo } from '../../src/core/file_io';
import { DXF_STEPS_FROM_BYTES, FILE_READ_PART, fileBytes, loadDxfFile } from '../../src/core/file_roads';
import { useLocaleForTests } from '../../src/i18n/i18n';
import { FILE_DROP_EVENT } from '../../src/core/shell_bridge';
import { buildDwgConverterGuide, guideCommand, guidePlatform } from '../../src/widgets/dwg_converter_guide';
import { dxfOf, FakeDrawing } from '../support/fake_drawing';
import { fakeHost, settle, type FakeHost, type HostHandler } from '../support/fake_shell';
import { outputLines, pageApp, realPageApp } from '../support/page_app';

interface FilesPage {
  app: CadApp;
  drawing: FakeDrawing;
  host: FakeHost | null;
}

/** A page over a drawing kernel, in the host when host commands are given, else in a browser. */
async function filesPage(host?: Record<string, HostHandler>): Promise<FilesPage> {
  const drawing = new FakeDrawing();
  const fake = host ? fakeHost(host) : null;
  const { app } = await pageApp(drawing.methods, fake ? { shell: fake.shell } : {});
  setupFileIo(app);
  return { app, drawing, host: fake };
}

const tabs = (app: CadApp) => app.tabs.mdi!.getAllDocuments().map((d) => d.title);
const guide = () => document.querySelector('[data-testid="dwg-converter-guide"]');
const openResult = (...args: unknown[]) =>
  (window.__vexlora_open_result as (...a: unknown[]) => Promise<void>)(...args);

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  document.body.replaceChildren();
});

/** How long a canvas drop in the host waits for the host's own report of the drop (file_io.ts). */
const HOST_DROP_WAIT_MS = 300;

/** Page timers run on a fake clock; animation frames stay real. */
const fakeClock = () => vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });

describe('host menu events', () => {
  it.each(Object.entries(MENU_COMMANDS))('%s runs %s', async (event, command) => {
    const { app, host } = await filesPage({});
    const execute = vi.spyOn(app, 'execute').mockImplementation(() => undefined);
    host!.emit(event, null);
    expect(execute.mock.calls).toEqual([[command]]);
  });

  it.each(['menu-check-update', 'menu-docs', 'menu-cut', 'menu-copy', 'menu-paste'])('%s does nothing', async (event) => {
    const { app, host } = await filesPage({});
    const execute = vi.spyOn(app, 'execute');
    const before = outputLines(app);
    host!.emit(event, null);
    expect(execute).not.toHaveBeenCalled();
    expect(outputLines(app)).toEqual(before);
  });
});

describe('the open result of the host', () => {
  it('reads the temporary file and opens the drawing in a new tab named after the chosen path', async () => {
    const { app, drawing, host } = await filesPage({ read_dxf_file: () => dxfOf('A', 'B') });
    drawing.draw('old');
    await openResult('/tmp/vexlora-open-7.dxf', '/home/u/plan.dxf', null);
    expect(host!.argsOf('read_dxf_file')).toEqual([{ path: '/tmp/vexlora-open-7.dxf' }]);
    expect(drawing.entities).toEqual(['A', 'B']);
    expect(drawing.filename).toBe('/home/u/plan.dxf');
    expect(tabs(app)).toEqual(['Drawing1', 'plan.dxf']);
    expect(app.tabs.mdi!.getActiveDocument()!.filePath).toBe('/home/u/plan.dxf');
    expect(outputLines(app)).toContain('正在加载 /home/u/plan.dxf …');
    expect(outputLines(app).at(-1)).toBe('已打开 /home/u/plan.dxf（2 个实体，显示 2）');
    // The tab that was shown keeps its drawing open in the kernel; nothing was written out.
    expect(drawing.saves).toBe(0);
    app.tabs.mdi!.activateDocument(app.tabs.mdi!.getAllDocuments()[0]!.id);
    expect(drawing.entities).toEqual(['old']);
  });

  it.each(['DWG_NO_CONVERTER: 未找到 dwg2dxf', '未找到 DWG 转换器'])('opens the converter guide for %j and prints no failure', async (error) => {
    const { app, host } = await filesPage({});
    await openResult(null, '/d/a.dxf', error);
    expect(guide()).not.toBeNull();
    expect(guide()!.querySelector('[data-testid="dwg-guide-retry"]')).toBeNull();
    expect(outputLines(app).join('\n')).not.toContain('打开失败');
    expect(host!.commands()).toEqual([]);
  });

  it('prints any other error with the file name', async () => {
    const { app } = await filesPage({});
    await openResult(null, '/d/a.dwg', '读取文件失败: stream did not contain valid UTF-8');
    expect(outputLines(app).slice(-4)).toEqual([
      '═══ 打开失败 ═══', '文件: /d/a.dwg', '错误: 读取文件失败: stream did not contain valid UTF-8',
      '❌ 打开失败: 读取文件失败: stream did not contain valid UTF-8',
    ]);
  });

  it('does nothing with a path but no name', async () => {
    const { app, host } = await filesPage({});
    const before = outputLines(app);
    await openResult('/tmp/x.dxf', null, null);
    expect(host!.commands()).toEqual([]);
    expect(outputLines(app)).toEqual(before);
  });

  it('prints a failed read and leaves the drawing and tabs alone', async () => {
    const { app, drawing } = await filesPage({ read_dxf_file: () => { throw '读取文件失败: 没有那个文件或目录'; } });
    drawing.draw('kept');
    await openResult('/tmp/x.dxf', '/d/a.dxf', null);
    expect(outputLines(app).slice(-2)).toEqual(['读取打开内容失败: 读取文件失败: 没有那个文件或目录', '❌ 打开失败']);
    expect(drawing.entities).toEqual(['kept']);
    expect(tabs(app)).toEqual(['Drawing1']);
  });

  it('prints the kernel message when the load is refused and keeps the tabs', async () => {
    const { app, drawing } = await filesPage({ read_dxf_file: () => 'not a drawing' });
    await openResult('/tmp/x.dxf', '/d/a.dxf', null);
    expect(outputLines(app).at(-1)).toBe('DXF 加载失败: File too short');
    expect(tabs(app)).toEqual(['Drawing1']);
    expect(drawing.filename).toBeUndefined();
  });

  it('names the line of the file where the kernel stopped reading', async () => {
    const { app } = await filesPage({ read_dxf_file: () => '0\nSECTION\nabc\n2\n' });
    await openResult('/tmp/x.dxf', '/d/a.dxf', null);
    expect(outputLines(app).at(-1)).toBe("DXF 加载失败: Parse error: Invalid group code: 'abc'（第 3 行）");
  });

  it('shows names from outside as text, never as markup', async () => {
    const name = '/d/<img src=x onerror="window.__pwned=1">.dxf';
    const { app } = await filesPage({ read_dxf_file: () => dxfOf('A') });
    await openResult('/tmp/x.dxf', name, null);
    await openResult(null, name, '<b>bad</b>');
    expect(document.querySelectorAll('img, b')).toHaveLength(0);
    expect(document.querySelector('.mdi-tab.active')!.textContent).toContain('<img src=x onerror="window.__pwned=1">.dxf');
    expect(outputLines(app)).toContain(`文件: ${name}`);
  });
});

describe('DWG files through the host converter', () => {
  it.each([
    ['DWG_NO_CONVERTER', null],
    ['dwg2dxf 转换失败: Unsupported version AC1032', '此 DWG 文件版本暂不支持，请在其他 CAD 软件中另存为 R2000 格式'],
    ['version problem and permission denied', '此 DWG 文件版本暂不支持，请在其他 CAD 软件中另存为 R2000 格式'],
    ['无法启动 dwg2dxf: No such file or directory', '文件不存在或路径无效'],
    ['input not found', '文件不存在或路径无效'],
    ['Permission denied', '文件权限不足，请检查文件是否被其他程序占用'],
    ['转换产物读取失败: bad', 'DWG 转换失败，文件可能损坏或格式不支持'],
  ])('a converter error %j gives the reason %j', async (message, reason) => {
    const { app } = await filesPage({ convert_dwg_to_dxf: () => { throw message; } });
    await app.openDwgPath('/d/plan.dwg');
    if (reason === null) {
      expect(guide()).not.toBeNull();
      expect(guide()!.querySelector('[data-testid="dwg-guide-retry"]')).not.toBeNull();
      return;
    }
    expect(outputLines(app).slice(-4)).toEqual(['═══ DWG 转换失败 ═══', `错误: ${reason}`, `详情: ${message}`, `❌ ${reason}`]);
  });

  it.each(['', '  \n\t '])('counts the converter answer %j as empty', async (answer) => {
    const { app } = await filesPage({ convert_dwg_to_dxf: () => answer });
    await app.openDwgPath('/d/plan.dwg');
    expect(outputLines(app).slice(-4)).toEqual([
      '═══ DWG 转换失败 ═══', '转换器返回空内容，文件可能损坏或版本不支持', '建议在其他 CAD 软件中将文件另存为 R2000 DXF 格式后重试',
      '❌ DWG 转换失败：文件损坏或版本不支持',
    ]);
    expect(tabs(app)).toEqual(['Drawing1']);
  });

  it('names the converted drawing with ".dxf" in place of ".DWG"', async () => {
    const { app, drawing, host } = await filesPage({ convert_dwg_to_dxf: () => dxfOf('A') });
    await app.openDwgPath('/d/PLAN.DWG');
    expect(host!.argsOf('convert_dwg_to_dxf')).toEqual([{ path: '/d/PLAN.DWG' }]);
    expect(outputLines(app)).toContain('正在转换 DWG: /d/PLAN.DWG ...');
    expect(drawing.filename).toBe('/d/PLAN.dxf');
    expect(tabs(app)).toEqual(['Drawing1', 'PLAN.dxf']);
  });

  it('sends a DWG chosen in the page to the host as one base64 text and keeps its own name', async () => {
    const { app, drawing, host } = await filesPage({
      write_temp_bytes: () => '/run/user/1000/vexlora/vexlora-upload-42-plan.DWG',
      convert_dwg_to_dxf: () => dxfOf('A'),
    });
    const bytes = new Uint8Array(100_000).map((_, i) => (i * 7) & 0xff);
    await app.loadDxfFile(new File([bytes], 'plan.DWG'));
    const [sent] = host!.argsOf('write_temp_bytes');
    expect(sent!.fileName).toBe('plan.DWG');
    expect((sent!.base64 as string).length).toBe(133_336);
    expect(Buffer.from(sent!.base64 as string, 'base64').equals(Buffer.from(bytes))).toBe(true);
    expect(host!.argsOf('convert_dwg_to_dxf')).toEqual([{ path: '/run/user/1000/vexlora/vexlora-upload-42-plan.DWG' }]);
    expect(drawing.filename).toBe('plan.dxf');
  });

  it('reports a failed upload of a DWG with the file name', async () => {
    const { app } = await filesPage({ write_temp_bytes: () => { throw '写入临时文件失败: No space left on device'; } });
    await app.loadDxfFile(new File(['x'], 'plan.dwg'));
    expect(outputLines(app).slice(-5)).toEqual([
      '═══ DWG 打开失败 ═══', '文件: plan.dwg', '错误: 写入临时文件失败: No space left on device',
      '建议: 请检查文件是否完整，或尝试在其他 CAD 软件中重新另存为 R2000 DXF 格式', '❌ DWG 打开失败: plan.dwg',
    ]);
  });

});

describe('the DWG converter guide', () => {
  it('opens once, retries the waiting file and closes', async () => {
    let converter = false;
    const { app, drawing } = await filesPage({
      convert_dwg_to_dxf: () => {
        if (!converter) throw 'DWG_NO_CONVERTER: 未找到 dwg2dxf 或 ODA File Converter';
        return dxfOf('A');
      },
    });
    await app.openDwgPath('/d/a.dwg');
    await app.openDwgPath('/d/a.dwg');
    expect(document.querySelectorAll('[data-testid="dwg-converter-guide"]')).toHaveLength(1);
    expect(outputLines(app).filter((l) => l === '═══ 需要安装 DWG 转换器 ═══')).toHaveLength(1);
    converter = true;
    (guide()!.querySelector('[data-testid="dwg-guide-retry"]') as HTMLElement).click();
    await settle();
    expect(guide()).toBeNull();
    expect(drawing.filename).toBe('/d/a.dxf');
    app.showDwgConverterGuide();
    (guide()!.querySelector('[data-testid="dwg-guide-dismiss"]') as HTMLElement).click();
    expect(guide()).toBeNull();
  });

  it('copies the install command', async () => {
    const writeText = vi.fn(async () => undefined);
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    const { app } = await filesPage({});
    app.showDwgConverterGuide();
    (guide()!.querySelector('[data-testid="dwg-guide-copy"]') as HTMLElement).click();
    await settle();
    expect(writeText).toHaveBeenCalledWith(guideCommand());
    expect(outputLines(app).slice(-2)).toEqual([`已复制: ${guideCommand()}`, '已复制命令到剪贴板']);
    (guide()!.querySelector('[data-testid="dwg-guide-close"]') as HTMLElement).click();
    expect(guide()).toBeNull();
  });

  it.each([
    ['Linux x86_64', 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)', 'linux'],
    ['', 'Mozilla/5.0 (X11; Ubuntu; Linux x86_64) AppleWebKit/605.1.15', 'linux'],
    ['MacIntel', 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15', 'mac'],
    ['Win32', 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36', 'windows'],
  ] as const)('on platform %j (%s) gives the %s steps', (platform, userAgent, expected) => {
    expect(guidePlatform({ platform, userAgent })).toBe(expected);
  });

  it.each([
    ['linux', 'command -v dwg2dxf', ['PATH', 'dwg2dxf', 'Linux 版'], ['brew', 'Homebrew', '/Applications', 'macOS']],
    ['mac', 'brew install libredwg', ['Homebrew', '/Applications/ODAFileConverter.app'], ['Linux', 'dwg2dxf.exe']],
    ['windows', 'where dwg2dxf', ['dwg2dxf.exe', 'Windows 版'], ['brew', 'Homebrew', '/Applications', 'macOS']],
  ] as const)('shows its own steps on %s', (platform, command, shown, absent) => {
    const box = buildDwgConverterGuide({ onClose: () => undefined, onCopy: () => undefined }, platform);
    const text = box.textContent ?? '';
    expect(box.querySelector('[data-testid="dwg-guide-command"], .dwg-guide-command')!.textContent).toBe(command);
    for (const part of shown) expect(text).toContain(part);
    for (const part of absent) expect(text).not.toContain(part);
    expect(text).toContain('其他 CAD 软件');
  });

  it('speaks English under the English locale', async () => {
    const { app } = await filesPage({});
    useLocaleForTests('en');
    try {
      app.showDwgConverterGuide('/d/a.dwg');
      expect(guide()!.querySelector('h3')!.textContent).toBe('Opening DWG needs a converter');
      expect(guide()!.querySelector('[data-testid="dwg-guide-retry"]')!.textContent).toBe('Installed, open again');
      expect(outputLines(app).at(-1)).toBe('Type DWGCONVERTER to see the installation guide at any time');
    } finally {
      useLocaleForTests('zh-CN');
    }
  });

  it('is what DWGCONVERTER shows in the host when no converter is found', async () => {
    const { app } = await filesPage({ check_dwg_converter: () => ({ available: false, tool: '', isOda: false }) });
    app.execute('DWGCONVERTER');
    await settle();
    expect(guide()).not.toBeNull();
  });
});

describe('a failed open over the real kernel', () => {
  it('leaves the clean drawing clean after a DWG file it could not read', async () => {
    const app = await realPageApp();
    app.importDwgBytes(new Uint8Array([65, 67, 49, 48, 49, 53, 0, 0, 1, 2, 3]), 'bad.dwg');
    app.renderNow();
    expect(app.tabs.mdi!.getAllDocuments().map((d) => [d.title, d.isDirty])).toEqual([['Drawing1', false]]);
  });
});

describe('DWG bytes through the kernel reader', () => {
  async function importPage(reply: Record<string, unknown>) {
    const drawing = new FakeDrawing();
    const loads: unknown[][] = [];
    const { app } = await pageApp({
      ...drawing.methods,
      load_dwg_bytes: (bytes: Uint8Array, merge: boolean) => {
        loads.push([bytes.length, merge]);
        if (reply.status === 'ok') drawing.methods.load_dxf(dxfOf('A', 'B', 'C'));
        return JSON.stringify(reply);
      },
      open_dwg_document: (bytes: Uint8Array) => {
        loads.push([bytes.length, false]);
        if (reply.status !== 'ok') return JSON.stringify(reply);
        const { document } = JSON.parse(drawing.methods.open_dxf_document(dxfOf('A', 'B', 'C'))) as { document: number };
        return JSON.stringify({ ...reply, document });
      },
    });
    return { app, drawing, loads };
  }

  it('opens the drawing in a tab named with ".dxf" and reports what was read', async () => {
    const { app, drawing, loads } = await importPage({ status: 'ok', entities_ok: 3, skipped: 2, version: 'AC1015' });
    drawing.draw('kept');
    app.importDwgBytes(new Uint8Array(10), 'Plan.DWG');
    expect(loads).toEqual([[10, false]]);
    expect(drawing.filename).toBe('Plan.dxf');
    expect(tabs(app)).toEqual(['Drawing1', 'Plan.dxf']);
    expect(outputLines(app).slice(-6)).toEqual([
      '═══ DWG 导入报告 ═══', '文件: Plan.DWG', '版本: AC1015', '实体: 3 成功, 2 跳过',
      'IMPORTDWG: Plan.DWG version=AC1015 entities_ok=3 skipped=2 merge=false', '已导入 DWG Plan.DWG（3 实体，跳过 2）',
    ]);
    // The tab that was shown keeps its drawing open in the kernel.
    app.tabs.mdi!.activateDocument(app.tabs.mdi!.getAllDocuments()[0]!.id);
    expect(drawing.entities).toEqual(['kept']);
  });

  it('lists what was left out by kind: skipped kinds, then damaged objects with their warnings', async () => {
    const { app } = await importPage({
      status: 'ok', entities_ok: 3, skipped: 4, version: 'AC1015',
      skipped_kinds: { '3DSOLID': 2, REGION: 1 },
      dropped: [{ handle: '3D', kind: 'LINE', reason: 'CRC 校验失败' }],
      warnings: ['已丢弃损坏的对象 3D（LINE）：CRC 校验失败'],
    });
    app.importDwgBytes(new Uint8Array(10), 'plan.dwg');
    expect(outputLines(app).slice(-6, -1)).toEqual([
      '实体: 3 成功, 4 跳过', '跳过的对象: 3DSOLID ×2, REGION ×1', '已丢弃的损坏对象: LINE ×1',
      '⚠️ plan.dwg: 已丢弃损坏的对象 3D（LINE）：CRC 校验失败',
      'IMPORTDWG: plan.dwg version=AC1015 entities_ok=3 skipped=4 merge=false',
    ]);
  });

  it('OPEN of a DWG file in a plain browser reads it with the kernel into a tab of its own', async () => {
    const { app, drawing, loads } = await importPage({ status: 'ok', entities_ok: 3, skipped: 0, version: 'AC1015' });
    await app.loadDxfFile(new File([new Uint8Array(12)], 'plan.dwg'));
    expect(loads).toEqual([[12, false]]);
    expect(drawing.filename).toBe('plan.dxf');
    expect(tabs(app)).toEqual(['Drawing1', 'plan.dxf']);
    expect(outputLines(app)).toContain('═══ DWG 导入报告 ═══');
    expect(guide()).toBeNull();
  });

  it.each([
    [{ status: 'error', message: 'Unsupported DWG version: AC1032', recommendation: 'ConvertToDxf' }, true],
    [{ status: 'error', message: 'Parse error: the object map is cut short' }, false],
  ])('OPEN of a DWG the kernel cannot read in a browser reports it; a later version gets the converter advice (%j)',
    async (reply, advice) => {
      const { app, drawing } = await importPage(reply);
      drawing.draw('kept');
      await app.loadDxfFile(new File([new Uint8Array(8)], 'new.dwg'));
      expect(outputLines(app)).toContain('═══ DWG 导入失败 ═══');
      expect(tabs(app)).toEqual(['Drawing1']);
      expect(guide() !== null).toBe(advice);
    });

  it('merges into the current tab without opening another', async () => {
    const { app, loads } = await importPage({ status: 'ok' });
    app.importDwgBytes(new Uint8Array(4), 'part.dwg', true);
    expect(loads).toEqual([[4, true]]);
    expect(tabs(app)).toEqual(['Drawing1']);
    expect(outputLines(app).at(-1)).toBe('已导入 DWG part.dwg（3 实体）');
  });

  it.each([
    ['Unsupported version AC1032', '此 DWG 文件版本暂不支持', '不支持的 DWG 版本: Unsupported version AC1032'],
    ['unsupported DWG version; io error', '此 DWG 文件版本暂不支持', '不支持的 DWG 版本: unsupported DWG version; io error'],
    ['Parse error at section 3', '文件损坏或格式不正确', 'DWG 文件解析失败: Parse error at section 3'],
    ['Invalid file format', '文件损坏或格式不正确', 'DWG 文件解析失败: Invalid file format'],
    ['IO error: compression', '文件读取失败', 'DWG 文件读取错误: IO error: compression'],
    ['bad magic', 'DWG 导入失败', '导入失败: bad magic'],
  ])('a reader error %j gives the reason %j', async (message, reason, detail) => {
    const { app, drawing } = await importPage({ status: 'error', message });
    drawing.draw('kept');
    app.importDwgBytes(new Uint8Array(4), 'x.dwg');
    const lines = outputLines(app);
    expect(lines.slice(lines.indexOf('═══ DWG 导入失败 ═══'), lines.indexOf('═══ DWG 导入失败 ═══') + 4))
      .toEqual(['═══ DWG 导入失败 ═══', '文件: x.dwg', `错误: ${reason}`, detail]);
    expect(lines.at(-1)).toBe(`❌ ${reason}`);
    expect(tabs(app)).toEqual(['Drawing1']);
  });
});

/** A drop event as the browser gives it, with files and the drop's plain text. */
function dropOn(target: HTMLElement, file: File, text?: string): void {
  const e = new Event('drop', { bubbles: true, cancelable: true });
  Object.defineProperty(e, 'dataTransfer', {
    value: { files: [file], types: text === undefined ? ['Files'] : ['Files', 'text/plain'], getData: () => text ?? '' },
  });
  target.dispatchEvent(e);
}

describe('drops', () => {
  it('opens a path dropped on the host window under its full path', async () => {
    const { app, drawing, host } = await filesPage({ read_dxf_file: () => dxfOf('A') });
    host!.emit(FILE_DROP_EVENT, { paths: ['/d/a.dxf', '/d/b.dxf'], position: { x: 1, y: 1 } });
    await settle();
    expect(host!.argsOf('read_dxf_file')).toEqual([{ path: '/d/a.dxf' }]);
    expect(drawing.filename).toBe('/d/a.dxf');
    expect(tabs(app)).toEqual(['Drawing1', 'a.dxf']);
  });

  it('prints a failed read of a dropped path', async () => {
    const { app, host } = await filesPage({ read_dxf_file: () => { throw '读取文件失败: 拒绝访问'; } });
    host!.emit(FILE_DROP_EVENT, ['/d/a.dxf']);
    await settle();
    expect(outputLines(app).at(-1)).toBe('读取失败: 读取文件失败: 拒绝访问');
  });

  it('converts a dropped DWG path', async () => {
    const { host } = await filesPage({ convert_dwg_to_dxf: () => dxfOf('A') });
    host!.emit(FILE_DROP_EVENT, ['/d/a.DwG']);
    await settle();
    expect(host!.commands()).toEqual(['convert_dwg_to_dxf']);
  });

  it('converts the DWG path named by the text of a canvas drop in the host', async () => {
    const { app, host } = await filesPage({ convert_dwg_to_dxf: () => dxfOf('A') });
    fakeClock();
    dropOn(app.canvas, new File([dxfOf('B')], 'b.dxf'), '/d/plan.DWG');
    await vi.advanceTimersByTimeAsync(HOST_DROP_WAIT_MS - 1);
    expect(host!.commands()).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(host!.argsOf('convert_dwg_to_dxf')).toEqual([{ path: '/d/plan.DWG' }]);
  });

  it.each(['before', 'after'])('opens a file once when the host reports the same drop %s the canvas', async (when) => {
    const { app, drawing, host } = await filesPage({ read_dxf_file: () => dxfOf('A') });
    fakeClock();
    const hostDrop = () => host!.emit(FILE_DROP_EVENT, { paths: ['/d/b.dxf'] });
    if (when === 'before') hostDrop();
    dropOn(app.canvas, new File([dxfOf('B')], 'b.dxf'));
    if (when === 'after') hostDrop();
    await vi.advanceTimersByTimeAsync(HOST_DROP_WAIT_MS);
    vi.useRealTimers();
    await settle();
    expect(tabs(app)).toEqual(['Drawing1', 'b.dxf']);
    expect(drawing.filename).toBe('/d/b.dxf');
  });

  it('opens a canvas drop in the host that the host did not report', async () => {
    const { app, drawing } = await filesPage({});
    fakeClock();
    dropOn(app.canvas, new File([dxfOf('B')], 'b.dxf'));
    await vi.advanceTimersByTimeAsync(HOST_DROP_WAIT_MS - 1);
    expect(drawing.filename).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);
    vi.useRealTimers();
    await settle();
    expect(drawing.filename).toBe('b.dxf');
  });

  it('marks the canvas while files are dragged over it', async () => {
    const { app } = await filesPage();
    const child = document.createElement('span');
    app.canvas.append(child);
    app.canvas.dispatchEvent(new Event('dragenter'));
    expect(app.canvas.classList.contains('drag-over')).toBe(true);
    child.dispatchEvent(new Event('dragleave', { bubbles: true }));
    expect(app.canvas.classList.contains('drag-over')).toBe(true);
    app.canvas.dispatchEvent(new Event('dragleave'));
    expect(app.canvas.classList.contains('drag-over')).toBe(false);
  });

  it('reads a file dropped on the canvas in a browser and ignores other kinds', async () => {
    const { app, drawing } = await filesPage();
    dropOn(app.canvas, new File(['hello'], 'notes.txt'));
    await settle();
    expect(drawing.version).toBe(0);
    dropOn(app.canvas, new File([dxfOf('B')], 'b.dxf'), '/d/plan.DWG');
    await settle();
    expect(drawing.entities).toEqual(['B']);
    expect(tabs(app)).toEqual(['Drawing1', 'b.dxf']);
    expect(app.canvas.classList.contains('drag-over')).toBe(false);
  });
});

describe('OPEN', () => {
  it('asks the host for its open dialog in the host', async () => {
    const { app, host } = await filesPage({ native_open_dxf: () => null });
    app.execute('OPEN');
    await settle();
    expect(host!.commands()).toEqual(['native_open_dxf']);
    expect(outputLines(app).at(-1)).toBe('请选择 DXF/DWG 文件…');
  });

  it('prints a refused open dialog', async () => {
    const { app } = await filesPage({ native_open_dxf: () => { throw 'channel closed'; } });
    app.execute('OPEN');
    await settle();
    expect(outputLines(app).at(-1)).toBe('打开失败: channel closed');
  });

  it('uses the hidden file input in a browser and can take the same file twice', async () => {
    const { app, drawing } = await filesPage();
    const input = app.ui.fileInput!;
    expect(input.accept).toBe('.dxf,.dwg');
    const click = vi.spyOn(input, 'click').mockImplementation(() => undefined);
    app.execute('OPEN');
    expect(click).toHaveBeenCalledOnce();
    const file = new File([dxfOf('A')], 'a.dxf');
    for (let i = 0; i < 2; i++) {
      Object.defineProperty(input, 'files', { value: [file], configurable: true });
      input.dispatchEvent(new Event('change'));
      await settle();
    }
    expect(drawing.filename).toBe('a.dxf');
    expect(tabs(app)).toEqual(['Drawing1', 'a.dxf', 'a.dxf']);
    expect(input.value).toBe('');
  });
});

describe('a fresh or reopened drawing', () => {
  it('starts clean: the page\'s start changes nothing in the drawing', async () => {
    const app = await realPageApp();
    expect(app.bridge.isModified()).toBe(false);
    app.execute('NEW');
    expect(app.bridge.isModified()).toBe(false);
  });

  /** A drawing saved with a paper layout "Sheet" holding a viewport. */
  async function savedWithSheet(): Promise<string> {
    const maker = await realPageApp();
    maker.execute('LINE 0,0 10,10');
    maker.execute('LAYOUT NEW Sheet');
    maker.execute('LAYOUT SET Sheet');
    maker.execute('MVIEW NEW 0 0 80 60');
    return maker.bridge.saveDxfToString();
  }
  const layoutTabs = () => [...document.querySelectorAll<HTMLElement>('#layout-tabs-container [data-layout-name]')]
    .map((e) => e.dataset.layoutName);

  it.each([
    ['the browser\'s file chooser or a drop on the page', async (_app: CadApp, text: string) => {
      await loadDxfFile(_app, new File([text], 'plan.dxf'));
    }],
    ['the host\'s Open', async (_app: CadApp, _text: string) => {
      await openResult('/tmp/vexlora-open-1.dxf', '/d/plan.dxf', null);
    }],
    ['a drop on the host window', async (_app: CadApp, _text: string, host: FakeHost) => {
      host.emit(FILE_DROP_EVENT, { paths: ['/d/plan.dxf'] });
      await settle();
    }],
  ])('shows a tab for each layout when opened by %s', async (_road, open) => {
    const text = await savedWithSheet();
    const host = fakeHost({ read_dxf_file: () => text });
    const app = await realPageApp({ shell: host.shell });
    setupFileIo(app);
    await open(app, text, host);
    expect(app.ui.layoutTabs!.getLayouts().map((l) => l.name)).toEqual(['Model', 'Sheet']);
    expect(layoutTabs()).toEqual(['Model', 'Sheet']);
    expect(app.bridge.isModified()).toBe(false);
  });
});

describe('a large DXF file', () => {
  /** A polyline of `count` vertices: past the size from which files open in steps. */
  const longPolyline = (count: number, layer: string) => {
    const parts = [`0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n8\n${layer}\n90\n${count}\n70\n0\n`];
    for (let i = 0; i < count; i++) parts.push(`10\n${i * 0.01}\n20\n${Math.sin(i * 0.001) * 50}\n`);
    parts.push('0\nENDSEC\n0\nEOF\n');
    return parts.join('');
  };
  const progress = () => document.querySelector<HTMLElement>('[data-testid=status-progress]')!;

  it('opens in steps with its progress shown, and a file chosen meanwhile takes its place', async () => {
    const app = await realPageApp();
    const first = longPolyline(120_000, 'FIRST');
    expect(first.length).toBeGreaterThan(DXF_STEPS_FROM_BYTES);
    const shown: string[] = [];
    new MutationObserver(() => {
      if (!progress().hidden) shown.push(progress().textContent ?? '');
    }).observe(progress(), { childList: true, characterData: true, subtree: true, attributes: true });
    const opening = app.loadDxfFile(new File([first], 'first.dxf'));
    await vi.waitFor(() => expect(shown.length).toBeGreaterThan(1), { timeout: 20_000 });
    expect(shown[0]).toMatch(/^正在打开 first\.dxf … \d+%$/);
    // Nothing is made until the last step: the drawing shown stays the one in front.
    expect(tabs(app)).toEqual(['Drawing1']);
    expect(app.bridge.entityCount()).toBe(0);

    await app.loadDxfFile(new File([longPolyline(100_000, 'SECOND')], 'second.dxf'));
    await opening;
    expect(tabs(app)).toEqual(['Drawing1', 'second.dxf']);
    expect(app.bridge.entityCount()).toBe(1);
    expect(app.bridge.openDocuments()).toHaveLength(2);
    expect(progress().hidden).toBe(true);
    expect(outputLines(app).at(-1)).toBe('已打开 second.dxf（1 个实体，显示 1）');
    expect(outputLines(app).some((l) => l.includes('first.dxf'))).toBe(false);
  }, 60_000);

  it('reports a file broken half way and keeps the drawing shown as it was', async () => {
    const app = await realPageApp();
    const text = longPolyline(120_000, 'P');
    const broken = `${text.slice(0, text.length / 2)}\nabc\nX\n${text.slice(text.length / 2)}`;
    await app.loadDxfFile(new File([broken], 'broken.dxf'));
    expect(tabs(app)).toEqual(['Drawing1']);
    expect(app.bridge.openDocuments()).toHaveLength(1);
    expect(outputLines(app).at(-1)).toMatch(/^DXF 加载失败: Parse error: Invalid group code: '(abc|X)'（第 \d+ 行）$/);
    expect(progress().hidden).toBe(true);
  }, 60_000);
});

describe('reading a file', () => {
  it.each([
    ['an empty file', 0, 0],
    ['a file of one part', FILE_READ_PART, 0],
    ['a file just over one part', FILE_READ_PART + 1, 1],
    ['a file of several parts', 2 * FILE_READ_PART + 12345, 2],
  ])('reads %s whole, with a frame between parts', async (_name, size, frames) => {
    const data = new Uint8Array(size);
    for (let i = 0; i < size; i += 4093) data[i] = (i / 4093) % 251;
    data[size - 1] = 7;
    let between = 0;
    const bytes = await fileBytes(new Blob([data]), async () => {
      between++;
    });
    expect(between).toBe(frames);
    expect(bytes.length).toBe(size);
    expect(Buffer.from(bytes).equals(Buffer.from(data))).toBe(true);
  });
});
