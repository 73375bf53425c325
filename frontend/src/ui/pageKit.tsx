// The page kit's widgets, shared by the list screens: the back button, the icon with its initial
// and a titled section.
import type { ReactNode } from 'react';
import styled from 'styled-components';
import { ArrowLeft } from 'lucide-react';
import { Card } from './pageKitStyles';

const IconButton = styled.button`
  flex: 0 0 auto;
  width: 34px;
  height: 34px;
  display: inline-flex;
  align-items: center;
  justify-content: center;
  gap: 6px;
  border-radius: 10px;
  border: 1px solid ${({ theme }) => theme.border};
  background: ${({ theme }) => theme.surface};
  color: ${({ theme }) => theme.text};
  cursor: pointer;
  &:hover {
    border-color: ${({ theme }) => theme.primary};
    color: ${({ theme }) => theme.primary};
  }
`;

export function BackButton({ label, onClick }: { label: string; onClick: () => void }) {
  return (
    <IconButton type="button" aria-label={label} title={label} onClick={onClick}>
      <ArrowLeft size={18} />
    </IconButton>
  );
}

// ---- the icon ----

const IconBox = styled.div<{ $size: number }>`
  flex: 0 0 auto;
  width: ${(p) => p.$size}px;
  height: ${(p) => p.$size}px;
  border-radius: ${(p) => Math.round(p.$size / 4)}px;
  display: flex;
  align-items: center;
  justify-content: center;
  overflow: hidden;
  background: ${({ theme }) => theme.primaryGradient};
  color: ${({ theme }) => theme.onPrimary};
  font-size: ${(p) => Math.round(p.$size * 0.45)}px;
  font-weight: 600;
  img {
    width: 100%;
    height: 100%;
    object-fit: cover;
  }
`;

/**
 * The skill's picture, or the upper-cased first letter of its name. `pictureWhen` decides
 * whether the icon field is used as a picture.
 */
export function SkillIcon({
  name,
  icon,
  size = 44,
  pictureWhen = (value) => value.startsWith('http'),
}: {
  name: string;
  icon?: string;
  size?: number;
  pictureWhen?: (icon: string) => boolean;
}) {
  const picture = icon && pictureWhen(icon) ? icon : undefined;
  const initial = Array.from(String(name ?? '').trim())[0]?.toUpperCase() ?? '?';
  return (
    <IconBox $size={size} aria-hidden="true">
      {picture ? <img src={picture} alt="" referrerPolicy="no-referrer" /> : initial}
    </IconBox>
  );
}

/** A small line of figures under a name: rating, installs. */

export function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <SectionCard as="section" aria-label={title}>
      <h2>{title}</h2>
      {children}
    </SectionCard>
  );
}

const SectionCard = styled(Card)`
  padding: 18px 20px;
  display: flex;
  flex-direction: column;
  gap: 12px;
  h2 {
    font-size: 15px;
    font-weight: 600;
  }
`;
