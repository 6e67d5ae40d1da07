// A list of ids as the kernel packs them: one text with a comma between the ids. A selection of a
// whole large drawing stays that one string; its ids become strings of their own only for a
// caller that walks them, since hundreds of thousands of small strings cost more in collection
// than the kernel spends finding them.

export class PackedIds {
  private list: string[] | null;
  private count = -1;
  /** The width every id has (kernel ids all have one), or -1 when they differ. */
  private width = -1;

  private constructor(private readonly text: string, list: string[] | null) {
    this.list = list;
    if (list) this.count = list.length;
  }

  /** The ids of a packed text ("" for none). */
  static fromText(text: string): PackedIds {
    return new PackedIds(text, text === '' ? [] : null);
  }

  /** A list already split (or made by the page). */
  static of(ids: readonly string[]): PackedIds {
    // The text is read only while no list is held.
    return new PackedIds('', ids.slice());
  }

  /** How many ids: the separators counted in place, each id's width noted while they agree. */
  get length(): number {
    if (this.count < 0) {
      const text = this.text;
      const first = text.indexOf(',');
      const width = first < 0 ? text.length : first;
      let n = 1;
      let uniform = true;
      for (let at = first; at >= 0; at = text.indexOf(',', at + 1)) {
        if (uniform && at !== n * (width + 1) - 1) uniform = false;
        n++;
      }
      if (uniform && text.length !== n * (width + 1) - 1) uniform = false;
      this.count = n;
      this.width = uniform ? width : -1;
    }
    return this.count;
  }

  /** The ids as strings, split once and kept. */
  ids(): readonly string[] {
    return (this.list ??= this.text === '' ? [] : this.text.split(','));
  }

  /** The first `n` ids, without splitting the rest. */
  first(n: number): string[] {
    if (this.list) return this.list.slice(0, n);
    const out: string[] = [];
    for (let from = 0; out.length < n; ) {
      const at = this.text.indexOf(',', from);
      out.push(this.text.slice(from, at < 0 ? undefined : at));
      if (at < 0) break;
      from = at + 1;
    }
    return out;
  }

  /** Whether the id at `place` is `id`; over a packed text of ids of one width, read in place. */
  isAt(place: number, id: string): boolean {
    if (this.list) return this.list[place] === id;
    if (place >= this.length) return false;
    if (this.width < 0) return this.ids()[place] === id;
    return id.length === this.width && this.text.startsWith(id, place * (this.width + 1));
  }

  /** The ids with a comma between, as the kernel packs them. */
  joined(): string {
    return this.list ? this.list.join(',') : this.text;
  }

  /** Whether both hold the same ids in the same order. */
  sameAs(other: PackedIds): boolean {
    if (other === this) return true;
    if (!this.list && !other.list) return this.text === other.text;
    if (this.length !== other.length) return false;
    const [listed, packed] = this.list ? [this.list, other] : [other.ids(), this];
    return listed.every((id, i) => packed.isAt(i, id));
  }
}

/** The ids of a list either way, as strings. */
export function idList(ids: readonly string[] | PackedIds): readonly string[] {
  return ids instanceof PackedIds ? ids.ids() : ids;
}

/** Ids as the page passes a selection around: a list, or the kernel's packed answer. */
export type SelectedIds = readonly string[] | PackedIds;

/** Whether the id at `place` of the list is `id`. */
export function isIdAt(ids: SelectedIds, place: number, id: string): boolean {
  return ids instanceof PackedIds ? ids.isAt(place, id) : ids[place] === id;
}

/** Whether both hold the same ids in the same order, either of them packed or not. */
export function sameIds(a: SelectedIds, b: SelectedIds): boolean {
  if (a === b) return true;
  if (a instanceof PackedIds && b instanceof PackedIds) return a.sameAs(b);
  if (a.length !== b.length) return false;
  if (a instanceof PackedIds) return (b as readonly string[]).every((id, i) => a.isAt(i, id));
  return a.every((id, i) => isIdAt(b, i, id));
}
