// Keyboard shortcuts: function keys, Ctrl shortcuts and Delete on the document are stopped there
// and fired as the document event "shortcut:command" with their command word.
import { fire } from './dom';
import { dialogOwnsKey } from './modal';

const CTRL: Record<string, string> = {
  n: 'NEW', o: 'OPEN', s: 'SAVE', p: 'PLOT', w: 'CLOSE', z: 'UNDO', y: 'REDO',
  c: 'CLIPCOPY', v: 'CLIPPASTE', x: 'CLIPCUT', a: 'SELECT_ALL',
};
const CTRL_SHIFT: Record<string, string> = { s: 'SAVEAS', z: 'REDO' };
const FUNCTION: Record<string, string> = {
  F1: 'HELP', F2: 'TOGGLE_TEXT', F3: 'TOGGLE_OSNAP', F5: 'TOGGLE_ISOMETRIC', F6: 'TOGGLE_COORDS',
  F7: 'TOGGLE_GRID', F8: 'TOGGLE_ORTHO', F9: 'TOGGLE_SNAP', F10: 'TOGGLE_POLAR', F11: 'TOGGLE_OTRACK',
  F12: 'TOGGLE_DYN',
};

function isTextField(target: EventTarget | null): target is HTMLInputElement | HTMLTextAreaElement {
  return target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement;
}

/** The command bound to a key press, or null. */
export function commandForKey(e: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'shiftKey' | 'altKey'>): string | null {
  if (FUNCTION[e.key]) return FUNCTION[e.key]!;
  if (e.key === 'Delete' || e.key === 'Backspace') return 'ERASE';
  const key = e.key.length === 1 ? e.key.toLowerCase() : '';
  if (!key) return null;
  if (e.ctrlKey || e.metaKey) {
    if (e.altKey) return null;
    return (e.shiftKey ? CTRL_SHIFT[key] : CTRL[key]) ?? null;
  }
  // Plain letters are typing: they go to the command line, where Enter or Space runs an alias.
  return null;
}

export class ShortcutManager {
  private readonly listener = (e: KeyboardEvent) => this.onKey(e);

  constructor() {
    document.addEventListener('keydown', this.listener, true);
  }

  dispose(): void {
    document.removeEventListener('keydown', this.listener, true);
  }

  private onKey(e: KeyboardEvent): void {
    // Undo or a new command behind an open dialog would change what the dialog is editing.
    if (dialogOwnsKey(e)) return;
    if (isTextField(e.target)) {
      const fnKey = /^F\d{1,2}$/.test(e.key);
      const empty = e.target.value === '';
      // Only the command line hands keys on to the drawing: Backspace in an emptied field of a
      // panel or dialog must never erase the selection.
      const commandLine = e.target.classList.contains('command-line-input');
      const emptyDelete = (e.key === 'Delete' || e.key === 'Backspace') && empty && commandLine;
      // An empty command line has no text to copy or undo: Ctrl shortcuts act on the drawing.
      const drawingCtrl = (e.ctrlKey || e.metaKey) && empty && commandLine;
      if (!fnKey && !emptyDelete && !drawingCtrl) return;
    }
    const command = commandForKey(e);
    if (!command) return;
    e.preventDefault();
    e.stopPropagation();
    fire(document, 'shortcut:command', { command, key: e.key });
  }
}
