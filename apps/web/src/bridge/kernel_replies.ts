// The page's types of the kernel's JSON replies, which the generated method declaration names: kept
// apart from the bridge so that the declaration needs nothing that needs it back.
export type { DisplayDelta, DisplayEntity, KernelBytes } from './display_list';
export type { KernelPageSetup, LayoutReply, ViewportRecord } from './page_layouts';

/**
 * The text of a JSON reply, marked with the type it parses into. Any string is one (fakes answer
 * plain strings); the mark only tells the bridge what to expect.
 */
export type JsonText<T> = string & { readonly __parsesAs?: T };

export type SysvarValue = number | string | boolean | null;

export interface StatusReply {
  status?: string;
  message?: string;
  [key: string]: unknown;
}

export interface CommandReply extends StatusReply {
  /** In the language the kernel was given (`setLanguage`). */
  prompt?: string;
  /** The catalogue id of the prompt and its arguments, when the prompt is the kernel's own. */
  promptId?: string;
  promptArgs?: unknown[];
  /** The catalogue id of `message` and its arguments, when the message is the kernel's own. */
  messageId?: string;
  messageArgs?: unknown[];
  options?: string[];
  expectsValue?: boolean;
  requiresInput?: boolean;
  requiresPoint?: boolean;
  /** The step collects objects by clicks and windows. */
  selectsObjects?: boolean;
  /** A window dragged at this step ends it, as Enter would. */
  windowEndsStep?: boolean;
  /** At a step that selects objects: the ids it has gathered so far, shown highlighted. */
  picked?: string[];
  command?: string;
}

export interface PointerMoveReply {
  snap?: { found?: boolean; x?: number; y?: number; type?: string } | null;
  found?: boolean;
  effective?: { x: number; y: number } | null;
  rubberBand?: { x1: number; y1: number; x2: number; y2: number } | null;
  trackingLines?: { fromX: number; fromY: number; toX: number; toY: number }[];
  [key: string]: unknown;
}

/** One open drawing of the kernel. */
export interface KernelDocument {
  id: number;
  name: string | null;
  modified: boolean;
  active: boolean;
}

export interface ViewRecord {
  scale: number;
  offsetX: number;
  offsetY: number;
  width?: number;
  height?: number;
}

export interface Extents {
  minX: number;
  minY: number;
  maxX: number;
  maxY: number;
}

export interface GripRecord {
  x: number;
  y: number;
  index: number;
  type?: string;
}

export interface LayerRecord {
  name: string;
  color?: string;
  linetype?: string;
  lineweight?: number;
  visible?: boolean;
  frozen?: boolean;
  locked?: boolean;
  current?: boolean;
}

/** The kernel's answer to an XREF action; "list" gives the attached references as `xrefs`. */
export interface XrefReply {
  status?: string;
  message?: string;
  [key: string]: unknown;
}
