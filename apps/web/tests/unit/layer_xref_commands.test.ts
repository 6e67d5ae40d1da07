// @vitest-environment jsdom
// The layer, external-reference and attribute commands over a fake kernel: what each sends to the
// kernel and what it prints.
import { describe, expect, it, vi } from 'vitest';
import { getAttributesVisible } from '../../src/core/block_attributes';
import { useLocaleForTests } from '../../src/i18n/i18n';
import { hostXrefFileSource } from '../../src/core/layer_xref_commands';
import { XrefPanel } from '../../src/widgets/xref_panel';
import { fakeHost } from '../support/fake_shell';
import { ok, outputLines, pageApp } from '../support/page_app';

const layers = [
  { name: '0', visible: true, current: false },
  { name: 'A', visible: true, current: true },
  { name: 'B', visible: true, current: false },
];

function layerKernel(selected: string[]) {
  return {
    layers_json: () => JSON.stringify(layers),
    selection_ids_packed: () => selected.join(','),
    entity_json: (id: string) => JSON.stringify({ id, layer: id.split('@')[1] }),
    set_layer_property: () => ok(),
  };
}

describe('layer commands by the selection', () => {
  it('LAYOFF asks for a selection, then spares the current layer and layer 0', async () => {
    const none = await pageApp(layerKernel([]));
    none.app.execute('LAYOFF');
    expect(outputLines(none.app).at(-1)).toBe('LAYOFF: 请先选择对象（将关闭选中对象所在图层）');
    expect(none.log.of('set_layer_property')).toEqual([]);

    const { app, log } = await pageApp(layerKernel(['e1@A', 'e2@0', 'e3@B', 'e4@B']));
    app.execute('LAYOFF');
    expect(log.of('set_layer_property')).toEqual([['B', 'visible', '0']]);
    expect(outputLines(app).at(-1)).toBe('LAYOFF: 已关闭选中对象所在 1 个图层');
  });

  it('LAYISO hides the other shown layers and LAYUNISO shows exactly those again', async () => {
    const { app, log } = await pageApp(layerKernel(['e1@B']));
    app.execute('LAYISO');
    expect(log.of('set_layer_property')).toEqual([['0', 'visible', 'false'], ['A', 'visible', 'false']]);
    app.execute('LAYUNISO');
    expect(log.of('set_layer_property').slice(2)).toEqual([['0', 'visible', 'true'], ['A', 'visible', 'true']]);
    expect(outputLines(app).at(-1)).toBe('LAYUNISO: 已恢复 2 个图层');
  });

  it('LAYER opens the layer panel with the kernel rows', async () => {
    const { app } = await pageApp(layerKernel([]));
    const host = document.createElement('div');
    host.id = 'layer-manager-container';
    document.body.append(host);
    app.execute('LAYER');
    expect([...host.querySelectorAll('tr.layer-row')].map((r) => (r as HTMLElement).dataset.layer)).toEqual(['0', 'A', 'B']);
    expect(host.querySelector('tr.current')?.getAttribute('data-layer')).toBe('A');
  });

  it.each([
    ['zh-CN', '图层1'],
    ['en', 'Layer1'],
  ] as const)('names a new layer in the %s interface %j', async (locale, name) => {
    useLocaleForTests(locale);
    try {
      const { app, log } = await pageApp({ ...layerKernel([]), create_layer: () => ok() });
      const host = document.createElement('div');
      host.id = 'layer-manager-container';
      document.body.append(host);
      app.execute('LAYER');
      host.querySelector<HTMLElement>('[data-testid=layer-new]')!.click();
      expect(log.of('create_layer')).toEqual([[name]]);
    } finally {
      useLocaleForTests('zh-CN');
    }
  });
});

