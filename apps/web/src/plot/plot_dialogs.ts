// The plot preview window and the page-setup dialog. The preview shows the plotted sheet at the
// paper's own proportions and prints it; the dialog edits a layout's page-setup record in the kernel.
import { t } from '../i18n/i18n';
import { el, offerDownload as download } from '../widgets/dom';
import { PLOT_AREAS, PLOT_PAPERS, type PlotArea, type PlotEngine, type PlotPageSetup, type PlotPreview } from './plot_engine';

function modal(title: string, testId: string): { overlay: HTMLDivElement; body: HTMLDivElement; close: () => void } {
  const overlay = el('div', 'modal-overlay');
  overlay.dataset.testid = testId;
  const dialog = el('div', 'modal-dialog');
  dialog.setAttribute('role', 'dialog');
  const head = el('div', 'modal-head');
  head.appendChild(el('h3', undefined, title));
  const x = el('button', undefined, '×');
  x.type = 'button';
  x.setAttribute('aria-label', t('关闭'));
  head.appendChild(x);
  const body = el('div', 'modal-body');
  dialog.append(head, body);
  overlay.appendChild(dialog);
  const close = () => overlay.remove();
  x.addEventListener('click', close);
  overlay.addEventListener('keydown', (e) => {
    if (e.key === 'Escape') close();
  });
  document.body.appendChild(overlay);
  return { overlay, body, close };
}

function button(label: string, testId: string, onClick: () => void): HTMLButtonElement {
  const b = el('button', undefined, label);
  b.type = 'button';
  b.dataset.testid = testId;
  b.addEventListener('click', onClick);
  return b;
}

/** The element that holds the sheet while the page prints; everything else is hidden then. */
export const PRINT_SHEET_ID = 'plot-print-sheet';
/** The body's class while the sheet prints: the style sheet's print rules show the sheet alone. */
export const PRINTING_CLASS = 'plot-printing';

/**
 * Sets the printed page's size to the sheet's through the style sheet's object model (the page's
 * content policy refuses style elements made by script). Answers the undo.
 */
function pageSizeRule(doc: Document, widthMm: number, heightMm: number): () => void {
  for (const sheet of Array.from(doc.styleSheets)) {
    try {
      const at = sheet.insertRule(`@page { size: ${widthMm}mm ${heightMm}mm; margin: 0; }`, sheet.cssRules.length);
      const rule = sheet.cssRules[at];
      return () => {
        const i = Array.from(sheet.cssRules).indexOf(rule!);
        if (i >= 0) sheet.deleteRule(i);
      };
    } catch {
      // A sheet of another origin cannot be read or changed: try the next.
    }
  }
  return () => undefined;
}

/**
 * Prints the plotted sheet through the web view's print (the browser's dialog; inside the
 * desktop host the host's print operation answers it): a copy of the plot at its paper size is
 * the only thing the print rules show, and it goes away once printing is over.
 */
export function printPlotSheet(preview: PlotPreview, win: Window = window): void {
  const doc = win.document;
  doc.getElementById(PRINT_SHEET_ID)?.remove();
  const sheet = doc.createElement('div');
  sheet.id = PRINT_SHEET_ID;
  const svg = preview.svg.cloneNode(true) as SVGSVGElement;
  svg.setAttribute('width', `${preview.widthMm}mm`);
  svg.setAttribute('height', `${preview.heightMm}mm`);
  svg.removeAttribute('style');
  sheet.appendChild(svg);
  doc.body.appendChild(sheet);
  doc.body.classList.add(PRINTING_CLASS);
  const undoPageSize = pageSizeRule(doc, preview.widthMm, preview.heightMm);
  const done = () => {
    win.removeEventListener('afterprint', done);
    undoPageSize();
    doc.body.classList.remove(PRINTING_CLASS);
    sheet.remove();
  };
  win.addEventListener('afterprint', done);
  try {
    win.print();
  } catch {
    done();
  }
}

