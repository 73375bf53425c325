// The switch between the gateways paired with the account, in relay mode.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import styled from 'styled-components';
import { Check, Network, RefreshCw } from 'lucide-react';
import {
  getRelayGatewayId,
  getRelayTarget,
  listRelayGateways,
  onConnectionChange,
  switchRelayGateway,
  type RelayGatewayEntry,
} from '../../gateway';
import { showToast } from '../../ui/toast';
import { TitleButton } from './TitleButton';

export const RELOAD_AFTER_SWITCH_MS = 700;

type ListState =
  { kind: 'loading' } | { kind: 'failed' } | { kind: 'ready'; gateways: RelayGatewayEntry[] };

interface Props {
  /** The rail (wide layout: the menu opens to the right) or the title bar (narrow: below). */
  placement: 'rail' | 'titleBar';
  /** Re-reads the current target's name when this changes (navigation, sign-in). */
  refreshKey: string;
  reload?: () => void;
}

function targetLabel(): string {
  const target = getRelayTarget();
  return target ? target.name || target.gatewayId : '';
}

export function RelayGatewayMenu({ placement, refreshKey, reload }: Props) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const [list, setList] = useState<ListState>({ kind: 'loading' });
  const [switching, setSwitching] = useState<string | null>(null);
  const [label, setLabel] = useState(targetLabel);
  const [position, setPosition] = useState<{ left: number; top: number; width: number } | null>(
    null,
  );
  const buttonRef = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);

  useEffect(() => setLabel(targetLabel()), [refreshKey]);
  useEffect(() => onConnectionChange(() => setLabel(targetLabel())), []);

  const load = useCallback(async () => {
    setList({ kind: 'loading' });
    try {
      setList({ kind: 'ready', gateways: await listRelayGateways() });
    } catch {
      setList({ kind: 'failed' });
    }
  }, []);

  const place = useCallback(() => {
    const button = buttonRef.current;
    const menu = menuRef.current;
    if (!button) return;
    const vw = window.innerWidth;
    const vh = window.innerHeight;
    const width = Math.min(240, vw - 16);
    const height = menu?.offsetHeight ?? 0;
    const r = button.getBoundingClientRect();
    const clamp = (v: number, lo: number, hi: number) => Math.max(lo, Math.min(v, hi));
    if (placement === 'rail') {
      const left = clamp(r.right + 8, 8, vw - width - 8);
      const top = clamp(r.bottom - height, 8, Math.max(8, vh - height - 8));
      setPosition({ left, top, width });
    } else {
      const left = clamp(r.right - width, 8, vw - width - 8);
      const top = clamp(r.bottom + 8, 8, Math.max(8, vh - height - 8));
      setPosition({ left, top, width });
    }
  }, [placement]);

  useLayoutEffect(() => {
    if (open) place();
  }, [open, list, place]);

  useEffect(() => {
    if (!open) return;
    const onPress = (event: MouseEvent) => {
      const target = event.target as Node;
      if (menuRef.current?.contains(target) || buttonRef.current?.contains(target)) return;
      setOpen(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') setOpen(false);
    };
    window.addEventListener('resize', place);
    document.addEventListener('mousedown', onPress);
    document.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('resize', place);
      document.removeEventListener('mousedown', onPress);
      document.removeEventListener('keydown', onKey);
    };
  }, [open, place]);

  const toggle = () => {
    if (open) {
      setOpen(false);
      return;
    }
    setOpen(true);
    void load();
  };

  const choose = async (gateway: RelayGatewayEntry) => {
    if (switching) return;
    if (gateway.id === getRelayGatewayId()) {
      setOpen(false);
      return;
    }
    const name = gateway.name || gateway.id;
    setSwitching(gateway.id);
    try {
      await switchRelayGateway(gateway);
      setOpen(false);
      showToast(t('layout.relay.switched', { name }), 'success', 1500);
      setTimeout(reload ?? (() => window.location.reload()), RELOAD_AFTER_SWITCH_MS);
    } catch (error) {
      const message = error instanceof Error ? error.message : String(error);
      showToast(t('layout.relay.switchFailed', { message }), 'error', 4000);
    } finally {
      setSwitching(null);
    }
  };

  const title = t('layout.nav.relayGateway') + (label ? ` · ${label}` : '');
  const currentId = getRelayGatewayId();
  const Button = placement === 'rail' ? RailButton : TitleButton;

  return (
    <>
      <Button
        ref={buttonRef}
        title={title}
        aria-label={title}
        aria-haspopup="menu"
        aria-expanded={open}
        $active={open}
        onClick={toggle}
        data-testid="relay-button"
      >
        <Network size={placement === 'rail' ? 20 : 16} />
      </Button>
      {open && (
        <Menu
          ref={menuRef}
          role="menu"
          data-testid="relay-menu"
          style={
            position
              ? { left: position.left, top: position.top, width: position.width }
              : { visibility: 'hidden' }
          }
        >
          <MenuTitle>{t('layout.relay.menuTitle')}</MenuTitle>
          {list.kind === 'loading' && <Note>{t('layout.relay.loading')}</Note>}
          {list.kind === 'failed' && <Note $error>{t('layout.relay.loadFailed')}</Note>}
          {list.kind === 'ready' && list.gateways.length === 0 && (
            <Note>{t('layout.relay.empty')}</Note>
          )}
          {list.kind === 'ready' &&
            list.gateways.map((g) => {
              const name = g.name || g.id;
              const current = g.id === currentId;
              let second = g.id;
              if (switching === g.id) second = t('layout.relay.switching', { name });
              else if (current) second = `${g.id} · ${t('layout.relay.online')}`;
              return (
                <Item
                  key={g.id}
                  role="menuitem"
                  disabled={switching !== null}
                  onClick={() => void choose(g)}
                  data-gateway-id={g.id}
                >
                  <Dot
                    $online={g.online}
                    title={g.online ? t('layout.relay.online') : t('layout.relay.offline')}
                  />
                  <ItemText>
                    <ItemName>{name}</ItemName>
                    <ItemSub>{second}</ItemSub>
                  </ItemText>
                  {current && <Check size={16} />}
                </Item>
              );
            })}
          <Item
            role="menuitem"
            disabled={switching !== null}
            onClick={() => void load()}
            data-testid="relay-refresh"
          >
            <RefreshCw size={14} />
            <ItemText>{t('layout.relay.refresh')}</ItemText>
          </Item>
        </Menu>
      )}
    </>
  );
}

