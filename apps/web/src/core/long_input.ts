// Input that may start long kernel work. A kernel call holds the page's thread, so nothing the
// page draws after the call starts shows before it ends: on a large drawing the page first shows
// that it is busy and runs the input once that is on the screen, keeping the inputs' order.
import { t } from '../i18n/i18n';

/** Entities from which one kernel call (an edit of the whole selection, a select-all) may take long. */
export const BUSY_DRAWING_ENTITIES = 50_000;

export class LongInput {
  private readonly queue: (() => void)[] = [];
  private running = false;
  private mark: HTMLElement | null = null;

  /**
   * `large` tells whether the drawing is large enough for the busy mark; `run` runs one input
   * (the controller's guard).
   */
  constructor(
    private readonly large: () => boolean,
    private readonly run: (action: () => void) => void,
  ) {}

  /** Inputs waiting for the busy mark to show. */
  get waiting(): number {
    return this.queue.length;
  }

  submit(action: () => void): void {
    // An input an input runs (a command word a page command types) belongs to it: it runs now.
    if (this.running || (this.queue.length === 0 && !this.large())) {
      this.runOne(action);
      return;
    }
    this.queue.push(action);
    if (this.queue.length > 1) return;
    this.show(true);
    // The frame paints the mark; the task after it runs what waits.
    requestAnimationFrame(() => setTimeout(() => this.drain(), 0));
  }

  /** Runs input now, or after the inputs that wait for the busy mark when there are any. */
  follow(action: () => void): void {
    if (this.running || this.queue.length === 0) this.runOne(action);
    else this.queue.push(action);
  }

  private runOne(action: () => void): void {
    const outer = this.running;
    this.running = true;
    try {
      this.run(action);
    } finally {
      this.running = outer;
    }
  }

  private drain(): void {
    try {
      while (this.queue.length) {
        const action = this.queue[0]!;
        try {
          this.runOne(action);
        } finally {
          this.queue.shift();
        }
      }
    } finally {
      this.show(false);
    }
  }

  private show(on: boolean): void {
    const root = document.documentElement;
    if (!on) {
      delete root.dataset.busy;
      this.mark?.remove();
      return;
    }
    root.dataset.busy = '1';
    const mark = (this.mark ??= document.createElement('div'));
    mark.className = 'busy-mark';
    mark.dataset.testid = 'busy-mark';
    mark.setAttribute('role', 'status');
    mark.textContent = t('正在处理…');
    document.body.append(mark);
  }
}
