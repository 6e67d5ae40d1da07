// What a drafter types and presses, in a real browser: Enter takes the default each prompt shows
// (BLOCK's <Convert>, INSERT's scale, rotation and attribute values), an option typed at a step is
// the command's (ARRAY's P is never PAN), a typed point is exact under Ortho (F8), objects picked at
// "Select objects" are highlighted, and Escape at an idle prompt adds nothing to the history.
import type { Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';
import { sharedPage } from '../support/browser';
import { blurInputs, commandState, outputText, typeLines, worldToPage } from '../support/page_ui';

const shared = sharedPage();
let page: Page;
const pageErrors = shared.errors;
beforeAll(() => {
  page = shared.page;
});

interface Item { id: string; type: string; text?: string; x1?: number; y1?: number; x2?: number; y2?: number }

async function items(): Promise<Item[]> {
  return page.evaluate(() => (window as any).__cad_test_hooks.getDisplayList()
    .map((e: any) => ({ id: e.id, type: e.type, text: e.text, x1: e.x1, y1: e.y1, x2: e.x2, y2: e.y2 })));
}

async function clickAt(x: number, y: number): Promise<void> {
  const p = await worldToPage(page, x, y);
  await page.mouse.move(p.x, p.y, { steps: 2 });
  await page.mouse.click(p.x, p.y);
}

const dialog = () => page.locator('[data-testid=attribute-dialog]');

describe('a drafter at the command line', () => {
  it('takes the shown default on Enter at BLOCK, INSERT and an attribute prompt', async () => {
    await typeLines(page, 'NEW', 'SETVAR OSMODE 0', 'LINE', '0,0', '40,0', '', 'ZOOM W', '-20,-30', '60,30');
    await typeLines(page, 'ATTDEF');
    const field = (name: string) => dialog().locator(`[data-field=${name}]`);
    await field('tag').fill('room');
    await field('prompt').fill('Room number');
    await field('default').fill('101');
    await dialog().locator('[data-action=ok]').click();
    await clickAt(5, 10);
    expect(await commandState(page)).toMatchObject({ status: 'idle' });

    await typeLines(page, 'BLOCK', 'door', '0,0');
    const a = await worldToPage(page, -10, -10), b = await worldToPage(page, 50, 20);
    await page.mouse.move(a.x, a.y);
    await page.mouse.down();
    await page.mouse.move(b.x, b.y, { steps: 4 });
    await page.mouse.up();
    // Enter ends the selection, Enter again takes <Convert>.
    await typeLines(page, '', '');
    expect(await commandState(page)).toMatchObject({ status: 'idle' });

    // Scale <1>, rotation <0>, "Room number <101>": Enter each time; the next word is a command.
    await typeLines(page, 'INSERT', 'door', '0,-20', '', '', '');
    expect(await commandState(page)).toMatchObject({ status: 'idle' });
    const texts = (await items()).filter((e) => e.type === 'Text').map((e) => e.text);
    expect(texts.filter((t) => t === '101')).toHaveLength(2);
    expect(await outputText(page)).not.toContain('empty input');
    expect(pageErrors).toEqual([]);
  });

  it('gives ARRAY its P and R, never PAN or an invalid input', async () => {
    await typeLines(page, 'NEW', 'SETVAR OSMODE 0', 'LINE', '0,0', '40,0', '', 'ZOOM W', '-20,-30', '60,30');
    await typeLines(page, 'ARRAY');
    await clickAt(20, 0);
    await typeLines(page, 'P');
    const state = await commandState(page);
    expect(state).toMatchObject({ status: 'active', command: 'ARRAY' });
    expect(state.prompt).not.toContain('[矩形(R)');
    const out = await outputText(page);
    expect(out).not.toContain('无效输入: P');
    expect(out).not.toContain('PAN');
    await page.keyboard.press('Escape');
  });

  it('draws a typed point where it says with Ortho on', async () => {
    await typeLines(page, 'NEW', 'SETVAR OSMODE 0', 'ZOOM W', '100,0', '200,100');
    await blurInputs(page);
    await page.keyboard.press('F8');
    expect(await page.evaluate(() => (window as any).__cad_test_hooks.sysvar('ORTHOMODE'))).toBe(1);
    await typeLines(page, 'LINE', '120,50', '140,60', '');
    const [typed] = (await items()).filter((e) => e.type === 'Line');
    expect([typed!.x2, typed!.y2]).toEqual([140, 60]);
    await blurInputs(page);
    await page.keyboard.press('F8');
  });

  it('highlights what is picked at "Select objects" until the step ends', async () => {
    await typeLines(page, 'NEW', 'SETVAR OSMODE 0', 'LINE', '0,0', '40,0', '', 'LINE', '0,20', '40,20', '', 'ZOOM W', '-20,-30', '60,30');
    const [first] = (await items()).filter((e) => e.type === 'Line');
    await typeLines(page, 'MOVE');
    await clickAt(20, 0);
    const highlighted = () => page.evaluate(() => (window as any).__cad_test_hooks.overlay()?.selectionIds ?? []);
    expect(await highlighted()).toEqual([first!.id]);
    await typeLines(page, '');
    expect(await highlighted()).toEqual([]);
    await page.keyboard.press('Escape');
  });

  it('highlights the objects TRIM, FILLET, OFFSET and BREAK pick while they work on them', async () => {
    await typeLines(page, 'NEW', 'SETVAR OSMODE 0', 'LINE', '0,0', '40,0', '', 'LINE', '0,20', '40,20', '', 'ZOOM W', '-20,-30', '60,30');
    const [first] = (await items()).filter((e) => e.type === 'Line');
    const highlighted = () => page.evaluate(() => (window as any).__cad_test_hooks.overlay()?.selectionIds ?? []);
    // TRIM's cutting edge stays shown while objects are cut against it.
    await typeLines(page, 'TRIM');
    await clickAt(20, 0);
    expect(await highlighted()).toEqual([first!.id]);
    await typeLines(page, '');
    expect(await highlighted()).toEqual([first!.id]);
    await typeLines(page, '');
    expect(await highlighted()).toEqual([]);
    for (const [word, next] of [['FILLET', null], ['OFFSET', ''], ['BREAK', null]] as const) {
      await typeLines(page, word);
      await clickAt(20, 0);
      if (next !== null) await typeLines(page, next);
      expect(await highlighted(), word).toEqual([first!.id]);
      await page.keyboard.press('Escape');
      expect(await highlighted(), word).toEqual([]);
    }
  });

  it('picks at "Select objects" what lies under the pick box, not where snap would pull', async () => {
    // Endpoint snap on: its aperture reaches the line's end from a click 44 pixels beside it.
    await typeLines(page, 'NEW', 'SETVAR OSMODE 1', 'LINE', '0,0', '40,0', '', 'ZOOM W', '-20,-30', '60,30');
    const [line] = (await items()).filter((e) => e.type === 'Line');
    const highlighted = () => page.evaluate(() => (window as any).__cad_test_hooks.overlay()?.selectionIds ?? []);
    const end = await worldToPage(page, 40, 0);
    await typeLines(page, 'COPY');
    await page.mouse.move(end.x, end.y - 44, { steps: 2 });
    await page.mouse.click(end.x, end.y - 44);
    expect(await highlighted()).toEqual([]);
    expect(await commandState(page)).toMatchObject({ status: 'active', command: 'COPY' });
    await page.mouse.move(end.x - 10, end.y, { steps: 2 });
    await page.mouse.click(end.x - 10, end.y);
    expect(await highlighted()).toEqual([line!.id]);
    await page.keyboard.press('Escape');
    expect(pageErrors).toEqual([]);
  });

  it('adds nothing to the history for an Escape with nothing to cancel', async () => {
    await typeLines(page, 'NEW');
    await blurInputs(page);
    await page.keyboard.press('Escape');
    const before = await outputText(page);
    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');
    expect(await outputText(page)).toBe(before);
  });
});
