// The title bar's gateway menu: how to reach a gateway (direct, relay, automatic), which relayed
// gateway, and which direct address.
import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { Check } from 'lucide-react';
import {
  LOCAL_GATEWAY_URL,
  getRelayTarget,
  type ConnectionMode,
  type GatewayConfigEntry,
  type RelayGatewayEntry,
  type ResolvedMode,
} from '../../gateway';
import type { Installed, LoginPanel } from './gatewayFlow';
import {
  Dot,
  Menu,
  MenuAnchor,
  MenuButton,
  MenuDivider,
  MenuItem,
  MenuNote,
  MenuSection,
  SmallButton,
} from './styles';

export interface GatewayMenuProps {
  open: boolean;
  setOpen(open: boolean): void;
  mode: ConnectionMode;
  resolvedMode: ResolvedMode | null;
  currentUrl: string;
  configs: GatewayConfigEntry[];
  installed: Installed;
  relayGateways: RelayGatewayEntry[];
  relayMessage: string;
  selectedTargetId: string | null;
  onSelectMode(mode: ConnectionMode): void;
  onSelectTarget(entry: RelayGatewayEntry): void;
  onRefreshTargets(): void;
  onSelectAddress(url: string): void;
  onRemoveConfig(id: string): void;
  onOpenPanel(panel: LoginPanel): void;
}

/** The text on the menu button. */
export function gatewayMenuLabel(
  props: Pick<
    GatewayMenuProps,
    'mode' | 'resolvedMode' | 'currentUrl' | 'configs' | 'installed' | 'relayGateways'
  >,
  t: (key: string) => string,
): string {
  const { mode, resolvedMode, currentUrl, configs, installed, relayGateways } = props;
  if (mode === 'relay' || (mode === 'auto' && resolvedMode === 'relay')) {
    const target = getRelayTarget();
    if (!target) return t('login.relay.selectGateway');
    const listed = relayGateways.find((g) => g.id === target.gatewayId);
    const name = listed?.name || target.name || target.gatewayId;
    return `${name} (${t('login.relay.suffix')})`;
  }
  if (installed === 'no') return t('login.gateway.noDefaultGateway');
  if (currentUrl === LOCAL_GATEWAY_URL) return t('login.gateway.defaultGateway');
  return configs.find((c) => c.url === currentUrl)?.name || currentUrl;
}

const MODES: ConnectionMode[] = ['direct', 'relay', 'auto'];

export function GatewayMenu(props: GatewayMenuProps) {
  const { t } = useTranslation();
  const anchor = useRef<HTMLDivElement | null>(null);
  const { open, setOpen, mode, resolvedMode, currentUrl, configs, installed } = props;

  useEffect(() => {
    if (!open) return;
    const onPress = (event: MouseEvent) => {
      if (anchor.current && !anchor.current.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [open, setOpen]);

  const check = (on: boolean) => <span className="check">{on ? <Check size={14} /> : null}</span>;

  return (
    <MenuAnchor ref={anchor}>
      <MenuButton
        type="button"
        data-testid="gateway-menu-button"
        title={t('login.gateway.menu')}
        onClick={() => setOpen(!open)}
      >
        <span aria-hidden>⚙️</span>
        <span className="label">{gatewayMenuLabel(props, t)}</span>
        <span aria-hidden>{open ? '▲' : '▼'}</span>
      </MenuButton>
      {open ? (
        <Menu role="menu" data-testid="gateway-menu">
          <MenuSection>{t('login.mode.title')}</MenuSection>
          {MODES.map((m) => (
            <MenuItem key={m} role="menuitemradio" onClick={() => props.onSelectMode(m)}>
              {check(mode === m)}
              <span className="grow">{t(`login.mode.${m}`)}</span>
            </MenuItem>
          ))}
          {mode === 'auto' && resolvedMode ? (
            <MenuNote>
              {t('login.mode.activeLink', { link: t(`login.mode.${resolvedMode}`) })}
            </MenuNote>
          ) : null}

          {mode !== 'direct' ? (
            <>
              <MenuDivider />
              <MenuSection>{t('login.relay.target')}</MenuSection>
              {props.relayGateways.map((g) => (
                <MenuItem key={g.id} role="menuitemradio" onClick={() => props.onSelectTarget(g)}>
                  {check(props.selectedTargetId === g.id)}
                  <Dot $online={g.online} />
                  <span className="grow">{g.name || g.id}</span>
                </MenuItem>
              ))}
              {props.relayMessage ? <MenuNote>{props.relayMessage}</MenuNote> : null}
              <MenuItem role="menuitem" onClick={props.onRefreshTargets}>
                {check(false)}
                <span className="grow">{t('login.relay.refresh')}</span>
              </MenuItem>
            </>
          ) : null}

          {mode !== 'relay' ? (
            <>
              <MenuDivider />
              <MenuSection>{t('login.gateway.directAddress')}</MenuSection>
              {installed === 'no' ? (
                <MenuItem
                  role="menuitem"
                  $warning
                  onClick={() => props.onOpenPanel('gatewayInstall')}
                >
                  {check(false)}
                  <span className="grow">⚠️ {t('login.gateway.install')}</span>
                </MenuItem>
              ) : (
                <MenuItem
                  role="menuitemradio"
                  onClick={() => props.onSelectAddress(LOCAL_GATEWAY_URL)}
                >
                  {check(currentUrl === LOCAL_GATEWAY_URL)}
                  <span className="grow">{t('login.gateway.defaultGateway')}</span>
                </MenuItem>
              )}
              {configs.map((c) => (
                <MenuItem
                  key={c.id}
                  role="menuitemradio"
                  title={c.url}
                  onClick={() => props.onSelectAddress(c.url)}
                >
                  {check(currentUrl === c.url)}
                  <span className="grow">{c.name}</span>
                  <SmallButton
                    type="button"
                    onClick={(event) => {
                      event.stopPropagation();
                      props.onRemoveConfig(c.id);
                    }}
                  >
                    {t('common.delete')}
                  </SmallButton>
                </MenuItem>
              ))}
              <MenuItem role="menuitem" onClick={() => props.onOpenPanel('addConfig')}>
                {check(false)}
                <span className="grow">+ {t('login.gateway.addConfig')}</span>
              </MenuItem>
            </>
          ) : null}
        </Menu>
      ) : null}
    </MenuAnchor>
  );
}
