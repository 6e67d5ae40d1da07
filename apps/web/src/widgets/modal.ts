// A modal dialog frame built from elements and text nodes: a title with a close button, a body
// the dialog fills, and its buttons. Escape or the close button close it; the frame stays in
// the page hidden so that a dialog made once is reused. While any dialog is open it keeps the
// keys: nothing reaches the command line or the drawing behind it.
import { t } from '../i18n/i18n';
import { el } from './dom';

export interface ModalButton {
  label: string;
  testid: string;
  primary?: boolean;
  /** Runs on click; answering false keeps the dialog open. */
  action: () => boolean | void;
}

export class ModalFrame {
  readonly overlay: HTMLElement;
  readonly body: HTMLElement;
  private readonly foot: HTMLElement;
  private closeHandler: (() => void) | null = null;
  private readonly onKey = (e: KeyboardEvent) => {
    if (e.key === 'Escape' && this.isOpen()) {
      e.preventDefault();
      e.stopPropagation();
      this.close();
    }
  };

  constructor(title: string, testid: string) {
    this.overlay = el('div', 'modal-overlay');
    this.overlay.dataset.testid = testid;
    this.overlay.setAttribute('role', 'dialog');
    this.overlay.setAttribute('aria-modal', 'true');
    this.overlay.hidden = true;
    const dialog = el('div', 'modal-dialog');
    const head = el('div', 'modal-head');
    const close = el('button', 'modal-button', '×');
    close.type = 'button';
    close.dataset.testid = `${testid}-close`;
    close.addEventListener('click', () => this.close());
    head.append(el('h3', undefined, t(title)), close);
    this.body = el('div', 'modal-body');
    this.foot = el('div', 'modal-foot');
    dialog.append(head, this.body, this.foot);
    this.overlay.append(dialog);
    document.body.append(this.overlay);
  }

  setButtons(buttons: ModalButton[]): void {
    this.foot.replaceChildren();
    for (const b of buttons) {
      const button = el('button', b.primary ? 'modal-button modal-button-primary' : 'modal-button', t(b.label));
      button.type = 'button';
      button.dataset.testid = b.testid;
      button.addEventListener('click', () => {
        if (b.action() !== false) this.close();
      });
      this.foot.append(button);
    }
  }

  onClose(callback: () => void): void {
    this.closeHandler = callback;
  }

  isOpen(): boolean {
    return !this.overlay.hidden;
  }

  open(): void {
    if (this.isOpen()) return;
    this.overlay.hidden = false;
    document.addEventListener('keydown', this.onKey, true);
  }

  close(): void {
    if (!this.isOpen()) return;
    this.overlay.hidden = true;
    document.removeEventListener('keydown', this.onKey, true);
    this.closeHandler?.();
  }

  dispose(): void {
    document.removeEventListener('keydown', this.onKey, true);
    this.overlay.remove();
  }
}

const FOCUSABLE = 'button, input, select, textarea, [tabindex]:not([tabindex="-1"])';

/** The dialog on top: the last shown overlay or modal dialog in the document, or null. */
export function openDialog(doc: Document = document): HTMLElement | null {
  const shown = [...doc.querySelectorAll<HTMLElement>('.modal-overlay, [role=dialog][aria-modal=true]')]
    .filter((d) => !d.hidden && d.isConnected && d.getClientRects().length > 0);
  return shown.at(-1) ?? null;
}

/** Whether a key belongs to an open dialog rather than to the drawing, the command line or a shortcut. */
export function dialogOwnsKey(e: KeyboardEvent): boolean {
  return openDialog() !== null || (e.target instanceof Element && e.target.closest('.modal-overlay, [role=dialog]') !== null);
}

/**
 * Keeps keys in the open dialog when the focus was left behind it (on the command line that ran
 * the dialog's command, or on the page): Tab moves into the dialog, Escape is handed to it and
 * every other key is held back, so Enter never repeats a command behind a dialog. Keys typed
 * inside the dialog go their normal way. Returns the function that removes the guard.
 */
export function installDialogKeyGuard(win: Window = window): () => void {
  const guard = (e: KeyboardEvent) => {
    const dialog = openDialog(win.document);
    if (!dialog || (e.target instanceof Node && dialog.contains(e.target))) return;
    e.preventDefault();
    e.stopImmediatePropagation();
    const first = dialog.querySelector<HTMLElement>(FOCUSABLE);
    if (e.key === 'Tab' || e.key === 'Enter') first?.focus();
    else if (e.key === 'Escape') {
      (first ?? dialog).dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
    }
  };
  win.addEventListener('keydown', guard, true);
  return () => win.removeEventListener('keydown', guard, true);
}
