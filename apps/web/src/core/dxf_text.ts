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
