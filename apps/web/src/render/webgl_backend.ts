// The GPU backend: turns display items into segments, joins, triangles and glyph quads for the
// kernel's stroke, fill and text layers, hands back what they cannot draw (the hybrid list) for
// Canvas 2D, and re-presents the built geometry at a new view without rebuilding it.
import type { CadBridge } from '../bridge/kernel_bridge';
import {
  DisplayItems, packedFacts, packedVertices, placementOf, referenceIdOf, type BlockContentMember, type ContentPlacement, type DisplayEntity,
} from '../bridge/display_list';
import type { DisplayChanges } from '../bridge/display_patch';
import type {
  GpuLayerClasses, WebGlEntityLayerHandle, WebGlFillLayerHandle, WebGlTextLayerHandle,
} from '../bridge/kernel_types';
import {
  SELECTION_COLOR, entityLtScale, lineWidthCss, linetypeDash, normalizeColor, patternDash, type LineweightContext,
} from './colors';
import { mleaderGeometry, partColors, textPartColor } from './annotation_paint';
import { GlyphAtlas, emitPlainGlyphs, layoutPlainGlyphs, type FrameTransform, type PlainGlyph } from './glyph_atlas';
import { hatchCacheKey, hatchSegmentSet, type Segment } from './hatch';
import { bulgeArcTooLarge, hatchLoopsAt } from './hatch_edges';
import { nameUnderPicture } from './paint_image';
import { geometrySource, hatchInputOf, isSelected, polylinePoints } from './paint';
import { num } from './paint_frame';
import { stripMtextCodes, type MtextRun, type MtextStyle } from './text_codes';
import {
  arcAngles, circleNormal, circleOutlinePoints, circlePieces, arcPieces, ellipseArcPoints, fitSplinePoints, splineEndTangents, nurbsPoints,
  MAX_CIRCLE_PIECES, pieceAngle, wideSegmentOutlines, type Box, type Pt,
} from './tessellate';
import { fontRatio } from './text';
import {
  RULE_THICKNESS, STACK_SCALE, cssFontFamily, layoutText, stackWidthEm, textItemFields, twoPointFrame, type TextMeasures,
} from './text_layout';
import { TriangleCache } from './triangulate';

type Geo = Record<string, unknown>;
type Rgb = [number, number, number];

export interface GpuView {
  scale: number;
  offsetX: number;
  offsetY: number;
}

export interface GpuFrameOptions extends LineweightContext {
  selectedIds: ReadonlySet<string>;
  inViewport: (item: DisplayEntity) => boolean;
  globalLtScale: number;
}

/** The annotation parts one build drew on the GPU. */
export interface GpuActiveParts {
  dimGeom: boolean;
  dimText: boolean;
  mleaderGeom: boolean;
  mleaderText: boolean;
  tableGeom: boolean;
}

export interface GpuFrameInfo {
  drawCalls: number;
  vertices: number;
  buckets: number;
  hybridCount: number;
  textGlyphs: number;
  textDrawCalls: number;
  fillTriangles: number;
  fillDrawCalls: number;
  /** Block references drawn by instances of their content. */
  instances: number;
}

/** Kinds the stroke layer draws. */
const STROKE_KINDS = new Set(['Line', 'Circle', 'Arc', 'Polyline', 'Ellipse', 'Spline', 'XLine', 'Ray', 'Point', 'Viewport', 'TABLE']);
/** Stroke kinds whose points do not depend on the scale (thin and solid, they look alike at any). */
const SCALE_FREE_KINDS = new Set(['Line', 'Polyline', 'Ellipse', 'Spline']);
/**
 * Kinds a block content may hold to be drawn by GPU instances: strokes whose shape the
 * instance's transform carries (no marks or infinite lines sized by the screen).
 */
const INSTANCED_KINDS = new Set(['Line', 'Circle', 'Arc', 'Polyline', 'Ellipse', 'Spline']);

/** Whether a polyline has a bulge arc too large at `cssPerUnit` to cut whole within the tolerance. */
function hugeBulge(g: Geo, cssPerUnit: number): boolean {
  const verts = Array.isArray(g.vertices) ? (g.vertices as Geo[]) : [];
  const n = verts.length;
  for (let i = 0; i < n; i++) {
    const v = verts[i]!, next = verts[(i + 1) % n]!;
    const bulge = num(v.bulge);
    if (bulge !== 0 && bulgeArcTooLarge({ x: num(v.x), y: num(v.y) }, { x: num(next.x), y: num(next.y) }, bulge, cssPerUnit)) return true;
  }
  return false;
}

/** Whether a circle of this radius in CSS pixels is cut within the tolerance by a whole circle's pieces. */
function cutWhole(radiusCss: number): boolean {
  return Number.isFinite(radiusCss) && (2 * Math.PI) / pieceAngle(Math.abs(radiusCss)) <= MAX_CIRCLE_PIECES;
}
/** Kinds a patch of the built frame takes out and draws again: strokes sized by nothing but the scale. */
const PATCHABLE_KINDS = INSTANCED_KINDS;
const TAG_STROKE = 0;
const TAG_NOTHING = 1;
const TAG_OTHER = 2;
/** A text of its own, drawn by the text layer alone: a patch builds that layer again for it. */
const TAG_TEXT = 3;
/** The stroke layer's number for strokes of no item. */
const NO_ITEM = 0xffffffff;
/** A patch handles edits of up to this many items (more on big drawings: a sixteenth of them). */
const MAX_PATCH_ITEMS = 4096;
/** Kinds drawn from strokes, triangles and glyphs together: they need every layer. */
const ANNOTATION_KINDS = new Set(['Dimension', 'MLeader']);
/** The face of table cell texts, sized by its em as the Canvas 2D painter sizes it. */
const CELL_FAMILY = '"Liberation Sans", sans-serif';
export const BACKGROUND_RGB: Rgb = [18 / 255, 18 / 255, 28 / 255];
export const SELECTION_RGB: Rgb = [0, 229 / 255, 1];

/**
 * A dash pattern as passes over the same segment: each dash of the pattern is drawn as a
 * single-dash pattern (the dash, then the rest of the period as gap) shifted to its place in the
 * period, so a pattern of any length costs one segment per dash and none per repeat.
 */
type DashPass = readonly [on: number, off: number, shift: number];
const SOLID: readonly DashPass[] = [[0, 0, 0]];

/** Passes of a pattern of alternating dashes and gaps (drawing units); solid when it has no gap. */
export function dashPasses(pattern: readonly number[]): readonly DashPass[] {
  const period = pattern.reduce((s, v) => s + v, 0);
  if (pattern.length < 2 || !(period > 0)) return SOLID;
  const passes: DashPass[] = [];
  let at = 0;
  for (let i = 0; i < pattern.length; i += 2) {
    const on = pattern[i]!;
    if (on > 0) passes.push([on, period - on, at]);
    at += on + (pattern[i + 1] ?? 0);
  }
  return passes.length && passes.every((p) => p[1] > 0) ? passes : SOLID;
}

function finite(value: unknown): boolean {
  return typeof value === 'number' ? Number.isFinite(value) : typeof value === 'string' && value.trim() !== '' && Number.isFinite(Number(value));
}

function points(value: unknown): Pt[] {
  if (!Array.isArray(value)) return [];
  const out: Pt[] = [];
  for (const p of value) {
    if (p && typeof p === 'object' && finite((p as Geo).x) && finite((p as Geo).y)) out.push({ x: num((p as Geo).x), y: num((p as Geo).y) });
  }
  return out;
}

function urlSwitch(name: string): string | null {
  try {
    return new URLSearchParams(location.search).get(name);
  } catch {
    return null;
  }
}

