// A local HTML page, live in a sandboxed frame served by the preview scheme, so its relative
// style sheets, scripts and images load from its folder. The folder is allowed for exactly as
// long as this preview shows the page.
import { RefreshCw, ExternalLink } from 'lucide-react';
import { useEffect, useState } from 'react';
import { PreviewPlaceholder } from '../editor/PreviewHost';
import { allowPreviewRoot, disallowPreviewRoot, errorText, openWithDefaultApp } from '../fs';
import { useFvT } from '../i18n';
import type { PreviewProps } from '../mounts';
import { keepUnsavedNow } from '../unsaved';
import { ToolButton } from '../widgets';
import { HTML_LIMIT, previewAddress, rootFolder } from './logic';
import { LoadingOverlay, StatusLine, ViewSwitch } from './frame';
import { Bar, Body, Frame } from './styles';
import { sizeText } from './loading';

export default function HtmlPreview({ path, fileName, size, onViewModeChange }: PreviewProps) {
  const t = useFvT();
  const tooLarge = (size ?? 0) > HTML_LIMIT;
  const [allowed, setAllowed] = useState<string | null>(null);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState('');
  const [reloads, setReloads] = useState(0);

  useEffect(() => {
    if (tooLarge) return;
    let live = true;
    const dir = rootFolder(path);
    setAllowed(null);
    setLoading(true);
    setError('');
    allowPreviewRoot(dir).then(
      () => {
        if (!live) return;
        // The page's own scripts run on this page's thread: should one never return, the
        // unsaved tabs are kept already.
        keepUnsavedNow();
        setAllowed(path);
      },
      (e) => live && setError(errorText(e)),
    );
    return () => {
      live = false;
      disallowPreviewRoot(dir).catch(() => {});
    };
  }, [path, tooLarge]);

  if (tooLarge)
    return (
      <PreviewPlaceholder
        title={t('文件过大，无法预览')}
        message={t('HTML 预览上限为 20 MB，请改用编辑模式或其他编辑器打开。')}
        path={path}
        size={size}
      />
    );
  if (error)
    return (
      <PreviewPlaceholder title={t('无法预览该文件')} message={error} path={path} size={size} />
    );

  const reload = () => {
    setLoading(true);
    setError('');
    setReloads((n) => n + 1);
  };
  const openInBrowser = () => openWithDefaultApp(path).catch((e) => setError(errorText(e)));

  return (
    <Frame data-testid="html-preview">
      <Bar>
        <span className="name" title={path}>
          {fileName}
        </span>
        <span className="spacer" />
        <ToolButton type="button" title={t('重新加载页面')} onClick={reload}>
          <RefreshCw size={14} />
          {t('刷新')}
        </ToolButton>
        <ToolButton type="button" title={t('用系统默认浏览器打开')} onClick={openInBrowser}>
          <ExternalLink size={14} />
          {t('浏览器打开')}
        </ToolButton>
        <span className="divider" />
        <ViewSwitch onChange={onViewModeChange} />
      </Bar>
      <Body style={{ overflow: 'hidden', display: 'flex', background: '#fff' }}>
        {allowed === path && (
          <iframe
            key={`${path}#${reloads}`}
            src={previewAddress(path, navigator.userAgent)}
            title={fileName}
            sandbox="allow-scripts allow-forms allow-modals allow-popups"
            style={{ flex: 1, border: 'none', width: '100%', height: '100%' }}
            onLoad={() => setLoading(false)}
            onError={() => setError(t('页面加载失败'))}
          />
        )}
      </Body>
      <StatusLine items={['HTML', sizeText(size), t('渲染预览')]} />
      {loading && <LoadingOverlay text={t('正在加载页面…')} />}
    </Frame>
  );
}
