// The pet page's look: a transparent window, the draggable container, the character's body with
// its shadows and animations, and the sparkles of a reaction.
import styled, { createGlobalStyle, css, keyframes } from 'styled-components';
import { CHARACTER_SIZE } from './layout';

export const PageStyle = createGlobalStyle`
  html, body, #root {
    background: transparent !important;
    overflow: hidden !important;
    margin: 0;
    width: 100%;
    height: 100%;
  }
  ::-webkit-scrollbar { display: none; }
`;

const wiggle = keyframes`0%, 100% { rotate: -3deg; } 50% { rotate: 3deg; }`;
const bounce = keyframes`0% { transform: scale(1); } 30% { transform: scale(1.12, 0.9); } 60% { transform: scale(0.95, 1.06); } 100% { transform: scale(1); }`;
const rise = keyframes`0% { opacity: 0; transform: translateY(0) scale(0.6); } 30% { opacity: 1; } 100% { opacity: 0; transform: translateY(-40px) scale(1.1); }`;

export const Container = styled.div<{ $dragging: boolean }>`
  position: fixed;
  inset: 0;
  overflow: hidden;
  user-select: none;
  font-family: -apple-system, 'PingFang SC', 'Microsoft YaHei', 'Noto Sans CJK SC', sans-serif;
  cursor: ${({ $dragging }) => ($dragging ? 'grabbing' : 'grab')};
`;

/**
 * A soft round shadow 6 px below the character's body, fading over `blur` px either side of
 * its edge: the round model's body (36 px in radius, a little below the box's
 * middle) or the 2D picture's full circle.
 */
function shadow(flat: boolean, color: string, clear: string, blur: number) {
  const [radius, at] = flat
    ? [CHARACTER_SIZE / 2, '50% calc(50% + 6px)']
    : [36, '52% calc(57% + 6px)'];
  return `radial-gradient(circle ${radius + blur}px at ${at}, ${color} ${radius - blur}px, ${clear} ${radius + blur}px)`;
}

export const Body = styled.div<{
  $flat: boolean;
  $centred: boolean;
  $flipped: boolean;
  $dragging: boolean;
  $bouncing: boolean;
}>`
  position: absolute;
  width: ${CHARACTER_SIZE}px;
  height: ${CHARACTER_SIZE}px;
  ${({ $flipped }) => ($flipped ? 'top: 10px;' : 'bottom: 10px;')}
  ${({ $centred }) =>
    $centred
      ? css`
          left: 50%;
          margin-left: -${CHARACTER_SIZE / 2}px;
        `
      : 'right: 10px;'}
  /* It floats and swells on the pet's frames (useBodyMotion), in a layer of its own. */
  will-change: translate, scale;
  isolation: isolate;
  /* The soft shadow under the body, and its violet twin shown on hover: gradients painted once.
     A drop-shadow filter would be worked out again for every frame the 3D canvas draws, which
     in a webview without a GPU cost more than drawing the model itself. */
  &::before,
  &::after {
    content: '';
    position: absolute;
    inset: 0;
    z-index: -1;
    pointer-events: none;
    transition: opacity 0.2s;
  }
  &::before {
    background: ${({ $flat }) => shadow($flat, 'rgba(40, 30, 80, 0.25)', 'rgba(40, 30, 80, 0)', 10)};
  }
  &::after {
    opacity: 0;
    background: ${({ $flat }) =>
      shadow($flat, 'rgba(124, 92, 255, 0.55)', 'rgba(124, 92, 255, 0)', 14)};
  }
  &:hover::before {
    opacity: 0;
  }
  &:hover::after {
    opacity: 1;
  }
  > .pet-inner {
    width: 100%;
    height: 100%;
    ${({ $dragging }) =>
      $dragging &&
      css`
        animation: ${wiggle} 0.2s ease-in-out infinite;
      `}
    ${({ $bouncing, $dragging }) =>
      $bouncing &&
      !$dragging &&
      css`
        animation: ${bounce} 0.5s ease-out;
      `}
  }
`;

export const Sparkle = styled.span<{ $delay: number; $left: number }>`
  position: absolute;
  top: 10px;
  left: ${({ $left }) => $left}%;
  font-size: 18px;
  opacity: 0;
  pointer-events: none;
  animation: ${rise} 1s ease-out ${({ $delay }) => $delay}s forwards;
`;
