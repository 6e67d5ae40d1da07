import { beforeEach, describe, expect, it } from 'vitest';
import {
  blockStore, defineAttribute, handleINSERT, insertStore, syncAttributes,
} from '../../src/core/block_attributes';
import { XREF_NEST_POLICY, formatXrefNestPolicy } from '../../src/core/layer_xref_commands';

describe('block-attribute store', () => {
  beforeEach(() => {
    blockStore.blocks.clear();
    for (const r of insertStore.getAll()) insertStore.remove(r.id);
    blockStore.setCurrentBlock('*Model_Space');
  });

  it('stores tags in upper case on the current block', () => {
    defineAttribute({ tag: 'room', prompt: 'Room?', default: 'A1' });
    expect(blockStore.get('*Model_Space')!.attributeDefs).toEqual([{ tag: 'ROOM', prompt: 'Room?', defaultValue: 'A1' }]);
  });

  it('synchronises inserts: keeps known values, adds defaults, drops unknown tags', () => {
    blockStore.setCurrentBlock('door');
    defineAttribute({ tag: 'A', prompt: '', default: 'a' });
    defineAttribute({ tag: 'B', prompt: '', default: 'b' });
    const kept = insertStore.add('door', 0, 0, { A: 'mine', X: 'gone' });
    insertStore.add('nosuch', 0, 0, {});  // synchronised against the current block "door"
    expect(syncAttributes('door')).toEqual({ synced: 1, added: 1, removed: 1 });
    expect(insertStore.get(kept.id)!.attributes).toEqual({ A: 'mine', B: 'b' });
    expect(syncAttributes()).toEqual({ synced: 2, added: 2, removed: 0 });
    blockStore.setCurrentBlock('empty');
    expect(syncAttributes('nosuch')).toEqual({ synced: 0, added: 0, removed: 0 });
  });

  it('asks for values in definition order, and not at all for a block without a record', async () => {
    blockStore.setCurrentBlock('tag');
    defineAttribute({ tag: 'n', prompt: 'Number?', default: '1' });
    defineAttribute({ tag: 'm', prompt: 'Mark?', default: 'x' });
    const asked: string[] = [];
    const r = await handleINSERT('tag', (prompt, def) => { asked.push(prompt); return `${def}!`; });
    expect(asked).toEqual(['Number?', 'Mark?']);
    expect(r).toEqual({ blockName: 'tag', attributes: { N: '1!', M: 'x!' } });
    expect(await handleINSERT('none', () => { throw new Error('asked'); })).toBeNull();
  });

  it('keeps insert numbers growing after removals', () => {
    const first = insertStore.add('b', 0, 0, {});
    insertStore.remove(first.id);
    const second = insertStore.add('b', 0, 0, {});
    expect(Number(second.id.slice('INSERT_'.length))).toBe(Number(first.id.slice('INSERT_'.length)) + 1);
  });

  it('states the nesting limit the kernel enforces', () => {
    expect(XREF_NEST_POLICY.overLimitTemplate(17)).toBe('XREF 嵌套深度超限（当前 17，上限 16）— 见 XREFNEST / XREFMATRIX');
    expect(formatXrefNestPolicy()[0]).toContain('16');
  });
});
