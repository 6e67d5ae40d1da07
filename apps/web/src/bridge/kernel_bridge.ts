// The page's only holder of the kernel engine and the only code that calls it. A garbled JSON
// answer gives a fallback of the expected shape; a missing kernel method is an error, never a
// made-up answer: start-up checks them all, and planned ones answer "not available" plainly.
import {
  decodeDisplayItems, DisplayItems, parseStringArray, type DisplayDelta, type DisplayEntity,
} from './display_list';
import { DisplayListIndex, type DisplayChanges } from './display_patch';
import { PackedIds } from './packed_ids';
import type {
  CommandReply, Extents, GripRecord, JsonText, KernelDocument, LayerRecord, PointerMoveReply, StatusReply, SysvarValue,
  ViewRecord, XrefReply,
} from './kernel_replies';
import {
  REQUIRED_KERNEL_METHODS, type CadEngineHandle, type CommandParserHandle, type CommandTableRow, type GpuLayerClasses,
  type KernelMethodName, type KernelMethods,
  type KernelModule, type PlannedKernelMethodName,
} from './kernel_types';
import {
  TILEMODE_USAGE, tileModeValue, type KernelPageSetup, type LayoutReply, type SpaceMode, type ViewportRecord,
} from './page_layouts';
import { getLocale, t } from '../i18n/i18n';

export type {
  CommandReply, Extents, GripRecord, KernelDocument, LayerRecord, PointerMoveReply, StatusReply, SysvarValue, ViewRecord,
} from './kernel_replies';

/**
 * The value of a JSON text, or the fallback when the text is absent or not valid JSON. A value of
 * another shape than the fallback (an array where a record is expected, or the reverse) also
 * gives the fallback, so a garbled answer never reaches a caller.
 */
export function parseJson<T>(text: unknown, fallback: T): T {
  if (typeof text !== 'string') return fallback;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return fallback;
  }
  if (Array.isArray(fallback)) return (Array.isArray(value) ? value : fallback) as T;
  if (fallback !== null && typeof fallback === 'object') {
    return (value !== null && typeof value === 'object' && !Array.isArray(value) ? value : fallback) as T;
  }
  return value as T;
}

/**
 * The ids of a packed id list (ids with a comma between, "" for none). One split of a whole
 * drawing's ids costs a fraction of parsing them as JSON, which reads each quoted id on its own.
 */
export function splitIds(text: unknown): string[] {
  return typeof text === 'string' && text !== '' ? text.split(',') : [];
}

/** The UTF-8 length of the text from UTF-16 unit `from` on, as TextEncoder writes it (a lone surrogate as U+FFFD). */
export function utf8Length(text: string, from = 0): number {
  let bytes = 0;
  for (let i = from; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c < 0x80) bytes += 1;
    else if (c < 0x800) bytes += 2;
    else if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
      bytes += 4;
      i += 1;
    } else bytes += 3;
  }
  return bytes;
}

function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

export type KernelLoader = () => Promise<KernelModule>;

/** What a method's JSON reply parses into, as the generated declaration names it. */
export type KernelReply<K extends KernelMethodName> =
  ReturnType<KernelMethods[K]> extends JsonText<infer T> ? T : unknown;

/** Thrown when the loaded kernel lacks a method the bridge calls. */
export class MissingKernelMethodError extends Error {
  constructor(readonly methods: readonly string[]) {
    super(t`内核缺少方法: ${methods.join(', ')}`);
    this.name = 'MissingKernelMethodError';
  }
}

/** The reply of a planned kernel method the loaded kernel does not offer yet. */
export function notAvailable(method: PlannedKernelMethodName): StatusReply {
  return { status: 'error', unavailable: method, message: t`当前内核尚未提供此功能（${method}）` };
}

/** The methods of `REQUIRED_KERNEL_METHODS` an engine object lacks. */
export function missingMethods(engine: object): KernelMethodName[] {
  const e = engine as Record<string, unknown>;
  return REQUIRED_KERNEL_METHODS.filter((name) => typeof e[name] !== 'function');
}

/** The page's copy of the display list at a data version. */
export class DisplayCacheEntry {
  constructor(
    readonly version: number,
    readonly items: DisplayItems,
    /**
     * The list's index once a delta came; the first delta after a full list makes it, unless the
     * page had a quiet moment to make it before.
     */
    public index: DisplayListIndex | null = null,
  ) {}

  get list(): DisplayEntity[] {
    return this.items.list();
  }
}

/**
 * Bytes of the display list's float block copied between two frames: small enough that a copy
 * into fresh memory stays well inside the time the page may hold its thread, on a busy machine too.
 */
const FLOAT_SLICE = 4 << 20;
/** Bytes of the display list's string block decoded between frames. */
const TEXT_SLICE = 1 << 20;
/** The deltas kept for `displayChangesSince`, and the items they may name together. */
const MAX_KEPT_DELTAS = 64;
const MAX_KEPT_CHANGES = 100_000;
/**
 * A list this long read whole again after an edit gets its index in the page's next quiet moment:
 * made at the next small edit instead, it would cost that edit what the whole list costs.
 */
const INDEX_WHEN_IDLE_ITEMS = 50_000;

/** Development and test builds refuse a kernel with missing methods; a release build reports them. */
const STRICT_BY_DEFAULT = import.meta.env?.DEV === true;

const defaultLoader: KernelLoader = async () => (await import('./kernel_module')).loadKernelModule();

export class CadBridge {
  engine: CadEngineHandle | null = null;
  initPromise: Promise<void> | null = null;
  displayCache: DisplayCacheEntry | null = null;
  /** Counts the kernel's display lists fetched: a fetch in parts ends when another begins. */
  private blockFetches = 0;
  /** The deltas applied to the page's list since it was last fetched whole, for the GPU frame's patches. */
  private displayChanges: { from: number; to: number; removed: string[]; upserted: DisplayEntity[]; placed: string[] }[] = [];
  private displayChangeCount = 0;
  /** An opening in steps is under way in the kernel (openDxfBegin until its last step). */
  private stepsUnderWay = false;
  /** Texts written into the kernel's text buffer: one written in parts stops when another starts. */
  private fills = 0;

  private missing: KernelMethodName[] = [];
  private parserClass: (new () => CommandParserHandle) | null = null;
  private gpuClasses: GpuLayerClasses | null = null;
  private parser: CommandParserHandle | null = null;
  private commandRows: CommandTableRow[] | null = null;

  constructor(
    private readonly loader: KernelLoader = defaultLoader,
    private readonly strict: boolean = STRICT_BY_DEFAULT,
  ) {}

  // ---- life cycle and plumbing -------------------------------------------------------------

