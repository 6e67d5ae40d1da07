// The shapes of the kernel's exported classes as the page sees them: the methods the bridge needs
// (checked at start-up; a missing one is an error) and the planned ones the kernel lacks so far.

/** Bytes as the binding layer hands them over. */
export type KernelBytes = Uint8Array | ArrayBuffer | ArrayLike<number>;

export interface KernelMethods {
  // Document, files, entities
  clear(): void;
  entity_count(): number;
  entities_by_type(type: string): string;
  entity_json(id: string): string;
  set_entity_property(id: string, key: string, value: string): string;
  wblock_to_dxf_string(ids: string): string;
  wblock_block_to_dxf_string(name: string): string;
  load_dxf(text: string): string;
  save_dxf_to_string(): string;
  filename(): string | undefined | null;
  set_filename(name: string): void;
  is_modified(): boolean;
  data_version(): bigint | number;
  // Open documents: every tab's drawing stays live in the kernel
  active_document(): number;
  documents_json(): string;
  create_document(): number;
  open_dxf_document(text: string): string;
  open_dwg_document(bytes: KernelBytes): string;
  switch_document(id: number): string;
  close_document(id: number): string;
  memory_in_use(): number;
  // Display lists
  display_list(): string;
  /** A view of kernel memory: decode it before the next kernel call, which may move it. */
  display_list_binary_fast(): KernelBytes;
  display_list_delta(since: bigint): string;
  extents_json(): string;
  // View
  view_json(): string;
  set_view(scale: number, offsetX: number, offsetY: number): void;
  zoom_at(factor: number, x: number, y: number): void;
  pan(dx: number, dy: number): void;
  zoom_extents(): string;
  zoom_previous(): string;
  zoom_window(x1: number, y1: number, x2: number, y2: number): string;
  zoom_center(x: number, y: number, height?: number): string;
  zoom_scale(factor: number, relative: boolean): string;
  world_to_screen(x: number, y: number): string;
  screen_to_world(x: number, y: number): string;
  set_canvas_size(width: number, height: number): void;
  // Interaction
  begin_command(text: string): string;
  pointer_move(x: number, y: number): string;
  click(x: number, y: number, shift: boolean): string;
  right_click(x: number, y: number): string;
  enter_text(text: string): string;
  cancel_command(): string;
  command_state(): string;
  repeat_last_command(): string;
  last_command_name(): string;
  resolve_command_name(word: string): string;
  command_table(): string;
  executeCommandString(text: string): unknown;
  undo(): string;
  redo(): string;
  can_undo(): boolean;
  can_redo(): boolean;
  query_snap(x: number, y: number): string;
  query_snap_candidates(x: number, y: number): string;
  set_osmode(mode: bigint): void;
  set_language(name: string): boolean;
  // Selection and grips
  select_window(x1: number, y1: number, x2: number, y2: number, crossing: boolean): string;
  clear_selection(): string;
  select_by_ids(ids: string): string;
  selection_ids(): string;
  grips_for(id: string): string;
  grip_select(index: number): string;
  grip_cycle_mode(): string;
  grip_edit_drag(x: number, y: number): string;
  modify_erase(ids: string): string;
  // Direct transforms, draw order and property matching: ids as a JSON array or comma list.
  modify_move(ids: string, fromX: number, fromY: number, toX: number, toY: number): string;
  modify_copy(ids: string, fromX: number, fromY: number, toX: number, toY: number): string;
  modify_rotate(ids: string, baseX: number, baseY: number, degrees: number): string;
  modify_scale(ids: string, baseX: number, baseY: number, factor: number): string;
  modify_mirror(ids: string, x1: number, y1: number, x2: number, y2: number, keepSource: boolean): string;
  modify_stretch(ids: string, x1: number, y1: number, x2: number, y2: number, dx: number, dy: number): string;
  modify_draworder(ids: string, order: string, reference: string): string;
  modify_matchprop(source: string, targets: string): string;
  modify_explode(ids: string): string;
  modify_align(ids: string, sx1: number, sy1: number, sx2: number, sy2: number,
    tx1: number, ty1: number, tx2: number, ty2: number): string;
  // Corner and polyline edits: one undo step each, {"status","command","count"} or an error.
  modify_fillet(first: string, second: string, radius: number, x1: number, y1: number, x2: number, y2: number): string;
  modify_chamfer(first: string, second: string, d1: number, d2: number): string;
  modify_pedit(ids: string, operation: string): string;
  // Curve edits (ids as JSON arrays of id texts)
  modify_trim(edges: string, targets: string, x: number, y: number): string;
  modify_extend(boundaries: string, target: string, start: boolean): string;
  modify_offset(ids: string, distance: number, x: number, y: number): string;
  modify_lengthen(ids: string, mode: string, value: number, atEnd: boolean): string;
  modify_break(id: string, x1: number, y1: number, x2?: number, y2?: number): string;
  modify_join(ids: string): string;
  // Dimensions
  regen_dimensions(): string;
  dim_linear(x1: number, y1: number, x2: number, y2: number, dx: number, dy: number): string;
  dim_aligned(x1: number, y1: number, x2: number, y2: number, dx: number, dy: number): string;
  dim_radius(cx: number, cy: number, r: number): string;
  dim_diameter(cx: number, cy: number, d: number): string;
  // Layers and variables
  layers_json(): string;
  create_layer(name: string): string;
  delete_layer(name: string): string;
  rename_layer(oldName: string, newName: string): string;
  set_current_layer(name: string): string;
  set_layer_property(name: string, key: string, value: string): string;
  get_sysvar(name: string): string;
  set_sysvar(name: string, value: string): string;
  // Command aliases
  alias_list(): string;
  alias_add(alias: string, command: string): string;
  alias_remove(alias: string): string;
  alias_export_pgp(): string;
  alias_import_pgp(text: string): string;
  // DWG
  load_dwg_bytes(bytes: Uint8Array, merge: boolean): string;
  // LISP
  run_lisp(text: string): string;
  lisp_answer(text: string): string;
  lisp_cancel(): string;
  // Layouts and spaces
  layout_list(): string;
  layout_create(name: string): string;
  layout_remove(id: bigint): string;
  layout_rename(id: bigint, name: string): string;
  layout_set_current(id: bigint): string;
  get_current_layout(): string;
  enter_model_space(): string;
  enter_paper_space(id: bigint): string;
  // Plotting, page setups and paper-space viewports
  plot_to_svg(): string;
  get_page_setup(layoutId: bigint): string;
  set_page_setup(layoutId: bigint, setup: string): string;
  viewport_list(): string;
  viewport_create(x1: number, y1: number, x2: number, y2: number): string;
  viewport_set_scale(id: string, scale: string): string;
  viewport_set_lock(id: string, locked: boolean): string;
  viewport_delete(id: string): string;
  viewport_set_view(id: string, x: number, y: number): string;
  viewport_set_clip(id: string, x1: number, y1: number, x2: number, y2: number): string;
  // Model space worked through a viewport of a paper layout
  enter_viewport(id: string): string;
  active_viewport(): string;
  orbit3d(dx: number, dy: number): void;
  set_visual_style(name: string): void;
  // Blocks, purge and external references
  register_block_definition(name: string, ids: string): string;
  purge(what: string): string;
  xref_command(action: string, args: string): string;
  // Entity exchange (the page's clipboard)
  export_entities_json(ids: string): string;
  import_entities_json(json: string, dx: number, dy: number): string;
  // Property panel: one property of several entities as one undo step
  set_entities_property(ids: string, key: string, value: string): string;
  // Multiline styles
  mlstyle_list(): string;
  mlstyle_set(name: string, description: string, elements: string, flag: number): string;
  mlstyle_remove(name: string): string;
  mlstyle_set_current(name: string): string;
  // The drawing's own linetypes
  linetype_names(): string;
}

