// The file viewer's own bundle, loaded when a window opens /fileviewer.
import { Placeholder } from './Placeholder';

export default function FileViewerEntry() {
  return <Placeholder name="fileviewer" />;
}
