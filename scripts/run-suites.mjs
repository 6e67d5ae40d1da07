// Runs every test suite, prints one summary line per suite and a final "N passed, M failed" line,
// and exits non-zero when anything failed. Counts come from the suites' JUnit-style reports.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { cpus } from 'node:os';

const root = resolve(new URL('..', import.meta.url).pathname);
const results = join(root, 'build', 'test-results');
rmSync(results, { recursive: true, force: true });
mkdirSync(results, { recursive: true });

function run(cmd, args, opts = {}) {
  console.log(`\n==> ${[cmd, ...args].join(' ')}`);
  const r = spawnSync(cmd, args, { stdio: 'inherit', cwd: root, ...opts });
  return r.status === 0;
}

// Counts <testcase> elements of JUnit-style XML files; a case with <failure> or <error> failed,
// one with <skipped> or result="skipped" is neither. Failed cases are named so the summary at the
// end of a long log says which ones broke.
function countJunit(files) {
  let passed = 0, failed = 0, skipped = 0;
  const failures = [];
  for (const f of files) {
    const chunks = readFileSync(f, 'utf8').split(/<testcase\b/).slice(1);
    for (const c of chunks) {
      const body = c.split(/<\/testcase>|<testcase\b/)[0];
      if (/<failure\b|<error\b/.test(body)) {
        failed++;
        const attr = (key) => ((new RegExp(`\\b${key}="([^"]*)"`).exec(body) ?? [])[1] ?? '')
          .replace(/&quot;/g, '"').replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&amp;/g, '&');
        const message = attr('message').split(/\n|&#10;/)[0].slice(0, 200);
        failures.push(`${attr('classname')} > ${attr('name')}${message ? `: ${message}` : ''}`);
      } else if (/<skipped\b|result="skipped"/.test(body)) skipped++;
      else passed++;
    }
  }
  return { passed, failed, skipped, failures };
}

function xmlFiles(dir) {
  return existsSync(dir) ? readdirSync(dir).filter((f) => f.endsWith('.xml')).map((f) => join(dir, f)) : [];
}

// Each suite's wall time is the time since the previous suite ended.
const suites = [];
let suiteStart = Date.now();
function suite(name, ok, counts) {
  // A runner that failed without reporting a failing case still fails its suite.
  if (!ok && counts.failed === 0) counts.failed = 1;
  const seconds = (Date.now() - suiteStart) / 1000;
  suites.push({ name, seconds, ...counts });
  suiteStart = Date.now();
}

// 1. Native kernel and host logic through CTest; each GoogleTest binary writes its own report.
{
  const dir = join(results, 'ctest');
  const ok = run('ctest', ['--test-dir', 'build/native', '--output-on-failure', '--no-tests=error', '-j2'], {
    env: { ...process.env, GTEST_OUTPUT: `xml:${dir}/` },
  });
  suite('ctest (native kernel and host logic)', ok, countJunit(xmlFiles(dir)));
}

// 1b. The same native tests built with AddressSanitizer and UndefinedBehaviorSanitizer
// (`make asan`); a sanitizer report ends the test binary with a failure.
{
  const dir = join(results, 'asan');
  const ok = run('ctest', ['--test-dir', 'build/asan', '--output-on-failure', '--no-tests=error', '-j2'], {
    env: { ...process.env, GTEST_OUTPUT: `xml:${dir}/`,
      ASAN_OPTIONS: 'detect_leaks=1:abort_on_error=0', UBSAN_OPTIONS: 'print_stacktrace=1' },
  });
  suite('ctest under ASan + UBSan (native kernel)', ok, countJunit(xmlFiles(dir)));
}

// 2. Vitest: page units and the Node build of the kernel.
const web = join(root, 'apps', 'web');
for (const [name, config, file] of [
  ['vitest (page units, WASM kernel under Node)', 'vitest.config.ts', 'vitest.xml'],
  ['end-to-end (headless Chromium)', 'vitest.e2e.config.ts', 'e2e.xml'],
]) {
  const out = join(results, file);
  if (!existsSync(join(web, config))) {
    console.log(`\n==> ${name}: missing ${join(web, config)}`);
    suite(name, false, { passed: 0, failed: 1, skipped: 0 });
    continue;
  }
  const ok = run('npx', ['vitest', 'run', '--config', config, '--reporter=default',
    '--reporter=junit', `--outputFile.junit=${out}`], { cwd: web });
  suite(name, ok, countJunit(existsSync(out) ? [out] : []));
}

