import { describe, expect, it } from 'vitest';
import { dxfTextOf } from '../../src/core/dxf_text';

/** A header naming the version and code page, then a TEXT whose value is `value`. */
function dxfBytes(version: string, page: string, value: number[]): Uint8Array {
  const ascii = (s: string) => Array.from(s, (c) => c.charCodeAt(0));
  const head = ascii(`0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\n${version}\n9\n$DWGCODEPAGE\n3\n${page}\n0\nENDSEC\n0\nTEXT\n1\n`);
  return new Uint8Array([...head, ...value, ...ascii('\n0\nEOF\n')]);
}

const valueOf = (text: string) => text.split('\n')[text.split('\n').indexOf('TEXT') + 2];

describe('dxfTextOf', () => {
  it.each([
    ['GBK of an R2000 file', 'AC1015', 'ANSI_936', [0xcd, 0xbc, 0xb2, 0xe3, 0x31], '图层1'],
    ['Windows-1252 of an R2004 file', 'AC1018', 'ANSI_1252', [0x63, 0x61, 0x66, 0xe9], 'café'],
    ['Shift-JIS whose second byte is a backslash', 'AC1015', 'ANSI_932', [0x95, 0x5c, 0x41], '表A'],
    ['UTF-8 of an R2007 file naming GBK', 'AC1021', 'ANSI_936', [0xe5, 0x9b, 0xbe], '图'],
    ['UTF-8 already in an R2000 file', 'AC1015', 'ANSI_1252', [0xe5, 0x9b, 0xbe], '图'],
  ])('%s', (_name, version, page, value, want) => {
    expect(valueOf(dxfTextOf(dxfBytes(version, page, value)))).toBe(want);
  });
});
