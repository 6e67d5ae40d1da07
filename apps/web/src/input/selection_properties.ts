// The selected entities shown in the property panel, read from the kernel's entity records.
import { PackedIds, type SelectedIds } from '../bridge/packed_ids';
import type { PageContext } from '../core/page_state';
import type { EntityRecord } from '../widgets/property_panel';

/** Entity records read for the panel at most: a larger selection shows the first ones' values. */
const PANEL_RECORDS = 2000;

export function showSelectionProperties(app: Pick<PageContext, 'bridge' | 'ui'>, ids: SelectedIds): void {
  const panel = app.ui.propertyPanel;
  if (!panel) return;
  if (ids.length === 0) {
    panel.clearEntity();
    return;
  }
  panel.setLayerNames(app.bridge.layers().map((l) => l.name));
  const records: EntityRecord[] = [];
  for (const id of ids instanceof PackedIds ? ids.first(PANEL_RECORDS) : ids.slice(0, PANEL_RECORDS)) {
    const record = app.bridge.entityJson(id);
    if (record) records.push(record);
  }
  panel.setEntities(records, ids.length > PANEL_RECORDS ? ids : undefined);
}
