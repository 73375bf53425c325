// A context menu kept inside the window with an 8 px margin; it closes on a click elsewhere,
// Escape, a wheel movement or when the window loses focus.
import { useLayoutEffect, useEffect, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import styled from 'styled-components';

export interface MenuItem {
  label: string;
  shortcut?: string;
  disabled?: boolean;
  title?: string;
  checked?: boolean;
  onSelect?: () => void;
}

export type MenuEntry = MenuItem | 'separator';

const MARGIN = 8;

const Box = styled.div`
  position: fixed;
  z-index: 1000;
  min-width: 180px;
  padding: 4px;
  border-radius: 8px;
  background: ${({ theme }) => theme.surface};
  border: 1px solid ${({ theme }) => theme.border};
  box-shadow: ${({ theme }) => theme.shadows.popup};
  font-size: 13px;
  color: ${({ theme }) => theme.text};
`;

const Row = styled.button`
  display: flex;
  width: 100%;
  align-items: center;
  gap: 8px;
  padding: 6px 10px;
  border: none;
  border-radius: 5px;
  background: transparent;
  color: inherit;
  font: inherit;
  text-align: left;
  cursor: pointer;
  &:hover:not(:disabled) {
    background: ${({ theme }) => theme.sidebarActive};
  }
  &:disabled {
    opacity: 0.45;
    cursor: default;
  }
  span:first-child {
    width: 14px;
  }
  span.label {
    flex: 1;
  }
  span.key {
    color: ${({ theme }) => theme.textSecondary};
    font-size: 12px;
  }
`;

const Separator = styled.div`
  height: 1px;
  margin: 4px 6px;
  background: ${({ theme }) => theme.border};
`;

export function PopupMenu({
  x,
  y,
  entries,
  onClose,
  header,
  label,
}: {
  x: number;
  y: number;
  entries: MenuEntry[];
  onClose: () => void;
  header?: ReactNode;
  label?: string;
}) {
  const ref = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState({ left: x, top: y });

  useLayoutEffect(() => {
    const box = ref.current?.getBoundingClientRect();
    if (!box) return;
    const left = Math.max(MARGIN, Math.min(x, window.innerWidth - box.width - MARGIN));
    const top = Math.max(MARGIN, Math.min(y, window.innerHeight - box.height - MARGIN));
    setPos({ left, top });
  }, [x, y]);

  useEffect(() => {
    const down = (e: MouseEvent) => {
      if (!ref.current?.contains(e.target as Node)) onClose();
    };
    const key = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    const close = () => onClose();
    window.addEventListener('mousedown', down, true);
    window.addEventListener('keydown', key, true);
    window.addEventListener('wheel', close, true);
    window.addEventListener('blur', close);
    return () => {
      window.removeEventListener('mousedown', down, true);
      window.removeEventListener('keydown', key, true);
      window.removeEventListener('wheel', close, true);
      window.removeEventListener('blur', close);
    };
  }, [onClose]);

  // On the body: a zoomed (transformed) sidebar would otherwise hold and clip the menu.
  return createPortal(
    <Box
      ref={ref}
      role="menu"
      aria-label={label}
      style={pos}
      onContextMenu={(e) => e.preventDefault()}
    >
      {header}
      {entries.map((entry, i) =>
        entry === 'separator' ? (
          <Separator key={`s${i}`} />
        ) : (
          <Row
            key={entry.label}
            role="menuitem"
            disabled={entry.disabled}
            title={entry.title}
            onClick={() => {
              onClose();
              entry.onSelect?.();
            }}
          >
            <span>{entry.checked ? '✓' : ''}</span>
            <span className="label">{entry.label}</span>
            {entry.shortcut && <span className="key">{entry.shortcut}</span>}
          </Row>
        ),
      )}
    </Box>,
    document.body,
  );
}
