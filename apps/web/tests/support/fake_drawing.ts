// A stand-in kernel that holds drawings: named entities that survive a DXF round trip through a
// tiny text form, a file name, a view, a modified flag and a data version, in several open
// documents of which one is active. Enough to follow drawings through opening, saving and
// switching document tabs.
import type { FakeMethods } from './fake_kernel';

export const DXF_HEAD = '  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1027\n  0\nENDSEC\n';

/** DXF-like text holding the given entity names; the fake kernel reads it back. */
export function dxfOf(...entities: string[]): string {
  return `${DXF_HEAD}${entities.map((e) => `  0\nENTITY\n  8\n${e}\n`).join('')}  0\nEOF\n`;
}

interface FakeDocument {
  entities: string[];
  filename: string | undefined;
  modified: boolean;
  view: { scale: number; offsetX: number; offsetY: number };
}

export class FakeDrawing {
  // The active document's drawing.
  entities: string[] = [];
  filename: string | undefined;
  modified = false;
  view = { scale: 1, offsetX: 0, offsetY: 0 };
  version = 0;
  saves = 0;
  /** DXF texts read, by load or open. */
  reads = 0;
  active = 1;
  private nextId = 2;
  /** The documents that are not active, by id. */
  readonly parked = new Map<number, FakeDocument>();
  private textBuffer: Uint8Array | null = null;
  /** Thrown by the next save when set. */
  saveError: string | null = null;

  private swapIn(id: number, doc: FakeDocument): void {
    this.parked.set(this.active, { entities: this.entities, filename: this.filename, modified: this.modified, view: this.view });
    ({ entities: this.entities, filename: this.filename, modified: this.modified, view: this.view } = doc);
    this.active = id;
    this.version += 1;
  }

  private readDxf(text: string): boolean {
    if (!text.startsWith(DXF_HEAD)) return false;
    this.reads += 1;
    this.entities = [...text.matchAll(/ {2}0\nENTITY\n {2}8\n([^\n]*)\n/g)].map((m) => m[1]!);
    this.modified = false;
    this.version += 1;
    return true;
  }

  /** The ids of every open document, oldest first. */
  documentIds(): number[] {
    return [...this.parked.keys(), this.active].sort((a, b) => a - b);
  }

  /** A user edit: one more entity. */
  draw(name: string): void {
    this.entities.push(name);
    this.modified = true;
    this.version += 1;
  }

  readonly methods = {
    clear: () => {
      this.entities = [];
      this.modified = false;
      this.version += 1;
    },
    load_dxf: (text: string) => {
      if (!this.readDxf(text)) return JSON.stringify({ status: 'error', message: 'File too short' });
      return JSON.stringify({ status: 'ok', entities: this.entities.length });
    },
    active_document: () => this.active,
    create_document: () => {
      this.swapIn(this.nextId++, { entities: [], filename: undefined, modified: false, view: { scale: 1, offsetX: 0, offsetY: 0 } });
      return this.active;
    },
    open_dxf_document: (text: string) => {
      // As the kernel names a bad group code and the line it stands on.
      if (text.startsWith('0\nSECTION\nabc\n')) {
        return JSON.stringify({ status: 'error', message: "Parse error: Invalid group code: 'abc'", line: 3 });
      }
      if (!text.startsWith(DXF_HEAD)) return JSON.stringify({ status: 'error', message: 'File too short' });
      const id = this.methods.create_document();
      this.readDxf(text);
      return JSON.stringify({ status: 'ok', entities: this.entities.length, document: id });
    },
    // As the kernel: a buffer filled in place, taken over (and given up) by the next open.
    dxf_text_buffer: (size: number) => (this.textBuffer = new Uint8Array(size)),
    open_dxf_document_buffer: (length: number): string => {
      const buffer = this.textBuffer;
      this.textBuffer = null;
      if (!buffer || length > buffer.length) return JSON.stringify({ status: 'error', message: 'no DXF text was handed over' });
      return this.methods.open_dxf_document(new TextDecoder().decode(buffer.subarray(0, length)));
    },
    switch_document: (id: number) => {
      const doc = this.parked.get(id);
      if (id !== this.active) {
        if (!doc) return JSON.stringify({ status: 'error', message: 'no such document' });
        this.parked.delete(id);
        this.swapIn(id, doc);
      }
      return JSON.stringify({ status: 'ok', active: id });
    },
    close_document: (id: number) => {
      if (id === this.active) {
        if (this.parked.size === 0) this.methods.create_document();
        else this.methods.switch_document(Math.min(...this.parked.keys()));
      }
      if (!this.parked.delete(id)) return JSON.stringify({ status: 'error', message: 'no such document' });
      return JSON.stringify({ status: 'ok', active: this.active });
    },
    save_dxf_to_string: () => {
      if (this.saveError) throw new Error(this.saveError);
      this.saves += 1;
      return dxfOf(...this.entities);
    },
    filename: () => this.filename,
    set_filename: (name: string) => {
      this.filename = name;
    },
    is_modified: () => this.modified,
    data_version: () => BigInt(this.version),
    entity_count: () => this.entities.length,
    display_list: () => JSON.stringify(this.entities.map((id) => ({ id, type: 'Line' }))),
    view_json: () => JSON.stringify(this.view),
    set_view: (scale: number, offsetX: number, offsetY: number) => {
      this.view = { scale, offsetX, offsetY };
    },
    zoom_extents: () => {
      this.view = { scale: 1, offsetX: 0, offsetY: 0 };
      return '{"status":"ok"}';
    },
  } satisfies FakeMethods;
}
