import { describe, expect, it, vi } from 'vitest';
import { dropPaths, FILE_DROP_EVENT, MENU_EVENTS, ShellBridge, shellErrorText } from '../../src/core/shell_bridge';
import { fakeHost } from '../support/fake_shell';

describe('shell bridge in a plain browser', () => {
  it('finds no host, subscribes nothing and refuses calls', async () => {
    const shell = new ShellBridge({});
    expect(shell.isDesktopShell).toBe(false);
    expect(shell.api).toBeNull();
    await expect(shell.invoke('read_dxf_file', { path: '/a.dxf' })).rejects.toThrow(/unavailable/);
    expect(() => shell.logDebug('x')).not.toThrow();
  });

  it('takes an injected object without an invoke function for a browser', () => {
    expect(new ShellBridge({ __SHELL__: { core: {} } }).isDesktopShell).toBe(false);
    expect(new ShellBridge({ __SHELL__: null }).isDesktopShell).toBe(false);
  });
});

describe('shell bridge in the host', () => {
  it.each(['core', 'root'] as const)('calls the host through invoke on %s', async (where) => {
    const host = fakeHost({ read_dxf_file: ({ path }) => `text of ${String(path)}` }, where);
    expect(host.shell.isDesktopShell).toBe(true);
    await expect(host.shell.invoke('read_dxf_file', { path: '/a.dxf' })).resolves.toBe('text of /a.dxf');
    expect(host.calls).toEqual([['read_dxf_file', { path: '/a.dxf' }]]);
  });

  it('subscribes once to the 23 menu events and the drop event', () => {
    const host = fakeHost();
    expect(host.subscribed().sort()).toEqual([...MENU_EVENTS, FILE_DROP_EVENT].sort());
    expect(MENU_EVENTS).toHaveLength(23);
  });

  it('calls the listeners of a menu event in registration order, whatever the payload', () => {
    const host = fakeHost();
    const seen: string[] = [];
    host.shell.onMenuEvent('menu-save', () => seen.push('first'));
    host.shell.onMenuEvent('menu-save', () => seen.push('second'));
    host.shell.onMenuEvent('menu-open', () => seen.push('open'));
    host.emit('menu-save', { anything: 1 });
    expect(seen).toEqual(['first', 'second']);
  });

  it.each([
    ['a bare list', ['/d/a.dxf', '/d/b.dxf']],
    ['a record with paths', { paths: ['/d/a.dxf', '/d/b.dxf'], position: { x: 1, y: 2 } }],
  ])('hands only the first dropped path on, from %s', (_, payload) => {
    const host = fakeHost();
    const drop = vi.fn();
    host.shell.onFileDrop(drop);
    host.emit(FILE_DROP_EVENT, payload);
    expect(drop.mock.calls).toEqual([['/d/a.dxf']]);
  });

  it.each([[null], [{}], [[]], ['/d/a.dxf'], [{ paths: 'x' }]])('ignores the drop payload %j', (payload) => {
    const host = fakeHost();
    const drop = vi.fn();
    host.shell.onFileDrop(drop);
    host.emit(FILE_DROP_EVENT, payload);
    expect(drop).not.toHaveBeenCalled();
  });

  it('sends debug lines and ignores their failure', async () => {
    const host = fakeHost({ debug_log: () => { throw '日志失败'; } });
    host.shell.logDebug('hello');
    await Promise.resolve();
    expect(host.calls).toEqual([['debug_log', { msg: 'hello' }]]);
  });

  it('answers null for a cancelled save dialog and the path otherwise', async () => {
    let answer: unknown = null;
    const host = fakeHost({ save_file_dialog: () => answer });
    await expect(host.shell.saveFileDialog()).resolves.toBeNull();
    answer = '/home/u/a.dxf';
    await expect(host.shell.saveFileDialog()).resolves.toBe('/home/u/a.dxf');
  });
});

describe('host texts', () => {
  it('reads error texts whether they come as texts or errors', () => {
    expect(shellErrorText('读取文件失败: x')).toBe('读取文件失败: x');
    expect(shellErrorText(new Error('boom'))).toBe('boom');
    expect(shellErrorText({ message: 'm' })).toBe('m');
  });

  it('lists paths of both payload forms', () => {
    expect(dropPaths(['a', 3, '', 'b'])).toEqual(['a', 'b']);
    expect(dropPaths({ paths: ['c'] })).toEqual(['c']);
  });
});