// 3. The desktop host in a real window under Xvfb: the smoke run through its menus, quitting
// with and without unsaved drawings driven by real keys, and printing from the plot preview. A
// missing script fails the suite: a suite that silently disappears must never read as a pass.
for (const [name, script] of [['host smoke (xvfb)', 'smoke.sh'], ['host quit with unsaved drawings (xvfb)', 'quit_with_changes.sh'],
  ['host print from the plot preview (xvfb)', 'print_plot.sh']]) {
  const path = join(root, 'apps', 'desktop', 'host', 'tests', script);
  if (!existsSync(path)) {
    console.log(`\n==> ${name}: missing script ${path}`);
    suite(name, false, { passed: 0, failed: 1, skipped: 0 });
  } else {
    const ok = run('bash', [path, join(root, 'build', 'native', 'apps', 'desktop', 'host', 'vexlora')]);
    suite(name, ok, { passed: ok ? 1 : 0, failed: ok ? 0 : 1, skipped: 0 });
  }
}

// 4. The libFuzzer harnesses of the DXF reader, the load-and-save road and the LISP entry: their
// kept regression cases and seeds replayed once (FUZZ_EACH=0); `make fuzz` searches for a minute each.
{
  const ok = run('make', ['--no-print-directory', 'fuzz', `JOBS=${process.env.JOBS ?? cpus().length}`,
    `FUZZ_EACH=${process.env.FUZZ_EACH ?? 0}`]);
  suite('fuzz replay (load_dxf, load-save-load, run_lisp, exchange JSON, read_dwg)', ok,
    { passed: ok ? 1 : 0, failed: ok ? 0 : 1, skipped: 0 });
}

// 5. Formatting: every C++ source of the repository follows .clang-format (apply it with
// `scripts/format`). A file that differs fails, named in the output.
{
  const name = 'format (clang-format)';
  console.log(`\n==> ${name}`);
  const listed = spawnSync('git', ['ls-files', '*.cpp', '*.h', '*.hpp', '*.inc', '*.cc'],
    { cwd: root, encoding: 'utf8' });
  const files = listed.status === 0
    ? listed.stdout.split('\n').filter((f) => f && !f.startsWith('tests/fixtures/')) : [];
  if (files.length === 0) {
    console.log('no C++ sources listed (is this a git checkout?)');
    suite(name, false, { passed: 0, failed: 1, skipped: 0 });
  } else {
    const r = spawnSync('clang-format', ['--dry-run', '--Werror', ...files],
      { cwd: root, encoding: 'utf8', maxBuffer: 64 << 20 });
    const bad = new Set();
    for (const line of (r.stderr ?? '').split('\n')) {
      const m = /^(.+?):\d+:\d+: error:/.exec(line);
      if (m) bad.add(m[1]);
    }
    for (const f of bad) console.log(`not formatted: ${f}`);
    const failed = r.status === 0 ? 0 : Math.max(bad.size, 1);
    suite(name, r.status === 0, { passed: files.length - bad.size, failed, skipped: 0 });
  }
}

// Stage times: the build stages `make test` timed (scripts/timed-stage), then each suite.
{
  console.log('\n==> stage times');
  const rows = [];
  const stages = join(root, 'build', 'stage-times.tsv');
  if (existsSync(stages)) {
    for (const line of readFileSync(stages, 'utf8').split('\n')) {
      const [name, seconds] = line.split('\t');
      if (name && seconds) rows.push([`build: ${name}`, Number(seconds)]);
    }
  }
  for (const s of suites) rows.push([s.name, s.seconds]);
  const clock = (t) => `${Math.floor(Math.round(t) / 60)}m${String(Math.round(t) % 60).padStart(2, '0')}s`;
  const width = Math.max(...rows.map(([n]) => n.length));
  for (const [name, seconds] of rows) console.log(`${name.padEnd(width)}  ${clock(seconds).padStart(7)}`);
  const total = rows.reduce((sum, [, seconds]) => sum + seconds, 0);
  console.log(`${'total'.padEnd(width)}  ${clock(total).padStart(7)}`);
}

console.log('\n==> summary');
let passed = 0, failed = 0;
for (const s of suites) {
  passed += s.passed;
  failed += s.failed;
  const skip = s.skipped ? `, ${s.skipped} skipped` : '';
  console.log(`${s.failed ? 'FAIL' : 'ok  '} ${s.name}: ${s.passed} passed, ${s.failed} failed${skip}`);
  for (const f of s.failures ?? []) console.log(`       failed: ${f}`);
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