  async initialize(): Promise<void> {
    if (this.engine) return;
    if (!this.initPromise) {
      this.initPromise = (async () => {
        const module = await this.loader();
        const engine = new module.CadEngine();
        const missing = missingMethods(engine);
        if (missing.length > 0 && this.strict) {
          engine.delete?.();
          throw new MissingKernelMethodError(missing);
        }
        if (missing.length > 0) console.error(new MissingKernelMethodError(missing).message);
        this.missing = missing;
        this.engine = engine;
        this.parserClass = module.WasmCommandParser ?? null;
        const { WebGlEntityLayer, WebGlFillLayer, WebGlTextLayer, WebGlRenderer } = module;
        this.gpuClasses = WebGlEntityLayer && WebGlFillLayer && WebGlTextLayer && WebGlRenderer
          ? { WebGlEntityLayer, WebGlFillLayer, WebGlTextLayer, WebGlRenderer } : null;
        this.raw('enter_model_space');
        // The kernel words its prompts and messages in the interface language.
        if (this.hasKernelMethod('set_language')) this.raw('set_language', getLocale());
      })();
    }
    await this.initPromise;
  }

  eng(): CadEngineHandle {
    if (!this.engine) throw new Error('CAD engine not initialized');
    return this.engine;
  }

  /**
   * The kernel's GPU layer classes, for the GPU backend that owns its layers (null before the
   * kernel is loaded or when it was built without them).
   */
  gpuLayerClasses(): GpuLayerClasses | null {
    return this.gpuClasses;
  }

  /** Methods the bridge calls that the loaded kernel lacks (only a release build starts without them). */
  missingKernelMethods(): readonly KernelMethodName[] {
    return this.missing;
  }

  /** Whether the loaded kernel offers the method (false before the kernel is loaded). */
  hasKernelMethod(name: string): boolean {
    return !!this.engine && typeof (this.engine as unknown as Record<string, unknown>)[name] === 'function';
  }

  parse<T>(text: unknown, fallback: T): T {
    return parseJson(text, fallback);
  }

  /** Calls a kernel method by name; a missing method and kernel errors are thrown. */
  private call(name: string, args: unknown[]): unknown {
    const engine = this.eng();
    const fn = (engine as unknown as Record<string, unknown>)[name];
    if (typeof fn !== 'function') throw new MissingKernelMethodError([name]);
    return (fn as (...a: unknown[]) => unknown).apply(engine, args);
  }

  /** Calls a kernel method with the arguments its declaration takes. */
  private raw<K extends KernelMethodName>(name: K, ...args: Parameters<KernelMethods[K]>): unknown {
    return this.call(name, args);
  }

  /** A method's JSON reply parsed into the type its declaration names, or the fallback. */
  private json<K extends KernelMethodName>(name: K, fallback: KernelReply<K>, ...args: Parameters<KernelMethods[K]>): KernelReply<K> {
    return parseJson(this.call(name, args), fallback);
  }

  private status<K extends KernelMethodName>(name: K, ...args: Parameters<KernelMethods[K]>): StatusReply {
    return parseJson<StatusReply>(this.call(name, args), { status: 'error' });
  }

  // ---- document and entities ---------------------------------------------------------------

  clear(): void {
    this.raw('clear');
  }

  entityCount(): number {
    const n = Number(this.raw('entity_count') ?? 0);
    return Number.isFinite(n) ? n : 0;
  }

  getEntitiesByType(type: string): string[] {
    return this.json('entities_by_type', [] as string[], type);
  }

  entityJson(id: string): Record<string, unknown> | null {
    const value = this.json('entity_json', null, id);
    return value !== null && typeof value === 'object' && !Array.isArray(value)
      ? (value as Record<string, unknown>)
      : null;
  }

  setEntityProperty(id: string, key: string, value: unknown): StatusReply {
    return this.status('set_entity_property', id, key, String(value));
  }

  // ---- property panel and command completion ---------------------------------------------

  /** One property of several entities as one undo step; nothing changes unless all take it. */
  setEntitiesProperty(ids: readonly string[], key: string, value: unknown): StatusReply {
    return this.status('set_entities_property', JSON.stringify(ids), key, String(value));
  }

  /**
   * Command names of the kernel's table that begin with the typed word (names and aliases), and
   * the longest start they share. Empty when the kernel has no parser.
   */
  completeCommand(prefix: string): { common: string | null; names: string[] } {
    const word = prefix.trim().toUpperCase();
    if (!word || !this.parserClass) return { common: null, names: [] };
    this.parser ??= new this.parserClass();
    const names = this.parser.get_completions(word)
      .filter((c) => c.name.startsWith(word) || c.aliases.some((a) => a.startsWith(word)))
      .map((c) => c.name);
    const common = this.parser.get_common_completion_prefix(word);
    return { common: typeof common === 'string' && common.length >= word.length ? common : null, names };
  }

  exportEntitiesJson(ids: string[]): StatusReply {
    return this.status('export_entities_json', JSON.stringify(ids));
  }

  importEntitiesJson(json: string, dx = 10, dy = 10): StatusReply {
    return this.status('import_entities_json', json, dx, dy);
  }

  wblockToDxfString(ids: string[]): StatusReply {
    return this.status('wblock_to_dxf_string', JSON.stringify(ids));
  }

  wblockBlockToDxfString(name: string): StatusReply {
    return this.status('wblock_block_to_dxf_string', name);
  }

  registerBlockDefinition(name: string, entities: string[] | string): StatusReply {
    return this.status('register_block_definition', name,
      typeof entities === 'string' ? entities : JSON.stringify(entities));
  }

  /** Removes unused layers, text styles and blocks: "ALL" or a JSON array of kind names. */
  purge(what: string): StatusReply {
    return this.status('purge', what);
  }

  loadDxf(text: string): StatusReply {
    return this.status('load_dxf', text);
  }

  saveDxfToString(): string {
    const text = this.raw('save_dxf_to_string');
    if (typeof text !== 'string') throw new Error(t('save_dxf_to_string: 内核未返回 DXF 文本'));
    return text;
  }

  loadDwgBytes(bytes: Uint8Array | ArrayBuffer, merge = false): StatusReply {
    const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
    return this.status('load_dwg_bytes', data, merge);
  }

  // ---- open documents -----------------------------------------------------------------------

  /** The kernel's id of the drawing every other method acts on (0 when the answer is garbled). */
  activeDocument(): number {
    const id = Number(this.raw('active_document'));
    return Number.isInteger(id) && id > 0 ? id : 0;
  }

