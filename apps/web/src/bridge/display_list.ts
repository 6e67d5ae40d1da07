// The page's copy of the kernel's display list: decoding the binary lists ("CDB1" and the compact
// "CDB2", whose block references come as instances of block contents carried once), and the rules
// that name the reference an item stands for. Pure functions, so that they are tested without a kernel.

/** Bytes as the binding layer hands them over. */
export type KernelBytes = Uint8Array | ArrayBuffer | ArrayLike<number>;

/** One drawable entity as the kernel lists it: common keys plus the kind's geometry keys. */
export interface DisplayEntity {
  id: string;
  type: string;
  layer: string;
  color: string | null;
  visible: boolean;
  linetype?: string;
  linetype_scale?: number;
  lineweight?: number | null;
  insert_id?: string;
  clip_boundary?: unknown;
  geometry?: Record<string, unknown>;
  [key: string]: unknown;
}

export interface DisplayDelta {
  fullResync?: boolean;
  removed?: unknown;
  upserted?: unknown;
  /**
   * Optional: where items go, as id → the id of the item they are drawn just before (an undone
   * erase puts an entity back in its place; an item the list holds moves there), or null for an
   * item the list holds that moves to the end. New items without one go last.
   */
  before?: unknown;
  version?: unknown;
}

const CDB1_MAGIC = 826426435;
const CDB2_MAGIC = 843203651;

export function toBytes(value: unknown): Uint8Array | null {
  if (value instanceof Uint8Array) return value;
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
  if (Array.isArray(value)) return Uint8Array.from(value as number[]);
  // A vector object of the binding layer: size() and get(i).
  const v = value as { size?: unknown; get?: unknown } | null;
  if (v && typeof v.size === 'function' && typeof v.get === 'function') {
    const size = Number((v.size as () => number)());
    const out = new Uint8Array(size);
    for (let i = 0; i < size; i++) out[i] = Number((v.get as (i: number) => number)(i));
    return out;
  }
  return null;
}

/**
 * The float block of a list, read by index with no object per item: a Float64Array over the
 * bytes when they lie on an 8-byte boundary (they do when the kernel hands its own buffer), else
 * a DataView.
 */
class FloatBlock {
  private readonly direct: Float64Array | null;
  /** Index of the next float; items move it as they read. */
  at = 0;

  constructor(
    private readonly view: DataView,
    readonly count: number,
    private readonly start = 16,
    /** Whether the bytes are the list's own copy, which arrays may view past the kernel call. */
    private readonly owned = false,
  ) {
    const offset = view.byteOffset + start;
    this.direct = offset % 8 === 0 ? new Float64Array(view.buffer, offset, count) : null;
  }

  next(): number {
    const i = this.at++;
    if (!(Number.isInteger(i) && i >= 0 && i < this.count)) throw new RangeError('float block overrun');
    return this.direct ? this.direct[i]! : this.view.getFloat64(this.start + 8 * i, true);
  }

  points(): { x: number; y: number }[] {
    const n = this.count_();
    const out: { x: number; y: number }[] = new Array(n);
    for (let i = 0; i < n; i++) out[i] = { x: this.next(), y: this.next() };
    return out;
  }

  /**
   * `n` polyline vertices of three floats each (x, y, bulge), read straight from the block: a
   * polyline may have millions.
   */
  vertices(n: number): { x: number; y: number; bulge: number }[] {
    const start = this.at;
    if (!(Number.isInteger(start) && start >= 0 && n <= (this.count - start) / 3)) throw new RangeError('float block overrun');
    const out: { x: number; y: number; bulge: number }[] = new Array(n);
    const d = this.direct;
    for (let i = 0, k = start; i < n; i++, k += 3) {
      out[i] = d
        ? { x: d[k]!, y: d[k + 1]!, bulge: d[k + 2]! }
        : { x: this.view.getFloat64(this.start + 8 * k, true), y: this.view.getFloat64(this.start + 8 * (k + 1), true), bulge: this.view.getFloat64(this.start + 8 * (k + 2), true) };
    }
    this.at = start + 3 * n;
    return out;
  }

  /**
   * `n` polyline vertices of three floats each (x, y, bulge) as one array, with no object per
   * vertex: a view of the block when the block is the list's own copy, else a copy of them.
   */
  vertexFloats(n: number): Float64Array {
    const start = this.at;
    if (!(Number.isInteger(start) && start >= 0 && n <= (this.count - start) / 3)) throw new RangeError('float block overrun');
    this.at = start + 3 * n;
    if (this.direct && this.owned) return this.direct.subarray(start, start + 3 * n);
    const out = new Float64Array(3 * n);
    if (this.direct) out.set(this.direct.subarray(start, start + 3 * n));
    else for (let k = 0; k < 3 * n; k++) out[k] = this.view.getFloat64(this.start + 8 * (start + k), true);
    return out;
  }

