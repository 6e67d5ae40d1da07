// @vitest-environment jsdom
// Under the English locale no widget of the page shows Chinese: the page with every panel, the
// menus, the status bar and every dialog of the panels is walked (texts, placeholders, titles).
import { afterEach, describe, expect, it } from 'vitest';
import { useLocaleForTests } from '../../src/i18n/i18n';
import { realPageApp } from '../support/page_app';

const CJK = /[\u3000-\u303f\u3400-\u9fff\uff00-\uffef]/;

afterEach(() => useLocaleForTests('zh-CN'));

/** Every shown text of the page: text nodes, placeholders, titles and option labels. */
function shownTexts(root: ParentNode = document.body): string[] {
  const out: string[] = [];
  const walker = document.createTreeWalker(root as Node, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    const text = n.textContent?.trim();
    if (text) out.push(text);
  }
  for (const e of (root as Element).querySelectorAll('[placeholder], [title], [aria-label]')) {
    for (const a of ['placeholder', 'title', 'aria-label']) {
      const v = e.getAttribute(a);
      if (v) out.push(v);
    }
  }
  return out;
}

/**
 * Every text shown on the way through the page with every panel: each dialog, menu and table of
 * the page opened in turn and read while it is open (a dialog opened next may replace it), the
 * layer manager, the references panel, the attribute dialogs, the plot and page setup dialogs,
 * the property panel of a selected object, and the command line's history of all of it.
 */
async function pageWithEverything(): Promise<string[]> {
  const app = await realPageApp({ panels: true });
  const seen: string[] = [];
  const read = () => seen.push(...shownTexts());
  app.bridge.setSysvar('CLAYER', '0');
  app.execute('CIRCLE');
  app.handleCommandLine('5,5', []);
  app.handleCommandLine('2', []);
  const [id] = app.bridge.getEntitiesByType('Circle');
  app.bridge.selectByIds([id!]);
  app.execute('PROPERTIES');
  read();
  for (const word of ['COLOR', 'LINETYPE', 'LWEIGHT', 'DIMSTYLE', 'TEXTSTYLE', 'CUI', 'MLSTYLE', 'LAYER', 'XREF',
    'ATTDEF', 'PAGESETUP', 'PLOT', 'UNITS', 'LIMITS']) {
    app.execute(word);
    read();
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  }
  // A reference the browser cannot read shows its row and buttons in the references panel.
  app.execute('XREF ATTACH site=site.dxf');
  app.execute('XREF');
  read();
  // A block reference with an attribute, edited in the attribute dialog.
  const typed = (word: string, ...lines: string[]) => {
    app.bridge.beginCommand(word);
    for (const line of lines) app.bridge.enterText(line);
  };
  typed('ATTDEF', 'ROOM', 'Room number', '101', '', '2,2');
  typed('BLOCK', 'door', '0,0');
  app.bridge.selectWindow(-1, -1, 30, 30, false);
  app.bridge.enterText('');
  app.bridge.enterText('D');
  typed('INSERT', 'door', '40,40', '', '', '');
  app.bridge.selectByIds(app.bridge.getEntitiesByType('Insert'));
  app.execute('ATTEDIT');
  app.execute('PROPERTIES');
  read();
  document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  app.bridge.selectByIds([id!]);
  app.ui.contextMenu?.show({ x: 1, y: 1, selectionCount: 1, entityId: id });
  read();
  document.dispatchEvent(new CustomEvent('osnap-override:show', { detail: { x: 1, y: 1 } }));
  read();
  app.execute('TOGGLE_TEXT');
  for (const word of ['LIMITATIONS', 'DWGIMPORT', 'EXPLODEMATRIX', 'GRIPINFO', 'SPLINEDITMATRIX', 'XREFMATRIX', 'XREFNEST',
    'HELP', 'ABOUT', 'TOGGLE_GRID', 'TOGGLE_OSNAP', 'TOGGLE_DYN', 'TOGGLE_OTRACK', 'LAYLOCK', 'LAYUNLOCK', 'PURGE']) {
    app.execute(word);
  }
  app.execute('LINE');
  read();
  return seen;
}

describe('English interface', () => {
  it('shows Chinese under the default locale', async () => {
    expect((await pageWithEverything()).some((text) => CJK.test(text))).toBe(true);
  });

  it('shows no Chinese text in any widget under ?lang=en', async () => {
    useLocaleForTests('en');
    const chinese = [...new Set((await pageWithEverything()).filter((text) => CJK.test(text)))];
    expect(chinese).toEqual([]);
  });
});