/**
 * Methods the page has a use for that the kernel does not offer yet. The bridge looks for each
 * before calling it and otherwise answers a plain "not available" error, never a made-up success.
 */
export interface PlannedKernelMethods {
  // None at present: every method the page calls is built.
}

export type KernelMethodName = keyof KernelMethods;
export type PlannedKernelMethodName = keyof PlannedKernelMethods;

/** Every method of `KernelMethods`, listed once at run time for the start-up check. */
const REQUIRED: Record<KernelMethodName, true> = {
  clear: true, entity_count: true, entities_by_type: true, entity_json: true, set_entity_property: true,
  wblock_to_dxf_string: true, wblock_block_to_dxf_string: true, load_dxf: true, save_dxf_to_string: true,
  filename: true, set_filename: true, is_modified: true, data_version: true, display_list: true,
  active_document: true, documents_json: true, create_document: true, open_dxf_document: true,
  open_dwg_document: true, switch_document: true, close_document: true, memory_in_use: true,
  display_list_binary_fast: true, display_list_delta: true, extents_json: true,
  view_json: true, set_view: true, zoom_at: true, pan: true, zoom_extents: true, zoom_previous: true,
  zoom_window: true, zoom_center: true, zoom_scale: true, world_to_screen: true, screen_to_world: true,
  set_canvas_size: true, begin_command: true, pointer_move: true, click: true, right_click: true,
  enter_text: true, cancel_command: true, command_state: true, repeat_last_command: true,
  last_command_name: true, resolve_command_name: true, command_table: true, executeCommandString: true, undo: true, redo: true, can_undo: true,
  can_redo: true, query_snap: true, query_snap_candidates: true, set_osmode: true, set_language: true, select_window: true,
  clear_selection: true, select_by_ids: true, selection_ids: true, grips_for: true, grip_select: true,
  grip_cycle_mode: true, grip_edit_drag: true, modify_erase: true, regen_dimensions: true, layers_json: true,
  create_layer: true, delete_layer: true, rename_layer: true, set_current_layer: true,
  set_layer_property: true, get_sysvar: true, set_sysvar: true, alias_list: true, alias_add: true,
  alias_remove: true, alias_export_pgp: true, alias_import_pgp: true, run_lisp: true,
  lisp_answer: true, lisp_cancel: true, load_dwg_bytes: true,
  modify_fillet: true, modify_chamfer: true, modify_pedit: true,
  layout_list: true, layout_create: true, layout_remove: true, layout_rename: true, layout_set_current: true,
  get_current_layout: true, enter_model_space: true, enter_paper_space: true,
  modify_move: true, modify_copy: true, modify_rotate: true, modify_scale: true, modify_mirror: true,
  modify_stretch: true, modify_draworder: true, modify_matchprop: true,
  modify_explode: true, modify_align: true,
  export_entities_json: true, import_entities_json: true,
  dim_linear: true, dim_aligned: true, dim_radius: true, dim_diameter: true,
  modify_trim: true, modify_extend: true, modify_offset: true, modify_lengthen: true, modify_break: true,
  modify_join: true,
  set_entities_property: true,
  plot_to_svg: true, get_page_setup: true, set_page_setup: true, viewport_list: true,
  viewport_create: true, viewport_set_scale: true, viewport_set_lock: true, viewport_delete: true,
  viewport_set_view: true, viewport_set_clip: true, orbit3d: true,
  set_visual_style: true,
  enter_viewport: true, active_viewport: true,
  register_block_definition: true, purge: true, xref_command: true,
  mlstyle_list: true, mlstyle_set: true, mlstyle_remove: true, mlstyle_set_current: true,
  linetype_names: true,
};

export const REQUIRED_KERNEL_METHODS: readonly KernelMethodName[] = Object.keys(REQUIRED) as KernelMethodName[];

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
