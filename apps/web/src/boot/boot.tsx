// Page boot: loads the kernel once, creates the one engine, mounts the root view and marks the
// document so that the desktop host and tests can tell the kernel is up.
import { createRoot } from 'react-dom/client';
import { getCadBridge, type CadBridge } from '../bridge/kernel_bridge';
import { RootView } from './root_view';

export async function boot(container: HTMLElement): Promise<CadBridge | null> {
  const root = createRoot(container);
  try {
    const bridge = getCadBridge();
    await bridge.initialize();
    root.render(<RootView status="ready" />);
    document.documentElement.dataset.kernelReady = '1';
    console.info('Vexlora kernel ready');
    return bridge;
  } catch (err) {
    const message = err instanceof Error ? err.message : String(err);
    root.render(<RootView status="error" message={message} />);
    document.documentElement.dataset.kernelReady = 'error';
    console.error('Vexlora kernel failed to load:', message);
    return null;
  }
}