export class WebGlEntityBackend {
  layer: WebGlEntityLayerHandle | null = null;
  textLayer: WebGlTextLayerHandle | null = null;
  fillLayer: WebGlFillLayerHandle | null = null;
  atlas: GlyphAtlas | null = null;
  textGpuEnabled = true;
  fillGpuEnabled = true;
  frameHasBarrier = false;
  dimGeomGpuActive = false;
  dimTextGpuActive = false;
  mleaderGeomGpuActive = false;
  mleaderTextGpuActive = false;
  tableGeomGpuActive = false;
  gpuFillIds = new Set<string>();
  joinMiter = false;
  onFontReady: (() => void) | null = null;
  contextLost = false;
  /**
   * The last build holds something made for its scale (widths in pixels, dashes, curve pieces,
   * glyphs, marks): it must be built again when the scale changed. Thin solid straight strokes
   * look the same at any scale and need no rebuild.
   */
  scaleDependent = false;
  /** The last build holds lines reaching only a stretch beyond the view (infinite lines). */
  viewBounded = false;
  lastFrame: GpuFrameInfo = {
    drawCalls: 0, vertices: 0, buckets: 0, hybridCount: 0, textGlyphs: 0, textDrawCalls: 0, fillTriangles: 0, fillDrawCalls: 0,
    instances: 0,
  };
  /** The last build left geometry in some layer: there is something to show at a new view. */
  private builtGeometry = false;
  /** Set when a patch changed more than the stroke layer's patch box shows. */
  private wholePresentDue = false;
  /** The layers' counts are read when asked for, not at every frame of a pan. */
  private statsStale = false;
  private readonly hatchSegCache = new Map<string, Segment[] | null>();
  private readonly fillTriCache = new TriangleCache();
  private readonly colorCache = new Map<string, Rgb>();
  /** Item colours as the page shows them, by the kernel's colour text. */
  private readonly shownColor = new Map<unknown, string>();
  private dpr = 1;
  private view: GpuView = { scale: 1, offsetX: 0, offsetY: 0 };
  /** This build's instances: drawn by the stroke layer's instancing, or item by item. */
  private readonly instanceDrawn = new Map<ContentPlacement, boolean>();
  /** The last build's number of each item in the stroke layer by id (-1: an id met twice). */
  private readonly itemTags = new Map<string, number>();
  /** By item number: drawn by strokes alone, not drawn, or drawn otherwise. */
  private tagClass: number[] = [];
  /** This build's block contents in the stroke layer, with the scale their curves were cut for. */
  private readonly contents = new Map<readonly BlockContentMember[], { handle: number; scale: number } | null>();
  private instanceCount = 0;
  /** A block content is being cut: in block coordinates, at the instance's scale. */
  private contentScale = false;

  private constructor(readonly canvas: HTMLCanvasElement, readonly bridge: CadBridge) {}

  /** A backend on the canvas, or null when the kernel's layers or WebGL2 are not to be had. */
  static async create(canvas: HTMLCanvasElement, bridge: CadBridge): Promise<WebGlEntityBackend | null> {
    try {
      await bridge.initialize();
      const classes = bridge.gpuLayerClasses();
      if (!classes) return null;
      const backend = new WebGlEntityBackend(canvas, bridge);
      backend.setup(classes);
      return backend;
    } catch {
      return null;
    }
  }

  private setup(classes: GpuLayerClasses): void {
    const layer = new classes.WebGlEntityLayer(this.canvas);
    this.layer = layer;
    const context = layer.context();
    this.textGpuEnabled = urlSwitch('textBackend') !== 'canvas';
    if (this.textGpuEnabled) {
      try {
        this.textLayer = new classes.WebGlTextLayer(context, this.canvas.width, this.canvas.height);
        this.atlas = new GlyphAtlas();
        void document.fonts?.load('64px "Liberation Sans"').then(() => {
          if (this.atlas?.invalidateMetrics()) this.onFontReady?.();
        }, () => undefined);
      } catch {
        this.textLayer = null;
        this.atlas = null;
      }
    }
    this.fillGpuEnabled = urlSwitch('fillBackend') !== 'canvas';
    if (this.fillGpuEnabled) {
      try {
        const fill = new classes.WebGlFillLayer(context, this.canvas.width, this.canvas.height);
        fill.attach_barrier(() => this.layer?.bump_epoch());
        this.fillLayer = fill;
      } catch {
        this.fillLayer = null;
      }
    }
    this.canvas.addEventListener('webglcontextlost', (e) => {
      e.preventDefault();
      this.contextLost = true;
    });
  }

  /**
   * Draws one small frame of each kind of stroke and fill, then clears it, before any drawing
   * arrives. A software GPU compiles its pipeline for each program and state at the first draw
   * that uses them, which would otherwise land on the first frame of the first drawing opened;
   * flushed now, that work runs in the GPU process while the page goes on.
   */
  warmUp(): void {
    if (!this.available) return;
    const options: GpuFrameOptions = {
      selectedIds: new Set(['warm-up-selected']), inViewport: () => true, globalLtScale: 1,
      showLw: false, layerLwMm: new Map(), lwDefaultMm: 0.25,
    };
    const line = (id: string, linetype: string, y: number): DisplayEntity => ({
      id, type: 'Line', layer: '0', color: '#ffffff', linetype, lineweight: null, visible: true,
      geometry: { x1: 0, y1: y, x2: 40, y2: y + 10 },
    });
    const items: DisplayEntity[] = [
      line('warm-up-thin', 'continuous', 0),
      line('warm-up-dashed', 'dashed', 20),
      // Selected: wider than a pixel, drawn as triangles.
      line('warm-up-selected', 'continuous', 40),
      {
        id: 'warm-up-fill', type: 'Solid', layer: '0', color: '#ffffff', linetype: 'continuous', lineweight: null, visible: true,
        geometry: { vertices: [{ x: 0, y: 60 }, { x: 20, y: 60 }, { x: 0, y: 80 }] },
      },
    ];
    const view = { scale: 1, offsetX: 0, offsetY: 0 };
    try {
      this.renderFrame(items, view, 1, options);
      this.renderFrame([], view, 1, options);
    } catch {
      // A context that cannot draw yet is warmed by the first real frame instead.
    }
  }

  get available(): boolean {
    if (!this.layer || this.contextLost) return false;
    try {
      return !this.layer.is_context_lost();
    } catch {
      return false;
    }
  }

  frameInfo(): GpuFrameInfo {
    if (this.statsStale && this.layer && !this.contextLost) this.refreshStats();
    return this.lastFrame;
  }

  activeParts(): GpuActiveParts {
    return {
      dimGeom: this.dimGeomGpuActive, dimText: this.dimTextGpuActive, mleaderGeom: this.mleaderGeomGpuActive,
      mleaderText: this.mleaderTextGpuActive, tableGeom: this.tableGeomGpuActive,
    };
  }

  resize(width: number, height: number): void {
    this.layer?.resize(width, height);
    this.fillLayer?.resize(width, height);
    this.textLayer?.resize(width, height);
  }

  dispose(): void {
    for (const step of [() => this.textLayer?.free_resources(), () => this.textLayer?.delete(),
      () => this.fillLayer?.free_resources(), () => this.fillLayer?.delete(), () => this.layer?.delete()]) {
      try {
        step();
      } catch {
        // A layer already gone has nothing left to free.
      }
    }
    this.layer = this.textLayer = this.fillLayer = null;
    this.atlas = null;
  }

  private rgb(color: string): Rgb {
    let c = this.colorCache.get(color);
    if (!c) {
      const hex = /^#([0-9a-f]{6})$/i.exec(color)?.[1] ?? 'ffffff';
      c = [parseInt(hex.slice(0, 2), 16) / 255, parseInt(hex.slice(2, 4), 16) / 255, parseInt(hex.slice(4, 6), 16) / 255];
      this.colorCache.set(color, c);
    }
    return c;
  }

