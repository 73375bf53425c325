import { StrictMode } from 'react';
import { installConsoleMirror, startApprovalDiagnostics } from './logging';
import './i18n';
import './theme/global.css';
import { exposeDesktopHooks } from './pet';
import { exposeGatewayHooks } from './gateway/desktopHooks';
import { createRoot } from 'react-dom/client';
import App from './app/App';
import { ToastHost } from './ui/ToastHost';
import { scheduleBootLoaderRemoval } from './boot/bootLoader';
import './index.css';
import { installNativePeer } from './platform/rtc/install';
import { startRoute } from './app/windowKind';
import { getToken } from './gateway';

// Before anything renders, so the page's first messages reach the desktop log too.
installConsoleMirror();
// Before any screen asks whether the webview has a peer connection.
installNativePeer();
startApprovalDiagnostics();
exposeDesktopHooks();
exposeGatewayHooks();

const start = startRoute(window.location.hash, Boolean(getToken()?.accessToken));
if (start) window.history.replaceState(window.history.state, '', `#${start}`);

const container = document.getElementById('root');
if (container) {
  createRoot(container).render(
    <StrictMode>
      <App />
      <ToastHost />
    </StrictMode>,
  );
}
scheduleBootLoaderRemoval();