  /** The kernel's open documents, oldest first (none when the answer is garbled). */
  openDocuments(): KernelDocument[] {
    const reply = this.json('documents_json', {});
    return Array.isArray(reply.documents) ? (reply.documents as KernelDocument[]) : [];
  }

  /** A new empty drawing, made active in the kernel; its id (0 when the answer is garbled). */
  createDocument(): number {
    this.displayCache = null;
    const id = Number(this.raw('create_document'));
    return Number.isInteger(id) && id > 0 ? id : 0;
  }

  /**
   * DXF text, or a DXF file's UTF-8 bytes as read, read into a new kernel document that becomes
   * the active one; "document" in an "ok" reply is its id. A failed read leaves the active
   * drawing as it was.
   */
  openDxfDocument(dxf: string | Uint8Array): StatusReply {
    // The drawing crosses into the kernel once: written straight into a buffer of kernel memory,
    // which the kernel takes over, rather than as a string it would copy twice more.
    const length = this.fillDxfTextBuffer(dxf);
    this.stepsUnderWay = false;
    const answer = this.status('open_dxf_document_buffer', length);
    if (answer.status === 'ok') this.displayCache = null;
    return answer;
  }

  /** Whether the kernel can open a DXF text in steps (openDxfBegin / openDxfStep). */
  canOpenDxfInSteps(): boolean {
    return this.hasKernelMethod('open_dxf_begin') && this.hasKernelMethod('open_dxf_step');
  }

  /**
   * Hands a DXF text (or a file's bytes) to the kernel to be opened in steps; nothing is read yet.
   * An opening still under way is abandoned. "ok", or the error.
   */
  openDxfBegin(dxf: string | Uint8Array): StatusReply {
    return this.openDxfBeginFilled(this.fillDxfTextBuffer(dxf));
  }

  /**
   * Writes a file's bytes into the kernel's text buffer a part at a time, awaiting `between`
   * after each part: touching that much fresh kernel memory at once would hold the page for a
   * second. The byte count, or null when another text took the buffer meanwhile.
   */
  async fillDxfTextBufferInParts(bytes: Uint8Array, between: () => Promise<void>): Promise<number | null> {
    if (!this.hasKernelMethod('dxf_text_buffer_view')) return this.fillDxfTextBuffer(bytes);
    const mine = ++this.fills;
    this.raw('dxf_text_buffer', bytes.length);
    // A part is copied into fresh kernel memory, which costs far more than the copy itself.
    const PART = 1 << 20;
    for (let at = 0; at < bytes.length; at += PART) {
      if (at > 0) await between();
      // Kernel memory may have grown meanwhile: the view is asked for again each time.
      const view = this.raw('dxf_text_buffer_view') as Uint8Array;
      if (mine !== this.fills || view.length !== bytes.length) return null;
      view.set(bytes.subarray(at, Math.min(bytes.length, at + PART)), at);
    }
    return bytes.length;
  }

  /** openDxfBegin over the text buffer filled already with `length` bytes. */
  openDxfBeginFilled(length: number): StatusReply {
    this.stepsUnderWay = false;
    const answer = this.status('open_dxf_begin', length);
    this.stepsUnderWay = answer.status === 'ok';
    return answer;
  }

  /** Whether an opening in steps is under way: another open or closing a document abandons it. */
  get openingInSteps(): boolean {
    return this.stepsUnderWay;
  }

  /**
   * Reads on for about `budgetMs`: {"status": "reading", "progress": 0..1} while more is left,
   * then what openDxfDocument answers for the same text (the new document active on "ok").
   */
  openDxfStep(budgetMs: number): StatusReply {
    const answer = this.status('open_dxf_step', budgetMs);
    if (answer.status !== 'reading') this.stepsUnderWay = false;
    if (answer.status === 'ok') this.displayCache = null;
    return answer;
  }

  /** Abandons an opening under way; the drawings stay as they are. */
  openDxfCancel(): void {
    this.stepsUnderWay = false;
    if (this.hasKernelMethod('open_dxf_cancel')) this.raw('open_dxf_cancel');
  }

  /** Writes the text as UTF-8, or the bytes as they are, into the kernel's text buffer; the byte count. */
  private fillDxfTextBuffer(dxf: string | Uint8Array): number {
    ++this.fills;
    if (dxf instanceof Uint8Array) {
      (this.raw('dxf_text_buffer', dxf.length) as Uint8Array).set(dxf);
      return dxf.length;
    }
    // UTF-8 takes at least a byte for each UTF-16 unit; a little room over that holds a drawing's
    // usual few non-ASCII texts, and a text that needs more is measured and written again.
    const encoder = new TextEncoder();
    const roomy = dxf.length + (dxf.length >> 3) + 16;
    let result = encoder.encodeInto(dxf, this.raw('dxf_text_buffer', roomy) as Uint8Array);
    if (result.read < dxf.length) {
      const exact = result.written + utf8Length(dxf, result.read);
      result = encoder.encodeInto(dxf, this.raw('dxf_text_buffer', exact) as Uint8Array);
    }
    return result.written;
  }

  /** DWG bytes read by the kernel into a new active document, as openDxfDocument. */
  openDwgDocument(bytes: Uint8Array | ArrayBuffer): StatusReply {
    const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
    this.stepsUnderWay = false;
    const answer = this.status('open_dwg_document', data);
    if (answer.status === 'ok') this.displayCache = null;
    return answer;
  }

  /**
   * Makes another open drawing the kernel's active one, with its history, selection and view;
   * nothing is written or read. False when the kernel has no such document.
   */
  switchDocument(id: number): boolean {
    const answer = this.status('switch_document', id);
    if (answer.status !== 'ok') return false;
    // The display list is of the drawing left behind.
    this.displayCache = null;
    return true;
  }

  /**
   * Closes a kernel document and frees it; the reply's "active" names the drawing active after
   * it (a new empty one when the last was closed).
   */
  closeDocument(id: number): StatusReply {
    const before = this.activeDocument();
    this.stepsUnderWay = false;
    const answer = this.status('close_document', id);
    if (answer.status === 'ok' && answer.active !== before) this.displayCache = null;
    return answer;
  }

  /**
   * Has the kernel read a small drawing of its own and drop it, so that its reading code is
   * optimised before the user's first file. Changes nothing; an older kernel without the method
   * simply stays cold.
   */
  warmUpReader(): void {
    if (!this.hasKernelMethod('warm_up_reader')) return;
    this.raw('warm_up_reader');
  }

  /** Bytes the kernel's allocator holds for every open drawing and cache together. */
  memoryInUse(): number {
    const n = Number(this.raw('memory_in_use'));
    return Number.isFinite(n) ? n : 0;
  }