/** Shows the preview with buttons that print it and export the same plot as SVG and PDF. */
export function showPlotPreview(
  engine: PlotEngine, preview: PlotPreview, report: (line: string) => void,
): HTMLDivElement {
  document.querySelector('[data-testid="plot-preview"]')?.remove();
  const overlay = el('div', 'plot-preview-dialog modal-overlay');
  overlay.dataset.testid = 'plot-preview';
  const content = el('div', 'modal-content modal-dialog');
  content.setAttribute('role', 'dialog');
  content.style.width = 'min(800px, 92vw)';
  content.style.maxWidth = '800px';
  const head = el('div', 'modal-head');
  const x = el('button', 'close-btn', '×');
  x.type = 'button';
  x.setAttribute('aria-label', t('关闭'));
  head.append(el('h3', undefined, t('打印预览')), x);
  const body = el('div', 'modal-body');
  const container = el('div', 'preview-container');
  container.style.cssText = 'border:1px solid #ccc;padding:10px;text-align:center;background:#fff';
  const { widthMm, heightMm } = preview;
  // A copy: the plot's own node keeps its millimetre size for printing and export. The sheet is
  // as large as the dialog allows, portrait or landscape as the paper is set.
  const svg = preview.svg.cloneNode(true) as SVGSVGElement;
  const scale = Math.min(740 / widthMm, 520 / heightMm);
  svg.setAttribute('width', String(Math.round(widthMm * scale)));
  svg.setAttribute('height', String(Math.round(heightMm * scale)));
  svg.dataset.paper = widthMm > heightMm ? 'landscape' : widthMm < heightMm ? 'portrait' : 'square';
  container.appendChild(svg);
  const info = el('p', 'preview-info', t`尺寸: ${widthMm}×${heightMm}mm — ${preview.count} entities`);
  info.style.color = '#666';
  const close = () => overlay.remove();
  x.addEventListener('click', close);
  overlay.addEventListener('keydown', (e) => {
    if (e.key === 'Escape') close();
  });
  const closeButton = button(t('关闭'), 'plot-close', close);
  closeButton.className = 'btn btn-secondary close-btn';
  const printButton = button(t('打印'), 'plot-print', () => {
    printPlotSheet(preview);
    close();
  });
  printButton.className = 'btn btn-primary print-btn';
  const actions = el('div', 'modal-actions');
  actions.append(
    button(t('导出 SVG'), 'plot-export-svg', () => {
      const svgText = engine.exportSVG();
      if (!svgText.ok) return report(svgText.message);
      download('output.svg', svgText.value, 'image/svg+xml');
      report(t`已导出 SVG: ${'output.svg'}`);
    }),
    button(t('导出 PDF'), 'plot-export-pdf', () => {
      void engine.exportPDF().then((pdf) => {
        if (!pdf.ok) return report(pdf.message);
        if (pdf.notice) report(t(pdf.notice));
        download('output.pdf', pdf.value, 'application/pdf');
        report(t`已导出 PDF: ${'output.pdf'}（${preview.count} 个实体）`);
      }, () => undefined);
    }),
    closeButton,
    printButton,
  );
  body.append(container, info);
  content.append(head, body, actions);
  overlay.appendChild(content);
  document.body.appendChild(overlay);
  printButton.focus();
  return overlay;
}

const PAPERS = [...PLOT_PAPERS, 'AnsiA', 'AnsiC', 'AnsiD', 'AnsiE'];

/**
 * The page-setup dialog of a layout (the current one unless `setLayoutName` names another). It
 * reads the kernel's record through the plot engine and writes the fields back in one change; a
 * refusal is shown in the dialog and nothing changes.
 */
export class PageSetupDialog {
  private overlay: HTMLDivElement | null = null;
  private layoutName: string | null = null;
  private applied: ((setup: PlotPageSetup) => void) | null = null;

  constructor(private readonly engine: PlotEngine) {}

  isOpen(): boolean {
    return this.overlay !== null && this.overlay.isConnected;
  }

  /** The layout whose setup the next `show` edits; null for the drawing's current layout. */
  setLayoutName(name: string | null): void {
    this.layoutName = name;
  }