describe('XREF and attribute commands', () => {
  it('answers the nesting probe, the usage lines and the list', async () => {
    const { app, log } = await pageApp({
      xref_command: (action: string) => action === 'list'
        ? ok({ xrefs: [{ name: 'base', path: 'C:/plans/base.dxf', state: 'loaded', isOverlay: false },
          { name: 'site', path: 'site.dxf', state: 'unloaded', isOverlay: true }] })
        : ok({ message: 'done' }),
    });
    const last = (text: string) => {
      app.execute(text);
      return outputLines(app).at(-1);
    };
    expect(last('XREF NESTPROBE 16')).toBe('XREF NESTPROBE: 深度 16 ≤ 上限 16（未超限；内核在 depth>16 时报错，试 17）');
    expect(last('XREF NESTPROBE')).toBe('XREF 嵌套深度超限（当前 17，上限 16）— 见 XREFNEST / XREFMATRIX');
    expect(last('XREF NESTPROBE -1')).toBe('Usage: XREF NESTPROBE [depth]  （非负整数；默认 17）');
    expect(last('XREF ATTACH =x.dxf')).toBe('Usage: XREF ATTACH name=path');
    expect(last('XREF DETACH')).toBe('Usage: XREF DETACH <name>');
    app.execute('XREF LIST');
    expect(outputLines(app).slice(-3)).toEqual([
      '已附加 2 个外部参照:', '  base = C:/plans/base.dxf [loaded]', '  site = site.dxf [unloaded overlay]',
    ]);
    app.execute('XREF ATTACH base = C:/plans/base.dxf');
    const attach = log.of('xref_command').find(([a]) => a === 'attach')!;
    expect(JSON.parse(String(attach[1]))).toMatchObject({ name: 'base', path: 'C:/plans/base.dxf' });
  });

  it('ATTVISIBLE switches and flips the attribute display', async () => {
    const { app } = await pageApp({});
    app.execute('ATTVISIBLE OFF');
    expect(getAttributesVisible()).toBe(false);
    app.execute('ATTVISIBLE');
    expect(getAttributesVisible()).toBe(true);
    expect(outputLines(app).at(-1)).toBe('ATTVISIBLE: 已切换为 显示');
  });
});

describe('reference files in the desktop host', () => {
  it('come from the host dialog and are read by the host at exactly the chosen path', async () => {
    const host = fakeHost({
      open_file_dialog: () => '/home/u/plans/base.dxf',
      read_dxf_file: ({ path }) => `0\nEOF\n${String(path)}`,
    });
    const panel = new XrefPanel(document.body);
    panel.toggle(true);
    const asked: string[][] = [];
    panel.onXrefAction((action, name, path, text) => asked.push([action, name, path, text ?? '']));
    panel.setFileSource(hostXrefFileSource(host.shell));
    panel.root.querySelector<HTMLButtonElement>('button[data-action=ATTACH]')!.click();
    await vi.waitFor(() => expect(asked).toHaveLength(1));
    expect(asked[0]).toEqual(['ATTACH', 'base', '/home/u/plans/base.dxf', '0\nEOF\n/home/u/plans/base.dxf']);
    expect(host.commands()).toEqual(['open_file_dialog', 'read_dxf_file']);
    expect(host.argsOf('read_dxf_file')).toEqual([{ path: '/home/u/plans/base.dxf' }]);

    // A cancelled dialog reads nothing; a refused read is reported, not attached.
    const cancelled = fakeHost({ open_file_dialog: () => null });
    panel.setFileSource(hostXrefFileSource(cancelled.shell));
    panel.root.querySelector<HTMLButtonElement>('button[data-action=OVERLAY]')!.click();
    await vi.waitFor(() => expect(cancelled.commands()).toEqual(['open_file_dialog']));
    const errors: string[] = [];
    const refused = fakeHost({
      open_file_dialog: () => '/tmp/x.dxf',
      read_dxf_file: () => { throw new Error('读取文件失败: 拒绝访问'); },
    });
    panel.setFileSource(hostXrefFileSource(refused.shell), (m) => errors.push(m));
    panel.root.querySelector<HTMLButtonElement>('button[data-action=ATTACH]')!.click();
    await vi.waitFor(() => expect(errors).toEqual(['读取文件失败: 拒绝访问']));
    expect(asked).toHaveLength(1);
  });
});