  filename(): string | undefined {
    const name = this.raw('filename');
    return typeof name === 'string' && name !== '' ? name : undefined;
  }

  setFilename(name: string): void {
    this.raw('set_filename', name);
  }

  isModified(): boolean {
    return this.raw('is_modified') === true;
  }

  dataVersion(): number {
    const v = this.raw('data_version');
    return typeof v === 'bigint' || typeof v === 'number' ? Number(v) : 0;
  }

  // ---- display list ------------------------------------------------------------------------

  displayList(): DisplayEntity[] {
    return this.displayItems().list();
  }

  /**
   * The display list to walk once, as a GPU build does: its items are made only when the list
   * itself is asked for (see `DisplayItems`).
   */
  displayItems(): DisplayItems {
    const version = this.dataVersion();
    const cache = this.displayCache;
    if (cache && cache.version === version) return cache.items;
    if (cache) {
      let delta: DisplayDelta | null = null;
      try {
        delta = this.json('display_list_delta', null, BigInt(Math.max(0, cache.version)));
      } catch {
        delta = null;
      }
      if (delta && typeof delta === 'object' && delta.fullResync !== true) {
        const index = (cache.index ?? new DisplayListIndex(cache.list)).apply(delta);
        // An item placed before one the list lacks leaves the list out of order: read it whole.
        if (!index.misplaced) {
          const deltaVersion = Number(delta.version);
          this.displayCache = new DisplayCacheEntry(Number.isFinite(deltaVersion) ? deltaVersion : version, index.items(), index);
          this.noteDisplayChange(cache.version, this.displayCache.version, delta);
          return this.displayCache.items;
        }
      }
    }
    this.displayChanges = [];
    const items = this.tryBinaryDisplayItems() ?? new DisplayItems(this.json('display_list', []), null);
    const entry = new DisplayCacheEntry(version, items);
    this.displayCache = entry;
    // Read whole again after an edit (not at opening, when the drawing may only be looked at).
    if (cache && items.length >= INDEX_WHEN_IDLE_ITEMS) this.indexWhenIdle(entry);
    return items;
  }

  private indexWhenIdle(entry: DisplayCacheEntry): void {
    const idle = (globalThis as { requestIdleCallback?: (cb: () => void, o?: { timeout: number }) => number }).requestIdleCallback;
    if (!idle) return;
    idle(() => {
      if (this.displayCache === entry && !entry.index) entry.index = new DisplayListIndex(entry.list);
    });
  }

  /**
   * What the deltas applied since the list of `version` changed, in order, or null when the page's
   * list was fetched whole since (or the changes were too many to keep).
   */
  displayChangesSince(version: number): DisplayChanges | null {
    const at = this.displayChanges.findIndex((c) => c.from === version);
    if (at < 0) return this.displayChanges[this.displayChanges.length - 1]?.to === version ? { removed: [], upserted: [] } : null;
    const removed: string[] = [], upserted: DisplayEntity[] = [], placed = new Set<string>();
    // An item upserted again keeps the place its first upsert gave it, with its last record.
    const where = new Map<string, number>();
    for (const c of this.displayChanges.slice(at)) {
      removed.push(...c.removed);
      for (const id of c.placed) placed.add(id);
      for (const u of c.upserted) {
        const id = String(u.id), i = where.get(id);
        if (i === undefined) {
          where.set(id, upserted.length);
          upserted.push(u);
        } else upserted[i] = u;
      }
    }
    return { removed, upserted, placed };
  }

  private noteDisplayChange(from: number, to: number, delta: DisplayDelta): void {
    const removed = Array.isArray(delta.removed) ? delta.removed.map(String) : [];
    const upserted = Array.isArray(delta.upserted)
      ? (delta.upserted.filter((u) => typeof u === 'object' && u !== null && !Array.isArray(u)) as DisplayEntity[]) : [];
    const placed = delta.before && typeof delta.before === 'object' ? Object.keys(delta.before) : [];
    const last = this.displayChanges[this.displayChanges.length - 1];
    if (last && last.to !== from) this.displayChanges = [];
    this.displayChanges.push({ from, to, removed, upserted, placed });
    this.displayChangeCount += removed.length + upserted.length;
    if (this.displayChanges.length > MAX_KEPT_DELTAS || this.displayChangeCount > MAX_KEPT_CHANGES) {
      this.displayChanges = [];
      this.displayChangeCount = 0;
    }
  }

  invalidateDisplayCache(): void {
    ++this.blockFetches;
    this.displayChanges = [];
    this.displayCache = null;
    try {
      this.raw('display_list_delta', BigInt(Math.max(0, this.dataVersion())));
    } catch {
      // Only clears the kernel's pending change set; nothing to report.
    }
  }

  /** The binary display list, or null when the kernel fails to give readable bytes (the JSON list is used then). */
  tryBinaryDisplayList(): DisplayEntity[] | null {
    return this.tryBinaryDisplayItems()?.list() ?? null;
  }

  /**
   * Fetches the display list for the cache as displayItems does, with `between` awaited between
   * parts: the kernel builds the list in one part, the page copies its floats a slice at a time
   * (a polyline of millions of vertices is most of them), then decodes it. Anything that asks
   * for the list meanwhile fetches it whole itself, and this fetch is then dropped.
   */
  async fetchDisplayItemsInParts(between: () => Promise<void>): Promise<void> {
    if (!this.hasKernelMethod('display_list_blocks') || !this.hasKernelMethod('display_list_blocks_kept')) return;
    const version = this.dataVersion();
    if (this.displayCache?.version === version) return;
    const mine = ++this.blockFetches;
    const blocks = () => this.raw('display_list_blocks_kept') as Uint8Array[];
    const intact = (b: Uint8Array[]) => mine === this.blockFetches && b.length === 6 && b[1]!.byteLength === floatLen;
    this.raw('display_list_blocks');
    const floatLen = blocks()[1]?.byteLength ?? 0;
    const floats = new Float64Array(floatLen / 8);
    const bytes = new Uint8Array(floats.buffer);
    try {
      for (let at = 0; at < floatLen; at += FLOAT_SLICE) {
        await between();
        // Kernel memory may have grown meanwhile: the views are asked for again each time.
        const b = blocks();
        if (!intact(b) || this.dataVersion() !== version) return;
        bytes.set(b[1]!.subarray(at, Math.min(floatLen, at + FLOAT_SLICE)), at);
      }
      // The string block holds every text of the drawing: a text of megabytes decoded at once
      // would hold the page as long as the whole list does, so a large block is decoded a slice
      // at a time as well.
      let strings: string[] | undefined;
      const stringLen = blocks()[4]!.byteLength;
      if (stringLen > TEXT_SLICE) {
        const decoder = new TextDecoder('utf-8', { fatal: true });
        const parts: string[] = [];
        for (let at = 0; at < stringLen; at += TEXT_SLICE) {
          await between();
          const b = blocks();
          if (!intact(b) || b[4]!.byteLength !== stringLen || this.dataVersion() !== version) return;
          const end = Math.min(stringLen, at + TEXT_SLICE);
          parts.push(decoder.decode(b[4]!.subarray(at, end), { stream: end < stringLen }));
        }
        await between();
        strings = parseStringArray(parts.join('')) ?? undefined;
        if (!strings) return;
      }
      await between();
      const b = blocks();
      if (!intact(b) || this.dataVersion() !== version) return;
      const items = decodeDisplayItems(b, floats, strings);
      if (!items) return;
      this.displayChanges = [];
      this.displayCache = new DisplayCacheEntry(version, items);
    } finally {
      if (mine === this.blockFetches) this.raw('release_display_list_blocks');
    }
  }

