// Fixed information lines the dispatcher prints.

export const HELP_LINE =
  '命令: LINE CIRCLE ARC RECTANGLE POLYLINE | MOVE COPY ROTATE SCALE MIRROR OFFSET | ERASE TRIM EXTEND FILLET | UNDO REDO | ZOOM E/P/W | OPEN SAVE | F3 捕捉 F7 栅格 F8 正交 F10 极轴 F11 追踪 F12 动态输入 | QSELECT | GRIPINFO | EXPLODEMATRIX | XREFMATRIX | XREFNEST | SPLINEDITMATRIX | LIMITATIONS';

export const ABOUT_LINE = 'Morvanta — 编译为 WebAssembly 的 CAD 内核，Canvas 2D 前端绘图';

export const EXPLODE_CLIP_NOTE = 'EXPLODE: 带 XCLIP 剪裁的块参照分解后不保留剪裁边界';

/** One line printed before each file exchange: what is read and written. */
export const EXCHANGE_NOTES = {
  SAVE: 'SAVE: 保存为 DXF R2013 (AC1027)',
  SAVEAS: 'SAVEAS: 另存为 DXF R2013 (AC1027)',
  OPEN: 'OPEN: 打开 DXF（DWG 经转换器或 DWG 导入对话框）',
  IMPORT: 'IMPORT: 打开 DXF/DWG 为新文档',
} as const;
