// The page's root element: lays out the containers the widgets look up by id, holds the drawing
// canvas and creates the page's single application controller.
import { useCallback, useEffect, useRef, useState } from 'react';
import { CadApp } from '../core/app';
import { ImportDwgDialog, type DwgImportMode } from '../dialogs/import_dwg_dialog';
import { t } from '../i18n/i18n';

export interface RootViewProps {
  onReady?: () => void;
  onError?: (message: string) => void;
}

export function RootView({ onReady, onError }: RootViewProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const controllerRef = useRef<CadApp | null>(null);
  const [ready, setReady] = useState(false);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [importOpen, setImportOpen] = useState(false);

  useEffect(() => {
    const openImport = () => setImportOpen(true);
    window.addEventListener('vexlora:importdwg', openImport);
    const canvas = canvasRef.current;
    if (canvas && !controllerRef.current) {
      const controller = new CadApp(canvas, {
        onEngineReady: () => {
          setReady(true);
          onReady?.();
        },
      });
      controllerRef.current = controller;
      controller.initialize().catch((e: unknown) => {
        const message = e instanceof Error ? e.message : String(e);
        setLoadError(message);
        onError?.(message);
      });
    }
    const onResize = () => {
      const controller = controllerRef.current;
      controller?.renderer?.resize();
      controller?.render();
    };
    window.addEventListener('resize', onResize);
    const observed = canvas?.parentElement ?? canvas;
    const observer = typeof ResizeObserver !== 'undefined' && observed ? new ResizeObserver(onResize) : null;
    if (observer && observed) observer.observe(observed);
    return () => {
      window.removeEventListener('vexlora:importdwg', openImport);
      window.removeEventListener('resize', onResize);
      observer?.disconnect();
      controllerRef.current?.dispose();
      controllerRef.current = null;
    };
  }, []);

  const closeImport = useCallback(() => setImportOpen(false), []);
  const importDwg = useCallback((file: File, { mode }: { mode: DwgImportMode }) => {
    setImportOpen(false);
    const controller = controllerRef.current;
    if (!controller) return;
    file.arrayBuffer().then(
      (bytes) => controller.importDwgBytes(new Uint8Array(bytes), file.name, mode === 'merge'),
      (e: unknown) => controller.importDwgFailed(file.name, e instanceof Error ? e.message : String(e)),
    );
  }, []);

  return (
    <div className="app-root">
      <div id="menu-bar-container" />
      <div id="toolbar-container" />
      <div id="mdi-tab-container" />
      <div className="app-main">
        <div className="side-panel side-panel-left">
          <div id="layer-manager-container" className="panel-section" />
          <div id="property-panel-container" className="panel-section panel-section-bordered" />
          <div id="xref-panel-container" className="panel-section panel-section-bordered" />
        </div>
        <div className="drawing-area">
          <div id="mdi-viewport-container" />
          <canvas id="canvas" data-testid="canvas" ref={canvasRef} />
          {loadError !== null ? (
            <div className="canvas-error">{`${t('引擎加载失败：')}${loadError}`}</div>
          ) : !ready ? (
            <div className="canvas-loading">{t('正在加载 CAD 引擎…')}</div>
          ) : null}
        </div>
        <div className="side-panel side-panel-right">
          <div id="snap-settings-container" className="panel-section" />
        </div>
      </div>
      <div id="layout-tabs-container" />
      <div id="command-line-container" />
      <div id="status-bar-container" />
      <ImportDwgDialog open={importOpen} onClose={closeImport} onImport={importDwg} />
    </div>
  );
}