  private tryBinaryDisplayItems(): DisplayItems | null {
    ++this.blockFetches;
    try {
      // The blocks where the kernel keeps them: joining them first would touch as much fresh
      // memory again as the list takes. The decoded list holds copies of what it reads later, so
      // the kernel's list goes at once and its memory serves the GPU buffers built next.
      if (this.hasKernelMethod('display_list_blocks')) {
        let items: DisplayItems | null;
        try {
          items = decodeDisplayItems(this.raw('display_list_blocks') as Uint8Array[]);
        } finally {
          this.raw('release_display_list_blocks');
        }
        if (items) return items;
      }
      return decodeDisplayItems(this.raw('display_list_binary_fast') as Uint8Array);
    } catch (e) {
      if (e instanceof MissingKernelMethodError) throw e;
      return null;
    }
  }

  extents(): Extents | null {
    const e = this.json('extents_json', {});
    if (e.minX === undefined) return null;
    return { minX: Number(e.minX), minY: Number(e.minY), maxX: Number(e.maxX), maxY: Number(e.maxY) };
  }

  // ---- view --------------------------------------------------------------------------------

  view(): ViewRecord {
    return this.json('view_json', { scale: 1, offsetX: 0, offsetY: 0 });
  }

  setView(scale: number, offsetX: number, offsetY: number): void {
    this.raw('set_view', scale, offsetX, offsetY);
  }

  zoomAt(factor: number, x: number, y: number): void {
    this.raw('zoom_at', factor, x, y);
  }

  pan(dx: number, dy: number): void {
    this.raw('pan', dx, dy);
  }

  zoomExtents(): StatusReply {
    return this.status('zoom_extents');
  }

  zoomPrevious(): StatusReply {
    return this.status('zoom_previous');
  }

  zoomWindow(x1: number, y1: number, x2: number, y2: number): StatusReply {
    return this.status('zoom_window', x1, y1, x2, y2);
  }

  zoomCenter(x: number, y: number, height?: number): StatusReply {
    // The binding takes the height as an optional value: undefined when the command gave none.
    return this.status('zoom_center', x, y, height);
  }

  zoomScale(factor: number, relative = true): StatusReply {
    return this.status('zoom_scale', factor, relative);
  }

  worldToScreen(x: number, y: number): { x: number; y: number } {
    const p = this.json('world_to_screen', {}, x, y);
    return { x: Number(p.x ?? 0) || 0, y: Number(p.y ?? 0) || 0 };
  }

  screenToWorld(x: number, y: number): { x: number; y: number } {
    const p = this.json('screen_to_world', {}, x, y);
    return { x: Number(p.x ?? 0) || 0, y: Number(p.y ?? 0) || 0 };
  }

  setCanvasSize(width: number, height: number): void {
    this.raw('set_canvas_size', width, height);
  }

  // ---- interaction -------------------------------------------------------------------------

  beginCommand(text: string): CommandReply {
    return this.working(this.status('begin_command', text));
  }

  /**
   * Told of every input's reply that says the kernel works on in steps (an edit of a large
   * selection): the page then calls commandStep each frame until the edit's own reply.
   */
  onWorking: ((reply: CommandReply) => void) | null = null;

  private working(reply: CommandReply): CommandReply {
    if (reply.status === 'working') this.onWorking?.(reply);
    return reply;
  }

  /**
   * Goes on with the edit the kernel works through in steps for about `budgetMs`:
   * {"status": "working", "progress": 0..1} until the last step, which answers what the input
   * that started it would have; {"status": "idle"} when no edit works.
   */
  commandStep(budgetMs: number): CommandReply {
    if (!this.hasKernelMethod('command_step')) return { status: 'idle' };
    return this.status('command_step', budgetMs);
  }

  /** Past how many objects edits go in steps, ids per slice and slices per step; 0, 0, 0 resets. For tests. */
  setSteppedEditLimits(threshold: number, slice: number, slicesPerStep: number): void {
    if (this.hasKernelMethod('set_stepped_edit_limits')) this.raw('set_stepped_edit_limits', threshold, slice, slicesPerStep);
  }

  /**
   * Every row of the kernel's command table, read once: the page files its handlers by these
   * names. Empty when the kernel does not answer it.
   */
  commandTable(): readonly CommandTableRow[] {
    if (!this.commandRows) {
      const reply = this.json('command_table', {});
      this.commandRows = reply.status === 'ok' && Array.isArray(reply.commands) ? reply.commands as CommandTableRow[] : [];
    }
    return this.commandRows;
  }

  /** The command name the kernel's command table gives a typed word or alias; null for none. */
  resolveCommandName(word: string): string | null {
    const name = this.raw('resolve_command_name', word);
    return typeof name === 'string' && name !== '' ? name : null;
  }

  pointerMove(x: number, y: number): PointerMoveReply {
    return this.json('pointer_move', { trackingLines: [], rubberBand: null }, x, y);
  }

  click(x: number, y: number, shift = false): CommandReply {
    return this.working(this.status('click', x, y, shift));
  }

  rightClick(x: number, y: number): CommandReply {
    return this.working(this.status('right_click', x, y));
  }

  enterText(text: string): CommandReply {
    return this.working(this.json('enter_text', { status: 'ignored' }, text));
  }

  cancelCommand(): CommandReply {
    return this.status('cancel_command');
  }

  commandState(): CommandReply {
    return this.status('command_state');
  }

  repeatLastCommand(): CommandReply {
    return this.json('repeat_last_command', { status: 'idle' });
  }

  lastCommandName(): string {
    const name = this.raw('last_command_name');
    return typeof name === 'string' ? name : '';
  }

