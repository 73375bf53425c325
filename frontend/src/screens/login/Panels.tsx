// The login screen's panels over a dimmed backdrop.
import { useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Check } from 'lucide-react';
import type { RelayGatewayEntry } from '../../gateway';
import { openExternal } from '../../platform';
import { getInstallGuideUrl } from '../../config/runtimeConfig';
import {
  Backdrop,
  ConfirmButton,
  Dot,
  Input,
  Panel,
  PanelActions,
  SecondaryButton,
  TargetRow,
} from './styles';

export function PanelFrame({
  name,
  view,
  onBackdrop,
  children,
}: {
  name: string;
  /** Which state of the panel shows, for panels with several. */
  view?: string;
  onBackdrop?: () => void;
  children: ReactNode;
}) {
  return (
    <Backdrop
      data-testid="login-panel-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onBackdrop?.();
      }}
    >
      <Panel role="dialog" aria-modal="true" data-panel={name} data-view={view}>
        {children}
      </Panel>
    </Backdrop>
  );
}

export function AddConfigPanel({
  isPackaged,
  onAdd,
  onClose,
}: {
  isPackaged: boolean;
  /** Answers whether the entry was taken (a blank name or an address without host is not). */
  onAdd(name: string, url: string): boolean;
  onClose(): void;
}) {
  const { t } = useTranslation();
  const [name, setName] = useState('');
  const [url, setUrl] = useState('http://');
  return (
    <PanelFrame name="addConfig" onBackdrop={onClose}>
      <h2>{t('login.gateway.addConfig')}</h2>
      <label>
        {t('login.gateway.name')}
        <Input
          value={name}
          autoFocus
          placeholder={t('login.gateway.namePlaceholder')}
          onChange={(e) => setName(e.target.value)}
        />
      </label>
      <label>
        {t('login.gateway.address')}
        <Input
          value={url}
          placeholder="http://localhost:3001"
          onChange={(e) => setUrl(e.target.value)}
        />
      </label>
      {isPackaged ? (
        <p>{t('login.gateway.installGuideMsixHint')}</p>
      ) : (
        <a
          href={getInstallGuideUrl()}
          onClick={(event) => {
            event.preventDefault();
            void openExternal(getInstallGuideUrl()).catch(() => {});
          }}
        >
          {t('login.gateway.howToInstall')}
        </a>
      )}
      <PanelActions>
        <SecondaryButton type="button" onClick={onClose}>
          {t('common.cancel')}
        </SecondaryButton>
        <ConfirmButton
          type="button"
          onClick={() => {
            if (onAdd(name, url)) {
              setName('');
              setUrl('http://');
            }
          }}
        >
          {t('common.confirm')}
        </ConfirmButton>
      </PanelActions>
    </PanelFrame>
  );
}

function targetLine(g: RelayGatewayEntry, t: (key: string) => string): string {
  let line = g.online ? t('login.relayTarget.online') : t('login.relayTarget.offline');
  if (g.platform) line += ` · ${g.platform}`;
  if (g.version) line += ` · v${g.version}`;
  return line;
}

export function RelayTargetPanel({
  candidates,
  chosen,
  busy,
  onChoose,
  onCancel,
  onConfirm,
}: {
  candidates: RelayGatewayEntry[];
  chosen: string | null;
  busy: boolean;
  onChoose(id: string): void;
  onCancel(): void;
  onConfirm(): void;
}) {
  const { t } = useTranslation();
  return (
    // Deliberately not closed by a click beside it: the kept credentials wait for an answer.
    <PanelFrame name="relayTarget">
      <h2>{t('login.relayTarget.title')}</h2>
      <p>{t('login.relayTarget.text')}</p>
      <div style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
        {candidates.map((g) => (
          <TargetRow
            key={g.id}
            type="button"
            $chosen={chosen === g.id}
            disabled={!g.online}
            onClick={() => onChoose(g.id)}
          >
            <Dot $online={g.online} />
            <span className="text">
              <span className="name">{g.name || g.id}</span>
              <span className="line">{targetLine(g, t)}</span>
            </span>
            {chosen === g.id ? <Check className="check" size={16} /> : null}
          </TargetRow>
        ))}
      </div>
      <PanelActions>
        <SecondaryButton type="button" onClick={onCancel}>
          {t('common.cancel')}
        </SecondaryButton>
        <ConfirmButton type="button" disabled={!chosen || busy} onClick={onConfirm}>
          {busy ? t('common.loading') : t('login.relayTarget.confirm')}
        </ConfirmButton>
      </PanelActions>
    </PanelFrame>
  );
}
