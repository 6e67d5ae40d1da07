// The plot preview window and the page-setup dialog. The preview shows the kernel's plot as the
// sanitised DOM copy; the dialog edits the current layout's page-setup record in the kernel.
import type { CadBridge } from '../bridge/kernel_bridge';
import type { KernelPageSetup } from '../bridge/page_layouts';
import { t, tKernel } from '../i18n/i18n';
import { el, offerDownload as download } from '../widgets/dom';
import type { PlotEngine, PlotPreview } from './plot_engine';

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

/** Shows the preview with buttons that export the same plot as SVG and PDF. */
export function showPlotPreview(
  engine: PlotEngine, preview: PlotPreview, report: (line: string) => void,
): HTMLDivElement {
  document.querySelector('[data-testid="plot-preview"]')?.remove();
  const { overlay, body, close } = modal(t('打印预览'), 'plot-preview');
  const paper = el('div', 'plot-paper');
  paper.style.cssText = 'background:#fff;margin:0 auto;box-shadow:0 0 6px rgba(0,0,0,.6)';
  const { svg, widthMm, heightMm } = preview;
  const scale = Math.min(520 / widthMm, 520 / heightMm);
  svg.setAttribute('width', String(widthMm * scale));
  svg.setAttribute('height', String(heightMm * scale));
  svg.style.display = 'block';
  paper.style.width = `${widthMm * scale}px`;
  paper.appendChild(svg);
  const info = el('p', undefined, `${widthMm}×${heightMm}mm, ${preview.count} ${t('个实体')}`);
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
    button(t('关闭'), 'plot-close', close),
  );
  body.append(paper, info, actions);
  return overlay;
}

const PAPERS = ['A4', 'A3', 'A2', 'A1', 'A0', 'Letter', 'Legal', 'AnsiA', 'AnsiB', 'AnsiC', 'AnsiD', 'AnsiE'];

/**
 * The page-setup dialog of the current layout. It reads the kernel's record and writes the
 * fields back through the bridge; a refusal is shown in the dialog and nothing changes.
 */
export class PageSetupDialog {
  private overlay: HTMLDivElement | null = null;

  constructor(private readonly bridge: CadBridge, private readonly onDone: (message: string) => void) {}

  isOpen(): boolean {
    return this.overlay !== null && this.overlay.isConnected;
  }

  open(layoutId: number): void {
    const setup = this.bridge.getKernelPageSetup(layoutId);
    if (!setup) return;
    this.overlay?.remove();
    const { overlay, body, close } = modal(t('页面设置'), 'page-setup-dialog');
    this.overlay = overlay;
    const form = el('form');
    const field = (label: string, input: HTMLElement) => {
      const row = el('label', 'form-row');
      row.append(el('span', undefined, label), input);
      form.appendChild(row);
    };
    const select = (name: string, values: string[], value: string) => {
      const s = el('select');
      s.name = name;
      for (const v of values) s.appendChild(new Option(v, v, false, v === value));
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
    const paper = select('paper_size', PAPERS.includes(setup.paper_size) ? PAPERS : [...PAPERS, setup.paper_size], setup.paper_size);
    const orientation = select('orientation', ['Portrait', 'Landscape'], setup.orientation);
    const m = setup.margins;
    const inputs = {
      left: number('left', m.left), right: number('right', m.right), top: number('top', m.top),
      bottom: number('bottom', m.bottom), scale: number('plot_scale', setup.plot_scale),
      offsetX: number('plot_offset_x', setup.plot_offset_x), offsetY: number('plot_offset_y', setup.plot_offset_y),
    };
    const fit = check('plot_to_fit', setup.plot_to_fit);
    const centered = check('plot_centered', setup.plot_centered);
    field(t('纸张'), paper);
    field(t('方向'), orientation);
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
      const next: Partial<KernelPageSetup> = {
        paper_size: paper.value,
        orientation: orientation.value.toUpperCase(),
        margins: {
          left: Number(inputs.left.value), right: Number(inputs.right.value),
          top: Number(inputs.top.value), bottom: Number(inputs.bottom.value),
        },
        plot_scale: Number(inputs.scale.value),
        plot_offset_x: Number(inputs.offsetX.value),
        plot_offset_y: Number(inputs.offsetY.value),
        plot_to_fit: fit.checked,
        plot_centered: centered.checked,
      };
      const reply = this.bridge.setKernelPageSetup(layoutId, next);
      if (reply.status !== 'ok') {
        error.textContent = tKernel(String(reply.message ?? t('页面设置无效')));
        return;
      }
      close();
      this.onDone(t`页面设置已更新: ${paper.value} ${orientation.value}`);
    });
    body.append(form, error, actions);
    paper.focus();
  }
}
