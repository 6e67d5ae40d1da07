// The page's root element: holds the drawing area; the widgets attach to it.

export interface RootViewProps {
  status: 'ready' | 'error';
  message?: string;
}

export function RootView({ status, message }: RootViewProps) {
  return (
    <div className="vx-app" data-status={status}>
      {status === 'error' ? <div className="vx-boot-error">内核加载失败: {message}</div> : null}
    </div>
  );
}