  /** Called with the layout's setup as the kernel took it, after each accepted change. */
  onApply(callback: (setup: PlotPageSetup) => void): void {
    this.applied = callback;
  }

  show(): void {
    const engine = this.engine;
    engine.activateLayoutPageSetup(this.layoutName);
    const setup = engine.getPageSetup();
    this.overlay?.remove();
    const { overlay, body, close } = modal(t('页面设置'), 'page-setup-dialog');
    this.overlay = overlay;
    const form = el('form');
    const field = (label: string, input: HTMLElement) => {
      const row = el('label', 'form-row');
      row.append(el('span', undefined, label), input);
      form.appendChild(row);
    };
    const select = (name: string, values: [string, string][], value: string) => {
      const s = el('select');
      s.name = name;
      for (const [v, label] of values) s.appendChild(new Option(label, v, false, v === value));
      return s;
    };
    const number = (name: string, value: number) => {
      const i = el('input');
      i.type = 'number';
      i.step = 'any';
      i.name = name;
      i.value = String(value);
      return i;
    };
    const check = (name: string, value: boolean) => {
      const i = el('input');
      i.type = 'checkbox';
      i.name = name;
      i.checked = value;
      return i;
    };
    const paperNames = PAPERS.includes(setup.paperSize.name) ? PAPERS : [...PAPERS, setup.paperSize.name];
    const paper = select('paper_size', paperNames.map((p) => [p, p]), setup.paperSize.name);
    const orientation = select('orientation', [['portrait', t('纵向')], ['landscape', t('横向')]], setup.orientation);
    const area = select('plot_area', PLOT_AREAS.map((a) => [a, a]), setup.plotArea);
    const m = setup.margins;
    const inputs = {
      left: number('left', m.left), right: number('right', m.right), top: number('top', m.top),
      bottom: number('bottom', m.bottom), scale: number('plot_scale', setup.scale),
      offsetX: number('plot_offset_x', setup.offsetX), offsetY: number('plot_offset_y', setup.offsetY),
    };
    const fit = check('plot_to_fit', setup.plotToFit);
    const centered = check('plot_centered', setup.plotCentered);
    field(t('纸张'), paper);
    field(t('方向'), orientation);
    field(t('打印区域'), area);
    field(t('左边距 (mm)'), inputs.left);
    field(t('右边距 (mm)'), inputs.right);
    field(t('上边距 (mm)'), inputs.top);
    field(t('下边距 (mm)'), inputs.bottom);
    field(t('打印比例 (mm/单位)'), inputs.scale);
    field(t('布满图纸'), fit);
    field(t('居中打印'), centered);
    field(t('偏移 X (mm)'), inputs.offsetX);
    field(t('偏移 Y (mm)'), inputs.offsetY);
    const error = el('p', 'form-error');
    error.dataset.testid = 'page-setup-error';
    const ok = button(t('确定'), 'page-setup-ok', () => form.requestSubmit());
    const actions = el('div', 'modal-actions');
    actions.append(ok, button(t('取消'), 'page-setup-cancel', close));
    form.addEventListener('submit', (e) => {
      e.preventDefault();
      const accepted = engine.setPageSetup({
        paperSize: paper.value,
        orientation: orientation.value === 'portrait' ? 'portrait' : 'landscape',
        plotArea: area.value as PlotArea,
        margins: {
          left: Number(inputs.left.value), right: Number(inputs.right.value),
          top: Number(inputs.top.value), bottom: Number(inputs.bottom.value),
        },
        scale: Number(inputs.scale.value),
        offsetX: Number(inputs.offsetX.value),
        offsetY: Number(inputs.offsetY.value),
        plotToFit: fit.checked,
        plotCentered: centered.checked,
      });
      if (!accepted) {
        error.textContent = engine.lastRefusal ?? t('页面设置无效');
        return;
      }
      close();
      this.applied?.(engine.getPageSetup());
    });
    body.append(form, error, actions);
    paper.focus();
  }
}
