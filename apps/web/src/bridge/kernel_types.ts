// The shapes of the kernel's exported classes as the page sees them: the engine's methods (declared
// from the kernel's method table; a missing one is an error at start-up) and planned ones.

import { KERNEL_METHOD_NAMES, type KernelMethods } from './kernel_methods.generated';

export type { KernelBytes } from './display_list';
export type { KernelMethods } from './kernel_methods.generated';

/**
 * Methods the page has a use for that the kernel does not offer yet. The bridge looks for each
 * before calling it and otherwise answers a plain "not available" error, never a made-up success.
 */
export interface PlannedKernelMethods {
  // None at present: every method the page calls is built.
}

export type KernelMethodName = keyof KernelMethods;
export type PlannedKernelMethodName = keyof PlannedKernelMethods;

/** The start-up check: every method of the table, which a kernel built from it offers. */
export const REQUIRED_KERNEL_METHODS: readonly KernelMethodName[] = KERNEL_METHOD_NAMES;

const PLANNED: Record<PlannedKernelMethodName, true> = {
};

export const PLANNED_KERNEL_METHODS: readonly PlannedKernelMethodName[] = Object.keys(PLANNED) as PlannedKernelMethodName[];

export type CadEngineHandle = KernelMethods & Partial<PlannedKernelMethods> & { delete?(): void };

/** One row of the kernel's command table, with the facts the page acts on. */
export interface CommandTableRow {
  name: string;
  /** Upper case. */
  aliases: string[];
  /** Null for words that completion does not offer. */
  category: string | null;
  description: string;
  kind: 'kernel' | 'page' | 'synonym';
  standsFor?: string;
  takesPreselection: boolean;
  /** May run while another command waits for input. */
  transparent: boolean;
  /** The page has a handler filed under the row's name. */
  pageHandles: boolean;
  /** The page begins the kernel command with its name alone. */
  nameOnly: boolean;
  /** With nameOnly: only the command's prompt is shown. */
  promptOnly: boolean;
}

/** The kernel's command-line parser: completion of typed words from the command table. */
export interface CommandParserHandle {
  get_completions(prefix: string): { name: string; aliases: string[]; score: number }[];
  get_common_completion_prefix(prefix: string): string | undefined;
  delete?(): void;
}

// ---- GPU layers: the stroke layer on a canvas, the fill and text layers on its context.

export interface WebGlEntityLayerHandle {
  context(): WebGL2RenderingContext;
  resize(w: number, h: number): void;
  set_view(scale: number, offsetX: number, offsetY: number): void;
  begin_frame(scale: number, offsetX: number, offsetY: number, r: number, g: number, b: number): void;
  add_segment(
    x1: number, y1: number, x2: number, y2: number, r: number, g: number, b: number,
    dashOn: number, dashOff: number, widthPx: number, phase: number,
  ): void;
  add_join(
    x: number, y: number, dx1: number, dy1: number, dx2: number, dy2: number, r: number, g: number, b: number,
    dashOn: number, dashOff: number, widthPx: number, phase: number, miter: boolean,
  ): void;
  /** Block content drawn by instances: segments between these two go into it (block coordinates). */
  begin_content?(): void;
  end_content?(): number;
  /** Draws a content here through x' = a x + c y + e, y' = b x + d y + f. */
  add_instance?(content: number, a: number, b: number, c: number, d: number, e: number, f: number): void;
  content_count?(): number;
  end_frame(): number;
  present(): number;
  present_epoch(epoch: number): number;
  max_epoch(): number;
  bump_epoch(): void;
  finish_deferred(): void;
  /** Names the item the following strokes belong to (0xffffffff for none), for later patches. */
  begin_item?(item: number): void;
  /** A patch of the built frame: items erased and drawn again in their buckets; false when only a rebuild places them. */
  begin_patch?(): void;
  erase_item?(item: number): number;
  end_patch?(): boolean;
  /** Draws only the strokes meeting a drawing-unit box until clear_clip (the canvas clipped to it). */
  set_clip?(x0: number, y0: number, x1: number, y1: number): void;
  clear_clip?(): void;
  /** The drawing-unit box (min x, min y, max x, max y) of what the last patch erased and added. */
  patch_box?(): number[];
  dead_vertex_count?(): number;
  held_vertex_count?(): number;
  clear_framebuffer(): void;
  reset_stats(): void;
  draw_call_count(): number;
  vertex_count(): number;
  bucket_count(): number;
  has_geometry(): boolean;
  is_context_lost(): boolean;
  delete(): void;
}

