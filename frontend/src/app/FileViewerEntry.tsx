// The file viewer's own bundle, loaded when a window opens /fileviewer.
import { FileViewerPage } from '../fileviewer';
import { installGit } from '../fileviewer/git';

installGit();

export default function FileViewerEntry() {
  return <FileViewerPage />;
}