  executeCommandString(text: string): CommandReply {
    try {
      const answer = this.raw('executeCommandString', text);
      if (typeof answer === 'string') return parseJson<CommandReply>(answer, { status: 'error' });
      return { status: 'error', message: String(answer) };
    } catch (e) {
      return { status: 'error', message: errorText(e) };
    }
  }

  addLine(x1: number, y1: number, x2: number, y2: number): string {
    const reply = this.executeCommandString(`LINE ${x1} ${y1} ${x2} ${y2}`);
    if (reply.status !== 'ok') return '';
    const id = reply.entityId ?? reply.entity_id;
    return id === undefined || id === null ? '' : String(id);
  }

  undo(): StatusReply {
    return this.status('undo');
  }

  redo(): StatusReply {
    return this.status('redo');
  }

  canUndo(): boolean {
    return this.raw('can_undo') === true;
  }

  canRedo(): boolean {
    return this.raw('can_redo') === true;
  }

  /**
   * Runs the engine calls of one page word as one undo step: LAYISO over five layers is undone
   * at once. A kernel (or a test's stand-in) without edit groups runs them as they are.
   */
  editGroup<T>(work: () => T): T {
    const grouped = this.hasKernelMethod('begin_edit_group');
    if (grouped) this.raw('begin_edit_group');
    try {
      return work();
    } finally {
      if (grouped) this.raw('end_edit_group');
    }
  }

  querySnap(x: number, y: number): { found?: boolean; x?: number; y?: number; type?: string } {
    return this.json('query_snap', { found: false, x, y }, x, y);
  }

  querySnapCandidates(x: number, y: number): { candidates: { x: number; y: number; type?: string }[]; count: number } {
    const r = this.json('query_snap_candidates', { candidates: [], count: 0 }, x, y);
    const candidates = Array.isArray(r.candidates) ? r.candidates : [];
    return { candidates, count: Number(r.count ?? candidates.length) || candidates.length };
  }

  /** The first of querySnapCandidates' list (the OSMODE modes), or null: what a pointer move shows. */
  querySnapBest(x: number, y: number): { found?: boolean; x?: number; y?: number; type?: string } | null {
    return this.json('query_snap_best', null, x, y);
  }

  setOsmode(mode: number): void {
    const value = Number.isFinite(mode) ? Math.trunc(mode) : 0;
    this.raw('set_osmode', BigInt.asUintN(64, BigInt(value)));
  }

  // ---- selection and grips -----------------------------------------------------------------

  /** The selected ids, or null when the running command took the window as its input. */
  selectWindow(x1: number, y1: number, x2: number, y2: number, crossing: boolean): string[] | null {
    const ids = this.selectWindowPacked(x1, y1, x2, y2, crossing);
    return ids && ids.ids().slice();
  }

  /** As selectWindow, the ids kept packed: a window over a whole drawing makes no string per id. */
  selectWindowPacked(x1: number, y1: number, x2: number, y2: number, crossing: boolean): PackedIds | null {
    const answer = this.raw('select_window_packed', x1, y1, x2, y2, crossing);
    if (typeof answer === 'string' && answer.startsWith('{')) {
      const record = parseJson<{ commandWindow?: unknown } | null>(answer, null);
      return record?.commandWindow === true ? null : PackedIds.of([]);
    }
    return PackedIds.fromText(typeof answer === 'string' ? answer : '');
  }

  clearSelection(): StatusReply {
    return this.status('clear_selection');
  }

  selectByIds(ids: string[]): string[] {
    return this.json('select_by_ids', [] as string[], JSON.stringify(ids));
  }

  selectionIds(): string[] {
    return splitIds(this.raw('selection_ids_packed'));
  }

  /** The selected ids, kept packed. */
  selectionPacked(): PackedIds {
    const answer = this.raw('selection_ids_packed');
    return PackedIds.fromText(typeof answer === 'string' ? answer : '');
  }

  gripsFor(id: string): GripRecord[] {
    return this.json('grips_for', [] as GripRecord[], id);
  }

  gripSelect(index: number): StatusReply {
    return this.status('grip_select', index);
  }

  gripCycleMode(): StatusReply {
    return this.status('grip_cycle_mode');
  }

  gripEditDrag(x: number, y: number): StatusReply {
    return this.status('grip_edit_drag', x, y);
  }

  modifyErase(ids: string[]): StatusReply {
    return this.status('modify_erase', JSON.stringify(ids));
  }

  // Direct edits of listed entities, each one undo step: {"status","command","count"}.
  modifyMove(ids: string[], fromX: number, fromY: number, toX: number, toY: number): StatusReply {
    return this.status('modify_move', JSON.stringify(ids), fromX, fromY, toX, toY);
  }

  modifyCopy(ids: string[], fromX: number, fromY: number, toX: number, toY: number): StatusReply {
    return this.status('modify_copy', JSON.stringify(ids), fromX, fromY, toX, toY);
  }

  modifyRotate(ids: string[], baseX: number, baseY: number, degrees: number): StatusReply {
    return this.status('modify_rotate', JSON.stringify(ids), baseX, baseY, degrees);
  }

  modifyScale(ids: string[], baseX: number, baseY: number, factor: number): StatusReply {
    return this.status('modify_scale', JSON.stringify(ids), baseX, baseY, factor);
  }

  modifyMirror(ids: string[], x1: number, y1: number, x2: number, y2: number, keepSource: boolean): StatusReply {
    return this.status('modify_mirror', JSON.stringify(ids), x1, y1, x2, y2, keepSource);
  }

  modifyStretch(ids: string[], x1: number, y1: number, x2: number, y2: number, dx: number, dy: number): StatusReply {
    return this.status('modify_stretch', JSON.stringify(ids), x1, y1, x2, y2, dx, dy);
  }

  modifyDrawOrder(ids: string[], order: 'front' | 'back' | 'above' | 'under', reference = ''): StatusReply {
    return this.status('modify_draworder', JSON.stringify(ids), order, reference);
  }

  modifyMatchProp(source: string, targets: string[]): StatusReply {
    return this.status('modify_matchprop', source, JSON.stringify(targets));
  }

  modifyExplode(ids: string[]): StatusReply {
    return this.status('modify_explode', JSON.stringify(ids));
  }

  modifyAlign(ids: string[], sx1: number, sy1: number, sx2: number, sy2: number,
    tx1: number, ty1: number, tx2: number, ty2: number): StatusReply {
    return this.status('modify_align', JSON.stringify(ids), sx1, sy1, sx2, sy2, tx1, ty1, tx2, ty2);
  }

  // ---- corner and polyline edits: each one undo step; {status, command, count} or an error ----

