// The information tables the dispatcher prints on request: what the program can and cannot do
// (LIMITATIONS), the DWG reader's coverage (DWGIMPORT), what EXPLODE gives for each kind
// (EXPLODEMATRIX), how grips act on a multiple selection (GRIPINFO), the SPLINEDIT options
// (SPLINEDITMATRIX) and the external-reference policy (XREFMATRIX, XREFNEST). Each states only
// what the program does.
import { t } from '../i18n/i18n';
import { EXPLODE_CLIP_NOTE } from './texts';

export type SupportStatus = 'D' | 'P' | 'X';

export const capabilityLines: readonly string[] = [
  '能力与限制:',
  '· 文件: 读写 DXF（保存为 R2013 AC1027）；DWG 只读（R13–R2000 内置解码，更新版本需转换器）',
  '· 二维绘图与编辑: 直线、多段线、圆弧、样条、文字、标注、图案填充、块；修改命令一步一撤销',
  '· 三维: 无三维建模与 ACIS 实体；3DFACE/3DMESH 仅按线框显示',
  '· 打印: SVG/PDF 由页面生成，无系统打印机驱动',
  '· 外部参照: 浏览器中无法读取本机文件，附着需桌面版',
];

export const plotLimitNote = 'PLOT: 输出 SVG/PDF，或经系统打印对话框打印；不驱动绘图仪';
export const pageSetupLimitNote = 'PAGESETUP: 图纸尺寸、方向、比例与边距保存在布局中';
export const explodeClipNote = EXPLODE_CLIP_NOTE;
export const xrefBrowserNote = 'XREF: 浏览器无法按路径读取本机文件，请用桌面版附着外部参照';

export interface DwgSupportRow {
  category: string;
  status: SupportStatus;
  detail: string;
}

export const dwgSupportMatrix: readonly DwgSupportRow[] = [
  { category: 'R2000 (AC1015)', status: 'D', detail: '图层、线型、块、实体、属性' },
  { category: 'R13/R14 (AC1012/AC1014)', status: 'D', detail: '图层、块、实体' },
  { category: 'R2004 及更新 (AC1018+)', status: 'X', detail: '需先转换为 DXF 或 R2000 DWG' },
  { category: '标注', status: 'P', detail: '按其图块显示，不保留关联' },
  { category: '代理对象与 ACIS 实体', status: 'X', detail: '跳过' },
];

export interface ExplodeRow {
  topic: string;
  status: SupportStatus;
  display: string;
  explode: string;
  evidence: string;
}

export const explodeMatrixRows: readonly ExplodeRow[] = [
  { topic: '多段线', status: 'D', display: '直线段与凸度圆弧', explode: '直线与圆弧', evidence: '分解后端点与弧长不变' },
  { topic: '块参照', status: 'D', display: '块定义按插入变换', explode: '块内实体的副本（嵌套展平）与可见属性的文字', evidence: '图层 0 的实体取参照的图层与颜色' },
  { topic: '非等比缩放的圆/弧', status: 'D', display: '椭圆', explode: '椭圆或椭圆弧', evidence: '共轭半轴映射' },
  { topic: '标注', status: 'P', display: '标注图块', explode: '文字与直线', evidence: '箭头按线段给出' },
  { topic: '多线', status: 'D', display: '各元素平行线', explode: '路径上的直线', evidence: '' },
  { topic: '带 XCLIP 的块参照', status: 'P', display: '按剪裁边界显示', explode: '完整块内容', evidence: '剪裁边界不保留' },
];

export const multiGripPolicy = {
  id: 'hit-only',
  title: '多对象夹点编辑策略',
  summary: '多选时拖动夹点只编辑被点中的对象',
  onHitMessage: '多选夹点: 仅编辑点中的对象，其余对象保持选中',
  alternativesRejected: ['同时拉伸所有选中对象的重合夹点', '按选择集整体移动'],
  modesHint: '热夹点上按 Enter/空格 在 拉伸/移动/旋转/缩放/镜像 之间切换',
} as const;

