import { viewerSize } from '../source';

export default function UnsupportedRenderer({
  blob,
  name,
  onDownload,
}: {
  blob: Blob;
  name: string;
  onDownload: () => void;
}) {
  return (
    <div className="viewer-unsupported">
      <div style={{ fontSize: 48 }}>📄</div>
      <div>暂不支持预览该格式</div>
      <div>{name}</div>
      <div>{viewerSize(blob.size)}</div>
      <button type="button" onClick={onDownload}>
        下载
      </button>
    </div>
  );
}
