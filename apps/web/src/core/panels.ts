// The side panels and the status bar's dialogs wired to the kernel: the property panel follows
// the selection and sends each edit as one undo step, the object-snap panel writes OSMODE and the
// aperture, and the colour, linetype and lineweight buttons open their dialogs.
import {
  ColorDialog, LineWeightDialog, LinetypeDialog, lineweightText, type ApplyResult,
} from '../dialogs/property_dialogs';
import { AliasDialog } from '../dialogs/alias_dialog';
import { MlstyleDialog } from '../dialogs/mlstyle_dialog';
import { DimStyleDialog, TextStyleDialog } from '../dialogs/style_dialogs';
import { t } from '../i18n/i18n';
import { syncSelectionUi } from '../input/canvas_input';
import { PropertyPanel } from '../widgets/property_panel';
import { osmodeOf, SnapPanel, SNAP_MODE_BITS, type SnapSettings } from '../widgets/snap_panel';
import type { PageContext } from './page_state';

export type PanelsContext = Pick<PageContext,
  'bridge' | 'canvas' | 'callbacks' | 'renderer' | 'ui' | 'pointer' | 'view' | 'pending' | 'life' | 'guard'
  | 'commandRunning' | 'updateCommandLinePrompt' | 'handleCommandLine' | 'runInput' | 'followInput' | 'print' | 'printRaw' | 'flash'
  | 'setPrompt' | 'render'>;

/** The keys the property panel may change; any other key changes nothing. */
export const PANEL_KEYS = new Set(['layer', 'color', 'visible', 'x1', 'y1', 'x2', 'y2', 'cx', 'cy', 'r']);

const PANEL_MODE_MASK = Object.values(SNAP_MODE_BITS).reduce((a, b) => a | b, 0);

export function setupPanels(app: PanelsContext): void {
  const byId = (id: string) => document.getElementById(id);
  const propertyHost = byId('property-panel-container');
  if (propertyHost) {
    const panel = new PropertyPanel(propertyHost);
    app.ui.propertyPanel = panel;
    panel.onPropertyChange((ids, key, value) => app.guard(() => applyPropertyEdit(app, ids, key, value)));
  }
  const snapHost = byId('snap-settings-container');
  if (snapHost) {
    const panel = new SnapPanel(snapHost);
    app.ui.snapPanel = panel;
    panel.onChange((settings) => app.guard(() => applySnapSettings(app, settings)));
    syncSnapPanel(app);
  }
  app.ui.statusBar?.onSetting((name) => app.guard(() => openSettingDialog(app, name)));
  syncDrawingAidStatus(app);
}

/** The property panel's edit: one kernel call for all shown entities, so one undo step. */
export function applyPropertyEdit(app: PanelsContext, ids: string[], key: string, value: unknown): void {
  if (!PANEL_KEYS.has(key) || ids.length === 0) return;
  const text = typeof value === 'boolean' ? (value ? '1' : '0') : String(value);
  const reply = app.bridge.setEntitiesProperty(ids, key, text);
  if (reply.status === 'error') {
    const failed = Number(reply.failed ?? ids.length) || ids.length;
    app.printRaw(`${t`属性更新失败: ${failed}/${ids.length} 个对象`}${reply.message ? ` (${String(reply.message)})` : ''}`);
  }
  syncSelectionUi(app);
  app.render();
}

/**
 * The snap panel's change. With the switch on, OSMODE takes the panel's modes (bits the panel
 * does not show, such as extension, are kept); with it off, object snap is off (OSMODE 0), and
 * the panel keeps the modes for the next switch on.
 */
export function applySnapSettings(app: PanelsContext, settings: SnapSettings): void {
  const before = app.bridge.getSysvarNumber('OSMODE') ?? 0;
  const osmode = settings.osnapEnabled ? (before & ~PANEL_MODE_MASK) | osmodeOf(settings.modes) : 0;
  app.bridge.setSysvar('OSNAPOVERRIDE', settings.osnapEnabled ? '1' : '0');
  app.bridge.setOsmode(osmode);
  app.bridge.setSysvar('APERTURE', String(settings.apertureSize));
  app.ui.statusBar?.updateToggleState('osnap', settings.osnapEnabled);
  app.render();
}

