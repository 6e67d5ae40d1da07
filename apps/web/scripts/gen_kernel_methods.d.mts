// Types of the method-declaration generator, for the tests that run it in memory.
export const TABLE_PATH: string;
export const OUTPUT_PATH: string;
export interface TableRow {
  name: string;
  args: { kind: string; name: string }[];
  reply: string;
  comments: string[];
  gapBefore: boolean;
}
export function parseTable(text: string): TableRow[];
export function memberOf(row: TableRow): string;
export function generateKernelMethods(text: string): string;
export function membersByName(text: string): Map<string, string>;
