// The shapes of the kernel's layout, page-setup and viewport replies, and the TILEMODE values the
// page accepts. The drawing's layouts and its space are the kernel's alone.

export type SpaceMode = 'mspace' | 'pspace';

/** The kernel's page-setup record of a layout: the one record kept; the dialogs edit it. */
export interface KernelPageSetup {
  paper_size: string;
  orientation: string;
  paper_width: number;
  paper_height: number;
  margins: { left: number; right: number; top: number; bottom: number };
  plot_offset_x: number;
  plot_offset_y: number;
  plot_scale: number;
  plot_centered: boolean;
  plot_to_fit: boolean;
}

/** A paper-space viewport as the kernel lists it (paper units; scale = paper per model unit). */
export interface ViewportRecord {
  id: string;
  handle: number;
  center: { x: number; y: number };
  width: number;
  height: number;
  view_center: { x: number; y: number };
  view_height: number;
  scale: number;
  locked: boolean;
  on: boolean;
}

export interface LayoutReply {
  status?: string;
  message?: string;
  [key: string]: unknown;
}

/** What TILEMODE answers to a value that names no space. */
export const TILEMODE_USAGE = 'TILEMODE 需要 0(图纸空间) 或 1(模型空间)';

/** A typed TILEMODE value: 1 (model space), 0 (paper space), or null for anything else. */
export function tileModeValue(text: string | undefined): 0 | 1 | null {
  const trimmed = (text ?? '').trim();
  if (!/^[+-]?\d+$/.test(trimmed)) return null;
  const n = Number.parseInt(trimmed, 10);
  return n === 0 || n === 1 ? n : null;
}