/** Shows the kernel's snap modes and switch in the snap panel. */
export function syncSnapPanel(app: Pick<PageContext, 'bridge' | 'ui'>): void {
  app.ui.snapPanel?.setState(app.bridge.getSysvarNumber('OSMODE') ?? 0);
}

/**
 * The current layer, colour, linetype and lineweight in the status bar, read from the drawing's
 * own settings: -LAYER, LISP, a panel or a file load may each have changed them.
 */
export function syncDrawingAidStatus(app: Pick<PageContext, 'bridge' | 'ui'>): void {
  const bar = app.ui.statusBar;
  if (!bar) return;
  const text = (name: string) => {
    const v = app.bridge.getSysvarValue(name);
    return v === null || v === '' ? 'ByLayer' : String(v);
  };
  const layer = app.bridge.getSysvarValue('CLAYER');
  if (layer !== null && layer !== '') bar.setCurrentLayer(String(layer));
  bar.setCurrentColor(text('CECOLOR'));
  bar.setCurrentLinetype(text('CELTYPE'));
  bar.setCurrentLineweight(lineweightText(app.bridge.getSysvarValue('CELWEIGHT')));
}

function openSettingDialog(app: PanelsContext, name: string): void {
  const applied = (result: ApplyResult) => {
    if (result.error !== null) app.printRaw(`${t('设置失败: ')}${result.error}`);
    else if (result.changed > 0) app.printRaw(t`已修改 ${result.changed} 个对象`);
    syncDrawingAidStatus(app);
    syncSelectionUi(app);
    app.ui.layersSync?.();
    app.render();
  };
  const ui = app.ui;
  if (name === 'color') {
    ui.colorDialog ??= keep(app, new ColorDialog(app.bridge, applied));
    ui.colorDialog.show();
  } else if (name === 'linetype') {
    ui.linetypeDialog ??= keep(app, new LinetypeDialog(app.bridge, applied));
    ui.linetypeDialog.show();
  } else if (name === 'lineweight') {
    ui.lineWeightDialog ??= keep(app, new LineWeightDialog(app.bridge, applied));
    ui.lineWeightDialog.show();
  }
}

function keep<T extends { dispose(): void }>(app: Pick<PageContext, 'life'>, dialog: T): T {
  app.life.onDispose(() => dialog.dispose());
  return dialog;
}

/**
 * The dialog words: COLOR, LINETYPE and LWEIGHT open the status bar's dialogs; DIMSTYLE, MLSTYLE,
 * CUI and TEXTSTYLE the style and alias dialogs, each made on first use and kept.
 */
export function openDialogWord(app: PanelsContext, word: string): boolean {
  const name = ({ COLOR: 'color', LINETYPE: 'linetype', LWEIGHT: 'lineweight' } as Record<string, string>)[word];
  if (name) {
    openSettingDialog(app, name);
    return true;
  }
  const ui = app.ui;
  const redraw = () => {
    app.bridge.regenDimensions();
    app.render();
  };
  switch (word) {
    case 'DIMSTYLE':
      ui.dimStyleDialog ??= keep(app, new DimStyleDialog(app.bridge, redraw, ui.dimStyleManager ?? undefined));
      ui.dimStyleDialog.show();
      return true;
    case 'TEXTSTYLE':
      ui.textStyleDialog ??= keep(app, new TextStyleDialog(app.bridge, () => app.render()));
      ui.textStyleDialog.show();
      return true;
    case 'MLSTYLE':
      ui.mlstyleDialog ??= keep(app, new MlstyleDialog(app.bridge, () => app.render()));
      ui.mlstyleDialog.show();
      return true;
    case 'CUI':
      ui.aliasDialog ??= keep(app, new AliasDialog(app.bridge, () => undefined));
      ui.aliasDialog.show();
      return true;
    default:
      return false;
  }
}
