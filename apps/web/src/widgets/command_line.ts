// The command line: an output list (newest first), the prompt and the input. Enter or Space ends
// a line, which is handed on as its first word (upper-cased) and further words, or whole while a
// command asks for a text.
import { t } from '../i18n/i18n';
import { containerById, el } from './dom';

export interface HistoryEntry {
  command: string;
  timestamp: number;
}

/** What completing a typed word found: the longer start all matches share, and the matches. */
export interface Completion {
  common: string | null;
  names: string[];
}

const SHOWN = 30;
const KEPT = 200;
const HISTORY = 100;

export class CommandLine {
  readonly root: HTMLElement;
  readonly input: HTMLInputElement;
  private readonly outputEl: HTMLElement;
  private readonly promptEl: HTMLElement;
  private outputs: string[] = [];
  private history: HistoryEntry[] = [];
  private historyCursor = -1;
  private textInputMode = false;
  private commandHandler: ((first: string, rest: string[]) => void) | null = null;
  private cancelHandler: (() => void) | null = null;
  private literalSpace: (line: string) => boolean = () => false;
  private completer: ((word: string) => Completion) | null = null;

  constructor(containerId = 'command-line-container') {
    const container = containerById(containerId);
    this.root = el('div', 'command-line');
    this.root.dataset.testid = 'command-line';
    this.outputEl = el('div', 'command-line-output');
    this.outputEl.dataset.testid = 'command-output';
    const row = el('div', 'command-line-row');
    this.promptEl = el('span', 'command-line-prompt', t('命令: '));
    this.promptEl.dataset.testid = 'command-prompt';
    this.input = el('input', 'command-line-input');
    this.input.type = 'text';
    this.input.spellcheck = false;
    this.input.autocomplete = 'off';
    this.input.dataset.testid = 'command-input';
    this.input.placeholder = t('输入命令或别名 (如 LINE, L, CIRCLE, C)...');
    row.append(this.promptEl, this.input);
    this.root.append(this.outputEl, row);
    container.append(this.root);
    this.input.addEventListener('keydown', (e) => this.onKey(e));
  }

  onCommand(callback: (first: string, rest: string[]) => void): void {
    this.commandHandler = callback;
  }

  onCancel(callback: () => void): void {
    this.cancelHandler = callback;
  }

  /** Space ends the line as Enter does, except where this answers true for the line so far. */
  setLiteralSpace(test: (line: string) => boolean): void {
    this.literalSpace = test;
  }

  /** Tab completes the typed command word through this lookup. */
  setCompleter(complete: (word: string) => Completion): void {
    this.completer = complete;
  }

  /**
   * Completes the command word being typed: the input takes the start all matches share; when
   * several commands still match, they are listed in the output.
   */
  complete(): boolean {
    const typed = this.input.value;
    if (this.textInputMode || !this.completer || typed.trim() === '' || /\s/.test(typed.trim())) return false;
    const word = typed.trim();
    const { common, names } = this.completer(word);
    if (common && common.length > word.length) {
      this.input.value = common;
    } else if (names.length > 1) {
      this.addOutput(names.slice(0, 20).join('  '));
    }
    const end = this.input.value.length;
    this.input.setSelectionRange(end, end);
    return true;
  }

  /** A printable key typed elsewhere in the drawing area: it goes to the end of the line. */
  typeKey(key: string): void {
    this.input.focus();
    this.input.value += key;
    const end = this.input.value.length;
    this.input.setSelectionRange(end, end);
  }

  /** The line typed so far and not yet ended. */
  pendingText(): string {
    return this.input.value;
  }

  /** Ends the typed line as Enter would. */
  submitTyped(): void {
    const line = this.input.value;
    this.input.value = '';
    this.submit(line);
  }

  private spaceEndsLine(): boolean {
    if (this.textInputMode) return false;
    return !this.input.value.trimStart().startsWith('(') && !this.literalSpace(this.input.value);
  }

  addOutput(text: string): void {
    this.outputs.unshift(text);
    if (this.outputs.length > KEPT) this.outputs.length = KEPT;
    const line = el('div', 'command-line-output-line', text);
    this.outputEl.prepend(line);
    while (this.outputEl.childElementCount > SHOWN) this.outputEl.lastElementChild?.remove();
  }

  setPrompt(text: string): void {
    this.promptEl.textContent = promptEnding(text);
  }

  getPrompt(): string {
    return this.promptEl.textContent ?? '';
  }

  setPlaceholder(text: string): void {
    this.input.placeholder = text;
  }

  setTextInputMode(on: boolean): void {
    this.textInputMode = on;
    this.root.classList.toggle('text-input-mode', on);
  }

  isTextInputMode(): boolean {
    return this.textInputMode;
  }

  getHistory(): HistoryEntry[] {
    return this.history.map((h) => ({ ...h }));
  }

  getOutputs(): string[] {
    return this.outputs.slice();
  }

  focus(): void {
    this.input.focus();
  }

  /** Splits and hands on one line as the widget does for a typed one. */
  submit(line: string): void {
    if (line.trim() !== '') {
      this.history.unshift({ command: line, timestamp: Date.now() });
      if (this.history.length > HISTORY) this.history.length = HISTORY;
    }
    this.historyCursor = -1;
    const echo = line.trim();
    if (echo !== '') this.addOutput(`${this.getPrompt()}${echo}`);
    if (this.textInputMode) {
      this.commandHandler?.(line, []);
      return;
    }
    const words = line.trim().split(/\s+/).filter((w) => w !== '');
    if (words.length === 0) {
      this.commandHandler?.('', []);
      return;
    }
    this.commandHandler?.(words[0]!.toUpperCase(), words.slice(1));
  }

  private onKey(e: KeyboardEvent): void {
    const plainSpace = e.key === ' ' && !e.ctrlKey && !e.metaKey && !e.altKey && !e.isComposing;
    if (e.key === 'Enter' || (plainSpace && this.spaceEndsLine())) {
      e.preventDefault();
      this.submitTyped();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      this.input.value = '';
      this.historyCursor = -1;
      this.cancelHandler?.();
    } else if (e.key === 'Tab' && !e.shiftKey && !e.ctrlKey && !e.altKey) {
      // Tab stays in the line: it completes the word (or does nothing), never moves the focus.
      e.preventDefault();
      e.stopPropagation();
      this.complete();
    } else if (e.key === 'ArrowUp' || e.key === 'ArrowDown') {
      if (this.history.length === 0) return;
      e.preventDefault();
      const step = e.key === 'ArrowUp' ? 1 : -1;
      this.historyCursor = Math.max(-1, Math.min(this.history.length - 1, this.historyCursor + step));
      this.input.value = this.historyCursor < 0 ? '' : this.history[this.historyCursor]!.command;
    }
  }
}

/**
 * A prompt as the line shows it: the typed value always follows ": " (or the "> " of a mode
 * prompt), whether or not the prompt's own text ends so.
 */
export function promptEnding(text: string): string {
  const trimmed = text.trimEnd();
  if (trimmed === '') return text;
  if (trimmed.endsWith('：')) return trimmed;
  if (/[:>]$/.test(trimmed)) return `${trimmed} `;
  return `${trimmed}: `;
}
