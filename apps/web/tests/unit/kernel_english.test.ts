// The page shows kernel texts as the kernel sends them, so a text the kernel can send must exist in
// both interface languages: in the message catalogue, which the kernel words in the page's
// language. The kernel's sources are read for Chinese string literals outside the catalogue; each
// is a text the English interface would show in Chinese. The few that remain are listed by file and
// the list may only shrink.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const kernelRoot = fileURLToPath(new URL('../../../../kernel/', import.meta.url));

// The catalogue holds each row's English itself (a native test checks none is missing); the
// command table's descriptions and the DWG import tables are not shown by the page.
const notScanned = /(messages\.inc|command_table\.inc|dwg_info\.cpp)$/;

// Texts that still reach the page in Chinese only, written by libraries below the command layer or
// by the GPU and LISP layers. Each is to move onto the catalogue; none may be added.
const knownChineseOnly: Record<string, string[]> = {
  'cad-core/src/xref.cpp': ['XREF 嵌套深度超限（当前 {}，上限 {}）— 见 XREFNEST / XREFMATRIX'],
  'cad-edit/src/spline_edit.cpp': [
    '不是样条曲线', '图层已锁定', '控制点索引 {} 超出范围 (共 {} 个)', '控制点索引 {} 超出范围',
    '无法删除：至少需要 {} 个控制点（当前阶数 {}）', '阶数必须在 2 到 6 之间',
    '控制点数量不足：阶数 {} 需要至少 {} 个控制点（当前 {} 个）', '无法在端点处添加控制点', '权值必须大于 0',
    '样条曲线已闭合', '控制点不足，无法闭合', '样条曲线未闭合', '控制点不足，无法打开', '不能与自身合并',
    '两条样条曲线的端点不相接', '精度必须在 1 到 99 之间',
  ],
  'cad-io-dwg/src/text.cpp': ['记录超出文件末尾', 'CRC 校验失败', '句柄与对象图不符', '数据无法解码'],
  'cad-io-dxf/src/reader.cpp': [
    '文件含无效字节，已替换为 \uFFFD，相关文字可能不完整', '文件中没有 DXF 段，图形为空', '文件不完整：',
    ' 段在文件末尾中断，其后的对象与其余各段已丢失', '文件不完整：缺少 EOF 结束标记，最后一段之后的内容可能已丢失',
  ],
  'cad-lisp/src/builtins_entity.cpp': ['选择对象:'],
  'cad-lisp/src/builtins_input.cpp': [
    '指定点:', '指定距离:', '指定角度:', '输入选项:', '输入实数:', '输入整数:', '输入字符串:', '指定第二点:', '选择对象:',
  ],
  'cad-render-webgl/include/cad/gl/test_renderer.h': ['渲染失败: …'],
  'cad-render-webgl/src/test_renderer.cpp': ['无法创建着色器', '无法创建程序', '着色器编译失败: ', '渲染失败: '],
  'cad-wasm/bindings/bindings.cpp': ['无法获取 WebGL2 上下文'],
};

function sourceFiles(dir: string, out: string[] = []): string[] {
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) {
      if (name !== 'tests') sourceFiles(path, out);
    } else if (/\.(cpp|h|inc)$/.test(name) && !notScanned.test(path)) {
      out.push(path);
    }
  }
  return out;
}

/** A C++ string literal's text: escapes decoded, "\xEF\xBF\xBD" byte runs read as UTF-8. */
function unescape(body: string): string {
  const bytes: number[] = [];
  const text = body.replace(/\\(x[0-9a-fA-F]{2}|.)/g, (_, e: string) => {
    if (e[0] === 'x') {
      bytes.push(parseInt(e.slice(1), 16));
      return '\u0000';
    }
    return e === 'n' ? '\n' : e === 't' ? '\t' : e;
  });
  const decoded = new TextDecoder().decode(new Uint8Array(bytes));
  return bytes.length ? text.replace(/\u0000+/, decoded) : text;
}

/** The Chinese literals of each kernel file, neighbouring literals joined as the compiler joins them. */
function chineseLiterals(): Record<string, string[]> {
  const found: Record<string, string[]> = {};
  for (const file of sourceFiles(kernelRoot)) {
    const source = readFileSync(file, 'utf8').replace(/^\s*\/\/.*$/gm, '');
    const texts = new Set<string>();
    for (const m of source.matchAll(/"(?:[^"\\\n]|\\.)*"(?:\s*"(?:[^"\\\n]|\\.)*")*/g)) {
      const text = [...m[0].matchAll(/"((?:[^"\\\n]|\\.)*)"/g)].map((p) => unescape(p[1]!)).join('');
      if (/[\u3400-\u9fff]/.test(text)) texts.add(text);
    }
    if (texts.size) found[relative(kernelRoot, file).split('\\').join('/')] = [...texts].sort();
  }
  return found;
}

describe('kernel texts outside the catalogue', () => {
  const found = chineseLiterals();

  it('reads the kernel sources', () => {
    expect(sourceFiles(kernelRoot).length).toBeGreaterThan(100);
  });

  it('adds no Chinese-only text the page could show', () => {
    const added = Object.entries(found).flatMap(([file, texts]) =>
      texts.filter((text) => !(knownChineseOnly[file] ?? []).includes(text)).map((text) => `${file}: ${text}`));
    expect(added).toEqual([]);
  });

  it('lists only texts still in the sources, so the list shrinks as they move to the catalogue', () => {
    const gone = Object.entries(knownChineseOnly).flatMap(([file, texts]) =>
      texts.filter((text) => !(found[file] ?? []).includes(text)).map((text) => `${file}: ${text}`));
    expect(gone).toEqual([]);
  });
});