  /**
   * Builds the frame; returns the items left to Canvas 2D, or null when the GPU path is gone. The
   * list is walked once; an item of it is kept only through `own`, as a walked `DisplayItems` may
   * hand out views of its records.
   */
  renderFrame(list: Iterable<DisplayEntity>, view: GpuView, dpr: number, options: GpuFrameOptions): DisplayEntity[] | null {
    const layer = this.layer;
    if (!layer || !this.available) return null;
    this.dpr = dpr;
    this.view = view;
    layer.begin_frame(view.scale, view.offsetX, view.offsetY, ...BACKGROUND_RGB);
    this.fillLayer?.begin_frame(view.scale, view.offsetX, view.offsetY);
    this.textLayer?.begin_frame(view.scale, view.offsetX, view.offsetY);
    this.frameHasBarrier = false;
    this.dimGeomGpuActive = this.dimTextGpuActive = this.mleaderGeomGpuActive = this.mleaderTextGpuActive = false;
    this.tableGeomGpuActive = false;
    this.gpuFillIds = new Set();
    this.scaleDependent = this.viewBounded = false;
    this.joinMiter = this.bridge.getSysvarNumber('JOINSTYLE') === 1;
    const hybrid: DisplayEntity[] = [];
    this.instanceDrawn.clear();
    this.contents.clear();
    this.instanceCount = 0;
    const textUsable = !!(this.textLayer && this.atlas && this.textGpuEnabled);
    const fillUsable = !!(this.fillLayer && this.fillGpuEnabled);
    const items = list instanceof DisplayItems ? list : null;
    const own = (item: DisplayEntity) => items?.own(item) ?? item;
    this.itemTags.clear();
    this.tagClass = [];
    const tagged = !!layer.begin_item;
    for (let item of list) {
      if (!item) continue;
      const tag = this.tagItem(String(item.id));
      if (tagged) layer.begin_item!(tag);
      if (item.visible === false || nameUnderPicture(item)) {
        this.tagClass[tag] = TAG_NOTHING;
        continue;
      }
      if (item.clip_boundary || (item.geometry as Geo | undefined)?.clip_boundary) {
        hybrid.push(own(item));
        continue;
      }
      const selected = isSelected(options.selectedIds, String(item.id));
      // A selected reference is drawn item by item, in the selection colour.
      const placement = selected ? undefined : placementOf(item);
      if (placement) {
        let drawn = this.instanceDrawn.get(placement);
        if (drawn === undefined) {
          drawn = this.drawInstance(placement, options);
          this.instanceDrawn.set(placement, drawn);
        }
        if (drawn) continue;
      }
      // A member its instance did not draw is drawn on its own: its item is made now.
      if (items) item = items.full(item);
      let color = SELECTION_COLOR;
      if (!selected) {
        const shown = this.shownColor.get(item.color);
        color = shown ?? normalizeColor(item.color);
        if (shown === undefined) this.shownColor.set(item.color, color);
      }
      if (item.type === 'Text' && textUsable) {
        if (!placement && item.insert_id === undefined && referenceIdOf(String(item.id)) === null) this.tagClass[tag] = TAG_TEXT;
        if (options.inViewport(item)) {
          this.emitText({ ...item, ...(item.geometry ?? {}) } as Geo, this.rgb(color));
          this.scaleDependent = true;
        }
        continue;
      }
      if (ANNOTATION_KINDS.has(item.type) && fillUsable && textUsable) {
        if (!options.inViewport(item)) continue;
        this.scaleDependent = true;
        const width = lineWidthCss(item, selected, options) * dpr;
        if (item.type === 'Dimension') this.emitDimension(item, this.rgb(color), width, selected);
        else this.emitMLeader(item, this.rgb(color), width);
        continue;
      }
      if (!STROKE_KINDS.has(item.type)) {
        // Gradient fills are painted by Canvas 2D: the fill layer draws flat colours only.
        const gradient = item.type === 'Hatch' && !selected && geometrySource(item).gradient;
        if (fillUsable && !gradient && (item.type === 'Hatch' || item.type === 'Solid' || item.type === 'Wipeout')) {
          if (!options.inViewport(item)) continue;
          this.scaleDependent = true;
          if (item.type === 'Wipeout') this.emitWipeout(item, color, selected, options);
          else this.emitFill(item, color, selected, options);
          this.gpuFillIds.add(String(item.id));
          continue;
        }
        hybrid.push(own(item));
        continue;
      }
      // What a patch can take out and draw again: an item of its own drawn by strokes alone.
      const patchable = PATCHABLE_KINDS.has(item.type) && !placement && item.insert_id === undefined;
      if (!options.inViewport(item)) {
        if (patchable) this.tagClass[tag] = TAG_NOTHING;
        continue;
      }
      const g = geometrySource(item);
      // Segments of their own width are filled outlines, which need the fill layer.
      const widths = item.type === 'Polyline' && Array.isArray(g.widths);
      if ((widths || item.type === 'TABLE') && !(widths ? fillUsable : textUsable)) {
        hybrid.push(own(item));
        continue;
      }
      const width = lineWidthCss(item, selected, options) * dpr;
      if (widths) this.emitWidePolyline(g, this.rgb(color), width);
      else if (item.type === 'TABLE') this.emitTable({ ...item, ...g }, this.rgb(color), width);
      else {
        if (patchable) this.tagClass[tag] = TAG_STROKE;
        if (!this.emitStrokes(item, g, this.rgb(color), width, options)) continue;
      }
      this.scaleDependent = true;
    }
    layer.begin_item?.(NO_ITEM);
    this.finish();
    this.lastFrame.hybridCount = hybrid.length;
    return hybrid;
  }

  /**
   * Draws a block reference's content through its transform, the content tessellated once per
   * build; false when it has to be drawn item by item instead.
   */
  private drawInstance(p: ContentPlacement, options: GpuFrameOptions): boolean {
    const layer = this.layer!;
    if (!layer.add_instance) return false;
    const [a, b, c, d, e, f] = p.t;
    const scale = Math.hypot(a, b);
    if (!(scale > 0 && Number.isFinite(scale))) return false;
    let content = this.contents.get(p.members);
    if (content === undefined) {
      content = this.buildContent(p.members, scale, options);
      this.contents.set(p.members, content);
    }
    // Curves were cut into pieces for the first instance's size on screen.
    if (!content || scale > 2 * content.scale || scale < content.scale / 2) return false;
    layer.add_instance(content.handle, a, b, c, d, e, f);
    this.instanceCount++;
    return true;
  }

  /**
   * A content of thin solid strokes in the stroke layer, in block coordinates; null when a member
   * needs more (a width or dashes in screen terms, which an instance's scale would change).
   */
  private buildContent(members: readonly BlockContentMember[], scale: number, options: GpuFrameOptions): { handle: number; scale: number } | null {
    const layer = this.layer!;
    if (!layer.begin_content || !layer.end_content) return null;
    const widths: number[] = [];
    for (const { item } of members) {
      if (!INSTANCED_KINDS.has(item.type) || item.visible === false) return null;
      if (item.type === 'Polyline' && Array.isArray(geometrySource(item).widths)) return null;
      const width = lineWidthCss(item, false, options) * this.dpr;
      if (width > 1.5 || this.itemDash(item, options) !== SOLID) return null;
      // A circle too large on screen to cut whole within the tolerance is cut for the view,
      // member by member: a content holds no view.
      const memberPerUnit = (scale * this.view.scale) / this.dpr;
      if ((item.type === 'Circle' || item.type === 'Arc') && !cutWhole(num(geometrySource(item).r) * memberPerUnit)) return null;
      if (item.type === 'Polyline' && hugeBulge(geometrySource(item), memberPerUnit)) return null;
      widths.push(width);
    }
    const view = this.view;
    this.view = { ...view, scale: view.scale * scale };
    this.contentScale = true;
    layer.begin_content();
    try {
      members.forEach(({ item }, i) => {
        const color = normalizeColor(item.color);
        this.emitEntity(item, geometrySource(item), this.rgb(color), SOLID, widths[i]!);
      });
    } finally {
      this.view = view;
      this.contentScale = false;
    }
    const handle = layer.end_content();
    if (members.some(({ item }) => !SCALE_FREE_KINDS.has(item.type) || hasBulge(item.type, geometrySource(item)))) this.scaleDependent = true;
    return { handle, scale };
  }

  /** An item of a stroke kind through the stroke layer; true when what it left depends on the scale. */
  private emitStrokes(item: DisplayEntity, g: Geo, c: Rgb, width: number, options: GpuFrameOptions): boolean {
    const dash = this.itemDash(item, options);
    this.emitEntity(item, g, c, dash, width);
    return !(dash === SOLID && width <= 1.5 && SCALE_FREE_KINDS.has(item.type) && !hasBulge(item.type, g));
  }

