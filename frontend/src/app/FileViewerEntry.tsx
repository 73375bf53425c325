// The file viewer's own bundle, loaded when a window opens /fileviewer.
import { FileViewerPage } from '../fileviewer';

export default function FileViewerEntry() {
  return <FileViewerPage />;
}
