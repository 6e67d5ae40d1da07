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

async function pageWithEverything(): Promise<string[]> {
  const app = await realPageApp({ panels: true });
  app.bridge.setSysvar('CLAYER', '0');
  app.execute('CIRCLE');
  app.handleCommandLine('5,5', []);
  app.handleCommandLine('2', []);
  const [id] = app.bridge.getEntitiesByType('Circle');
  app.bridge.selectByIds([id!]);
  app.execute('PROPERTIES');
  for (const word of ['COLOR', 'LINETYPE', 'LWEIGHT', 'DIMSTYLE', 'TEXTSTYLE', 'CUI', 'MLSTYLE']) app.execute(word);
  app.ui.contextMenu?.show({ x: 1, y: 1, selectionCount: 1, entityId: id });
  document.dispatchEvent(new CustomEvent('osnap-override:show', { detail: { x: 1, y: 1 } }));
  app.execute('TOGGLE_TEXT');
  for (const word of ['LIMITATIONS', 'DWGIMPORT', 'EXPLODEMATRIX', 'GRIPINFO', 'SPLINEDITMATRIX', 'XREFMATRIX', 'XREFNEST',
    'HELP', 'ABOUT', 'TOGGLE_GRID', 'TOGGLE_OSNAP', 'TOGGLE_DYN', 'TOGGLE_OTRACK']) {
    app.execute(word);
  }
  app.execute('LINE');
  return shownTexts();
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
