// A stand-in kernel that holds a drawing: named entities that survive a DXF round trip through a
// tiny text form, a file name, a view, a modified flag and a data version. Enough to follow a
// drawing through opening, saving and switching document tabs.
import type { FakeMethods } from './fake_kernel';

export const DXF_HEAD = '  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1027\n  0\nENDSEC\n';

/** DXF-like text holding the given entity names; the fake kernel reads it back. */
export function dxfOf(...entities: string[]): string {
  return `${DXF_HEAD}${entities.map((e) => `  0\nENTITY\n  8\n${e}\n`).join('')}  0\nEOF\n`;
}

export class FakeDrawing {
  entities: string[] = [];
  filename: string | undefined;
  modified = false;
  version = 0;
  view = { scale: 1, offsetX: 0, offsetY: 0 };
  saves = 0;
  /** Thrown by the next save when set. */
  saveError: string | null = null;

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
      if (!text.startsWith(DXF_HEAD)) return JSON.stringify({ status: 'error', message: 'File too short' });
      this.entities = [...text.matchAll(/ {2}0\nENTITY\n {2}8\n([^\n]*)\n/g)].map((m) => m[1]!);
      this.modified = false;
      this.version += 1;
      return JSON.stringify({ status: 'ok', entities: this.entities.length });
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
