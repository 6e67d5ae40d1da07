// The shapes of the kernel's exported classes as the page sees them. Every engine method is
// optional: the kernel grows method by method, and the bridge answers its fallback for a method
// the loaded kernel does not have.

/** Bytes as the binding layer hands them over. */
export type KernelBytes = Uint8Array | ArrayBuffer | ArrayLike<number>;

export interface KernelMethods {
  // Document, files, entities
  clear(): void;
  entity_count(): number;
  entities_by_type(type: string): string;
  entity_json(id: string): string;
  set_entity_property(id: string, key: string, value: string): string;
  export_entities_json(ids: string): string;
  import_entities_json(json: string, dx: number, dy: number): string;
  wblock_to_dxf_string(ids: string): string;
  wblock_block_to_dxf_string(name: string): string;
  register_block_definition(name: string, ids: string): string;
  load_dxf(text: string): string;
  save_dxf_to_string(): string;
  load_dwg_bytes(bytes: Uint8Array, merge: boolean): string;
  filename(): string | undefined | null;
  set_filename(name: string): void;
  is_modified(): boolean;
  data_version(): bigint | number;
  // Display lists
  display_list(): string;
  display_list_binary(): KernelBytes;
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
  executeCommandString(text: string): unknown;
  undo(): string;
  redo(): string;
  can_undo(): boolean;
  can_redo(): boolean;
  query_snap(x: number, y: number): string;
  query_snap_candidates(x: number, y: number): string;
  set_osmode(mode: bigint): void;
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
  // Dimensions
  dim_linear(x1: number, y1: number, x2: number, y2: number, dx: number, dy: number): string;
  dim_aligned(x1: number, y1: number, x2: number, y2: number, dx: number, dy: number): string;
  dim_radius(cx: number, cy: number, r: number): string;
  dim_diameter(cx: number, cy: number, d: number): string;
  regen_dimensions(): string;
  // Layers and variables
  layers_json(): string;
  create_layer(name: string): string;
  delete_layer(name: string): string;
  rename_layer(oldName: string, newName: string): string;
  set_current_layer(name: string): string;
  set_layer_property(name: string, key: string, value: string): string;
  get_sysvar(name: string): string;
  set_sysvar(name: string, value: string): string;
  sysvar_names(): string;
  // Aliases, styles, 3D, LISP, references
  alias_list(): string;
  alias_add(alias: string, command: string): string;
  alias_remove(alias: string): string;
  alias_export_pgp(): string;
  alias_import_pgp(text: string): string;
  mlstyle_list(): string;
  mlstyle_set(name: string, description: string, elements: string, flag: number): string;
  mlstyle_remove(name: string): string;
  mlstyle_set_current(name: string): string;
  orbit3d(dx: number, dy: number): void;
  set_visual_style(name: string): void;
  run_lisp(text: string): string;
  xref_command(action: string, args: string): string;
  // Layouts and spaces
  layout_list(): string;
  layout_create(name: string): string;
  layout_remove(id: bigint): string;
  layout_rename(id: bigint, name: string): string;
  layout_set_current(id: bigint): string;
  get_current_layout(): string;
  enter_model_space(): string;
  enter_paper_space(id: bigint): string;
  set_layout_page_setup(
    id: bigint, paper: string, orientation: string, scale: number,
    left: number, right: number, top: number, bottom: number,
  ): string;
}

export type KernelMethodName = keyof KernelMethods;

export type CadEngineHandle = Partial<KernelMethods> & { delete?(): void };

export interface KernelModule {
  CadEngine: new () => CadEngineHandle;
}

export interface KernelModuleOptions {
  locateFile?: (path: string, prefix: string) => string;
  wasmBinary?: ArrayBuffer | Uint8Array;
}

export type KernelModuleFactory = (options?: KernelModuleOptions) => Promise<KernelModule>;
