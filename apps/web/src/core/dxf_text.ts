// The text of a DXF file's bytes. Files before R2007 keep their texts in the code page their
// $DWGCODEPAGE names; later ones, and any that is valid UTF-8, are UTF-8. The kernel decodes the
// bytes it is handed by the same rule, so a file reads the same whichever road brings it.

/** TextDecoder labels of the $DWGCODEPAGE values the kernel decodes too. */
const CODE_PAGE_LABELS: Record<string, string> = {
  ANSI_874: 'windows-874', ANSI_932: 'shift_jis', ANSI_936: 'gbk', ANSI_949: 'euc-kr',
  ANSI_950: 'big5', ANSI_1250: 'windows-1250', ANSI_1251: 'windows-1251', ANSI_1252: 'windows-1252',
  ANSI_1253: 'windows-1253', ANSI_1254: 'windows-1254', ANSI_1255: 'windows-1255',
  ANSI_1256: 'windows-1256', ANSI_1257: 'windows-1257', ANSI_1258: 'windows-1258',
  DOS866: 'ibm866', GB2312: 'gbk', BIG5: 'big5',
};

/** The value line of a header variable: the line after the group code that follows its name. */
function headerValue(lines: string[], name: string): string | undefined {
  for (let i = 0; i + 2 < lines.length; i++) {
    if (lines[i].trim() === 'ENDSEC') return undefined;
    if (lines[i].trim() === name) return lines[i + 2].trim();
  }
  return undefined;
}

export function dxfTextOf(bytes: Uint8Array): string {
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    // Not UTF-8: the code page the header names, read from its ASCII lines.
  }
  const head = new TextDecoder('windows-1252').decode(bytes.subarray(0, 1 << 16)).split('\n');
  const version = headerValue(head, '$ACADVER') ?? '';
  const page = (headerValue(head, '$DWGCODEPAGE') ?? '').toUpperCase();
  const legacy = !(version.startsWith('AC') && version >= 'AC1021');
  const label = legacy ? CODE_PAGE_LABELS[page] : undefined;
  return new TextDecoder(label ?? 'utf-8').decode(bytes);
}

/** Whether the bytes are UTF-8 as a fatal TextDecoder reads it: no overlong forms, surrogates or code points past U+10FFFF. */
export function isUtf8(bytes: Uint8Array): boolean {
  const n = bytes.length;
  let i = 0;
  while (i < n) {
    const b = bytes[i]!;
    if (b < 0x80) {
      i += 1;
      continue;
    }
    let need: number;
    let lo = 0x80;
    let hi = 0xbf;
    if (b >= 0xc2 && b <= 0xdf) need = 1;
    else if (b >= 0xe0 && b <= 0xef) {
      need = 2;
      if (b === 0xe0) lo = 0xa0;
      else if (b === 0xed) hi = 0x9f;
    } else if (b >= 0xf0 && b <= 0xf4) {
      need = 3;
      if (b === 0xf0) lo = 0x90;
      else if (b === 0xf4) hi = 0x8f;
    } else return false;
    if (i + need >= n) return false;
    const second = bytes[i + 1]!;
    if (second < lo || second > hi) return false;
    for (let k = 2; k <= need; k++) {
      const c = bytes[i + k]!;
      if (c < 0x80 || c > 0xbf) return false;
    }
    i += need + 1;
  }
  return true;
}

/**
 * What the kernel is handed for a DXF file's bytes: the bytes as read when they are UTF-8 (the
 * kernel reads them as the text above would be), the text decoded here otherwise, so that a
 * legacy code page is read by the platform's decoder whatever the kernel was built with.
 */
export function dxfSourceOf(bytes: Uint8Array): string | Uint8Array {
  return isUtf8(bytes) ? bytes : dxfTextOf(bytes);
}

/** Bytes checked between two waits: a large file is checked without holding the page's thread. */
const CHECK_PART = 2 << 20;

/**
 * dxfSourceOf for a large file, checked a part at a time with `between` awaited between parts.
 * Parts end before an ASCII byte, which no UTF-8 sequence holds, so each is checked alone.
 */
export async function dxfSourceInParts(bytes: Uint8Array, between: () => Promise<void>): Promise<string | Uint8Array> {
  const n = bytes.length;
  for (let at = 0; at < n;) {
    let end = Math.min(n, at + CHECK_PART);
    while (end < n && bytes[end]! >= 0x80) end++;
    if (!isUtf8(bytes.subarray(at, end))) return dxfTextOf(bytes);
    at = end;
    if (at < n) await between();
  }
  return bytes;
}
