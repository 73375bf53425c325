// Shows and controls the desktop of the computer the gateway runs on. The layout keeps this page
// mounted while signed in, so a session goes on while the user visits other pages; signing out
// tells the gateway the session is over before the socket closes.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Maximize2, Minimize2 } from 'lucide-react';
import { useApp } from '../../app-context/appContext';
import { attachInput } from './input';
import { RdPeerSession } from './peer';
import { WebCodecsRenderer } from './renderer';
import { errorMessage, RdSession, statsLine, type RdSnapshot } from './session';
import { clampPercent, formatBytes } from './format';
import * as S from './styles';

type FullscreenElement = HTMLElement & {
  webkitRequestFullscreen?: () => Promise<void> | void;
};
type FullscreenDocument = Document & {
  webkitFullscreenElement?: Element | null;
  webkitExitFullscreen?: () => Promise<void> | void;
};

function documentFullscreenElement(): Element | null {
  const doc = document as FullscreenDocument;
  return doc.fullscreenElement ?? doc.webkitFullscreenElement ?? null;
}

export function RemoteDesktopPage() {
  const { t } = useTranslation();
  const { wsConnected, wsSend, wsSubscribe } = useApp();
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const areaRef = useRef<HTMLDivElement>(null);
  const sessionRef = useRef<RdSession | null>(null);
  const wsRef = useRef({ connected: wsConnected, send: wsSend, subscribe: wsSubscribe });
  wsRef.current = { connected: wsConnected, send: wsSend, subscribe: wsSubscribe };
  const [snapshot, setSnapshot] = useState<RdSnapshot | null>(null);
  const [docFullscreen, setDocFullscreen] = useState(false);
  const [fallbackFullscreen, setFallbackFullscreen] = useState(false);

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    const renderer = new WebCodecsRenderer(canvas);
    const Peer = typeof RTCPeerConnection === 'function' ? RTCPeerConnection : null;
    const session = new RdSession({
      send: (message) => wsRef.current.send(message),
      subscribe: (type, listener) => wsRef.current.subscribe(type, listener),
      wsConnected: () => wsRef.current.connected,
      renderer,
      pictureSize: () => ({ width: canvas.width, height: canvas.height }),
      createPeer: Peer
        ? (iceServers, callbacks) => new RdPeerSession(iceServers, callbacks, Peer)
        : null,
    });
    sessionRef.current = session;
    setSnapshot(session.getSnapshot());
    const offChange = session.onChange(setSnapshot);
    session.start();
    const detachInput = attachInput(canvas, {
      send: (message) => void session.sendInput(message),
      active: () => session.getSnapshot().state === 'active',
    });
    return () => {
      detachInput();
      offChange();
      session.dispose();
      renderer.dispose();
      sessionRef.current = null;
    };
  }, []);

  useEffect(() => {
    sessionRef.current?.setWsConnected(wsConnected);
  }, [wsConnected]);

  useEffect(() => {
    const follow = () => setDocFullscreen(documentFullscreenElement() !== null);
    document.addEventListener('fullscreenchange', follow);
    document.addEventListener('webkitfullscreenchange', follow);
    return () => {
      document.removeEventListener('fullscreenchange', follow);
      document.removeEventListener('webkitfullscreenchange', follow);
    };
  }, []);

  const state = snapshot?.state ?? 'idle';
  const active = state === 'active';

  // The local pointer comes back whenever the picture is not live.
  useEffect(() => {
    if (!active && canvasRef.current) canvasRef.current.style.cursor = '';
  }, [active]);

  const toggleFullscreen = useCallback(() => {
    const doc = document as FullscreenDocument;
    if (documentFullscreenElement()) {
      void Promise.resolve((doc.exitFullscreen ?? doc.webkitExitFullscreen)?.call(doc)).catch(
        () => {},
      );
      return;
    }
    if (fallbackFullscreen) {
      setFallbackFullscreen(false);
      return;
    }
    const area = areaRef.current as FullscreenElement | null;
    const request = area?.requestFullscreen ?? area?.webkitRequestFullscreen;
    if (!area || !request) {
      setFallbackFullscreen(true);
      return;
    }
    try {
      void Promise.resolve(request.call(area)).catch(() => setFallbackFullscreen(true));
    } catch {
      setFallbackFullscreen(true);
    }
  }, [fallbackFullscreen]);

  const session = sessionRef.current;
  const showConnect = state === 'idle' || state === 'error';
  const progress = snapshot?.progress ?? null;
  const stats = snapshot?.stats ? statsLine(snapshot.stats, t) : '';
  const inFullscreen = docFullscreen || fallbackFullscreen;

  let hint: string | null = null;
  if (!progress && !active) {
    hint =
      state === 'error'
        ? t('remoteDesktop.hint.error', {
            message: snapshot?.error ? errorMessage(snapshot.error, t) : '',
          })
        : t(`remoteDesktop.hint.${state}`);
  }

  return (
    <S.Page data-testid="remote-desktop" data-state={state}>
      <S.Header>
        <S.Title>{t('remoteDesktop.title')}</S.Title>
        <S.Badge $state={state} data-testid="rd-badge">
          {t(`remoteDesktop.state.${state}`)}
        </S.Badge>
        <S.Stats data-testid="rd-stats" title={stats}>
          {stats}
        </S.Stats>
        <S.Spacer />
        {showConnect ? (
          <S.Button
            type="button"
            $primary
            data-testid="rd-connect"
            disabled={!wsConnected || !session}
            onClick={() => session?.connect()}
          >
            {wsConnected ? t('remoteDesktop.connect') : t('remoteDesktop.wsDown')}
          </S.Button>
        ) : (
          <S.Button type="button" data-testid="rd-disconnect" onClick={() => session?.disconnect()}>
            {t('remoteDesktop.disconnect')}
          </S.Button>
        )}
        <S.Button
          type="button"
          data-testid="rd-fullscreen"
          title={t('remoteDesktop.fullscreenHint')}
          onClick={toggleFullscreen}
        >
          {inFullscreen ? <Minimize2 size={14} /> : <Maximize2 size={14} />}
          {inFullscreen ? t('remoteDesktop.exitFullscreen') : t('remoteDesktop.fullscreen')}
        </S.Button>
      </S.Header>
      <S.Picture ref={areaRef} $fallback={fallbackFullscreen} data-testid="rd-picture">
        <S.Canvas
          ref={canvasRef}
          tabIndex={0}
          width={0}
          height={0}
          $shown={active}
          data-testid="rd-canvas"
        />
        {fallbackFullscreen && (
          <S.FallbackExit type="button" onClick={toggleFullscreen}>
            {t('remoteDesktop.exitFullscreen')}
          </S.FallbackExit>
        )}
        {progress && (
          <S.Card data-testid="rd-progress">
            <S.CardTitle>
              {progress.phase === 'downloading'
                ? t('remoteDesktop.progress.downloading')
                : t('remoteDesktop.progress.preparing')}
            </S.CardTitle>
            {progress.message && <S.CardMessage>{progress.message}</S.CardMessage>}
            <S.Bar>
              <S.BarFill
                style={{
                  width: `${progress.phase === 'downloading' ? clampPercent(progress.percent) : 0}%`,
                }}
              />
            </S.Bar>
            <S.CardLine>
              <span>
                {progress.phase === 'downloading'
                  ? `${formatBytes(progress.downloadedBytes)} / ${formatBytes(progress.totalBytes)}`
                  : t('remoteDesktop.progress.waiting')}
              </span>
              <span>{Math.round(clampPercent(progress.percent))}%</span>
            </S.CardLine>
          </S.Card>
        )}
        {hint && (
          <S.Hint data-testid="rd-hint" $error={state === 'error'}>
            {hint}
          </S.Hint>
        )}
      </S.Picture>
    </S.Page>
  );
}

export default RemoteDesktopPage;
