// Small DOM helpers for the widgets. Texts always go in as text nodes, never as markup: names
// and messages shown here come from drawings and from the kernel.

export function el<K extends keyof HTMLElementTagNameMap>(
  tag: K, className?: string, text?: string,
): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

export function containerById(id: string): HTMLElement {
  const node = document.getElementById(id);
  if (!node) throw new Error(`Container ${id} not found`);
  return node;
}

export function fire<T>(target: EventTarget, name: string, detail: T): void {
  target.dispatchEvent(new CustomEvent(name, { detail }));
}

/** Offers text or bytes as a download under the given name (no extension is added). */
export function offerDownload(name: string, data: string | Uint8Array, type: string): void {
  const part: BlobPart = typeof data === 'string' ? data : new Uint8Array(data);
  const url = URL.createObjectURL(new Blob([part], { type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.style.display = 'none';
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}