  /** Gives an item its number in the stroke layer; an id met twice is never patched. */
  private tagItem(id: string): number {
    const tag = this.tagClass.length;
    this.tagClass.push(TAG_OTHER);
    if (this.itemTags.has(id)) this.itemTags.set(id, -1);
    else this.itemTags.set(id, tag);
    return tag;
  }

  /**
   * How the build would draw an item the patch is given: by strokes alone, not at all, by the text
   * layer alone, or otherwise.
   */
  private patchClass(item: DisplayEntity, options: GpuFrameOptions): number {
    if (item.visible === false) return TAG_NOTHING;
    if (item.type === 'Text' && this.textLayer && this.atlas && this.textGpuEnabled && item.insert_id === undefined &&
      referenceIdOf(String(item.id)) === null && !item.clip_boundary && !geometrySource(item).clip_boundary && !placementOf(item)) {
      return TAG_TEXT;
    }
    if (!PATCHABLE_KINDS.has(item.type) || item.insert_id !== undefined || referenceIdOf(String(item.id)) !== null) return TAG_OTHER;
    if (item.clip_boundary || placementOf(item)) return TAG_OTHER;
    const g = geometrySource(item);
    if (g.clip_boundary || (item.type === 'Polyline' && Array.isArray(g.widths))) return TAG_OTHER;
    return options.inViewport(item) ? TAG_STROKE : TAG_NOTHING;
  }

  /**
   * Brings the built frame up to date with an edit without building it again: the changed items'
   * strokes are taken out and drawn again in the buckets they had, new ones after everything, as
   * a build of the edited list would draw them, at the view the frame was built at. False, with
   * nothing to keep, when the edit is not one a patch can show exactly (another kind of item, a
   * new look, too many items): the frame must be built again then. Texts of their own changed,
   * added or removed build the text layer alone again from `list` (the edited display list),
   * which draws over every stroke and fill whatever their order. Nothing is drawn on screen:
   * `presentView` shows the result.
   */
  patchFrame(changes: DisplayChanges, built: GpuView, dpr: number, options: GpuFrameOptions, list?: Iterable<DisplayEntity>): boolean {
    const layer = this.layer;
    if (!layer || !this.available || !layer.begin_patch || !layer.erase_item || !layer.end_patch || !layer.begin_item) return false;
    if (changes.removed.length + changes.upserted.length > Math.max(MAX_PATCH_ITEMS, this.tagClass.length / 16)) return false;
    // Erased vertices are kept until the next build: a frame mostly made of them is built afresh.
    const dead = layer.dead_vertex_count?.() ?? 0;
    if (dead > MAX_PATCH_ITEMS && dead * 4 > (layer.held_vertex_count?.() ?? 0)) return false;
    const known = (id: string): number | null => {
      const tag = this.itemTags.get(id);
      if (tag === undefined) return NO_ITEM;
      return tag < 0 || this.tagClass[tag] === TAG_OTHER ? null : tag;
    };
    const removed = new Set(changes.removed);
    let texts = false;
    for (const id of removed) {
      const tag = known(id);
      if (this.itemTags.get(id) === undefined || tag === null) return false;
      if (this.tagClass[tag] === TAG_TEXT) texts = true;
    }
    const plan: { item: DisplayEntity; id: string; tag: number; cls: number }[] = [];
    const seen = new Set<string>();
    for (const item of changes.upserted) {
      const id = String(item.id);
      const tag = known(id);
      // Removed and shown again, or placed among the others (new, or moved in the drawing order):
      // where a build draws it.
      if (tag === null || seen.has(id) || removed.has(id) || changes.placed?.has(id)) return false;
      seen.add(id);
      const cls = this.patchClass(item, options);
      if (cls === TAG_OTHER) return false;
      const was = tag === NO_ITEM ? null : this.tagClass[tag];
      // A text stays a text (or comes new) and a stroke item stays one: only then does the build
      // of the text layer alone, or the strokes' patch, give the picture a build gives.
      if ((cls === TAG_TEXT) !== (was === TAG_TEXT) && was !== null) return false;
      // An item coming into the frame takes its place in the list, which only a build gives it.
      if (cls === TAG_STROKE && was === TAG_NOTHING) return false;
      if (cls === TAG_TEXT) texts = true;
      plan.push({ item, id, tag, cls });
    }
    if (texts && !list) return false;
    this.dpr = dpr;
    this.view = built;
    layer.set_view(built.scale, built.offsetX, built.offsetY);
    layer.begin_patch();
    let exact = false;
    try {
      for (const id of removed) {
        const tag = this.itemTags.get(id)!;
        if (this.tagClass[tag] === TAG_STROKE) layer.erase_item(tag);
        this.tagClass[tag] = TAG_NOTHING;
        this.itemTags.delete(id);
      }
      for (const p of plan) if (p.tag !== NO_ITEM && this.tagClass[p.tag] === TAG_STROKE) layer.erase_item(p.tag);
      for (const p of plan) {
        const tag = p.tag !== NO_ITEM ? p.tag : this.tagItem(p.id);
        this.itemTags.set(p.id, tag);
        this.tagClass[tag] = p.cls;
        if (p.cls !== TAG_STROKE) continue;
        layer.begin_item(tag);
        const selected = isSelected(options.selectedIds, p.id);
        const color = selected ? SELECTION_COLOR : normalizeColor(p.item.color);
        const width = lineWidthCss(p.item, selected, options) * dpr;
        if (this.emitStrokes(p.item, geometrySource(p.item), this.rgb(color), width, options)) this.scaleDependent = true;
      }
    } finally {
      exact = layer.end_patch();
    }
    if (!exact) return false;
    if (texts) {
      this.buildTexts(list!, options);
      // Texts anywhere may have changed: the next showing draws the whole canvas.
      this.wholePresentDue = true;
    }
    this.builtGeometry = layer.has_geometry() || !!this.fillLayer?.has_geometry() || !!this.textLayer?.has_geometry();
    this.statsStale = true;
    return true;
  }

  /**
   * The text layer built again alone at the view the frame was built at, from the texts of the
   * list as `renderFrame` draws them (those a reference's instance drew are left to it).
   */
  private buildTexts(list: Iterable<DisplayEntity>, options: GpuFrameOptions): void {
    const text = this.textLayer!;
    text.begin_frame(this.view.scale, this.view.offsetX, this.view.offsetY);
    const items = list instanceof DisplayItems ? list : null;
    for (let item of list) {
      if (!item || item.type !== 'Text' || item.visible === false) continue;
      if (item.clip_boundary || (item.geometry as Geo | undefined)?.clip_boundary) continue;
      const selected = isSelected(options.selectedIds, String(item.id));
      const placement = selected ? undefined : placementOf(item);
      if (placement && this.instanceDrawn.get(placement)) continue;
      if (items) item = items.full(item);
      if (!options.inViewport(item)) continue;
      const color = selected ? SELECTION_COLOR : normalizeColor(item.color);
      this.emitText({ ...item, ...(item.geometry ?? {}) } as Geo, this.rgb(color));
      this.scaleDependent = true;
    }
    this.uploadAtlas();
    text.end_frame();
  }

  /** The item's dash pattern as passes in drawing units. */
  private itemDash(item: DisplayEntity, options: GpuFrameOptions): readonly DashPass[] {
    const ltScale = options.globalLtScale * entityLtScale(item);
    const cssPerUnit = this.view.scale / this.dpr;
    let css: number[];
    if (item.type !== 'Viewport' && !Array.isArray(item.ltPattern) && item.linetype !== 'dashed' && item.linetype !== 'dotted') return SOLID;
    if (item.type === 'Viewport') css = [4, 3];
    else if (Array.isArray(item.ltPattern)) css = patternDash(item.ltPattern, cssPerUnit * ltScale);
    else css = linetypeDash(item.linetype, 1, ltScale);
    const toUnits = this.dpr / Math.max(this.view.scale, 1e-12);
    return dashPasses(css.map((v) => v * toUnits));
  }

