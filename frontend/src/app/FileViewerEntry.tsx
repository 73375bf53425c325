// The file viewer's own bundle, loaded when a window opens /fileviewer.
import { FileViewerPage, registerTerminalPanel } from '../fileviewer';
import { installGit } from '../fileviewer/git';
import { installPreviews } from '../fileviewer/preview';
import { TerminalPanel } from '../fileviewer/terminal/TerminalPanel';

installGit();
installPreviews();
registerTerminalPanel(TerminalPanel);

export default function FileViewerEntry() {
  return <FileViewerPage />;
}
