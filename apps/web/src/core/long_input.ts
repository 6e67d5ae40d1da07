// Input that may start long kernel work. A kernel call holds the page's thread, so nothing the
// page draws after the call starts shows before it ends: on a large drawing the page first shows
// that it is busy and runs the input once that is on the screen, keeping the inputs' order. An
// edit the kernel works through in steps keeps the page drawing between them, and can be stopped.
import type { CommandReply } from '../bridge/kernel_replies';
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

/** Kernel time per frame while an edit of a large selection goes on in steps. */
export const EDIT_STEP_MS = 40;

/** What the page's stepping of a long edit needs of the kernel bridge. */
export interface EditStepsKernel {
  commandStep(budgetMs: number): CommandReply;
  cancelCommand(): CommandReply;
}

/** Input events that reach nothing while an edit goes on; Escape is caught among the keys. */
const HELD_EVENTS = ['keydown', 'keypress', 'keyup', 'mousedown', 'mouseup', 'click', 'dblclick', 'contextmenu',
  'wheel', 'mousemove', 'pointerdown', 'pointerup', 'touchstart'] as const;

const nextStepFrame = () => new Promise<void>((resolve) => {
  let done = false;
  const go = () => {
    if (!done) {
      done = true;
      resolve();
    }
  };
  // A hidden page gets no frames: the edit goes on on a timer.
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => setTimeout(go, 0));
  setTimeout(go, 100);
});

/**
 * An edit the kernel works through in steps (a MOVE of a whole large drawing): between steps the
 * page paints, the status bar shows how far it is, every input but Escape is held back, and
 * Escape stops the edit with nothing of it left. `finished` gets the reply that ends it: the
 * edit's own, or the cancel's.
 */
export class EditInSteps {
  private working = false;
  private readonly hold = (e: Event) => {
    e.stopImmediatePropagation();
    if (e.cancelable) e.preventDefault();
    if (e.type === 'keydown' && (e as KeyboardEvent).key === 'Escape') this.cancel();
  };

  constructor(
    private readonly kernel: EditStepsKernel,
    private readonly progress: (text: string | null) => void,
    private readonly finished: (reply: CommandReply) => void,
  ) {}

  /** Whether an edit is going on. */
  get active(): boolean {
    return this.working;
  }

  /** After an input answered `reply`: when the kernel works on in steps, goes on until it ends. */
  follow(reply: CommandReply): void {
    if (reply.status !== 'working' || this.working) return;
    this.working = true;
    document.documentElement.dataset.working = '1';
    for (const type of HELD_EVENTS) window.addEventListener(type, this.hold, true);
    this.show(reply);
    void this.run();
  }

  /** Escape: the kernel puts back all the edit changed. */
  cancel(): void {
    if (!this.working) return;
    this.end(this.kernel.cancelCommand());
  }

  private async run(): Promise<void> {
    while (this.working) {
      await nextStepFrame();
      if (!this.working) return;
      let reply: CommandReply;
      try {
        reply = this.kernel.commandStep(EDIT_STEP_MS);
      } catch (e) {
        reply = { status: 'error', message: e instanceof Error ? e.message : String(e) };
      }
      if (reply.status === 'working') this.show(reply);
      else this.end(reply);
    }
  }

  private show(reply: CommandReply): void {
    const fraction = Math.min(1, Math.max(0, Number(reply.progress) || 0));
    this.progress(t`正在处理… ${Math.floor(fraction * 100)}%`);
  }

  /** When the last edit ended (the kernel's last step or the cancel), on the page's clock. */
  endedAt: number | null = null;

  private end(reply: CommandReply): void {
    this.endedAt = performance.now();
    this.working = false;
    delete document.documentElement.dataset.working;
    for (const type of HELD_EVENTS) window.removeEventListener(type, this.hold, true);
    this.progress(null);
    this.finished(reply);
  }
}
