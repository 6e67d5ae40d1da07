// The page's cached display list kept ready for deltas: an index from id to place, so that a small
// edit on a big drawing costs what the delta names, not the length of the list.

import { DisplayItems, referenceIdOf, type DisplayDelta, type DisplayEntity } from './display_list';

/**
 * A place in the list: one item, the items a reference showed again in the place it had (one
 * place, as many items as the kernel gave), or a hole left by a removal.
 */
type Slot = DisplayEntity | DisplayEntity[] | undefined;

/** What deltas changed in a list: ids removed, then items added or replaced, in order. */
export interface DisplayChanges {
  removed: readonly string[];
  upserted: readonly DisplayEntity[];
  /** Ids of new items the deltas placed among the others rather than last. */
  placed?: ReadonlySet<string>;
}

/** Holes are squeezed out only when they are many, so that each removal costs O(1) in the long run. */
const MIN_HOLES_TO_SQUEEZE = 1024;

function isRecord(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

/** The id of the item a new item goes before, named for its own id or for the reference showing it. */
function anchorOf(before: Record<string, unknown> | null, u: DisplayEntity): string | null {
  if (!before) return null;
  for (const key of keysOf(u)) {
    const anchor = key === null ? undefined : before[key];
    if (typeof anchor === 'string') return anchor;
  }
  return null;
}

/** The ids an item is dropped by: its own, and those of the references that show it. */
function keysOf(e: DisplayEntity): [id: string, reference: string | null, insert: string | null] {
  const id = String(e.id);
  return [id, referenceIdOf(id), typeof e.insert_id === 'string' ? e.insert_id : null];
}

/**
 * The cached display list with its index. `apply` patches it in time proportional to the delta
 * (and the items of removed references); the order is the kernel's: upserted items keep their
 * place, a reference shown again takes the place it had, new items come last in the delta's order.
 */
export class DisplayListIndex {
  private slots: Slot[] = [];
  /** Id → slot of the item with that id. */
  private readonly place = new Map<string, number>();
  /**
   * Reference id → slots of the items it shows, and id → slots of further items with the same id.
   * Entries may outlive their item; every use checks the item against the removed ids.
   */
  private readonly shown = new Map<string, number[]>();
  private holes = 0;
  private count = 0;
  private dense: DisplayEntity[] | null = null;

  constructor(list: readonly DisplayEntity[]) {
    this.slots = list.slice();
    this.reindex();
  }

  get length(): number {
    return this.count;
  }

  /** The list as one array, made once per patch and kept while no delta comes. */
  list(): DisplayEntity[] {
    if (this.dense) return this.dense;
    const out: DisplayEntity[] = new Array(this.count);
    let n = 0;
    for (const s of this.slots) {
      if (s === undefined) continue;
      if (Array.isArray(s)) for (const e of s) out[n++] = e;
      else out[n++] = s;
    }
    this.dense = out;
    return out;
  }

  *[Symbol.iterator](): Iterator<DisplayEntity> {
    if (this.dense) {
      yield* this.dense;
      return;
    }
    for (const s of this.slots) {
      if (s === undefined) continue;
      if (Array.isArray(s)) yield* s;
      else yield s;
    }
  }

  /** A view for the renderer, walking the slots without making the dense array. */
  items(): DisplayItems {
    return new IndexedDisplayItems(this);
  }

  apply(delta: DisplayDelta): this {
    this.dense = null;
    const removed = new Set(Array.isArray(delta.removed) ? delta.removed.map(String) : []);
    // Where each removed id's first item was, for the items the delta shows again in its name.
    const freed = new Map<string, number>();
    if (removed.size) {
      const drops = (e: DisplayEntity): boolean => {
        const [id, reference, insert] = keysOf(e);
        return removed.has(id) || (reference !== null && removed.has(reference)) || (insert !== null && removed.has(insert));
      };
      for (const rid of removed) {
        let first = Infinity;
        const at = this.place.get(rid);
        if (at !== undefined && this.drop(at, drops)) first = at;
        for (const s of this.shown.get(rid) ?? []) if (this.drop(s, drops) && s < first) first = s;
        this.shown.delete(rid);
        if (first !== Infinity) freed.set(rid, first);
      }
    }
    const upserted = Array.isArray(delta.upserted) ? (delta.upserted.filter(isRecord) as DisplayEntity[]) : [];
    const before = isRecord(delta.before) ? delta.before : null;
    // Items placed before another wait until that one is in the list (it may come in this delta).
    let waiting: DisplayEntity[] = [];
    for (const u of upserted) {
      const [id, reference, insert] = keysOf(u);
      if (this.replace(id, u)) continue;
      const at = freed.get(id) ?? (reference !== null ? freed.get(reference) : undefined) ?? (insert !== null ? freed.get(insert) : undefined);
      if (at !== undefined) this.putAt(at, u);
      else if (anchorOf(before, u) !== null) waiting.push(u);
      else this.putAt(this.slots.length, u);
    }
    while (waiting.length) {
      const rest = waiting.filter((u) => !this.putBefore(anchorOf(before, u)!, u));
      if (rest.length === waiting.length) {
        for (const u of rest) this.putAt(this.slots.length, u);
        break;
      }
      waiting = rest;
    }
    if (this.holes >= MIN_HOLES_TO_SQUEEZE && this.holes * 2 > this.slots.length) this.squeeze();
    return this;
  }

  /** Drops the items of a slot that `drops` names; true when one went. */
  private drop(at: number, drops: (e: DisplayEntity) => boolean): boolean {
    const s = this.slots[at];
    if (s === undefined) return false;
    if (!Array.isArray(s)) {
      if (!drops(s)) return false;
      this.forget(s, at);
      this.slots[at] = undefined;
      this.holes++;
      return true;
    }
    const rest: DisplayEntity[] = [];
    for (const e of s) {
      if (drops(e)) this.forget(e, at);
      else rest.push(e);
    }
    if (rest.length === s.length) return false;
    if (rest.length === 0) {
      this.slots[at] = undefined;
      this.holes++;
    } else {
      this.slots[at] = rest;
    }
    return true;
  }

  private forget(e: DisplayEntity, at: number): void {
    const id = String(e.id);
    if (this.place.get(id) === at) this.place.delete(id);
    this.count--;
  }

  /** Puts the upserted item where its id stands (every item with that id); false when none does. */
  private replace(id: string, u: DisplayEntity): boolean {
    const at = this.place.get(id);
    if (at === undefined) return false;
    this.swapIn(at, id, u);
    for (const s of this.shown.get(id) ?? []) if (s !== at) this.swapIn(s, id, u);
    this.note(u, at, false);
    return true;
  }

  private swapIn(at: number, id: string, u: DisplayEntity): void {
    const s = this.slots[at];
    if (s === undefined) return;
    if (!Array.isArray(s)) {
      if (String(s.id) === id) this.slots[at] = u;
      return;
    }
    for (let i = 0; i < s.length; i++) if (String(s[i]!.id) === id) s[i] = u;
  }

  private putAt(at: number, u: DisplayEntity): void {
    const s = this.slots[at];
    if (at === this.slots.length) this.slots.push(u);
    else if (s === undefined) {
      this.slots[at] = u;
      this.holes--;
    } else if (Array.isArray(s)) s.push(u);
    else this.slots[at] = [s, u];
    this.note(u, at, true);
  }

  /** Puts a new item just before the item with id `anchor`; false when that is not in the list. */
  private putBefore(anchor: string, u: DisplayEntity): boolean {
    const at = this.place.get(anchor);
    if (at === undefined) return false;
    const s = this.slots[at];
    if (s === undefined) return false;
    if (Array.isArray(s)) {
      const i = s.findIndex((e) => String(e.id) === anchor);
      s.splice(Math.max(0, i), 0, u);
    } else {
      this.slots[at] = [u, s];
    }
    this.note(u, at, true);
    return true;
  }

  /** Enters an item in the index; `fresh` when it adds to the list rather than takes an item's place. */
  private note(e: DisplayEntity, at: number, fresh: boolean): void {
    if (fresh && e.insert_id === undefined && typeof e.id === 'string' && e.id.length <= 36 && !this.place.has(e.id)) {
      // An entity's own item, the common case: nothing shows it but itself.
      this.place.set(e.id, at);
      this.count++;
      return;
    }
    const [id, reference, insert] = keysOf(e);
    if (fresh) {
      this.count++;
      const known = this.place.get(id);
      if (known === undefined) this.place.set(id, at);
      else if (known !== at) this.showIn(id, at);
    }
    if (reference !== null) this.showIn(reference, at);
    if (insert !== null && insert !== reference) this.showIn(insert, at);
  }

  private showIn(key: string, at: number): void {
    const slots = this.shown.get(key);
    if (!slots) this.shown.set(key, [at]);
    else if (slots[slots.length - 1] !== at) slots.push(at);
  }

  private squeeze(): void {
    this.slots = this.list().slice();
    this.reindex();
  }

  private reindex(): void {
    this.place.clear();
    this.shown.clear();
    this.holes = 0;
    this.count = 0;
    this.slots.forEach((s, at) => {
      if (s !== undefined) this.note(s as DisplayEntity, at, true);
    });
  }
}

/** The renderer's view of an indexed list: walked in place, made into one array only when asked. */
class IndexedDisplayItems extends DisplayItems {
  constructor(private readonly index: DisplayListIndex) {
    super([], null);
  }

  override get length(): number {
    return this.index.length;
  }

  override list(): DisplayEntity[] {
    return this.index.list();
  }

  override [Symbol.iterator](): Iterator<DisplayEntity> {
    return this.index[Symbol.iterator]();
  }
}

/**
 * Applies a delta to a list, leaving it as it is: drops the removed ids (and every item a removed
 * reference shows, nested references' included), replaces upserted items in place, shows a
 * reference again where it was and appends new items in the delta's order.
 */
export function applyDisplayDelta(list: readonly DisplayEntity[], delta: DisplayDelta): DisplayEntity[] {
  return new DisplayListIndex(list).apply(delta).list();
}