  private finish(): void {
    const layer = this.layer!;
    if (this.frameHasBarrier && this.fillLayer) {
      this.drawBarrierOrdered();
    } else {
      this.fillLayer?.end_frame();
      layer.end_frame();
    }
    this.uploadAtlas();
    this.textLayer?.end_frame();
    this.submit();
    this.builtGeometry = layer.has_geometry() || !!this.fillLayer?.has_geometry() || !!this.textLayer?.has_geometry();
    this.refreshStats();
  }

  /**
   * Hands the frame's draw calls to the GPU now: the context would send them only when something
   * waits for the picture or the task ends, so the GPU would start only after the rest of the
   * page's frame (overlay, status) instead of drawing meanwhile.
   */
  private submit(): void {
    try {
      this.layer?.context().flush();
    } catch {
      // A context that cannot flush sends its calls at the end of the task as before.
    }
  }

  private refreshStats(): void {
    this.statsStale = false;
    const layer = this.layer!;
    Object.assign(this.lastFrame, {
      drawCalls: layer.draw_call_count(),
      vertices: layer.vertex_count(),
      buckets: layer.bucket_count(),
      textGlyphs: this.textLayer?.glyph_count() ?? 0,
      textDrawCalls: this.textLayer?.draw_call_count() ?? 0,
      fillTriangles: this.fillLayer?.triangle_count() ?? 0,
      fillDrawCalls: this.fillLayer?.draw_call_count() ?? 0,
      instances: this.instanceCount,
    });
  }

  private uploadAtlas(): void {
    if (this.textLayer && this.atlas?.dirty) {
      this.textLayer.upload_atlas(this.atlas.data, this.atlas.width, this.atlas.height);
      this.atlas.dirty = false;
    }
  }

  /** Strokes and fills epoch by epoch, so that a wipeout covers what came before it and no more. */
  private drawBarrierOrdered(): void {
    const layer = this.layer!, fill = this.fillLayer!;
    layer.clear_framebuffer();
    layer.reset_stats();
    fill.reset_stats();
    const last = Math.max(layer.max_epoch(), fill.max_epoch());
    for (let e = 0; e <= last; e++) {
      layer.present_epoch(e);
      fill.present_epoch(e);
    }
    layer.finish_deferred();
    fill.finish_deferred();
  }

  /**
   * Shows what the last patch changed at the view the frame is shown at: only the pixels around
   * it are drawn again (everything over them, in order), the rest of the canvas keeps its picture.
   * A change over much of the canvas is drawn whole.
   */
  presentPatch(view: GpuView): boolean {
    const layer = this.layer;
    if (!layer || this.contextLost) return false;
    if (this.wholePresentDue) return this.presentView(view);
    const box = layer.patch_box?.();
    if (!box) return this.presentView(view);
    const [x0, y0, x1, y1] = box;
    if (!(x0! <= x1! && y0! <= y1!)) return true;
    const width = this.canvas.width, height = this.canvas.height;
    // A thin line's pixels reach a pixel past its vertices, and a pixel may round either way.
    const pad = 3;
    const left = Math.max(0, Math.floor(view.offsetX + view.scale * x0!) - pad);
    const right = Math.min(width, Math.ceil(view.offsetX + view.scale * x1!) + pad);
    const top = Math.max(0, Math.floor(view.offsetY - view.scale * y1!) - pad);
    const bottom = Math.min(height, Math.ceil(view.offsetY - view.scale * y0!) + pad);
    if (!(right > left && bottom > top)) return true;
    if ((right - left) * (bottom - top) * 4 > width * height) return this.presentView(view);
    const gl = layer.context();
    gl.enable(gl.SCISSOR_TEST);
    gl.scissor(left, height - bottom, right - left, bottom - top);
    // Only what meets the redrawn pixels is drawn (with two pixels to spare), not the whole frame.
    const s = view.scale, spare = 2;
    const clip = [(left - spare - view.offsetX) / s, (view.offsetY - bottom - spare) / s,
      (right + spare - view.offsetX) / s, (view.offsetY - top + spare) / s] as const;
    layer.set_clip?.(...clip);
    this.textLayer?.set_clip?.(...clip);
    try {
      return this.presentView(view);
    } finally {
      gl.disable(gl.SCISSOR_TEST);
      layer.clear_clip?.();
      this.textLayer?.clear_clip?.();
    }
  }

  /** Draws the built geometry again at a new view; false when there is nothing to draw it with. */
  presentView(view: GpuView): boolean {
    const layer = this.layer;
    // The caller found the context alive this frame; a loss since is told by its event.
    if (!layer || this.contextLost || !this.builtGeometry) return false;
    this.wholePresentDue = false;
    this.view = view;
    layer.set_view(view.scale, view.offsetX, view.offsetY);
    this.fillLayer?.set_view(view.scale, view.offsetX, view.offsetY);
    if (this.frameHasBarrier && this.fillLayer) {
      this.drawBarrierOrdered();
    } else {
      // Fills under strokes, as the build drew them.
      layer.clear_framebuffer();
      layer.reset_stats();
      this.fillLayer?.present();
      layer.present_epoch(0);
      for (let e = 1; e <= layer.max_epoch(); e++) layer.present_epoch(e);
    }
    if (this.textLayer?.has_geometry()) {
      this.textLayer.set_view(view.scale, view.offsetX, view.offsetY);
      this.textLayer.present();
    }
    this.submit();
    this.statsStale = true;
    return true;
  }

  private segment(a: Pt, b: Pt, c: Rgb, dash: readonly DashPass[], width: number, phase: number): number {
    for (const [on, off, shift] of dash) this.layer!.add_segment(a.x, a.y, b.x, b.y, c[0], c[1], c[2], on, off, width, phase - shift);
    return phase + Math.hypot(b.x - a.x, b.y - a.y);
  }

  private join(p: Pt, a: Pt, b: Pt, c: Rgb, dash: readonly DashPass[], width: number, phase: number): void {
    for (const [on, off, shift] of dash) {
      this.layer!.add_join(a.x, a.y, a.x - p.x, a.y - p.y, b.x - a.x, b.y - a.y, c[0], c[1], c[2], on, off, width, phase - shift, this.joinMiter);
    }
  }

  /** A chain of segments with the dash running on and joins at the interior (and closing) vertices. */
  private chain(pts: readonly Pt[], c: Rgb, dash: readonly DashPass[], width: number, joins = true): void {
    const n = pts.length;
    if (n < 2) return;
    const closed = n > 3 && pts[0]!.x === pts[n - 1]!.x && pts[0]!.y === pts[n - 1]!.y;
    let phase = 0;
    for (let i = 0; i + 1 < n; i++) {
      if (joins && width > 1.5 && i > 0) this.join(pts[i - 1]!, pts[i]!, pts[i + 1]!, c, dash, width, phase);
      phase = this.segment(pts[i]!, pts[i + 1]!, c, dash, width, phase);
    }
    if (joins && closed && width > 1.5) this.join(pts[n - 2]!, pts[0]!, pts[1]!, c, dash, width, phase);
  }

  /**
   * chain() over a polyline's packed vertices without bulges, read from the array as they come:
   * the same segments and joins, with no list of millions of points made first.
   */
  private packedChain(data: Float64Array, closed: boolean, c: Rgb, dash: readonly DashPass[], width: number): void {
    const joins = width > 1.5;
    let first: Pt | null = null, second: Pt | null = null, prev: Pt | null = null, cur: Pt | null = null;
    let phase = 0, count = 0;
    const step = (p: Pt): void => {
      if (cur) {
        if (joins && prev) this.join(prev, cur, p, c, dash, width, phase);
        phase = this.segment(cur, p, c, dash, width, phase);
      }
      prev = cur;
      cur = p;
    };
    for (let k = 0; k + 2 < data.length; k += 3) {
      const x = data[k]!, y = data[k + 1]!;
      // A vertex that is not a number is left out, as the vertex objects leave it out.
      if (!Number.isFinite(x) || !Number.isFinite(y)) continue;
      const p = { x, y };
      if (count === 0) first = p;
      else if (count === 1) second = p;
      count++;
      step(p);
    }
    if (count < 2 || !first || !second) return;
    if (closed) step({ x: first.x, y: first.y });
    const last = cur as Pt | null;
    // As chain() joins a path that ends where it began.
    if (joins && count + (closed ? 1 : 0) > 3 && last && prev && last.x === first.x && last.y === first.y) {
      this.join(prev, first, second, c, dash, width, phase);
    }
  }

