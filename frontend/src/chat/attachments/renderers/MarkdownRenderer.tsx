import { useTranslation } from 'react-i18next';
import { useEffect, useState } from 'react';
import { Markdown } from '../../markdown/Markdown';

export default function MarkdownRenderer({ blob }: { blob: Blob }) {
  const { t } = useTranslation();
  const [text, setText] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    void blob.arrayBuffer().then((bytes) => live && setText(new TextDecoder().decode(bytes)));
    return () => {
      live = false;
    };
  }, [blob]);
  if (text === null) return <div className="viewer-note">{t('attachmentViewer.loading')}</div>;
  return (
    <div className="viewer-markdown">
      <Markdown text={text} />
    </div>
  );
}
