// Small DXF drawings written from group pairs, for the browser suites that open them through the
// page's file input.

/** DXF text from group pairs; `tables` and `blocks` are whole table and block records. */
export function dxfDrawing(
  entities: (string | number)[][], tables: (string | number)[][] = [], blocks: (string | number)[][] = [],
): string {
  const pairs: (string | number)[] = [
    0, 'SECTION', 2, 'HEADER', 9, '$ACADVER', 1, 'AC1015', 9, '$LTSCALE', 40, 1, 0, 'ENDSEC',
    0, 'SECTION', 2, 'TABLES', ...tables.flat(), 0, 'ENDSEC',
    0, 'SECTION', 2, 'BLOCKS', ...blocks.flat(), 0, 'ENDSEC',
    0, 'SECTION', 2, 'ENTITIES', ...entities.flat(), 0, 'ENDSEC', 0, 'EOF',
  ];
  const lines: string[] = [];
  for (let i = 0; i < pairs.length; i += 2) lines.push(String(pairs[i]), String(pairs[i + 1]));
  return lines.join('\n') + '\n';
}