export interface SplineditOptionRow {
  opt: string;
  status: SupportStatus;
  detail: string;
}

export const splineditOptionRows: readonly SplineditOptionRow[] = [
  { opt: '闭合/打开 (C/O)', status: 'D', detail: '保持曲线连续' },
  { opt: '移动顶点 (M)', status: 'D', detail: '控制点移动' },
  { opt: '添加/删除控制点', status: 'D', detail: '插入节点，曲线不变' },
  { opt: '提升阶数 (E)', status: 'D', detail: '曲线不变' },
  { opt: '权值 (W)', status: 'D', detail: '有理样条' },
  { opt: '反转 (R)', status: 'D', detail: '' },
  { opt: '拟合数据 (F)', status: 'X', detail: '未实现' },
  { opt: '合并 (J)', status: 'X', detail: '未实现' },
  { opt: '转换为多段线 (P)', status: 'X', detail: '未实现' },
  { opt: '节点/切线/放弃', status: 'X', detail: '未实现' },
];

export const xrefNestPolicy = {
  maxDepth: 16,
  firstOverLimitDepth: 17,
  overLimitTemplate: (depth: number) => t`XREF: 嵌套深度 ${depth} 超过上限 16，超出部分不加载`,
};

const mark = (status: SupportStatus, partial = '🟡') => (status === 'D' ? '✅' : status === 'P' ? partial : '❌');

export function formatXrefMatrix(): string[] {
  return [
    t('═══ 外部参照支持 ═══'),
    `✅ ${t('附着/覆盖/重载/拆离 (XREF)')}`,
    `✅ ${t('剪裁边界 (XCLIP NEW)')}`,
    `🟡 ${t('参照文件的内容: 需桌面版读取')}`,
    t(xrefBrowserNote),
  ];
}

export function formatXrefNestPolicy(): string[] {
  return [
    t`═══ 外部参照嵌套 ═══`,
    t`最大嵌套深度: ${xrefNestPolicy.maxDepth}`,
    xrefNestPolicy.overLimitTemplate(xrefNestPolicy.firstOverLimitDepth),
  ];
}

export function formatDwgSupport(): string[] {
  return [
    t('═══ DWG 导入支持矩阵（诚实标注）═══'),
    ...dwgSupportMatrix.map((r) => `${mark(r.status)} ${t(r.category)}: ${t(r.detail)} [${r.status}]`),
    '',
    t('说明: P=部分支持, X=不支持, D=完整支持'),
    t('桌面版与浏览器都用内核自带的 DWG 读取器（R13–R2000）；更新版本需外部转换器'),
  ];
}

export function formatExplodeMatrix(): string[] {
  const lines = [t('═══ EXPLODE ↔ 显示语义对照 ═══'), t('说明: D=对齐, P=部分/诚实差异, X=不做')];
  for (const r of explodeMatrixRows) {
    lines.push(`${mark(r.status)} ${t(r.topic)} [${r.status}]`);
    lines.push(`   ${t('显示: ')}${t(r.display)}`, `   ${t('分解: ')}${t(r.explode)}`, `   ${t('证据: ')}${t(r.evidence)}`);
  }
  lines.push('', t(explodeClipNote));
  return lines;
}

export function formatGripPolicy(): string[] {
  const p = multiGripPolicy;
  return [
    `═══ ${t(p.title)} ═══`,
    `${t('选定: ')}${p.id} — ${t(p.summary)}`,
    `${t('回显: ')}${t(p.onHitMessage)}`,
    ...p.alternativesRejected.map((a) => `${t('不做: ')}${t(a)}`),
    t(p.modesHint),
  ];
}

export function formatSplineditMatrix(): string[] {
  return [
    t('═══ SPLINEDIT 选项矩阵 ═══'),
    t('说明: D=可用, P=部分, X=未实现（选中即 Error，不静默）'),
    ...splineditOptionRows.map((r) => `${mark(r.status)} ${t(r.opt)} [${r.status}]: ${t(r.detail)}`),
  ];
}
