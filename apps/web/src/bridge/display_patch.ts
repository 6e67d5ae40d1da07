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
  /**
   * Set when a delta placed an item before one the list does not hold: the list is no longer in
   * the kernel's order and must be read whole.
   */
  misplaced = false;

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
    // Where each removed id's first item was (its slot, and its place among the slot's items),
    // for the items the delta shows again in its name.
    const freed = new Map<string, { at: number; pos: number }>();
    if (removed.size) {
      const drops = (e: DisplayEntity): boolean => {
        const [id, reference, insert] = keysOf(e);
        return removed.has(id) || (reference !== null && removed.has(reference)) || (insert !== null && removed.has(insert));
      };
      for (const rid of removed) {
        let first = Infinity, pos = 0;
        const at = this.place.get(rid);
        for (const s of at === undefined ? this.shown.get(rid) ?? [] : [at, ...(this.shown.get(rid) ?? [])]) {
          const p = this.drop(s, drops);
          if (p >= 0 && s < first) [first, pos] = [s, p];
        }
        this.shown.delete(rid);
        if (first !== Infinity) freed.set(rid, { at: first, pos });
      }
    }
    const upserted = Array.isArray(delta.upserted) ? (delta.upserted.filter(isRecord) as DisplayEntity[]) : [];
    const before = isRecord(delta.before) ? delta.before : null;
    // Items placed before another wait until that one is in the list (it may come in this delta),
    // by the anchor they wait for, so that each is placed once its anchor is.
    const waiting = new Map<string, DisplayEntity[]>();
    let waits = 0;
    const keys = (u: DisplayEntity): string[] => keysOf(u).filter((k): k is string => k !== null);
    const settle = (u: DisplayEntity): void => {
      const ready = keys(u);
      while (ready.length) {
        const key = ready.pop()!;
        const next = waiting.get(key);
        if (!next) continue;
        waiting.delete(key);
        for (const w of next) {
          if (!this.putBefore(anchorOf(before, w)!, w)) {
            waiting.set(key, [...(waiting.get(key) ?? []), w]);
            continue;
          }
          waits--;
          ready.push(...keys(w));
        }
      }
    };
    for (const u of upserted) {
      const [id, reference, insert] = keysOf(u);
      const anchor = anchorOf(before, u);
      if (before?.[id] === null) {
        // An item moved to the end of the order.
        this.take(id);
        this.putAt(this.slots.length, u);
        settle(u);
        continue;
      }
      if (anchor !== null) {
        // An item moved in the order leaves its place; it comes back before its anchor.
        this.take(id);
        if (this.putBefore(anchor, u)) settle(u);
        else {
          const list = waiting.get(anchor);
          if (list) list.push(u);
          else waiting.set(anchor, [u]);
          waits++;
        }
        continue;
      }
      if (this.replace(id, u)) continue;
      const at = freed.get(id) ?? (reference !== null ? freed.get(reference) : undefined) ?? (insert !== null ? freed.get(insert) : undefined);
      if (at) this.putAt(at.at, u, at.pos++);
      else this.putAt(this.slots.length, u);
      settle(u);
    }
    // An anchor the list does not hold: the items are kept, last, and the list is known to be out
    // of the kernel's order until it is read whole again.
    if (waits > 0) {
      for (const list of waiting.values()) for (const u of list) this.putAt(this.slots.length, u);
      this.misplaced = true;
    }
    if (this.holes >= MIN_HOLES_TO_SQUEEZE && this.holes * 2 > this.slots.length) this.squeeze();
    return this;
  }

  /** Takes out the entity's own item with that id, wherever it stands (none when it is not held). */
  private take(id: string): void {
    const at = this.place.get(id);
    if (at === undefined) return;
    const mine = (e: DisplayEntity): boolean => String(e.id) === id && e.insert_id === undefined;
    this.drop(at, mine);
    for (const s of this.shown.get(id) ?? []) this.drop(s, mine);
  }

  /**
   * Drops the items of a slot that `drops` names; answers the place among the slot's items of the
   * first that went, -1 when none did.
   */
  private drop(at: number, drops: (e: DisplayEntity) => boolean): number {
    const s = this.slots[at];
    if (s === undefined) return -1;
    if (!Array.isArray(s)) {
      if (!drops(s)) return -1;
      this.forget(s, at);
      this.slots[at] = undefined;
      this.holes++;
      return 0;
    }
    const rest: DisplayEntity[] = [];
    let first = -1;
    for (const e of s) {
      if (drops(e)) {
        this.forget(e, at);
        if (first < 0) first = rest.length;
      } else rest.push(e);
    }
    if (first < 0) return -1;
    if (rest.length === 0) {
      this.slots[at] = undefined;
      this.holes++;
    } else {
      this.slots[at] = rest;
    }
    return first;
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

  /** Puts an item in a slot, at `pos` among the items it holds (after them all by default). */
  private putAt(at: number, u: DisplayEntity, pos = Infinity): void {
    const s = this.slots[at];
    if (at === this.slots.length) this.slots.push(u);
    else if (s === undefined) {
      this.slots[at] = u;
      this.holes--;
    } else if (Array.isArray(s)) s.splice(Math.min(pos, s.length), 0, u);
    else this.slots[at] = pos === 0 ? [u, s] : [s, u];
    this.note(u, at, true);
  }

  /**
   * Puts a new item just before the first item with id `anchor` or shown by the reference
   * `anchor`; false when the list holds none.
   */
  private putBefore(anchor: string, u: DisplayEntity): boolean {
    const named = (e: DisplayEntity): boolean => keysOf(e).includes(anchor);
    let at = this.place.get(anchor);
    if (at !== undefined && (this.slots[at] === undefined || !this.holds(at, named))) at = undefined;
    for (const s of this.shown.get(anchor) ?? []) if ((at === undefined || s < at) && this.holds(s, named)) at = s;
    if (at === undefined) return false;
    const s = this.slots[at]!;
    if (Array.isArray(s)) s.splice(Math.max(0, s.findIndex(named)), 0, u);
    else this.slots[at] = [u, s];
    this.note(u, at, true);
    return true;
  }

  private holds(at: number, named: (e: DisplayEntity) => boolean): boolean {
    const s = this.slots[at];
    return s !== undefined && (Array.isArray(s) ? s.some(named) : named(s));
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
