// The page's own block-attribute store: attribute definitions per block name and placed inserts
// with their values. ATTSYNC and ATTVISIBLE work on it and the automation hooks reach it; the
// block references INSERT places in the drawing are recorded here too, while the kernel keeps
// the drawing's blocks and does not see this store.

export interface AttributeDef {
  tag: string;
  prompt: string;
  defaultValue: string;
}

export interface BlockRecord {
  name: string;
  entities: unknown[];
  attributeDefs: AttributeDef[];
}

export interface InsertRecord {
  id: string;
  blockName: string;
  x: number;
  y: number;
  attributes: Record<string, string>;
  /** The drawing's block reference this record stands for, when the kernel placed one. */
  entityId?: string;
}

export class BlockStore {
  readonly blocks = new Map<string, BlockRecord>();
  private currentBlockName = '*Model_Space';

  getOrCreate(name: string): BlockRecord {
    let block = this.blocks.get(name);
    if (!block) {
      block = { name, entities: [], attributeDefs: [] };
      this.blocks.set(name, block);
    }
    return block;
  }

  get(name: string): BlockRecord | undefined {
    return this.blocks.get(name);
  }

  addAttributeDef(def: AttributeDef): void {
    this.getOrCreate(this.currentBlockName).attributeDefs.push({ ...def });
  }

  setCurrentBlock(name: string): void {
    this.currentBlockName = name;
  }

  getCurrentBlockName(): string {
    return this.currentBlockName;
  }
}

export class InsertStore {
  readonly inserts = new Map<string, InsertRecord>();
  private nextId = 1;

  add(blockName: string, x: number, y: number, attributes: Record<string, string>, entityId?: string): InsertRecord {
    const record: InsertRecord = { id: `INSERT_${this.nextId++}`, blockName, x, y, attributes: { ...attributes } };
    if (entityId !== undefined) record.entityId = entityId;
    this.inserts.set(record.id, record);
    return record;
  }

  get(id: string): InsertRecord | undefined {
    return this.inserts.get(id);
  }

  getAll(): InsertRecord[] {
    return [...this.inserts.values()];
  }

  getByBlockName(name: string): InsertRecord[] {
    return this.getAll().filter((r) => r.blockName === name);
  }

  update(id: string, attributes: Record<string, string>): boolean {
    const record = this.inserts.get(id);
    if (!record) return false;
    record.attributes = { ...attributes };
    return true;
  }

  remove(id: string): boolean {
    return this.inserts.delete(id);
  }

  count(): number {
    return this.inserts.size;
  }
}

export const blockStore = new BlockStore();
export const insertStore = new InsertStore();
let attributesVisible = true;

export function defineAttribute(def: { tag: string; prompt: string; default: string }): void {
  blockStore.addAttributeDef({ tag: def.tag.toUpperCase(), prompt: def.prompt, defaultValue: def.default });
}

/** Asks for each attribute value in definition order; null when the block has no record. */
export async function handleINSERT(
  blockName: string, ask: (prompt: string, defaultValue: string) => Promise<string> | string,
): Promise<{ blockName: string; attributes: Record<string, string> } | null> {
  const block = blockStore.get(blockName);
  if (!block) return null;
  const attributes: Record<string, string> = {};
  for (const def of block.attributeDefs) attributes[def.tag] = await ask(def.prompt, def.defaultValue);
  return { blockName, attributes };
}

export function syncAttributes(blockName?: string): { synced: number; added: number; removed: number } {
  const inserts = blockName === undefined ? insertStore.getAll() : insertStore.getByBlockName(blockName);
  let synced = 0;
  let added = 0;
  let removed = 0;
  for (const insert of inserts) {
    const block = blockStore.get(insert.blockName) ?? blockStore.get(blockStore.getCurrentBlockName());
    if (!block) continue;
    const next: Record<string, string> = {};
    for (const def of block.attributeDefs) {
      if (Object.prototype.hasOwnProperty.call(insert.attributes, def.tag)) {
        next[def.tag] = insert.attributes[def.tag]!;
      } else {
        next[def.tag] = def.defaultValue;
        added++;
      }
    }
    for (const tag of Object.keys(insert.attributes)) {
      if (!block.attributeDefs.some((d) => d.tag === tag)) removed++;
    }
    insert.attributes = next;
    synced++;
  }
  return { synced, added, removed };
}

export function getAttributesVisible(): boolean {
  return attributesVisible;
}

export function setAttributesVisible(flag: boolean): void {
  attributesVisible = flag;
}
