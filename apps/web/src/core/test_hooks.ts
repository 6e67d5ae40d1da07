// The scripting surface on the window object: read the drawing, the selection and the renderer,
// draw a frame at once and drive layouts, plots and attributes, for browser automation and the
// developer console. Only a page started for automation gets any of it.
import { idList } from '../bridge/packed_ids';
import { blockStore, getAttributesVisible, handleINSERT, insertStore } from './block_attributes';
import { dwgGuideVisible, showDwgConverterGuide } from './file_roads';
import type { PageContext } from './page_state';
import { plotEngineOf } from './plot_commands';
import { executeTestCommand, updateKernelEntity, viewportRow, viewportsForLayout } from './test_commands';

/**
 * Whether the page was started for automation: the URL switch "automation" (1 or true) or the
 * desktop host's mark. Other pages' scripts get no hooks into the drawing.
 */
export function automationRequested(scope: { location?: { search?: string }; __VEXLORA_AUTOMATION__?: unknown } =
  window as never): boolean {
  if (scope.__VEXLORA_AUTOMATION__ === true) return true;
  try {
    const value = new URLSearchParams(scope.location?.search ?? '').get('automation');
    return value === '1' || value === 'true';
  } catch {
    return false;
  }
}

export function exposeTestHooks(app: PageContext): void {
  if (!automationRequested()) return;
  const w = window as unknown as Record<string, unknown>;
  const bridge = app.bridge;
  w.blockStore = blockStore;
  w.handleINSERT = handleINSERT;
  w.__cad_engine = {
    getDisplayList: () => bridge.displayList(),
    entityCount: () => bridge.entityCount(),
    dataVersion: () => bridge.dataVersion(),
  };
  w.__cad_renderer = app.renderer;
  w.__cad_test_hooks = {
    bridge,
    // Inserts the kernel placed are counted by the kernel already; the store adds the others.
    entityCount: () => bridge.entityCount() + insertStore.getAll().filter((r) => r.entityId === undefined).length,
    selectionCount: () => bridge.selectionIds().length,
    selectionIds: () => bridge.selectionIds(),
    undoRedoState: () => ({ undo: bridge.canUndo(), redo: bridge.canRedo() }),
    sysvar: (name: string) => bridge.getSysvarValue(name),
    // The overlay as a test reads it: the highlighted ids as a list, however the page keeps them.
    overlay: () => {
      const overlay = app.renderer?.getOverlay();
      return overlay ? { ...overlay, selectionIds: idList(overlay.selectionIds) } : null;
    },
    renderSync: () => app.renderNow(),
    entityCacheKey: () => app.renderer?.getEntityCacheKey() ?? '',
    hatchCacheSize: () => app.renderer?.getHatchCacheSize() ?? 0,
    renderBackend: () => app.renderer?.getBackendName() ?? 'canvas',
    drawnDataVersion: () => app.renderer?.getDrawnDataVersion() ?? -1,
    editEndedAt: () => app.editInSteps.endedAt,
    webglStats: () => app.renderer?.getWebGlStats() ?? null,
    /** The drawing as shown: the Canvas 2D, GPU and overlay canvases composed. */
    snapshotCanvas: () => app.renderer?.snapshotCanvas() ?? null,
    setOverlay: (fields: Record<string, unknown>) => app.renderer?.setOverlay(fields),
    getEntities: () => bridge.displayList(),
    getDisplayList: () => bridge.displayList(),
    getEngine: () => ({ updateEntity: (id: string, fields: Record<string, unknown>) => updateKernelEntity(app, id, fields) }),
    executeCommand: (command: unknown, args: unknown) => executeTestCommand(app, command, args),
    /** The page's plot engine: page setup, plot area and the plotted sheet. */
    plotEngine: () => plotEngineOf(app),
    blockStore,
    insertStore,
    getAttributesVisible,
    getViewport: (id: string) => {
      const v = bridge.viewportList().find((r) => r.id === id);
      return v ? viewportRow(v) : null;
    },
    getActiveViewportId: () => bridge.activeViewport(),
    getViewportsForLayout: (name: string) => viewportsForLayout(app, String(name)),
    worldToScreen: (x: number, y: number) => bridge.worldToScreen(x, y),
    mdiState: () => {
      const docs = app.tabs.mdi?.getAllDocuments() ?? [];
      return { count: docs.length, titles: docs.map((d) => d.title), active: app.tabs.mdi?.getActiveDocument()?.title ?? null };
    },
    dwgGuideVisible: () => dwgGuideVisible(),
    showDwgConverterGuide: (path?: string) => showDwgConverterGuide(app, typeof path === 'string' ? path : undefined),
    /** The kernel methods the loaded engine offers (which flows the kernel can already run). */
    kernelHas: (name: string) => bridge.hasKernelMethod(name),
  };
}
