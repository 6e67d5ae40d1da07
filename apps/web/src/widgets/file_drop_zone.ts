// A drop target for drawing files: marks itself while files are dragged over it and hands the
// first dropped file with an accepted extension on, with the drop's plain text when it has one.

export interface FileDropZoneOptions {
  acceptedExtensions?: string[];
  onDragEnter?: () => void;
  onDragLeave?: () => void;
  onFileDrop?: (file: File, text: string | undefined) => void;
}

export class FileDropZone {
  readonly element: HTMLElement;
  readonly options: Required<Pick<FileDropZoneOptions, 'acceptedExtensions'>> & FileDropZoneOptions;
  isDragging = false;
  private readonly removers: (() => void)[] = [];

  constructor(element: HTMLElement, options: FileDropZoneOptions = {}) {
    this.element = element;
    this.options = { ...options, acceptedExtensions: options.acceptedExtensions ?? ['dxf', 'dwg'] };
    this.on('dragover', () => undefined);
    this.on('dragenter', () => {
      if (this.isDragging) return;
      this.isDragging = true;
      this.element.classList.add('drag-over');
      this.options.onDragEnter?.();
    });
    this.on('dragleave', (e) => {
      if (e.currentTarget !== e.target) return;
      this.stopDragging();
      this.options.onDragLeave?.();
    });
    this.on('drop', (e) => {
      this.stopDragging();
      const transfer = e.dataTransfer;
      const file = transfer?.files?.[0];
      if (!transfer || !file) return;
      const dot = file.name.lastIndexOf('.');
      const extension = dot >= 0 ? file.name.slice(dot + 1).toLowerCase() : '';
      if (!this.options.acceptedExtensions.includes(extension)) return;
      const text = [...(transfer.types ?? [])].includes('text/plain') ? transfer.getData('text/plain') : undefined;
      this.options.onFileDrop?.(file, text);
    });
  }

  destroy(): void {
    this.stopDragging();
    for (const remove of this.removers.splice(0)) remove();
  }

  private stopDragging(): void {
    this.isDragging = false;
    this.element.classList.remove('drag-over');
  }

  private on(name: 'dragover' | 'dragenter' | 'dragleave' | 'drop', handler: (e: DragEvent) => void): void {
    const listener = (e: Event) => {
      e.preventDefault();
      e.stopPropagation();
      handler(e as DragEvent);
    };
    this.element.addEventListener(name, listener);
    this.removers.push(() => this.element.removeEventListener(name, listener));
  }
}