  private emitEntity(item: DisplayEntity, g: Geo, c: Rgb, dash: readonly DashPass[], width: number): void {
    const cssPerUnit = this.view.scale / this.dpr;
    switch (item.type) {
      case 'Line': {
        // The commonest item: straight to the layer, no point objects.
        const x1 = num(g.x1), y1 = num(g.y1), x2 = num(g.x2), y2 = num(g.y2), layer = this.layer!;
        for (const [on, off, shift] of dash) layer.add_segment(x1, y1, x2, y2, c[0], c[1], c[2], on, off, width, 0 - shift);
        return;
      }
      case 'Circle':
      case 'Arc': {
        const cx = num(g.cx), cy = num(g.cy), r = num(g.r);
        const normal = item.type === 'Circle' ? circleNormal(g) : null;
        if (normal) {
          this.chain(circleOutlinePoints(cx, cy, r, normal, circlePieces(r, cssPerUnit)), c, dash, width, false);
          return;
        }
        const start = item.type === 'Circle' ? 0 : num(g.startAngle);
        let end = item.type === 'Circle' ? 2 * Math.PI : num(g.endAngle);
        if (end < start) end += 2 * Math.PI;
        // Cut finely only where the frame's region may show it; a view beyond it builds again.
        const { angles, inView } = arcAngles(cx, cy, r, start, end, cssPerUnit, this.contentScale ? null : this.regionBox(),
          item.type === 'Circle' ? 16 : 8);
        if (inView) this.viewBounded = true;
        const pts: Pt[] = angles.map((a) => ({ x: cx + r * Math.cos(a), y: cy + r * Math.sin(a) }));
        this.chain(pts, c, dash, width, false);
        return;
      }
      case 'Polyline': {
        const packed = packedVertices(g);
        if (packed && !packedFacts(packed).bulged) {
          this.packedChain(packed, g.closed === true || g.closed === 1, c, dash, width);
          return;
        }
        const verts = Array.isArray(g.vertices)
          ? (g.vertices as Geo[]).filter((v) => v && finite(v.x) && finite(v.y)).map((v) => ({ x: num(v.x), y: num(v.y), bulge: num(v.bulge) }))
          : [];
        const cut = { viewBound: false };
        this.chain(polylinePoints(verts, g.closed === true || g.closed === 1, cssPerUnit, this.contentScale ? null : this.regionBox(), cut),
          c, dash, width);
        if (cut.viewBound) this.viewBounded = true;
        return;
      }
      case 'Ellipse':
        this.chain(ellipseArcPoints(num(g.cx), num(g.cy), num(g.mx), num(g.my), num(g.ratio, 1), num(g.startParam, 0),
          num(g.endParam, 2 * Math.PI)), c, dash, width);
        return;
      case 'Spline': {
        const control = points(g.controlPoints);
        const numbers = (v: unknown) => (Array.isArray(v) ? v.map((x) => num(x, NaN)) : []);
        if (control.length >= 2) {
          this.chain(nurbsPoints(control, num(g.degree, 3), numbers(g.knots), numbers(g.weights), 16, g.closed === true), c, dash, width);
        }
        else if (points(g.fitPoints).length >= 2) this.chain(fitSplinePoints(points(g.fitPoints), 16, splineEndTangents(g)), c, dash, width);
        return;
      }
      case 'XLine':
      case 'Ray': {
        const o = { x: num(g.ox), y: num(g.oy) };
        let dx = num(g.dx, 1), dy = num(g.dy, 0);
        const len = Math.hypot(dx, dy);
        if (len < 1e-12) { dx = 1; dy = 0; } else { dx /= len; dy /= len; }
        this.viewBounded = true;
        const reach = (4 * Math.hypot(this.canvas.width / 2, this.canvas.height / 2)) / Math.max(this.view.scale, 1e-9);
        const from = item.type === 'XLine' ? { x: o.x - reach * dx, y: o.y - reach * dy } : o;
        this.segment(from, { x: o.x + reach * dx, y: o.y + reach * dy }, c, dash, width, 0);
        return;
      }
      case 'Point': {
        const x = num(g.x), y = num(g.y), arm = (3 * this.dpr) / Math.max(this.view.scale, 1e-9);
        this.segment({ x: x - arm, y }, { x: x + arm, y }, c, dash, width, 0);
        this.segment({ x, y: y - arm }, { x, y: y + arm }, c, dash, width, 0);
        return;
      }
      case 'Viewport': {
        const cx = num(g.cx), cy = num(g.cy), hw = num(g.width) / 2, hh = num(g.height) / 2;
        if (!(hw > 0 && hh > 0)) return;
        this.chain([{ x: cx - hw, y: cy - hh }, { x: cx + hw, y: cy - hh }, { x: cx + hw, y: cy + hh }, { x: cx - hw, y: cy + hh },
          { x: cx - hw, y: cy - hh }], c, dash, width, false);
        return;
      }
    }
  }

  /** The drawing-unit box a build holds items for: one canvas beyond each edge of the view. */
  private regionBox(): Box {
    const s = this.view.scale > 0 ? this.view.scale : 1;
    const w = this.canvas.width, h = this.canvas.height;
    return {
      x0: (-w - this.view.offsetX) / s, x1: (2 * w - this.view.offsetX) / s,
      y0: (this.view.offsetY - 2 * h) / s, y1: (this.view.offsetY + h) / s,
    };
  }

  private triangles(tris: readonly number[], c: Rgb): void {
    const fill = this.fillLayer!;
    for (let i = 0; i + 5 < tris.length; i += 6) {
      fill.add_triangle(tris[i]!, tris[i + 1]!, tris[i + 2]!, tris[i + 3]!, tris[i + 4]!, tris[i + 5]!, c[0], c[1], c[2], 1);
    }
  }

  private emitFill(item: DisplayEntity, color: string, selected: boolean, options: GpuFrameOptions): void {
    const g = geometrySource(item);
    const c = this.rgb(color);
    const width = lineWidthCss(item, selected, options) * this.dpr;
    if (item.type === 'Solid') {
      const verts = points(g.vertices);
      if (verts.length < 3) return;
      this.triangles(this.fillTriCache.get(String(item.id), [verts]), c);
      this.chain([...verts, verts[0]!], c, SOLID, width, false);
      return;
    }
    const cssPerUnit = this.view.scale / this.dpr;
    // Arc edges cut for the view; one too large to cut whole is cut finely only in the region.
    const { loops, viewBound } = hatchLoopsAt(g, cssPerUnit, this.contentScale ? null : this.regionBox());
    if (!loops.length) return;
    if (viewBound) this.viewBounded = true;
    const input = hatchInputOf(item, g, loops);
    const region = viewBound ? this.regionBox() : null;
    const key = hatchCacheKey(input, cssPerUnit) + (region ? `|${region.x0}|${region.y0}|${region.x1}|${region.y1}` : '');
    let segments = this.hatchSegCache.get(key);
    if (segments === undefined) {
      segments = hatchSegmentSet(input, cssPerUnit);
      this.hatchSegCache.set(key, segments);
    }
    if (segments === null) {
      this.triangles(this.fillTriCache.get(String(item.id), loops), c);
      return;
    }
    for (const s of segments) this.segment(s.a, s.b, c, SOLID, width, 0);
  }

  private emitWipeout(item: DisplayEntity, color: string, selected: boolean, options: GpuFrameOptions): void {
    const g = geometrySource(item);
    const boundary = points(g.boundary);
    if (boundary.length < 3) return;
    this.triangles(this.fillTriCache.get(`wipeout:${item.id}`, [boundary]), BACKGROUND_RGB);
    this.fillLayer!.bump_epoch();
    this.frameHasBarrier = true;
    if (g.drawFrame === true) {
      const own = selected ? normalizeColor(item.color) : color;
      this.chain([...boundary, boundary[0]!], this.rgb(own), SOLID, lineWidthCss(item, false, options) * this.dpr, false);
    }
  }

