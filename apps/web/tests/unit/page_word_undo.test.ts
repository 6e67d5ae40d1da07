// @vitest-environment jsdom
// A page word that changes the drawing through several engine calls is one undo step: one UNDO
// after it gives back the drawing as it was before the word, and one REDO the drawing it made,
// over the real kernel.
import { describe, expect, it } from 'vitest';
import type { CadApp } from '../../src/core/app';
import { realPageApp } from '../support/page_app';

const LAYERS = ['L1', 'L2', 'L3', 'L4', 'L5'];

/** Five layers with a line on each, the first selected. */
async function fiveLayers(): Promise<CadApp> {
  const app = await realPageApp();
  for (const name of LAYERS) expect(app.bridge.addLayer(name).status).toBe('ok');
  LAYERS.forEach((name, i) => {
    app.bridge.setSysvar('CLAYER', name);
    expect(app.bridge.executeCommandString(`LINE ${i * 10},0 ${i * 10 + 5},0`).status).toBe('ok');
    app.bridge.cancelCommand();
  });
  app.bridge.setSysvar('CLAYER', '0');
  const first = app.bridge.getEntitiesByType('Line').find((id) => app.bridge.entityJson(id)?.layer === 'L1');
  app.bridge.selectByIds([first!]);
  return app;
}

const layerState = (app: CadApp) => JSON.stringify(app.bridge.layers());

describe('page words as one undo step', () => {
  it.each([
    ['LAYISO', []],
    ['LAYFREEZE', []],
    ['LAYOFF', []],
    ['LAYLOCK', []],
    ['LAYUNISO', ['LAYISO']],
    ['LAYTHAW', ['LAYFREEZE']],
    ['LAYON', ['LAYOFF']],
    ['LAYUNLOCK', ['LAYLOCK']],
  ])('%s is undone by one UNDO', async (word, before) => {
    const app = await fiveLayers();
    for (const w of before) app.execute(w);
    const was = layerState(app);
    app.execute(word);
    expect(layerState(app)).not.toBe(was);
    app.bridge.undo();
    expect(layerState(app)).toBe(was);
  });
});

/** The whole drawing as it would be saved: entities, tables, layouts and variables. */
const drawing = (app: CadApp) => app.bridge.saveDxfToString();

describe('every page word that changes the drawing is one undo step', () => {
  it.each([
    ['LAYMCUR', []],
    ['TEXTSIZE 5', []],
    ['LTSCALE 3', []],
    ['PSLTSCALE 0', []],
    ['SETVAR TEXTSIZE 7', []],
    ['CUT', []],
    ['PASTE', ['CLIPCOPY']],
    ['LAYOUT NEW Sheet', []],
    ['LAYOUT DELETE Sheet', ['LAYOUT NEW Sheet']],
    ['MVIEW NEW 0 0 80 60', ['LAYOUT NEW Sheet', 'LAYOUT SET Sheet']],
    ['TILEMODE 0', ['LAYOUT NEW Sheet']],
  ])('%s is undone by one UNDO and redone by one REDO', async (word, before) => {
    const app = await fiveLayers();
    for (const w of before) app.execute(w);
    const was = drawing(app);
    app.execute(word);
    const made = drawing(app);
    expect(made).not.toBe(was);
    app.bridge.undo();
    expect(drawing(app)).toBe(was);
    app.bridge.redo();
    expect(drawing(app)).toBe(made);
  });
});