const RailButton = styled.button<{ $active?: boolean }>`
  display: flex;
  align-items: center;
  justify-content: center;
  width: 44px;
  height: 44px;
  margin: 4px auto 0;
  border: none;
  border-radius: 10px;
  cursor: pointer;
  color: ${(p) => (p.$active ? p.theme.primary : p.theme.textSecondary)};
  background: ${(p) => (p.$active ? p.theme.sidebarActive : 'transparent')};
  &:hover {
    background: ${(p) => p.theme.sidebarHover};
    color: ${(p) => p.theme.text};
  }
`;

const Menu = styled.div`
  position: fixed;
  z-index: 1100;
  padding: 6px;
  border-radius: 10px;
  background: ${(p) => p.theme.surface};
  border: 1px solid ${(p) => p.theme.border};
  box-shadow: 0 8px 24px rgba(${(p) => p.theme.shadowRgb}, 0.2);
  max-height: calc(100vh - 16px);
  overflow-y: auto;
`;

const MenuTitle = styled.div`
  padding: 6px 10px 8px;
  font-size: 12px;
  font-weight: 600;
  color: ${(p) => p.theme.textSecondary};
`;

const Note = styled.div<{ $error?: boolean }>`
  padding: 10px;
  font-size: 13px;
  color: ${(p) => (p.$error ? p.theme.error : p.theme.textSecondary)};
`;

const Item = styled.button`
  display: flex;
  width: 100%;
  align-items: center;
  gap: 10px;
  padding: 8px 10px;
  border: none;
  border-radius: 6px;
  background: transparent;
  text-align: left;
  cursor: pointer;
  color: ${(p) => p.theme.text};
  &:hover:not(:disabled) {
    background: ${(p) => p.theme.surfaceHover};
  }
  &:disabled {
    cursor: default;
    opacity: 0.6;
  }
`;

const Dot = styled.span<{ $online: boolean }>`
  width: 8px;
  height: 8px;
  flex: none;
  border-radius: 50%;
  background: ${(p) => (p.$online ? p.theme.success : p.theme.textSecondary)};
`;

const ItemText = styled.span`
  display: flex;
  flex-direction: column;
  flex: 1;
  min-width: 0;
  font-size: 13px;
`;

const ItemName = styled.span`
  overflow: hidden;
  text-overflow: ellipsis;
  white-space: nowrap;
`;

const ItemSub = styled.span`
  font-size: 11px;
  color: ${(p) => p.theme.textSecondary};
  overflow: hidden;
  text-overflow: ellipsis;
  white-space: nowrap;
`;
