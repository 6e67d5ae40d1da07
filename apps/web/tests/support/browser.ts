// Starts Debian's Chromium headless through playwright-core and serves the built page.
import type { Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser, type Page } from 'playwright-core';
import { afterAll, beforeAll } from 'vitest';
// @ts-expect-error plain JavaScript helper shared with `make run`
import { startServer } from '../../scripts/serve.mjs';
import { openPage } from './page_ui';

const dist = fileURLToPath(new URL('../../dist/', import.meta.url));

export interface PageHarness {
  browser: Browser;
  server: Server;
  url: string;
  close(): Promise<void>;
}

export async function openHarness(): Promise<PageHarness> {
  const server: Server = await startServer(dist, 0);
  const { port } = server.address() as AddressInfo;
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
    args: [
      '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--no-first-run',
    ],
  });
  return {
    browser,
    server,
    url: `http://127.0.0.1:${port}/`,
    async close() {
      await browser.close();
      await new Promise<void>((ok) => server.close(() => ok()));
    },
  };
}

export interface SharedPage {
  readonly page: Page;
  /** Uncaught errors the page raised so far. */
  readonly errors: string[];
}

/**
 * One browser page for the whole file, opened on the built page before the first test and closed
 * after the last; `options` go to the new page (viewport, downloads).
 */
export function sharedPage(options: Parameters<Browser['newPage']>[0] = { viewport: { width: 1200, height: 800 } }): SharedPage {
  let harness: PageHarness | undefined;
  let page: Page | undefined;
  const errors: string[] = [];
  beforeAll(async () => {
    harness = await openHarness();
    page = await harness.browser.newPage(options);
    page.on('pageerror', (e) => errors.push(e.message));
    await openPage(page, harness.url);
  });
  afterAll(async () => {
    await harness?.close();
  });
  return {
    get page(): Page {
      if (!page) throw new Error('the page is not open yet');
      return page;
    },
    errors,
  };
}
