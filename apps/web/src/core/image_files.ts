// IMAGEFILE: the user hands over the picture files the drawing's IMAGE records name, which a page
// cannot read by their paths. Each chosen file is decoded and kept by its name (image_store.ts);
// every IMAGE naming that file then shows its pixels in its frame.
import { t } from '../i18n/i18n';
import { addPicture, pictureFor, pictureKey, type PictureResult } from '../render/image_store';
import type { PageContext } from './page_state';

type Input = { text: string; words: string[]; upper: string[]; word: string };
type Handler = (app: PageContext, input: Input) => void;

const ACCEPTED = 'image/png,image/jpeg,image/gif,image/webp,image/bmp,.png,.jpg,.jpeg,.gif,.webp,.bmp';

/** The files the IMAGE records of the drawing shown name, each once, as their records write them. */
function namedFiles(app: PageContext): string[] {
  const seen = new Map<string, string>();
  try {
    for (const item of app.bridge.displayList()) {
      const file = item.type === 'Image' ? (item.geometry as Record<string, unknown> | undefined)?.file ?? item.file : undefined;
      if (typeof file === 'string' && file !== '' && !seen.has(pictureKey(file))) seen.set(pictureKey(file), file);
    }
  } catch {
    // Without a list there is nothing to name.
  }
  return [...seen.values()];
}

function report(app: PageContext, result: PictureResult, named: ReadonlySet<string>): void {
  if (!result.ok) {
    app.printRaw(result.reason === 'too-large' ? t`IMAGEFILE: 图像过大，未载入: ${result.name}` : t`IMAGEFILE: 无法读取图像: ${result.name}`);
    return;
  }
  app.printRaw(t`IMAGEFILE: 已载入 ${result.name} (${result.width} x ${result.height})`);
  if (!named.has(pictureKey(result.name))) app.printRaw(t`IMAGEFILE: 当前图形中没有图像参照此文件: ${result.name}`);
}

/** The hidden chooser, made once per page. */
function chooser(app: PageContext): HTMLInputElement {
  let input = document.querySelector<HTMLInputElement>('input[data-testid=image-file]');
  if (input) return input;
  input = document.createElement('input');
  input.type = 'file';
  input.accept = ACCEPTED;
  input.multiple = true;
  input.style.display = 'none';
  input.dataset.testid = 'image-file';
  const chosen = input;
  chosen.addEventListener('change', () => {
    const files = [...(chosen.files ?? [])];
    chosen.value = '';
    void (async () => {
      const named = new Set(namedFiles(app).map(pictureKey));
      for (const file of files) {
        const result = await addPicture(file);
        if (app.life.disposed) return;
        report(app, result, named);
      }
      app.render();
    })();
  });
  document.body.append(chosen);
  app.life.onDispose(() => chosen.remove());
  return chosen;
}

function imageFile(app: PageContext): void {
  const missing = namedFiles(app).filter((file) => !pictureFor(file));
  for (const file of missing) app.printRaw(t`IMAGEFILE: 图形需要 ${file}`);
  app.printRaw(t('IMAGEFILE: 请选择图像文件'));
  chooser(app).click();
}

export function imageFileHandlers(): [string[], Handler][] {
  return [[['IMAGEFILE'], (app) => imageFile(app)]];
}
