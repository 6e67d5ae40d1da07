// Page start: applies the interface language, removes any service worker and cache left from an
// earlier page, and mounts the root view. The document is marked once the kernel is up (or has
// failed) so that the desktop host and the tests can wait for it.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { applyDocumentLocale } from '../i18n/i18n';
import { RootView } from './root_view';
import './app.css';

function purgeOfflineCopies(): void {
  navigator.serviceWorker
    ?.getRegistrations()
    .then((all) => all.forEach((r) => void r.unregister().catch(() => undefined)))
    .catch(() => undefined);
  if (typeof caches !== 'undefined') {
    caches
      .keys()
      .then((names) => names.forEach((n) => void caches.delete(n).catch(() => undefined)))
      .catch(() => undefined);
  }
}

export function boot(container: HTMLElement): void {
  applyDocumentLocale();
  try {
    purgeOfflineCopies();
  } catch {
    // A browser without these registries has nothing to remove.
  }
  createRoot(container).render(
    <StrictMode>
      <RootView
        onReady={() => {
          document.documentElement.dataset.kernelReady = '1';
          console.info('Vexlora kernel ready');
        }}
        onError={(message) => {
          document.documentElement.dataset.kernelReady = 'error';
          console.error('Vexlora kernel failed to load:', message);
        }}
      />
    </StrictMode>,
  );
}
