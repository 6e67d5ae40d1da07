// Blocks and references in a real browser, driven by keys and clicks: the attribute dialog
// places every definition it lists, BLOCK gathers a window-selected drawing with them, INSERT
// asks their values, ATTEDIT picks the reference and changes a value (UNDO takes it back), and
// XATTACH reads a reference drawing through the file chooser.
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';
import { sharedPage } from '../support/browser';
import { FIXTURES } from '../support/fixtures';
import { commandState, outputText, typeLines, worldToPage } from '../support/page_ui';

const shared = sharedPage();
let page: Page;
const pageErrors = shared.errors;
beforeAll(() => {
  page = shared.page;
});

interface Item { id: string; type: string; insert_id?: string; text?: string; tag?: string; x?: number; y?: number }

async function items(): Promise<Item[]> {
  return page.evaluate(() => (window as any).__cad_test_hooks.getDisplayList()
    .map((e: any) => ({ id: e.id, type: e.type, insert_id: e.insert_id, text: e.text, tag: e.tag, x: e.x, y: e.y })));
}

async function clickAt(x: number, y: number): Promise<void> {
  const p = await worldToPage(page, x, y);
  await page.mouse.move(p.x, p.y, { steps: 2 });
  await page.mouse.click(p.x, p.y);
}

const dialog = () => page.locator('[data-testid=attribute-dialog]');

describe('blocks, attributes and references', () => {
  it('places every attribute definition the dialog lists, one below another', async () => {
    await typeLines(page, 'NEW', 'SETVAR OSMODE 0', 'LINE', '0,0', '40,0', '', 'ZOOM W', '-20,-30', '60,30');
    await typeLines(page, 'ATTDEF');
    await expect(dialog().isVisible()).resolves.toBe(true);
    const field = (name: string) => dialog().locator(`input[data-field=${name}]`);
    await field('tag').fill('num');
    await field('prompt').fill('编号');
    await field('default').fill('1');
    await dialog().locator('[data-action=add]').click();
    await field('tag').fill('room');
    await field('prompt').fill('房间');
    await field('default').fill('A');
    await dialog().locator('[data-action=ok]').click();
    expect((await commandState(page)).prompt).toContain('指定属性插入点');

    await clickAt(5, 10);
    expect(await commandState(page)).toMatchObject({ status: 'idle' });
    const shown = await items();
    const num = shown.filter((e) => e.tag === 'NUM'), room = shown.filter((e) => e.tag === 'ROOM');
    expect([num.length, room.length]).toEqual([1, 1]);
    expect(room[0]!.x).toBeCloseTo(num[0]!.x!, 6);
    expect(room[0]!.y!).toBeLessThan(num[0]!.y!);
  });

  it('gathers a window selection into a block and inserts it with attribute values', async () => {
    await typeLines(page, 'BLOCK', 'door', '0,0');
    const a = await worldToPage(page, -10, -10), b = await worldToPage(page, 50, 20);
    await page.mouse.move(a.x, a.y);
    await page.mouse.down();
    await page.mouse.move(b.x, b.y, { steps: 4 });
    await page.mouse.up();
    expect((await commandState(page)).prompt).toContain('已选 3 个');
    await typeLines(page, '', 'Convert');
    expect(await commandState(page)).toMatchObject({ status: 'idle' });

    await typeLines(page, 'INSERT', 'door', '0,-20', '1', '0', '7', 'B');
    expect(await commandState(page)).toMatchObject({ status: 'idle' });
    const texts = (await items()).filter((e) => e.type === 'Text').map((e) => e.text);
    expect(texts).toEqual(expect.arrayContaining(['7', 'B']));
  });

  it('ATTEDIT picks the reference and changes a value as one undo step', async () => {
    await typeLines(page, 'ATTEDIT');
    await clickAt(0, -20);  // the reference's insertion point
    await expect(dialog().isVisible()).resolves.toBe(true);
    const num = dialog().locator('input[data-tag=NUM]');
    await expect(num.inputValue()).resolves.toBe('7');
    await expect(dialog().locator('input[data-tag=ROOM]').inputValue()).resolves.toBe('B');
    await num.fill('8');
    await dialog().locator('[data-action=ok]').click();
    expect(await outputText(page)).toContain('ATTEDIT: 已更新 1 个属性值');
    let texts = (await items()).filter((e) => e.type === 'Text').map((e) => e.text);
    expect(texts).toContain('8');
    expect(texts).not.toContain('7');

    await typeLines(page, 'UNDO');
    texts = (await items()).filter((e) => e.type === 'Text').map((e) => e.text);
    expect(texts).toContain('7');
  });

  it('attaches a reference drawing chosen in the file chooser', async () => {
    const before = (await items()).length;
    const choosing = page.waitForEvent('filechooser');
    await typeLines(page, 'XATTACH');
    const chooser = await choosing;
    await chooser.setFiles(join(FIXTURES, 'dxf', 'r2004_blocks_attributes.dxf'));
    await expect.poll(async () => (await items()).length).toBeGreaterThan(before);
    expect(await outputText(page)).toContain('r2004_blocks_attributes');
    expect(pageErrors).toEqual([]);
  });
});
