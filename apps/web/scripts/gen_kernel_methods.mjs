// Writes the page's declaration of the engine's methods (src/bridge/kernel_methods.generated.ts)
// from the kernel's one method table, kernel/cad-wasm/bindings/engine_methods.inc.
// Usage: node scripts/gen_kernel_methods.mjs [--check]; --check only reports a stale file (exit 1).
import { readFileSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

export const TABLE_PATH = fileURLToPath(new URL('../../../kernel/cad-wasm/bindings/engine_methods.inc', import.meta.url));
export const OUTPUT_PATH = fileURLToPath(new URL('../src/bridge/kernel_methods.generated.ts', import.meta.url));

const ARGUMENT_TYPES = {
  text: 'string', utf8: 'string', bytes: 'KernelBytes', real: 'number', int32: 'number', uint32: 'number',
  flags16: 'number', opt_real: 'number', id64: 'bigint', flag: 'boolean',
};

const REPLY_TYPES = {
  text: 'string', maybe_text: 'string | undefined', number: 'number', flag: 'boolean', version: 'bigint',
  bytes: 'Uint8Array', bytes_view: 'Uint8Array', blocks_view: 'Uint8Array[]', none: 'void',
};

// Names a page type may use without an import.
const BUILT_IN_TYPES = new Set(['Record', 'Array', 'Uint8Array', 'Partial', 'Readonly']);

/** The text between a row's opening parenthesis at `open` and its match. */
function balanced(text, open) {
  let depth = 0;
  for (let i = open; i < text.length; i++) {
    if (text[i] === '(') depth++;
    if (text[i] === ')' && --depth === 0) return text.slice(open + 1, i);
  }
  throw new Error(`unbalanced parentheses: ${text}`);
}

function parseRow(line, lineNo) {
  const fail = (why) => { throw new Error(`engine_methods.inc:${lineNo}: ${why}: ${line}`); };
  // A method row names the engine service that holds the method first: (service, name, ...).
  const head = /^ENGINE_(?:METHOD\(\s*\w+\s*,|ADAPTER\()\s*(\w+)\s*,\s*/.exec(line);
  if (!head) fail('not a row');
  const open = line.indexOf('(');
  if (balanced(line, open).length !== line.length - open - 2) fail('the row is not one parenthesised list');
  const rest = line.slice(head[0].length, -1).trim();
  if (!rest.endsWith(')')) fail('the arguments are not a parenthesised list');
  // The argument list is the last parenthesised group; the reply is everything before its comma.
  let depth = 0;
  let start = -1;
  for (let i = rest.length - 1; i >= 0; i--) {
    if (rest[i] === ')') depth++;
    if (rest[i] === '(' && --depth === 0) { start = i; break; }
  }
  const argText = rest.slice(start + 1, -1).trim();
  const replyText = rest.slice(0, start).trim().replace(/,$/, '').trim();
  const name = head[1];
  const args = argText === '' ? [] : argText.split(',').map((part) => {
    const m = /^(\w+)\s+(\w+)$/.exec(part.trim());
    if (!m) fail(`argument "${part.trim()}" is not "kind name"`);
    if (!(m[1] in ARGUMENT_TYPES)) fail(`unknown argument kind ${m[1]}`);
    return { kind: m[1], name: m[2] };
  });
  const firstOptional = args.findIndex((a) => a.kind === 'opt_real');
  if (firstOptional >= 0 && args.slice(firstOptional).some((a) => a.kind !== 'opt_real')) {
    fail('optional arguments must come last');
  }
  const json = /^(json|json_throws)\((.*)\)$/.exec(replyText);
  let reply;
  if (json) reply = `JsonText<${json[2].trim()}>`;
  else if (replyText in REPLY_TYPES) reply = REPLY_TYPES[replyText];
  else fail(`unknown reply kind ${replyText}`);
  return { name, args, reply, pageType: json ? json[2] : '' };
}

/** The rows of the table in order, each with the comment lines directly above it. */
export function parseTable(text) {
  const rows = [];
  let comments = [];
  let gap = false;
  text.split('\n').forEach((raw, index) => {
    const line = raw.trim();
    if (line === '') {
      comments = [];
      gap = rows.length > 0;
    } else if (line.startsWith('//')) {
      comments.push(line);
    } else {
      rows.push({ ...parseRow(line, index + 1), comments, gapBefore: gap });
      comments = [];
      gap = false;
    }
  });
  const seen = new Set();
  for (const row of rows) {
    if (seen.has(row.name)) throw new Error(`engine_methods.inc: ${row.name} is listed twice`);
    seen.add(row.name);
  }
  return rows;
}

/** The declaration member of one row, as it stands in the interface. */
export function memberOf(row) {
  const params = row.args.map((a) => `${a.name}${a.kind === 'opt_real' ? '?' : ''}: ${ARGUMENT_TYPES[a.kind]}`);
  return `${row.name}(${params.join(', ')}): ${row.reply};`;
}

/** The type import, its names wrapped to lines of at most 110 characters. */
function importLines(names) {
  const lines = ['import type {'];
  for (const name of names) {
    const last = lines.length - 1;
    if (last > 0 && lines[last].length + name.length + 2 <= 110) lines[last] += ` ${name},`;
    else lines.push(`  ${name},`);
  }
  lines.push("} from './kernel_replies';");
  return lines;
}

export function generateKernelMethods(text) {
  const rows = parseTable(text);
  const imported = new Set(['JsonText', 'KernelBytes']);
  for (const row of rows) {
    for (const id of row.pageType.match(/\b[A-Z]\w*/g) ?? []) if (!BUILT_IN_TYPES.has(id)) imported.add(id);
  }
  const out = [
    '// Generated by scripts/gen_kernel_methods.mjs from kernel/cad-wasm/bindings/engine_methods.inc, the',
    '// one table of engine methods; change the table and run the script (make web runs it).',
    ...importLines([...imported].sort()),
    '',
    '/** The engine\'s methods as the page calls them: JSON replies carry the type they parse into. */',
    'export interface KernelMethods {',
  ];
  for (const row of rows) {
    if (row.gapBefore) out.push('');
    for (const c of row.comments) out.push(`  ${c}`);
    out.push(`  ${memberOf(row)}`);
  }
  out.push('}', '', '/** Every method of `KernelMethods`, in table order: the start-up check looks for each. */');
  out.push('export const KERNEL_METHOD_NAMES = [');
  for (const row of rows) out.push(`  '${row.name}',`);
  out.push('] as const satisfies readonly (keyof KernelMethods)[];', '');
  return out.join('\n');
}

/** Members of a declaration text by method name, to name what a stale file differs in. */
export function membersByName(text) {
  const members = new Map();
  for (const m of text.matchAll(/^ {2}(\w+)\((.*)$/gm)) members.set(m[1], m[0].trim());
  return members;
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const wanted = generateKernelMethods(readFileSync(TABLE_PATH, 'utf8'));
  let current = '';
  try { current = readFileSync(OUTPUT_PATH, 'utf8'); } catch { /* written below */ }
  if (process.argv.includes('--check')) {
    if (current !== wanted) {
      console.error(`${OUTPUT_PATH} is stale: run node scripts/gen_kernel_methods.mjs`);
      process.exit(1);
    }
  } else if (current !== wanted) {
    writeFileSync(OUTPUT_PATH, wanted);
  }
}
