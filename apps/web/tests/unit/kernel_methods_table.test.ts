// The page's declaration of the engine's methods is generated from the kernel's method table: the
// committed file must be what the table gives today, and the generator must read rows faithfully.
import { readFileSync } from 'node:fs';
import { describe, expect, expectTypeOf, it } from 'vitest';
import {
  generateKernelMethods, memberOf, membersByName, OUTPUT_PATH, parseTable, TABLE_PATH,
} from '../../scripts/gen_kernel_methods.mjs';
import type { KernelReply } from '../../src/bridge/kernel_bridge';
import type { LayerRecord, StatusReply, ViewRecord } from '../../src/bridge/kernel_replies';

describe('the generated method declaration', () => {
  it('is what the method table gives (run node scripts/gen_kernel_methods.mjs when not)', () => {
    const wanted = generateKernelMethods(readFileSync(TABLE_PATH, 'utf8'));
    const committed = readFileSync(OUTPUT_PATH, 'utf8');
    const want = membersByName(wanted);
    const have = membersByName(committed);
    const stale = [...new Set([...want.keys(), ...have.keys()])].filter((name) => want.get(name) !== have.get(name));
    expect(stale, 'methods whose declaration differs from the table').toEqual([]);
    expect(committed).toBe(wanted);
  });

  it.each([
    ['ENGINE_METHOD(svc, clear, none, ())', 'clear(): void;'],
    ['ENGINE_METHOD(svc, load_dxf, json_throws(StatusReply), (utf8 dxf))', 'load_dxf(dxf: string): JsonText<StatusReply>;'],
    ['ENGINE_METHOD(svc, w2s, json_throws(Record<string, unknown>), (real x, real y))',
      'w2s(x: number, y: number): JsonText<Record<string, unknown>>;'],
    ['ENGINE_METHOD(svc, brk, json(StatusReply), (text id, real x1, opt_real x2, opt_real y2))',
      'brk(id: string, x1: number, x2?: number, y2?: number): JsonText<StatusReply>;'],
    ['ENGINE_METHOD(svc, open, json({ status?: string; id?: number }), (bytes data, flag merge))',
      'open(data: KernelBytes, merge: boolean): JsonText<{ status?: string; id?: number }>;'],
    ['ENGINE_METHOD(svc, remove, json(LayoutReply), (id64 id))', 'remove(id: bigint): JsonText<LayoutReply>;'],
    ['ENGINE_METHOD(svc, version, version, ())', 'version(): bigint;'],
    ['ENGINE_ADAPTER(name, maybe_text, ())', 'name(): string | undefined;'],
    ['ENGINE_METHOD(svc, list, bytes_view, ())', 'list(): Uint8Array;'],
  ])('reads %s', (row, member) => {
    expect(parseTable(row).map(memberOf)).toEqual([member]);
  });

  it.each([
    ['ENGINE_METHOD(svc, a, none, ())\nENGINE_METHOD(svc, a, flag, ())', 'a is listed twice'],
    ['ENGINE_METHOD(svc, a, none, (string s))', 'unknown argument kind string'],
    ['ENGINE_METHOD(svc, a, none, (real))', 'is not "kind name"'],
    ['ENGINE_METHOD(svc, a, json, ())', 'unknown reply kind json'],
    ['ENGINE_METHOD(svc, a, none, (opt_real x, real y))', 'optional arguments must come last'],
    ['ENGINE_METHOD(svc, a, none)', 'not a parenthesised list'],
  ])('refuses %s', (table, why) => {
    expect(() => parseTable(table)).toThrow(why);
  });

  it('keeps comments directly above rows and a gap between groups, and drops the header', () => {
    const text = '// header\n\n// Group\nENGINE_METHOD(svc, a, none, ())\n\n// Next\n// row note\nENGINE_METHOD(svc, b, flag, ())\n';
    expect(parseTable(text).map(({ name, comments, gapBefore }) => ({ name, comments, gapBefore }))).toEqual([
      { name: 'a', comments: ['// Group'], gapBefore: false },
      { name: 'b', comments: ['// Next', '// row note'], gapBefore: true },
    ]);
  });

  it('gives the bridge the parsed type of each JSON reply', () => {
    expectTypeOf<KernelReply<'view_json'>>().toEqualTypeOf<ViewRecord>();
    expectTypeOf<KernelReply<'modify_move'>>().toEqualTypeOf<StatusReply>();
    expectTypeOf<KernelReply<'layers_json'>>().toEqualTypeOf<LayerRecord[]>();
    expectTypeOf<KernelReply<'save_dxf_to_string'>>().toEqualTypeOf<unknown>();
  });
});