  modifyFillet(first: string, second: string, radius: number, pick1: { x: number; y: number },
    pick2: { x: number; y: number }): StatusReply {
    return this.status('modify_fillet', first, second, radius, pick1.x, pick1.y, pick2.x, pick2.y);
  }

  modifyChamfer(first: string, second: string, distance1: number, distance2: number): StatusReply {
    return this.status('modify_chamfer', first, second, distance1, distance2);
  }

  // operation: a JSON object such as {"action":"close"} or {"action":"insert_vertex",...}.
  modifyPedit(ids: string[], operation: Record<string, unknown>): StatusReply {
    return this.status('modify_pedit', JSON.stringify(ids), JSON.stringify(operation));
  }

  // ---- curve edits: each one undo step; replies {status, command, count} or {status, message} ----

  modifyTrim(edges: string[], targets: string[], x: number, y: number): StatusReply {
    return this.status('modify_trim', JSON.stringify(edges), JSON.stringify(targets), x, y);
  }

  modifyExtend(boundaries: string[], target: string, atStart: boolean): StatusReply {
    return this.status('modify_extend', JSON.stringify(boundaries), target, atStart);
  }

  modifyOffset(ids: string[], distance: number, x: number, y: number): StatusReply {
    return this.status('modify_offset', JSON.stringify(ids), distance, x, y);
  }

  modifyLengthen(ids: string[], mode: 'delta' | 'percent' | 'total', value: number, atEnd: boolean): StatusReply {
    return this.status('modify_lengthen', JSON.stringify(ids), mode, value, atEnd);
  }

  modifyBreak(id: string, x1: number, y1: number, second?: { x: number; y: number }): StatusReply {
    return second
      ? this.status('modify_break', id, x1, y1, second.x, second.y)
      : this.status('modify_break', id, x1, y1);
  }

  modifyJoin(ids: string[]): StatusReply {
    return this.status('modify_join', JSON.stringify(ids));
  }

  // ---- dimensions --------------------------------------------------------------------------

  /** A linear dimension as one undo step; "entityId" in an "ok" reply is the kernel's entity. */
  dimLinear(x1: number, y1: number, x2: number, y2: number, dx: number, dy: number): StatusReply {
    return this.status('dim_linear', x1, y1, x2, y2, dx, dy);
  }

  dimAligned(x1: number, y1: number, x2: number, y2: number, dx: number, dy: number): StatusReply {
    return this.status('dim_aligned', x1, y1, x2, y2, dx, dy);
  }

  dimRadius(cx: number, cy: number, r: number): StatusReply {
    return this.status('dim_radius', cx, cy, r);
  }

  dimDiameter(cx: number, cy: number, d: number): StatusReply {
    return this.status('dim_diameter', cx, cy, d);
  }

  regenDimensions(): StatusReply {
    return this.status('regen_dimensions');
  }

  // ---- layers and variables ----------------------------------------------------------------

  layers(): LayerRecord[] {
    return this.json('layers_json', [] as LayerRecord[]);
  }

  addLayer(name: string): StatusReply {
    return this.status('create_layer', name);
  }

  deleteLayer(name: string): StatusReply {
    return this.status('delete_layer', name);
  }

  renameLayer(oldName: string, newName: string): StatusReply {
    return this.status('rename_layer', oldName, newName);
  }

  setCurrentLayer(name: string): StatusReply {
    return this.status('set_current_layer', name);
  }

  setLayerProperty(name: string, key: string, value: unknown): StatusReply {
    return this.status('set_layer_property', name, key, String(value));
  }

  /** The kernel's raw answer text ("" when the kernel has no variable store). */
  getSysvar(name: string): string {
    const text = this.raw('get_sysvar', name);
    return typeof text === 'string' ? text : '';
  }

  getSysvarValue(name: string): SysvarValue {
    const answer = this.json('get_sysvar', {}, name);
    return answer.status === 'ok' ? (answer.value ?? null) : null;
  }

  getSysvarNumber(name: string): number | null {
    const value = this.getSysvarValue(name);
    if (typeof value === 'number') return value;
    if (typeof value === 'string' && value.trim() !== '') {
      const n = Number(value);
      return Number.isFinite(n) ? n : null;
    }
    return null;
  }

  getSysvarString(name: string): string | null {
    const value = this.getSysvarValue(name);
    return value === null || value === undefined ? null : String(value);
  }

  setSysvar(name: string, value: unknown): StatusReply {
    const text = String(value);
    if (name.toUpperCase() === 'TILEMODE') {
      // Only the two spaces exist: any other value would be saved with the drawing and leave
      // the page in paper space on the Model layout.
      const mode = tileModeValue(text);
      if (mode === null) return { status: 'error', message: TILEMODE_USAGE };
      // The space is switched as a whole (layout and TILEMODE together) or not at all.
      return this.setTileMode(mode);
    }
    return this.status('set_sysvar', name, text);
  }

  // ---- aliases, styles, 3D, LISP -----------------------------------------------------------

  aliasList(): { alias: string; command: string }[] {
    try {
      const r = this.json('alias_list', {});
      return r.status === 'ok' && Array.isArray(r.aliases) ? r.aliases : [];
    } catch {
      return [];
    }
  }

  aliasAdd(alias: string, command: string): StatusReply {
    return this.status('alias_add', alias, command);
  }

  aliasRemove(alias: string): StatusReply {
    return this.status('alias_remove', alias);
  }

  aliasExportPgp(): string {
    const text = this.raw('alias_export_pgp');
    return typeof text === 'string' ? text : '';
  }

  aliasImportPgp(text: string): StatusReply {
    const fallback = { status: 'error', imported: 0, skipped: 0, message: 'parse failed' };
    try {
      return this.json('alias_import_pgp', fallback, text);
    } catch {
      return fallback;
    }
  }

  /** The linetypes the drawing's own table defines beyond the nine every drawing has. */
  linetypeNames(): string[] {
    try {
      const r = this.json('linetype_names', {});
      if (r.status !== 'ok' || !Array.isArray(r.names)) return [];
      return r.names.filter((n): n is string => typeof n === 'string');
    } catch {
      return [];
    }
  }

  mlstyleList(): { styles: unknown[]; current: string } {
    try {
      const r = this.json('mlstyle_list', {});
      if (r.status !== 'ok') return { styles: [], current: 'Standard' };
      return {
        styles: Array.isArray(r.styles) ? r.styles : [],
        current: typeof r.current === 'string' ? r.current : 'Standard',
      };
    } catch {
      return { styles: [], current: 'Standard' };
    }
  }

