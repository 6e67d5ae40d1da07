import { beforeAll, describe, expect, it } from 'vitest';
import type { KernelModule } from '../../src/bridge/kernel_types';
import { dxfSourceOf, dxfTextOf, isUtf8 } from '../../src/core/dxf_text';
import { loadNodeKernel, newEngine } from '../support/node_kernel';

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

describe('the kernel reads a legacy file\'s bytes as the page decodes its text', () => {
  let kernel: KernelModule;
  beforeAll(async () => {
    kernel = await loadNodeKernel();
  });

  /** The TEXT value of the drawing the engine holds, as it saves it. */
  const savedValue = (engine: ReturnType<typeof newEngine>) => {
    const lines = (engine.save_dxf_to_string() as string).split('\n');
    return lines[lines.findIndex((l, i) => l.trim() === '1' && lines[i - 2]?.trim() === '40') + 1];
  };

  it.each([
    ['Shift-JIS with the NEC and IBM rows and full-width marks', 'ANSI_932',
      [0x5c, 0x7e, 0x87, 0x40, 0xb1, 0x81, 0x60, 0xfa, 0x40, 0xed, 0x40, 0x81, 0x5f, 0x81, 0x91, 0x81, 0xca]],
    ['GBK', 'ANSI_936', [0xcd, 0xbc, 0xb2, 0xe3, 0x31]],
  ])('%s', (_name, page, value) => {
    const head = `0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n9\n$DWGCODEPAGE\n3\n${page}\n0\nENDSEC\n`
      + '0\nSECTION\n2\nENTITIES\n0\nTEXT\n8\n0\n10\n0\n20\n0\n40\n1\n1\n';
    const ascii = (s: string) => Array.from(s, (c) => c.charCodeAt(0));
    const bytes = new Uint8Array([...ascii(head), ...value, ...ascii('\n0\nENDSEC\n0\nEOF\n')]);
    const byteRoad = newEngine(kernel);
    byteRoad.dxf_text_buffer(bytes.length).set(bytes);
    expect(JSON.parse(byteRoad.open_dxf_document_buffer(bytes.length)).status).toBe('ok');
    const textRoad = newEngine(kernel);
    expect(JSON.parse(textRoad.load_dxf(dxfTextOf(bytes))).status).toBe('ok');
    expect(savedValue(byteRoad)).toBe(savedValue(textRoad));
    expect(savedValue(textRoad)).toBe(dxfTextOf(bytes).split('\n').at(-6));
  });
});
