import { windowKind } from './window/windowKind';

// The minimal root; the screens of each window kind arrive with their own work.
export default function App() {
  return <div id="app-root" data-window-kind={windowKind(window.location.hash)} />;
}
