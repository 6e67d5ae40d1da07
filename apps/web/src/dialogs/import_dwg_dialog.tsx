// The DWG import dialog: a DWG file chooser, the choice between a new tab and merging into the
// current drawing, and what the kernel's own DWG reader supports; Import once a file is chosen.
import { useEffect, useState } from 'react';
import { t } from '../i18n/i18n';

export type DwgImportMode = 'new' | 'merge';

export interface ImportDwgDialogProps {
  open: boolean;
  onClose: () => void;
  onImport: (file: File, options: { mode: DwgImportMode }) => void;
}

/** The dialog's own support table: versions the reader decodes and the kinds it draws. */
const SUPPORT_ROWS: ReadonlyArray<[string, string]> = [
  ['R2000 (AC1015)', '完整读取：图层、块、实体'],
  ['R14 (AC1014) / R13 (AC1012)', '完整读取：图层、块、实体'],
  ['R2004 及更新 (AC1018+)', '不支持：请先转换为 R2000 DXF/DWG'],
];

const ENTITY_KINDS = 'LINE, CIRCLE, ARC, ELLIPSE, LWPOLYLINE, POLYLINE, POINT, TEXT, MTEXT, INSERT (含属性), '
  + 'SOLID, SPLINE, XLINE, RAY, DIMENSION (按其图块), HATCH, 3DFACE, VIEWPORT, TOLERANCE, MLINE, WIPEOUT, '
  + 'TRACE/LEADER/IMAGE (保留原记录)';

export function ImportDwgDialog({ open, onClose, onImport }: ImportDwgDialogProps) {
  const [file, setFile] = useState<File | null>(null);
  const [mode, setMode] = useState<DwgImportMode>('new');

  useEffect(() => {
    if (!open) {
      setFile(null);
      setMode('new');
      return;
    }
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [open, onClose]);

  if (!open) return null;
  return (
    <div className="modal-overlay" data-testid="import-dwg-dialog" role="dialog" aria-modal="true">
      <div className="modal-dialog">
        <div className="modal-head">
          <h3>{t('导入 DWG')}</h3>
          <button type="button" className="modal-button" data-testid="import-dwg-close" onClick={onClose}>×</button>
        </div>
        <div className="modal-body">
          <label>
            {t('DWG 文件：')}
            <input
              type="file"
              accept=".dwg"
              data-testid="import-dwg-file"
              onChange={(e) => setFile(e.currentTarget.files?.[0] ?? null)}
            />
          </label>
          <h4>{t('导入方式')}</h4>
          <label>
            <input type="radio" name="dwg-mode" data-testid="import-dwg-mode-new" checked={mode === 'new'}
              onChange={() => setMode('new')} />
            {t('在新标签页中打开')}
          </label>
          <br />
          <label>
            <input type="radio" name="dwg-mode" data-testid="import-dwg-mode-merge" checked={mode === 'merge'}
              onChange={() => setMode('merge')} />
            {t('合并到当前图纸')}
          </label>
          <h4>{t('支持范围')}</h4>
          <table className="import-dwg-support">
            <tbody>
              {SUPPORT_ROWS.map(([version, note]) => (
                <tr key={version}>
                  <td>{t(version)}</td>
                  <td>{t(note)}</td>
                </tr>
              ))}
            </tbody>
          </table>
          <p>{t('可显示的实体：')}{t(ENTITY_KINDS)}</p>
          <p>{t('其余对象（如 3DSOLID、REGION）不导入；导入报告按类型列出跳过的对象和丢弃的损坏对象。')}</p>
        </div>
        <div className="modal-foot">
          <button type="button" className="modal-button" data-testid="import-dwg-cancel" onClick={onClose}>
            {t('取消')}
          </button>
          <button type="button" className="modal-button modal-button-primary" data-testid="import-dwg-submit"
            disabled={file === null} onClick={() => file && onImport(file, { mode })}>
            {t('导入')}
          </button>
        </div>
      </div>
    </div>
  );
}
