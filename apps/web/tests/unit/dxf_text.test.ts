import { describe, expect, it } from 'vitest';
import { dxfSourceOf, dxfTextOf, isUtf8 } from '../../src/core/dxf_text';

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

describe('isUtf8 agrees with a fatal TextDecoder', () => {
  const fatal = (bytes: Uint8Array) => {
    try {
      new TextDecoder('utf-8', { fatal: true }).decode(bytes);
      return true;
    } catch {
      return false;
    }
  };
  it.each([
    ['ASCII', [0x30, 0x0a, 0x4c]],
    ['two, three and four bytes', [0xc3, 0xa9, 0xe5, 0x9b, 0xbe, 0xf0, 0x9f, 0x98, 0x80]],
    ['the last code point', [0xf4, 0x8f, 0xbf, 0xbf]],
    ['past the last code point', [0xf4, 0x90, 0x80, 0x80]],
    ['an overlong slash', [0xc0, 0xaf]],
    ['an overlong three-byte form', [0xe0, 0x80, 0xaf]],
    ['an encoded surrogate', [0xed, 0xa0, 0x80]],
    ['a lone continuation byte', [0x41, 0x80]],
    ['a sequence cut at the end', [0x41, 0xe5, 0x9b]],
    ['a lead byte then ASCII', [0xe5, 0x41, 0x42]],
    ['a GBK byte pair', [0xcd, 0xbc]],
  ])('%s', (_name, bytes) => {
    const data = new Uint8Array(bytes);
    expect(isUtf8(data)).toBe(fatal(data));
  });

  it('hands UTF-8 bytes over as they are and decodes a legacy code page', () => {
    const utf8 = dxfBytes('AC1015', 'ANSI_1252', [0xe5, 0x9b, 0xbe]);
    expect(dxfSourceOf(utf8)).toBe(utf8);
    expect(valueOf(dxfSourceOf(dxfBytes('AC1015', 'ANSI_936', [0xcd, 0xbc, 0xb2, 0xe3, 0x31])) as string)).toBe('图层1');
  });
});
