// The selection as the renderer highlights it: its key and set, made once per selection, and a
// drawing whose every shown item is selected shown as one picture, the GPU frame built without a
// selection and recoloured by the compositor, instead of every item built again in the selection
// colour (a select-all of a large drawing would cost a whole build each way).
import { DisplayItems, type DisplayEntity } from '../bridge/display_list';
import { idList, isIdAt, sameIds, type SelectedIds } from '../bridge/packed_ids';
import { SELECTION_COLOR, WIDE_SELECTION_LIMIT } from './colors';
import { geometrySource, isSelected } from './paint';

/**
 * The selection's key and set, made again only when the overlay is given another list: a frame
 * over a selection of a whole large drawing must not join or hash every id again.
 */
export class SelectionMemo {
  private ids: SelectedIds = [];
  /** Made when first asked for: a frame that needs no lookup by id hashes no id. */
  private idSet: ReadonlySet<string> | null = new Set();
  private serial = 0;

  private follow(ids: SelectedIds): void {
    if (ids === this.ids) return;
    // Another list of the same ids in the same order (the selection read again) keeps the key:
    // compared id by id, or packed text with packed text, without splitting a packed one.
    const same = sameIds(ids, this.ids);
    this.ids = ids;
    if (same) return;
    this.idSet = null;
    this.serial++;
  }
  /** A short key that changes when the selection does. */
  key(ids: SelectedIds): string {
    this.follow(ids);
    return `s${this.serial}:${ids.length}`;
  }
  set(ids: SelectedIds): ReadonlySet<string> {
    this.follow(ids);
    return (this.idSet ??= new Set(idList(ids)));
  }
}

export const SELECTION_TINT_ID = 'vexlora-selection-tint';

/** Kinds whose selected picture is more than their own picture in the selection colour. */
const OWN_SELECTED_LOOK: ReadonlySet<string> = new Set(['Wipeout', 'Image']);

/**
 * Whether the frame of `list` with `selected` highlighted is exactly the unselected frame in the
 * selection colour: every shown item selected, none drawn otherwise when selected (a wipeout keeps
 * its own frame colour, a gradient hatch turns into a flat fill), and a selection too large to be
 * drawn wider (below the limit selected strokes are widened, which a recolouring cannot show).
 */
export function selectionTintable(
  list: Iterable<DisplayEntity>, selectedIds: SelectedIds, selectedSet: () => ReadonlySet<string>,
): boolean {
  if (selectedIds.length <= WIDE_SELECTION_LIMIT) return false;
  const items = list instanceof DisplayItems ? list : null;
  // A select-all answers the ids in drawing order, the list's order: each item is then the next
  // id, and no id is hashed. Any other order is looked up in the set.
  let next = 0;
  let set: ReadonlySet<string> | null = null;
  let shown = false;
  for (const item of list) {
    if (!item || item.visible === false) continue;
    const type = String(item.type);
    if (OWN_SELECTED_LOOK.has(type)) return false;
    const id = String(item.id);
    if (isIdAt(selectedIds, next, id)) next++;
    else if (!isSelected((set ??= selectedSet()), id)) return false;
    if (type === 'Hatch' && geometrySource(items ? items.full(item) : item).gradient) return false;
    shown = true;
  }
  return shown;
}

function channel(hex: string, at: number): string {
  return (parseInt(hex.slice(at, at + 2), 16) / 255).toFixed(6);
}

/**
 * The filter that paints every pixel in the selection colour and keeps its coverage, so that
 * anti-aliased edges stay as the unselected frame drew them. Made once per document.
 */
export function installSelectionTint(doc: Document): string {
  if (!doc.getElementById(SELECTION_TINT_ID)) {
    const ns = 'http://www.w3.org/2000/svg';
    const svg = doc.createElementNS(ns, 'svg');
    svg.setAttribute('width', '0');
    svg.setAttribute('height', '0');
    svg.setAttribute('aria-hidden', 'true');
    svg.style.position = 'absolute';
    const filter = doc.createElementNS(ns, 'filter');
    filter.id = SELECTION_TINT_ID;
    filter.setAttribute('color-interpolation-filters', 'sRGB');
    for (const [k, v] of [['x', '0'], ['y', '0'], ['width', '1'], ['height', '1']]) filter.setAttribute(k, v!);
    const matrix = doc.createElementNS(ns, 'feColorMatrix');
    matrix.setAttribute('type', 'matrix');
    const [r, g, b] = [channel(SELECTION_COLOR, 1), channel(SELECTION_COLOR, 3), channel(SELECTION_COLOR, 5)];
    matrix.setAttribute('values', `0 0 0 0 ${r}  0 0 0 0 ${g}  0 0 0 0 ${b}  0 0 0 1 0`);
    filter.append(matrix);
    svg.append(filter);
    doc.body.append(svg);
  }
  return `url(#${SELECTION_TINT_ID})`;
}
