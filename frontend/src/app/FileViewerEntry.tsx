// The file viewer's own bundle, loaded when a window opens /fileviewer.
import {
  FileViewerPage,
  installGit,
  installPreviews,
  registerTerminalPanel,
  TerminalPanel,
} from '../fileviewer';

installGit();
installPreviews();
registerTerminalPanel(TerminalPanel);

export default function FileViewerEntry() {
  return <FileViewerPage />;
}