export interface WebGlFillLayerHandle {
  resize(w: number, h: number): void;
  set_view(scale: number, offsetX: number, offsetY: number): void;
  begin_frame(scale: number, offsetX: number, offsetY: number): void;
  add_triangle(x1: number, y1: number, x2: number, y2: number, x3: number, y3: number, r: number, g: number, b: number, a: number): void;
  attach_barrier(callback: () => void): void;
  bump_epoch(): void;
  end_frame(): number;
  present(): number;
  present_epoch(epoch: number): number;
  max_epoch(): number;
  finish_deferred(): void;
  reset_stats(): void;
  draw_call_count(): number;
  triangle_count(): number;
  has_geometry(): boolean;
  is_context_lost(): boolean;
  free_resources(): void;
  delete(): void;
}

export interface WebGlTextLayerHandle {
  resize(w: number, h: number): void;
  set_view(scale: number, offsetX: number, offsetY: number): void;
  begin_frame(scale: number, offsetX: number, offsetY: number): void;
  upload_atlas(bytes: Uint8Array, width: number, height: number): void;
  add_glyph(
    x0: number, y0: number, x1: number, y1: number, u0: number, v0: number, u1: number, v1: number,
    r: number, g: number, b: number, a: number, pxPerEm: number,
  ): void;
  add_glyph_quad(
    x0: number, y0: number, x1: number, y1: number, x2: number, y2: number, x3: number, y3: number,
    u0: number, v0: number, u1: number, v1: number, r: number, g: number, b: number, a: number, pxPerEm: number,
  ): void;
  end_frame(): number;
  present(): number;
  glyph_count(): number;
  vertex_count(): number;
  draw_call_count(): number;
  has_geometry(): boolean;
  is_context_lost(): boolean;
  free_resources(): void;
  delete(): void;
  /** Draws only the glyphs meeting a drawing-unit box until clear_clip. */
  set_clip?(x0: number, y0: number, x1: number, y1: number): void;
  clear_clip?(): void;
}

export interface WebGlRendererHandle {
  resize(w: number, h: number): void;
  pan(dx: number, dy: number): void;
  zoom(factor: number): void;
  zoom_at(x: number, y: number, factor: number): void;
  rotate_view(angle: number): void;
  screen_to_world_x(sx: number): number;
  screen_to_world_y(sy: number): number;
  world_to_screen_x(x: number): number;
  world_to_screen_y(y: number): number;
  draw_test_scene(): void;
  draw_call_count(): number;
  total_vertex_count(): number;
  reset_stats(): void;
  delete(): void;
}

/** The GPU layer classes of the kernel module, which the GPU backend creates and drives itself. */
export interface GpuLayerClasses {
  WebGlEntityLayer: (new (canvas: HTMLCanvasElement) => WebGlEntityLayerHandle) & { unsupported_types(): string };
  WebGlFillLayer: new (context: WebGL2RenderingContext, width: number, height: number) => WebGlFillLayerHandle;
  WebGlTextLayer: new (context: WebGL2RenderingContext, width: number, height: number) => WebGlTextLayerHandle;
  WebGlRenderer: new (canvas: HTMLCanvasElement) => WebGlRendererHandle;
}

export interface KernelModule extends Partial<GpuLayerClasses> {
  CadEngine: new () => CadEngineHandle;
  WasmCommandParser?: new () => CommandParserHandle;
}

export interface KernelModuleOptions {
  locateFile?: (path: string, prefix: string) => string;
  wasmBinary?: ArrayBuffer | Uint8Array;
}

export type KernelModuleFactory = (options?: KernelModuleOptions) => Promise<KernelModule>;