  count_(): number {
    const n = this.next();
    if (!Number.isInteger(n) || n < 0) throw new RangeError('bad count');
    return n;
  }
}

const FLOAT_FIELDS: Record<number, readonly string[]> = {
  1: ['x1', 'y1', 'x2', 'y2'],
  2: ['cx', 'cy', 'r'],
  3: ['cx', 'cy', 'r', 'startAngle', 'endAngle'],
  5: ['cx', 'cy', 'mx', 'my', 'ratio', 'startParam', 'endParam'],
  7: ['x', 'y'],
  8: ['ox', 'oy', 'dx', 'dy'],
  9: ['ox', 'oy', 'dx', 'dy'],
  10: [
    'x', 'y', 'height', 'rotation', 'widthFactor', 'alignmentH', 'alignmentV', 'referenceWidth',
    'columnType', 'columnCount', 'columnWidth', 'columnGutter', 'columnHeight', 'columnSkip',
  ],
};

function isRecord(v: unknown): v is Record<string, unknown> {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

/**
 * Decodes a binary display list. Gives null for anything that is not a complete, consistent
 * list (too short, wrong magic, blocks past the end, a record count that differs from the JSON
 * array, an id float that is not a whole number, floats read past the block), so that the caller
 * falls back to the JSON list.
 */
export function decodeBinaryDisplayList(raw: KernelBytes | null | undefined): DisplayEntity[] | null {
  return decodeDisplayItems(raw)?.list() ?? null;
}

/**
 * Decodes a binary display list as `decodeBinaryDisplayList` does, checking all of it at once,
 * but leaves the plain line records of a compact list in (copied) blocks of their own: the items
 * are made when the list is first asked for, and a GPU build walks the lines without an object
 * each. The bytes may be a view of kernel memory: nothing keeps a reference to them.
 */
export function decodeDisplayItems(
  raw: KernelBytes | readonly Uint8Array[] | null | undefined,
  /** The float block copied already (8-byte aligned), which the list may keep as it is. */
  copiedFloats?: Float64Array,
  /** The string block decoded already (by `parseStringArray`). */
  decodedStrings?: string[],
): DisplayItems | null {
  try {
    if (Array.isArray(raw) && raw.length === 6 && raw.every((b) => b instanceof Uint8Array)) {
      return decodeCompactBlocks(raw as readonly Uint8Array[], copiedFloats, decodedStrings);
    }
    const bytes = toBytes(raw);
    if (!bytes || bytes.byteLength < 16) return null;
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const magic = view.getUint32(0, true);
    if (magic === CDB2_MAGIC) return decodeCompact(bytes, view);
    const count = view.getUint32(4, true);
    const floatLen = view.getUint32(8, true);
    const jsonLen = view.getUint32(12, true);
    if (magic !== CDB1_MAGIC || 16 + floatLen + jsonLen > bytes.byteLength) return null;
    const records: unknown = JSON.parse(utf8(bytes.subarray(16 + floatLen, 16 + floatLen + jsonLen)));
    if (!Array.isArray(records) || records.length !== count) return null;
    const floats = new FloatBlock(view, Math.floor(floatLen / 8));
    const list: DisplayEntity[] = new Array(count);
    for (let r = 0; r < count; r++) {
      const entity = itemRecord(records[r], floats);
      if (!entity) return null;
      list[r] = entity;
    }
    return new DisplayItems(list, null);
  } catch {
    return null;
  }
}

function utf8(bytes: Uint8Array): string {
  return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
}

/**
 * A JSON array of strings, as the kernel writes its string block: each string without an escape
 * is taken as a slice of the text, so a text of megabytes costs a search for its closing quote
 * rather than a copy character by character; a string with escapes is parsed on its own. null
 * when the text is not such an array.
 */
export function parseStringArray(json: string): string[] | null {
  const QUOTE = 0x22;
  const out: string[] = [];
  const n = json.length;
  if (json.charCodeAt(0) !== 0x5b) return parsedStrings(json);
  let i = 1;
  if (json.charCodeAt(i) === 0x5d) return i + 1 === n ? out : parsedStrings(json);
  // The next backslash at or after where the search stands, found once per backslash passed.
  let slash = -2;
  for (;;) {
    if (json.charCodeAt(i) !== QUOTE) return parsedStrings(json);
    const start = i + 1;
    if (slash !== -1 && slash < start) slash = json.indexOf('\\', start);
    let end = json.indexOf('"', start);
    if (end < 0) return parsedStrings(json);
    if (slash !== -1 && slash < end) {
      // Escapes inside: the closing quote is the first one not escaped.
      while (escapedAt(json, end, start)) {
        end = json.indexOf('"', end + 1);
        if (end < 0) return parsedStrings(json);
      }
      try {
        out.push(JSON.parse(json.slice(start - 1, end + 1)) as string);
      } catch {
        return null;
      }
      slash = -2;
    } else {
      out.push(json.slice(start, end));
    }
    i = end + 1;
    const c = json.charCodeAt(i);
    if (c === 0x5d) return i + 1 === n ? out : parsedStrings(json);
    if (c !== 0x2c) return parsedStrings(json);
    ++i;
  }
}

/** Whether the quote at `at` is escaped: an odd run of backslashes before it, back to `from`. */
function escapedAt(json: string, at: number, from: number): boolean {
  let k = at - 1;
  while (k >= from && json.charCodeAt(k) === 0x5c) --k;
  return (at - 1 - k) % 2 === 1;
}

/** The general road for what the quick one does not expect (white space, say). */
function parsedStrings(json: string): string[] | null {
  try {
    const parsed: unknown = JSON.parse(json);
    if (!Array.isArray(parsed)) return null;
    for (const s of parsed) if (typeof s !== 'string') return null;
    return parsed as string[];
  } catch {
    return null;
  }
}

/** One record of the item encoding; null when it is not one. */
function itemRecord(rec: unknown, floats: FloatBlock): DisplayEntity | null {
  if (!isRecord(rec)) return null;
  // An offset that is no whole number fails at the first read, as a read past the block does.
  floats.at = rec.o === undefined ? 0 : Number(rec.o);
  let floatId: string | null = null;
  if (rec.u === true) {
    const f = floats.next();
    if (!Number.isInteger(f)) return null;
    floatId = BigInt(f).toString();
  }
  // The parsed record's own common-keys object becomes the item: no copy per item.
  const entity = (isRecord(rec.m) ? rec.m : {}) as DisplayEntity;
  if (entity.id === undefined) entity.id = floatId ?? '';
  if (entity.type === undefined) entity.type = '';
  if (entity.layer === undefined) entity.layer = '';
  if (entity.color === undefined) entity.color = null;
  if (entity.visible === undefined) entity.visible = true;
  if (isRecord(rec.g)) Object.assign(entity, rec.g);
  if (!isRecord(entity.geometry)) entity.geometry = {};
  readKindFloats(Number(rec.k), floats, entity);
  return entity;
}

// Flags of a compact record's first word, above its kind byte.
const VISIBLE = 1 << 8;
const HANDLE = 1 << 9;
const DASHED = 1 << 10;
const DOTTED = 1 << 11;
const MIRROR_X = 1 << 12;
const MIRROR_Y = 1 << 13;
const FONT_FILE = 1 << 14;
const FIRST_POINT = 1 << 15;
const COLUMN_HEIGHTS = 1 << 16;
const RECORD_WORDS = 8;
const ID_CHARS = 36;
/** A block content: its member count in word 4; the members follow as compact records. */
const CONTENT_KIND = 12;
/** A placement of a content: six transform floats, content index, insert id, id path, suffix. */
const INSTANCE_KIND = 11;
const SAME_AS_RECORD_ID = 0xffffffff;

/**
 * The compact list: a 32-byte header, the floats, eight words per record, 36 id characters per
 * record, a JSON array of strings and a JSON array of item-encoded records (those of kind 0).
 */
function decodeCompact(bytes: Uint8Array, view: DataView): DisplayItems | null {
  if (bytes.byteLength < 32) return null;
  const lengths = [32, 8, 12, 16, 20, 24].map((at) => (at === 32 ? 32 : view.getUint32(at, true)));
  const blocks: Uint8Array[] = [];
  let at = 0;
  for (const length of lengths) {
    if (at + length > bytes.byteLength) return null;
    blocks.push(bytes.subarray(at, at + length));
    at += length;
  }
  return decodeCompactBlocks(blocks);
}

/**
 * The compact list as its blocks in order (header, floats, records, ids, strings, items), each
 * where it lies: the joined bytes, or views of the kernel's own list.
 */
function decodeCompactBlocks(
  blocks: readonly Uint8Array[],
  copiedFloats?: Float64Array,
  decodedStrings?: string[],
): DisplayItems | null {
  const [head, floatBytes, recordBytes, idBytes, stringBytes, itemBytes] = blocks as [
    Uint8Array, Uint8Array, Uint8Array, Uint8Array, Uint8Array, Uint8Array];
  if (head.byteLength < 32) return null;
  const view = new DataView(head.buffer, head.byteOffset, head.byteLength);
  const count = view.getUint32(4, true);
  const floatLen = view.getUint32(8, true);
  const recordLen = view.getUint32(12, true);
  const idLen = view.getUint32(16, true);
  const stringLen = view.getUint32(20, true);
  const itemLen = view.getUint32(24, true);
  const itemCount = view.getUint32(28, true);
  if (
    view.getUint32(0, true) !== CDB2_MAGIC || floatLen % 8 !== 0 || recordLen !== count * RECORD_WORDS * 4 ||
    idLen !== count * ID_CHARS || floatBytes.byteLength !== floatLen || recordBytes.byteLength !== recordLen ||
    idBytes.byteLength !== idLen || stringBytes.byteLength !== stringLen || itemBytes.byteLength !== itemLen
  ) {
    return null;
  }
  const text = decodedStrings ?? parseStringArray(utf8(stringBytes));
  const items: unknown = JSON.parse(utf8(itemBytes));
  if (!text || !Array.isArray(items) || items.length !== itemCount) return null;
  const str = (i: number): string => {
    const s = text[i];
    if (s === undefined) throw new RangeError('bad string index');
    return s;
  };
  const ids = utf8(idBytes);
  if (ids.length !== idLen) return null;
  // Copies of the blocks, not views of the bytes: line records are read from them after the
  // kernel's memory has moved on.
  const words = new Uint32Array(recordBytes.slice().buffer);
  let floatValues = copiedFloats;
  if (!floatValues || floatValues.byteLength !== floatLen) {
    floatValues = new Float64Array(floatLen / 8);
    new Uint8Array(floatValues.buffer).set(floatBytes);
  }
  const floats = new FloatBlock(new DataView(floatValues.buffer), floatValues.length, 0, true);

  /** The item of compact record r of a kind from 1 to 10; null when it is not consistent. */
  const compactItem = (r: number): DisplayEntity | null => {
    const w = r * RECORD_WORDS;
    const flags = words[w]!;
    const kind = flags & 0xff;
    if (kind < 1 || kind > 10) return null;
    const o = words[w + 1]!;
    floats.at = o + words[w + 2]!;
    const lineweight = orNull(floats.next());
    const scale = floats.next();
    // One literal with every key the record always has, so that no item grows key by key.
    const entity: DisplayEntity = {
      id: ids.slice(r * ID_CHARS, (r + 1) * ID_CHARS),
      type: str(words[w + 3]!),
      layer: str(words[w + 4]!),
      color: str(words[w + 5]!),
      linetype: flags & DASHED ? 'dashed' : flags & DOTTED ? 'dotted' : 'continuous',
      lineweight,
      visible: (flags & VISIBLE) !== 0,
      geometry: {},
    };
    if (flags & HANDLE) entity.handle = words[w + 7]! * 4294967296 + words[w + 6]!;
    const patternLength = floats.count_();
    let pattern: number[] | null = null;
    if (patternLength > 0) {
      pattern = new Array(patternLength);
      for (let i = 0; i < patternLength; i++) pattern[i] = floats.next();
    }
    if (kind === 10) {
      entity.text = str(floats.next());
      entity.styleName = str(floats.next());
      entity.mirrorX = (flags & MIRROR_X) !== 0;
      if (flags & MIRROR_Y) entity.mirrorY = true;
      if (flags & FONT_FILE) entity.fontFile = str(floats.next());
      if (flags & FIRST_POINT) {
        entity.firstX = orNull(floats.next());
        entity.firstY = orNull(floats.next());
      }
      if (flags & COLUMN_HEIGHTS) {
        const n = floats.count_();
        const heights: (number | null)[] = new Array(n);
        for (let i = 0; i < n; i++) heights[i] = orNull(floats.next());
        entity.columnHeights = heights;
      }
    }
    if (scale !== 1) entity.linetype_scale = orNull(scale) as number;
    if (pattern) entity.ltPattern = pattern;
    floats.at = o;
    readKindFloats(kind, floats, entity);
    if (floats.at !== o + words[w + 2]!) return null;
    return entity;
  };

  const lines: DeferredRecords = { words, floats: floatValues, ids, strings: text, item: compactItem, instances: [], placed: [] };
  const contents = new Map<number, BlockContentMember[]>();
  const list: (DisplayEntity | number)[] = [];
  let deferred = 0;
  let item = 0;
  for (let r = 0; r < count; r++) {
    const w = r * RECORD_WORDS;
    const kind = words[w]! & 0xff;
    if (kind === 0) {
      const entity = itemRecord(items[item++], floats);
      if (!entity) return null;
      list.push(entity);
    } else if (kind === CONTENT_KIND) {
      const n = words[w + 4]!;
      if (r + n >= count) return null;
      const members: BlockContentMember[] = new Array(n);
      for (let k = 0; k < n; k++) {
        const member = compactItem(r + 1 + k);
        if (!member) return null;
        members[k] = { kind: words[(r + 1 + k) * RECORD_WORDS]! & 0xff, item: member };
      }
      contents.set(words[w + 3]!, members);
      r += n;
    } else if (kind === INSTANCE_KIND) {
      const members = contents.get(words[w + 3]!);
      if (!members || words[w + 2]! !== 6) return null;
      floats.at = words[w + 1]!;
      const t: InstanceTransform = [floats.next(), floats.next(), floats.next(), floats.next(), floats.next(), floats.next()];
      const referenceId = ids.slice(r * ID_CHARS, (r + 1) * ID_CHARS);
      const insertId = words[w + 4] === SAME_AS_RECORD_ID ? referenceId : str(words[w + 4]!);
      const prefix = `${str(words[w + 5]!)}${insertId}:`;
      const suffix = str(words[w + 6]!);
      const instance = lines.instances.push({ placement: { members, t }, prefix, suffix, insertId }) - 1;
      for (let k = 0; k < members.length; k++) {
        list.push(-1 - lines.placed.length / 2);
        lines.placed.push(instance, k);
      }
      deferred += members.length;
    } else if (kind === 1 && plainLineRecord(lines, r)) {
      list.push(r);
      deferred++;
    } else {
      const entity = compactItem(r);
      if (!entity) return null;
      list.push(entity);
    }
  }
  if (item !== itemCount) return null;
  return new DisplayItems(list, deferred ? lines : null);
}

/** A block content's instance whose member items are not made yet. */
interface PendingInstance {
  placement: ContentPlacement;
  prefix: string;
  suffix: string;
  insertId: string;
}

/**
 * What the items left for later are made from: the blocks line records are read from, kept past
 * the kernel call, and the instances with their members, as pairs (instance, member) in `placed`.
 */
interface DeferredRecords {
  words: Uint32Array;
  floats: Float64Array;
  ids: string;
  strings: readonly string[];
  /** The item of a record, as the list gives it. */
  item: (record: number) => DisplayEntity | null;
  instances: PendingInstance[];
  placed: number[];
}

/** Placed member j of the deferred records, as the list gives it. */
function placedItem(d: DeferredRecords, j: number): DisplayEntity {
  const p = d.instances[d.placed[2 * j]!]!;
  const m = p.placement.members[d.placed[2 * j + 1]!]!;
  const item = placeContentMember(m, p.placement.t, `${p.prefix}${m.item.id}${p.suffix}`, p.insertId);
  placements.set(item, p.placement);
  return item;
}

/**
 * A line record whose item is made as the list gives it when asked for: four floats, then
 * lineweight, scale and a dash pattern within the block, and strings the list holds. Anything
 * else is decoded at once, so that a list that is not consistent is still refused whole.
 */
function plainLineRecord(lines: DeferredRecords, r: number): boolean {
  const { words, floats, strings } = lines;
  const w = r * RECORD_WORDS;
  if (words[w + 2] !== 4) return false;
  const extra = words[w + 1]! + 4;
  if (extra + 3 > floats.length) return false;
  const pattern = floats[extra + 2]!;
  return Number.isInteger(pattern) && pattern >= 0 && extra + 3 + pattern <= floats.length
    && words[w + 3]! < strings.length && words[w + 4]! < strings.length && words[w + 5]! < strings.length;
}

/**
 * One line record read in place: the fields its item has, refilled for each record, the id cut
 * from the id block only when read.
 */
class LineRecordView implements DisplayEntity {
  [key: string]: unknown;
  type = 'Line';
  layer = '';
  color: string | null = null;
  visible = true;
  linetype = 'continuous';
  lineweight: number | null = null;
  linetype_scale: number | undefined = undefined;
  ltPattern: number[] | undefined = undefined;
  handle: number | undefined = undefined;
  geometry: Record<string, unknown> = {};
  x1 = 0;
  y1 = 0;
  x2 = 0;
  y2 = 0;
  private record = 0;

  constructor(private readonly lines: DeferredRecords) {}

  get recordIndex(): number {
    return this.record;
  }

  get id(): string {
    return this.lines.ids.slice(this.record * ID_CHARS, (this.record + 1) * ID_CHARS);
  }

  read(r: number): this {
    const { words, floats, strings } = this.lines;
    const w = r * RECORD_WORDS;
    const flags = words[w]!;
    const o = words[w + 1]!;
    this.record = r;
    this.layer = strings[words[w + 4]!]!;
    this.color = strings[words[w + 5]!]!;
    this.visible = (flags & VISIBLE) !== 0;
    this.linetype = flags & DASHED ? 'dashed' : flags & DOTTED ? 'dotted' : 'continuous';
    this.handle = flags & HANDLE ? words[w + 7]! * 4294967296 + words[w + 6]! : undefined;
    this.x1 = floats[o]!;
    this.y1 = floats[o + 1]!;
    this.x2 = floats[o + 2]!;
    this.y2 = floats[o + 3]!;
    this.lineweight = orNull(floats[o + 4]!);
    const scale = floats[o + 5]!;
    this.linetype_scale = scale !== 1 ? (orNull(scale) as number) : undefined;
    const n = floats[o + 6]!;
    this.ltPattern = n > 0 ? Array.from(floats.subarray(o + 7, o + 7 + n)) : undefined;
    return this;
  }
}

const NO_GEOMETRY: Record<string, unknown> = Object.freeze({}) as Record<string, unknown>;

/**
 * A member placed by an instance, before its item is made: what a GPU build reads to draw it by
 * its instance (visibility, id, placement); `DisplayItems.full` gives the item to draw it alone.
 */
class PlacedMemberView implements DisplayEntity {
  [key: string]: unknown;
  type = '';
  layer = '';
  color: string | null = null;
  visible = true;
  insert_id = '';
  geometry = NO_GEOMETRY;
  placement: ContentPlacement | null = null;
  private slot = 0;

  constructor(private readonly deferred: DeferredRecords) {}

  get placedIndex(): number {
    return this.slot;
  }

  get id(): string {
    const d = this.deferred;
    const p = d.instances[d.placed[2 * this.slot]!]!;
    return `${p.prefix}${p.placement.members[d.placed[2 * this.slot + 1]!]!.item.id}${p.suffix}`;
  }

  read(j: number): this {
    const d = this.deferred;
    const p = d.instances[d.placed[2 * j]!]!;
    const member = p.placement.members[d.placed[2 * j + 1]!]!.item;
    this.slot = j;
    this.placement = p.placement;
    this.type = member.type;
    this.layer = member.layer;
    this.color = member.color;
    this.visible = member.visible;
    this.insert_id = p.insertId;
    return this;
  }
}

/**
 * A decoded display list. `list()` gives the items (made once, then kept); walking it gives the
 * same items in the same order, except that a line record the items are not made for yet comes
 * as one view refilled at every step: read it during its step, and keep `own(item)` instead of
 * the item itself.
 */
export class DisplayItems implements Iterable<DisplayEntity> {
  private view: LineRecordView | null = null;
  private placedView: PlacedMemberView | null = null;

  constructor(
    private entries: (DisplayEntity | number)[],
    private lines: DeferredRecords | null,
  ) {}

  get length(): number {
    return this.entries.length;
  }

  list(): DisplayEntity[] {
    const lines = this.lines;
    if (lines) {
      const entries = this.entries;
      for (let i = 0; i < entries.length; i++) {
        const e = entries[i]!;
        if (typeof e !== 'number') continue;
        const item = e < 0 ? placedItem(lines, -1 - e) : lines.item(e);
        // Every record left for later was checked when the list was decoded.
        if (!item) throw new Error('display list record changed after decoding');
        entries[i] = item;
      }
      this.lines = null;
      this.view = null;
      this.placedView = null;
    }
    return this.entries as DisplayEntity[];
  }

  /** The item itself for an item met walking the list, which may be a view of its record. */
  own(item: DisplayEntity): DisplayEntity {
    if (item instanceof PlacedMemberView) return this.full(item);
    if (!(item instanceof LineRecordView) || !this.lines) return item;
    return this.lines.item(item.recordIndex) ?? item;
  }

  /**
   * An item met walking the list with all its fields, for reading during its step: a placed
   * member's view carries only what tells whether its instance draws it.
   */
  full(item: DisplayEntity): DisplayEntity {
    return item instanceof PlacedMemberView && this.lines ? placedItem(this.lines, item.placedIndex) : item;
  }

  *[Symbol.iterator](): Iterator<DisplayEntity> {
    const entries = this.entries;
    const lines = this.lines;
    if (!lines) {
      yield* entries as DisplayEntity[];
      return;
    }
    const view = (this.view ??= new LineRecordView(lines));
    const placed = (this.placedView ??= new PlacedMemberView(lines));
    for (let i = 0; i < entries.length; i++) {
      const e = entries[i]!;
      yield typeof e !== 'number' ? e : e < 0 ? placed.read(-1 - e) : view.read(e);
    }
  }
}

/**
 * One instance of a block content: the members (one array shared by every instance of the
 * content) and the transform. The list holds the members placed as items of their own, for every
 * reader; a renderer that draws contents by instances finds the instance through any of them.
 */
export interface ContentPlacement {
  members: readonly BlockContentMember[];
  t: InstanceTransform;
}

const placements = new WeakMap<DisplayEntity, ContentPlacement>();

/** The instance an item of a decoded list was placed by, if any. */
export function placementOf(item: DisplayEntity): ContentPlacement | undefined {
  return item instanceof PlacedMemberView ? item.placement ?? undefined : placements.get(item);
}

/** A member of a block content in block coordinates, with the kind code of its record. */
export interface BlockContentMember {
  kind: number;
  item: DisplayEntity;
}

/** An instance's map from block to drawing coordinates: x' = a x + c y + e, y' = b x + d y + f. */
export type InstanceTransform = readonly [a: number, b: number, c: number, d: number, e: number, f: number];

/**
 * A content member placed by an instance: the item the kernel's expansion gives for it, with the
 * transform applied as the kernel applies it to the entity (sizes by the scale, angles turned).
 */
export function placeContentMember(m: BlockContentMember, t: InstanceTransform, id: string, insertId: string): DisplayEntity {
  const src = m.item;
  const e: DisplayEntity = { ...src, id, insert_id: insertId, geometry: {} };
  const [a, b, c, d, tx, ty] = t;
  const px = (x: number, y: number): number => a * x + c * y + tx;
  const py = (x: number, y: number): number => b * x + d * y + ty;
  const n = (k: string): number => src[k] as number;
  const scale = Math.max((Math.hypot(a, b) + Math.hypot(c, d)) / 2, 1e-12) || 1e-12;
  const rotation = Math.atan2(b, a);
  const place = (kx: string, ky: string): void => {
    const x = n(kx), y = n(ky);
    e[kx] = px(x, y);
    e[ky] = py(x, y);
  };
  const placePoints = (key: string): void => {
    const pts = src[key] as { x: number; y: number; bulge?: number }[];
    e[key] = pts.map((p) => ({ ...p, x: px(p.x, p.y), y: py(p.x, p.y) }));
  };
  switch (m.kind) {
    case 1: place('x1', 'y1'); place('x2', 'y2'); break;
    case 2: place('cx', 'cy'); e.r = n('r') * scale; break;
    case 3:
      place('cx', 'cy');
      e.r = n('r') * scale;
      e.startAngle = n('startAngle') + rotation;
      e.endAngle = n('endAngle') + rotation;
      break;
    case 4: placePoints('vertices'); break;
    case 5:
      place('cx', 'cy');
      e.mx = a * n('mx') + c * n('my');
      e.my = b * n('mx') + d * n('my');
      break;
    case 6: placePoints('controlPoints'); placePoints('fitPoints'); break;
    case 7: place('x', 'y'); break;
    case 8:
    case 9: {
      place('ox', 'oy');
      const len = Math.hypot(n('dx'), n('dy'));
      const rx = a * n('dx') + c * n('dy'), ry = b * n('dx') + d * n('dy');
      const rlen = Math.hypot(rx, ry);
      if (rlen > 1e-12) {
        e.dx = (rx / rlen) * len;
        e.dy = (ry / rlen) * len;
      }
      break;
    }
    case 10: {
      place('x', 'y');
      const r = n('rotation');
      const ux = a * Math.cos(r) + c * Math.sin(r), uy = b * Math.cos(r) + d * Math.sin(r);
      const vlen = Math.hypot(-a * Math.sin(r) + c * Math.cos(r), -b * Math.sin(r) + d * Math.cos(r));
      const ulen = Math.hypot(ux, uy);
      const sx = ulen > 1e-12 ? ulen : 1;
      const sy = vlen > 1e-12 ? vlen : 1;
      if (ulen > 1e-12) e.rotation = Math.atan2(uy, ux);
      e.height = n('height') * sy;
      const wf = n('widthFactor');
      const w = Number.isNaN(wf) ? 1e-6 : Math.max(Math.abs(wf), 1e-6);
      e.widthFactor = wf < 0 || Object.is(wf, -0) ? -w : w;
      e.referenceWidth = n('referenceWidth') * sx;
      e.columnWidth = n('columnWidth') * sx;
      e.columnGutter = n('columnGutter') * sx;
      e.columnHeight = n('columnHeight') * sy;
      if (Array.isArray(src.columnHeights)) {
        e.columnHeights = (src.columnHeights as (number | null)[]).map((h) => (h === null ? null : h * sy));
      }
      break;
    }
    default: break;
  }
  return e;
}

/** A float the item encoding spells as a JSON number, so that anything not finite is null. */
function orNull(v: number): number | null {
  return Number.isFinite(v) ? v : null;
}

function readKindFloats(kind: number, reader: FloatBlock, e: DisplayEntity): void {
  const fields = FLOAT_FIELDS[kind];
  if (fields) {
    for (const f of fields) e[f] = reader.next();
    return;
  }
  if (kind === 4) {
    e.closed = reader.next() !== 0;
    const n = reader.count_();
    if (n >= PACKED_FROM) setPackedVertices(e, reader.vertexFloats(n));
    else e.vertices = reader.vertices(n);
  } else if (kind === 6) {
    e.degree = reader.next();
    e.controlPoints = reader.points();
    e.fitPoints = reader.points();
  }
}

/**
 * From this many vertices a polyline item keeps its vertices packed, and `vertices` makes their
 * objects only when something asks for them: a drawer reads `packedVertices` instead, so that
 * millions of vertices cost no object each (nor the collector's time to sweep them).
 */
const PACKED_FROM = 1024;
const PACKED_KEY = 'packedVertices';

/** The vertex objects made from packed vertices, by the packed vertices. */
const madeFrom = new WeakMap<Float64Array, unknown[]>();

/** Gives the item packed vertices (x, y, bulge per vertex) and the `vertices` made from them on demand. */
export function setPackedVertices(e: Record<string, unknown>, data: Float64Array): void {
  // Not enumerable: copies and comparisons of the item see `vertices` only.
  Object.defineProperty(e, PACKED_KEY, { value: data, enumerable: false, configurable: true, writable: true });
  const settle = (value: unknown): void => {
    Object.defineProperty(e, 'vertices', { value, enumerable: true, configurable: true, writable: true });
  };
  Object.defineProperty(e, 'vertices', {
    enumerable: true,
    configurable: true,
    get() {
      const n = data.length / 3;
      const out: { x: number; y: number; bulge: number }[] = new Array(n);
      for (let i = 0, k = 0; i < n; i++, k += 3) out[i] = { x: data[k]!, y: data[k + 1]!, bulge: data[k + 2]! };
      madeFrom.set(data, out);
      settle(out);
      return out;
    },
    set: settle,
  });
}

/**
 * The packed vertices of a polyline's geometry (x, y, bulge per vertex), or null when it has
 * only vertex objects, or vertices given anew. Read, never written: the list's items are shared.
 */
export function packedVertices(g: object): Float64Array | null {
  const data = (g as Record<string, unknown>)[PACKED_KEY];
  if (!(data instanceof Float64Array)) return null;
  const vertices = Object.getOwnPropertyDescriptor(g, 'vertices');
  if (!vertices) return null;
  return vertices.get || vertices.value === madeFrom.get(data) ? data : null;
}

/** The box of packed vertices (two corners, none when no vertex is finite) and whether any has a bulge. */
export interface PackedFacts {
  box: { x: number; y: number }[] | null;
  bulged: boolean;
}

const packedFactsOf = new WeakMap<Float64Array, PackedFacts>();

/** The box of packed vertices and whether any has a bulge, found once per list of vertices. */
export function packedFacts(data: Float64Array): PackedFacts {
  let kept = packedFactsOf.get(data);
  if (kept === undefined) {
    let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity, bulged = false;
    for (let k = 0; k + 2 < data.length; k += 3) {
      const x = data[k]!, y = data[k + 1]!;
      if (data[k + 2] !== 0) bulged = true;
      if (!Number.isFinite(x) || !Number.isFinite(y)) continue;
      if (x < x0) x0 = x;
      if (x > x1) x1 = x;
      if (y < y0) y0 = y;
      if (y > y1) y1 = y;
    }
    kept = { box: x0 <= x1 ? [{ x: x0, y: y0 }, { x: x1, y: y1 }] : null, bulged };
    packedFactsOf.set(data, kept);
  }
  return kept;
}

const ID_TEXT_LENGTH = 36;

/**
 * The id of the drawing's block reference that shows an item, or null for an item that stands
 * for an entity of its own. A reference's items are named by the chain of references that placed
 * them, the drawing's one first ("{reference}:{member}", "{reference}-{row}-{column}:{nested}:…",
 * "attrib-{reference}…"), whether the list carried them expanded or as instances.
 */
export function referenceIdOf(id: string): string | null {
  const at = id.startsWith('attrib-') ? 7 : 0;
  if (id.length <= at + ID_TEXT_LENGTH) return null;
  const next = id[at + ID_TEXT_LENGTH];
  if (at === 0 && next !== ':' && next !== '-') return null;
  return id.slice(at, at + ID_TEXT_LENGTH);
}