  /** A text record (an item merged with its geometry) through the glyph atlas, MTEXT formatting included. */
  private emitText(g: Geo, c: Rgb): void {
    const atlas = this.atlas!;
    const fields = textItemFields(g);
    if (fields.text === '') return;
    const family = cssFontFamily(String(g.styleName ?? g.style_name ?? ''), String(g.fontFile ?? g.font_file ?? ''));
    const runFamily = (style: MtextStyle) => (style.font === null ? family : cssFontFamily(style.font.split('|')[0]!.trim()));
    const advance = (t: string, f: string) => layoutPlainGlyphs(t, f, atlas).advanceEm;
    const measures: TextMeasures = {
      plain: (t) => advance(t, family),
      run: (run) => {
        const f = runFamily(run.style), { heightFactor: hf, widthFactor: wf } = run.style;
        if (run.stack) return stackWidthEm(run.stack, (t) => advance(t, f) * wf) * hf;
        return advance(run.text, f) * hf * wf;
      },
    };
    const layout = layoutText(fields, measures);
    const pos = (g.position ?? {}) as Geo;
    const x = num(g.x, num(pos.x)), y = num(g.y, num(pos.y));
    const wf0 = Math.abs(num(g.widthFactor, 1));
    const wf = wf0 > 1e-6 ? wf0 : 1;
    const mirrorX = g.mirrorX === true || num(g.widthFactor, 1) < 0 ? -1 : 1;
    const mirrorY = g.mirrorY === true ? -1 : 1;
    const fx = num(g.firstX, NaN), fy = num(g.firstY, NaN);
    const first = Number.isFinite(fx) && Number.isFinite(fy) ? { x: fx, y: fy } : null;
    const span = layout.lines.length === 1
      ? twoPointFrame(fields.alignmentH, first, { x, y }, fields.height, wf, layout.lines[0]!.width)
      : null;
    const frame = span
      ? { x: span.x, y: span.y, rotation: span.rotation, sx: mirrorX * span.scaleX, sy: mirrorY * span.scaleY }
      : { x, y, rotation: num(g.rotation), sx: mirrorX * wf, sy: mirrorY };
    if (span) layout.lines[0]!.x = layout.lines[0]!.y = 0;
    const cos = Math.cos(frame.rotation), sin = Math.sin(frame.rotation);
    // A slanted text leans forward by its oblique angle: each point moves along the baseline by
    // its height above it, before the text is scaled, mirrored and turned (as on Canvas 2D).
    const oblique = num(g.oblique);
    const lean = oblique !== 0 && Math.abs(oblique) < 1.5 ? Math.tan(oblique) : 0;
    const transform: FrameTransform = (u, v) => {
      const a = (u + v * lean) * frame.sx, b = v * frame.sy;
      return { x: frame.x + a * cos - b * sin, y: frame.y + a * sin + b * cos };
    };
    const H = fields.height;
    const glyphRuns: GlyphRun[] = [];
    const rules: [number, number, number, number, Rgb][] = [];
    const ruleEm = Math.max((this.dpr / Math.max(this.view.scale, 1e-12)) / H, RULE_THICKNESS);
    const place = (glyphs: PlainGlyph[], size: number, wfRun: number, u: number, v: number, colour: Rgb) =>
      glyphRuns.push({ glyphs, size: size * H, wf: wfRun, u: u * H, v: v * H, c: colour });
    for (const line of layout.lines) {
      let cx = line.x;
      for (const run of line.runs) {
        const w = measures.run(run);
        const s = run.style, hf = s.heightFactor, f = runFamily(s);
        const colour = this.runRgb(s, c);
        if (run.stack) {
          this.stackGlyphs(run, f, cx, line.y, w, colour, place, rules, ruleEm);
        } else {
          place(layoutPlainGlyphs(run.text, f, atlas).glyphs, hf, s.widthFactor, cx, line.y, colour);
        }
        if (w > 0) {
          // Under the descenders, where a rule never crosses a letter.
          if (s.underline) rules.push([cx, line.y - 0.2 * hf - ruleEm / 2, w, ruleEm, colour]);
          if (s.overline) rules.push([cx, line.y + 0.82 * hf, w, ruleEm, colour]);
          if (s.strike) rules.push([cx, line.y + 0.3 * hf, w, ruleEm, colour]);
        }
        cx += w;
      }
    }
    // Every glyph is in the atlas now: it goes up before the quads that sample it.
    this.uploadAtlas();
    const text = this.textLayer!;
    for (const r of glyphRuns) {
      const at: FrameTransform = (u, v) => transform(r.u + u * r.wf, r.v + v);
      emitPlainGlyphs(r.glyphs, r.size, 0, 0, at, atlas, (q, u0, v0, u1, v1, scale) => {
        text.add_glyph_quad(q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], u0, v0, u1, v1, r.c[0], r.c[1], r.c[2], 1, scale);
      });
    }
    for (const [u, v, w, t, colour] of rules) {
      const a = transform(u * H, v * H), b = transform((u + w) * H, v * H);
      this.segment(a, b, colour, SOLID, Math.max(1, t * H * this.view.scale), 0);
    }
  }

  /** A stacked fraction: numerator over denominator at 0.7 size, with its bar or slash. */
  private stackGlyphs(
    run: MtextRun, family: string, left: number, baseline: number, width: number, colour: Rgb,
    place: (glyphs: PlainGlyph[], size: number, wf: number, u: number, v: number, c: Rgb) => void,
    rules: [number, number, number, number, Rgb][], ruleEm: number,
  ): void {
    const atlas = this.atlas!, stack = run.stack!;
    const hf = run.style.heightFactor, wf = run.style.widthFactor;
    const part = (t: string) => layoutPlainGlyphs(t, family, atlas).advanceEm * wf;
    const inner = Math.max(part(stack.num), part(stack.den)) * STACK_SCALE * hf;
    const margin = (width - inner) / 2;
    for (const [t, dy] of [[stack.num, 0.32], [stack.den, -0.52]] as const) {
      const tw = part(t) * STACK_SCALE * hf;
      place(layoutPlainGlyphs(t, family, atlas).glyphs, STACK_SCALE * hf, wf, left + margin + (inner - tw) / 2, baseline + dy * hf, colour);
    }
    if (stack.kind === 'bar') rules.push([left + margin / 2, baseline + 0.22 * hf, width - margin, ruleEm, colour]);
    else if (stack.kind === 'slash') {
      const slash = layoutPlainGlyphs('/', family, atlas);
      place(slash.glyphs, hf, 1, left + (width - slash.advanceEm * hf) / 2, baseline - 0.1 * hf, colour);
    }
  }

  /** A run's own colour (true colour, else colour index), else the block's. */
  private runRgb(style: MtextStyle, fallback: Rgb): Rgb {
    if (style.trueColor !== null) return this.rgb('#' + style.trueColor.toString(16).padStart(6, '0'));
    if (style.colorAci !== null && style.colorAci >= 1 && style.colorAci <= 255) return this.rgb(normalizeColor(String(style.colorAci)));
    return fallback;
  }

  /** A dimension's picture: its lines and arcs as strokes, arrowheads as triangles, texts as glyphs, each part in its own colour or the item's. */
  private emitDimension(item: DisplayEntity, c: Rgb, width: number, selected: boolean): void {
    const lines = numberList(field(item, 'picLines'));
    const arcs = numberList(field(item, 'picArcs'));
    const fills = numberList(field(item, 'picFills'));
    const shade = (own: string | null): Rgb => (own === null ? c : this.rgb(own));
    const lineColors = partColors(item, 'picLineColors', Math.floor(lines.length / 4), selected);
    const arcColors = partColors(item, 'picArcColors', Math.floor(arcs.length / 5), selected);
    const fillColors = partColors(item, 'picFillColors', Math.floor(fills.length / 6), selected);
    if (lines.length || arcs.length || fills.length) this.dimGeomGpuActive = true;
    for (let i = 0; i + 3 < lines.length; i += 4) {
      const [x1, y1, x2, y2] = [lines[i]!, lines[i + 1]!, lines[i + 2]!, lines[i + 3]!];
      if ([x1, y1, x2, y2].every(Number.isFinite)) this.segment({ x: x1, y: y1 }, { x: x2, y: y2 }, shade(lineColors[i / 4]!), SOLID, width, 0);
    }
    const cssPerUnit = this.view.scale / this.dpr;
    for (let i = 0; i + 4 < arcs.length; i += 5) {
      const [cx, cy, r, a0, a1] = arcs.slice(i, i + 5) as [number, number, number, number, number];
      if (![cx, cy, r, a0, a1].every(Number.isFinite)) continue;
      let end = a1;
      while (end < a0) end += 2 * Math.PI;
      const n = arcPieces(r, a0, a1, cssPerUnit);
      const pts: Pt[] = [];
      for (let k = 0; k <= n; k++) {
        const a = a0 + ((end - a0) * k) / n;
        pts.push({ x: cx + r * Math.cos(a), y: cy + r * Math.sin(a) });
      }
      this.chain(pts, shade(arcColors[i / 5]!), SOLID, width, false);
    }
    for (let i = 0; i + 5 < fills.length; i += 6) {
      const t = fills.slice(i, i + 6);
      if (t.every(Number.isFinite)) this.triangles(t, shade(fillColors[i / 6]!));
    }
    const texts = field(item, 'picTexts');
    for (const text of Array.isArray(texts) ? texts : []) {
      if (!text || typeof text !== 'object') continue;
      this.emitText({ color: item.color, ...(text as Geo) }, shade(textPartColor(text as Geo, selected)));
      this.dimTextGpuActive = true;
    }
  }

  /** A multileader's leader lines as strokes, arrowheads as triangles and its text as glyphs. */
  private emitMLeader(item: DisplayEntity, c: Rgb, width: number): void {
    const g = { ...item, ...((item.geometry as Geo | undefined) ?? {}) } as Geo;
    const { segments, triangles } = mleaderGeometry(g, this.view.scale / this.dpr);
    for (const [a, b] of segments) this.segment(a, b, c, SOLID, width, 0);
    this.triangles(triangles.flatMap(([a, b, d]) => [a.x, a.y, b.x, b.y, d.x, d.y]), c);
    this.mleaderGeomGpuActive = true;
    const text = String(g.text ?? '');
    if (text === '') return;
    this.emitText({
      text, x: g.textX, y: g.textY, height: num(g.textHeight, 2.5), rotation: num(g.textRotation, num(g.rotation)),
      widthFactor: num(g.textWidthFactor, 1), alignmentH: num(g.textAlignmentH), alignmentV: num(g.textAlignmentV),
      referenceWidth: num(g.textReferenceWidth), mirrorX: g.mirrorX === true,
    }, c);
    this.mleaderTextGpuActive = true;
  }

  /** A table's grid as strokes and its cell texts as glyphs, placed as the Canvas 2D painter places them. */
  private emitTable(g: Geo, c: Rgb, width: number): void {
    const rows = Math.floor(num(g.rows)), cols = Math.floor(num(g.cols));
    if (!(rows > 0) || !(cols > 0)) return;
    const header = num(g.headerHeight, 8), body = num(g.rowHeight, 6);
    const widthsIn = Array.isArray(g.colWidths) ? (g.colWidths as unknown[]) : [];
    const widths = Array.from({ length: cols }, (_v, i) => (num(widthsIn[i], 20) > 0 ? num(widthsIn[i], 20) : 20));
    const heights = Array.from({ length: rows }, (_v, i) => (i === 0 ? header : body));
    const x0 = num(g.x), y0 = num(g.y);
    const tw = widths.reduce((a, b) => a + b, 0), th = heights.reduce((a, b) => a + b, 0);
    const line = (ax: number, ay: number, bx: number, by: number) => this.segment({ x: ax, y: ay }, { x: bx, y: by }, c, SOLID, width, 0);
    this.chain([{ x: x0, y: y0 }, { x: x0 + tw, y: y0 }, { x: x0 + tw, y: y0 - th }, { x: x0, y: y0 - th }, { x: x0, y: y0 }], c, SOLID, width, false);
    let y = y0;
    for (let r = 0; r < rows - 1; r++) line(x0, (y -= heights[r]!), x0 + tw, y);
    let x = x0;
    for (let col = 0; col < cols - 1; col++) line((x += widths[col]!), y0, x, y0 - th);
    this.tableGeomGpuActive = true;
    const cells = Array.isArray(g.cells) ? (g.cells as unknown[]) : [];
    // The cell font is sized by its em, not its capitals: the glyphs' text height is the cap height.
    const capRatio = fontRatio(CELL_FAMILY);
    const placed: { glyphs: PlainGlyph[]; h: number; x: number; y: number }[] = [];
    let top = y0;
    for (let r = 0; r < rows; r++) {
      const row = Array.isArray(cells[r]) ? (cells[r] as Geo[]) : [];
      let left = x0;
      for (let col = 0; col < cols; col++) {
        const cell = row[col];
        const text = cell ? stripMtextCodes(String(cell.text ?? '')) : '';
        if (text !== '') {
          const h = num(cell!.height, NaN) > 0 ? num(cell!.height) : 2.5;
          placed.push({ glyphs: layoutPlainGlyphs(text, CELL_FAMILY, this.atlas!).glyphs, h: h * capRatio, x: left + 0.08 * widths[col]!, y: top - 0.7 * heights[r]! });
        }
        left += widths[col]!;
      }
      top -= heights[r]!;
    }
    this.uploadAtlas();
    const layer = this.textLayer!;
    for (const p of placed) {
      emitPlainGlyphs(p.glyphs, p.h, 0, 0, (u, v) => ({ x: p.x + u, y: p.y + v }), this.atlas!, (q, u0, v0, u1, v1, scale) => {
        layer.add_glyph_quad(q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], u0, v0, u1, v1, c[0], c[1], c[2], 1, scale);
      });
    }
  }

  /** A polyline whose segments have widths of their own: tapered bands as triangles, the rest as lines. */
  private emitWidePolyline(g: Geo, c: Rgb, width: number): void {
    const verts = Array.isArray(g.vertices)
      ? (g.vertices as Geo[]).filter((v) => v && finite(v.x) && finite(v.y)).map((v) => ({ x: num(v.x), y: num(v.y), bulge: num(v.bulge) }))
      : [];
    const closed = g.closed === true || g.closed === 1;
    const widths = (g.widths as unknown[]).map((v) => num(v));
    const tris: number[] = [];
    for (const outline of wideSegmentOutlines(verts, widths, closed)) {
      // Each outline is a band: its left side, then its right side backwards.
      const m = outline.length / 2;
      for (let k = 0; k + 1 < m; k++) {
        const l0 = outline[k]!, l1 = outline[k + 1]!, r0 = outline[2 * m - 1 - k]!, r1 = outline[2 * m - 2 - k]!;
        tris.push(l0.x, l0.y, l1.x, l1.y, r0.x, r0.y, l1.x, l1.y, r1.x, r1.y, r0.x, r0.y);
      }
    }
    this.triangles(tris, c);
    const n = verts.length;
    for (let i = 0; i < (closed && n >= 2 ? n : n - 1); i++) {
      if (widths[2 * i]! > 0 || widths[2 * i + 1]! > 0) continue;
      this.chain(polylinePoints([verts[i]!, verts[(i + 1) % n]!], false), c, SOLID, width, false);
    }
  }
}

interface GlyphRun {
  glyphs: PlainGlyph[];
  size: number;
  wf: number;
  u: number;
  v: number;
  c: Rgb;
}

/** A polyline with an arc segment: its pieces are cut for the scale. */
function hasBulge(type: string, g: Geo): boolean {
  if (type !== 'Polyline') return false;
  const packed = packedVertices(g);
  if (packed) return packedFacts(packed).bulged;
  return Array.isArray(g.vertices) && (g.vertices as Geo[]).some((v) => v && num(v.bulge) !== 0);
}

function numberList(value: unknown): number[] {
  return Array.isArray(value) ? value.map((v) => num(v, NaN)) : [];
}

/** A field of the item itself, else of its geometry object. */
function field(item: DisplayEntity, key: string): unknown {
  return item[key] ?? (item.geometry as Geo | undefined)?.[key];
}