  mlstyleSet(name: string, description: string, elements: unknown, flag = 0): StatusReply {
    return this.status('mlstyle_set', name, description,
      typeof elements === 'string' ? elements : JSON.stringify(elements), flag);
  }

  mlstyleRemove(name: string): StatusReply {
    return this.status('mlstyle_remove', name);
  }

  mlstyleSetCurrent(name: string): StatusReply {
    return this.status('mlstyle_set_current', name);
  }

  orbit3d(dx: number, dy: number): StatusReply {
    this.raw('orbit3d', dx, dy);
    return { status: 'ok' };
  }

  setVisualStyle(name: string): StatusReply {
    this.raw('set_visual_style', name);
    return { status: 'ok' };
  }

  runLisp(text: string): StatusReply {
    return this.status('run_lisp', text);
  }

  /** The answer to the input a waiting LISP program asked for ("x,y" for a click). */
  lispAnswer(text: string): StatusReply {
    return this.status('lisp_answer', text);
  }

  /** Escape while a LISP program waits: the program ends with its error. */
  lispCancel(): StatusReply {
    return this.status('lisp_cancel');
  }

  // ---- external references -----------------------------------------------------------------

  xrefCommand(action: string, argText: string): XrefReply {
    try {
      return this.json('xref_command', { status: 'error' }, action, argText);
    } catch (e) {
      return { status: 'error', message: errorText(e) };
    }
  }

  /** The references the kernel keeps with the drawing (none when its answer is garbled). */
  listXrefs(): Record<string, unknown>[] {
    const r = this.xrefCommand('list', '{}');
    return Array.isArray(r.xrefs) ? (r.xrefs as Record<string, unknown>[]) : [];
  }

  // ---- layouts, page setups and space mode ---------------------------------------------------

  layoutList(): LayoutReply {
    return this.json('layout_list', { status: 'error', layouts: [], current_id: 0 });
  }

  layoutCreate(name: string): LayoutReply {
    return this.json('layout_create', { status: 'error' }, name);
  }

  layoutRemove(id: number): LayoutReply {
    return this.json('layout_remove', { status: 'error' }, BigInt(id));
  }

  layoutRename(id: number, name: string): LayoutReply {
    return this.json('layout_rename', { status: 'error' }, BigInt(id), name);
  }

  layoutSetCurrent(id: number): LayoutReply {
    return this.json('layout_set_current', { status: 'error' }, BigInt(id));
  }

  getCurrentLayout(): LayoutReply {
    return this.json('get_current_layout', { status: 'error' });
  }

  /** The kernel's current layout id (the Model layout, 0, when its answer is garbled). */
  private currentLayoutId(): number {
    const id = Number(this.getCurrentLayout().id);
    return Number.isInteger(id) && id >= 0 ? id : 0;
  }

  /**
   * The space the kernel works in: model space on the Model layout or through a viewport of a
   * paper layout, else paper space.
   */
  getSpaceMode(): { status: string; mode: SpaceMode; layout_id: number } {
    const mode: SpaceMode = this.getTileMode() === 1 || this.activeViewport() !== null ? 'mspace' : 'pspace';
    return { status: 'ok', mode, layout_id: this.currentLayoutId() };
  }

  enterModelSpace(): LayoutReply {
    return this.json('enter_model_space', { status: 'error' });
  }

  enterPaperSpace(id: number): LayoutReply {
    return this.json('enter_paper_space', { status: 'error' }, BigInt(Math.max(0, Math.trunc(id))));
  }

  /** The kernel's TILEMODE: 1 on the Model layout, 0 in a paper layout. */
  getTileMode(): number {
    const answer = this.json('get_sysvar', {}, 'TILEMODE');
    return answer.status === 'ok' && Number(answer.value) === 0 ? 0 : 1;
  }

  /** 1 goes to the Model layout; 0 to the paper space of the current layout. */
  setTileMode(value: number): LayoutReply {
    return value === 1 ? this.enterModelSpace() : this.enterPaperSpace(this.currentLayoutId());
  }

  // ---- plotting and paper-space viewports ----------------------------------------------------

  /**
   * The current layout plotted by the kernel: the SVG text (with a notice when block references
   * expanded past the budget and only what fitted was plotted), or the kernel's refusal.
   */
  plotToSvg(): { status: string; svg?: string; message?: string; notice?: string } {
    return this.json('plot_to_svg', { status: 'error', message: 'plot failed' });
  }

  /** The kernel's page-setup record of a layout (the one record every dialog edits). */
  getKernelPageSetup(layoutId: number): KernelPageSetup | null {
    const r = this.json('get_page_setup', {}, BigInt(layoutId));
    return r.status === 'ok' && r.page_setup ? r.page_setup : null;
  }

  setKernelPageSetup(layoutId: number, setup: Partial<KernelPageSetup>): StatusReply {
    return this.status('set_page_setup', BigInt(layoutId), JSON.stringify(setup));
  }

  viewportList(): ViewportRecord[] {
    const r = this.json('viewport_list', {});
    return Array.isArray(r.viewports) ? r.viewports : [];
  }

  viewportCreate(x1: number, y1: number, x2: number, y2: number): StatusReply {
    return this.status('viewport_create', x1, y1, x2, y2);
  }

  viewportSetScale(id: string, scale: string): StatusReply {
    return this.status('viewport_set_scale', id, scale);
  }

  viewportSetLock(id: string, locked: boolean): StatusReply {
    return this.status('viewport_set_lock', id, locked);
  }

  viewportDelete(id: string): StatusReply {
    return this.status('viewport_delete', id);
  }

  /** Moves the model point the viewport looks at (its camera); a locked viewport refuses. */
  viewportSetView(id: string, x: number, y: number): StatusReply {
    return this.status('viewport_set_view', id, x, y);
  }

  /** Crops the viewport's window to a rectangle of the paper; the model stays where it was. */
  viewportSetClip(id: string, x1: number, y1: number, x2: number, y2: number): StatusReply {
    return this.status('viewport_set_clip', id, x1, y1, x2, y2);
  }

  /**
   * Works in the model through a viewport of the current paper layout (an empty id: the last
   * one, else the first): the layout stays current and the page is in model space.
   */
  enterViewport(id = ''): StatusReply {
    return this.status('enter_viewport', id);
  }

  /** The id of the viewport model space is worked through, or null. */
  activeViewport(): string | null {
    const r = this.json('active_viewport', {});
    return typeof r.viewport === 'string' ? r.viewport : null;
  }
}

let instance: CadBridge | null = null;

/** The page's single bridge, created on the first call. */
export function getCadBridge(): CadBridge {
  instance ??= new CadBridge();
  return instance;
}
