// The pet window's sizes and the figures its page shows, as plain functions.
import type { PlanStep } from '../chat';

export const BASE_SIZE = 165;
export const STATUS_EXTRA_WIDTH = 48;
export const CHAT_WIDTH = 445;
export const CHAT_MAX_HEIGHT = 400;
export const CHARACTER_SIZE = 145;

export type Anchor = 'top-right' | 'bottom-right' | 'bottom-center';

export interface WindowRequest {
  width: number;
  height: number;
  anchor: Anchor;
}

/** Logical size → the physical pixels the native side is asked for. */
export function toPhysical(request: WindowRequest, scale: number): WindowRequest {
  return {
    width: Math.round(request.width * scale),
    height: Math.round(request.height * scale),
    anchor: request.anchor,
  };
}

export function baseWidth(statusShown: boolean): number {
  return BASE_SIZE + (statusShown ? STATUS_EXTRA_WIDTH : 0);
}

/** The window height while the chat panel of height `panel` is open. */
export function chatHeight(panel: number): number {
  return Math.min(CHAT_MAX_HEIGHT, Math.max(BASE_SIZE, panel + 20));
}

/** Whether the panel must open downward: too little room above the window. */
export function shouldFlip(outerY: number, scale: number, height: number): boolean {
  return outerY / scale < height + 8;
}

/** The window around an open menu of the given size. */
export function menuWindow(menuWidth: number, containerBottom: number, menuTop: number) {
  return {
    width: Math.max(BASE_SIZE, Math.ceil(menuWidth) + 20),
    height: Math.max(BASE_SIZE, Math.ceil(containerBottom - menuTop) + 10),
    anchor: 'bottom-center' as const,
  };
}

export function elapsedParts(seconds: number): { h: number; m: number; s: number } {
  const total = Math.max(0, Math.floor(seconds));
  return { h: Math.floor(total / 3600), m: Math.floor((total % 3600) / 60), s: total % 60 };
}

/** The translation key and values of an elapsed time. */
export function elapsedText(seconds: number): [string, { h: number; m: number; s: number }] {
  const parts = elapsedParts(seconds);
  if (parts.h > 0) return ['pet.chat.elapsedHMS', parts];
  if (parts.m > 0) return ['pet.chat.elapsedMS', parts];
  return ['pet.chat.elapsedS', parts];
}

export interface PlanFigures {
  total: number;
  done: number;
  running: number;
  ratio: number;
  inProgress: boolean;
}

export function planFigures(plan: readonly PlanStep[]): PlanFigures {
  const total = plan.length;
  const done = plan.filter((s) => s.status === 'completed').length;
  const running = plan.filter((s) => s.status === 'in_progress').length;
  const ratio = total === 0 ? 0 : Math.min(1, (done + 0.5 * running) / total);
  return { total, done, running, ratio, inProgress: total > 0 && done < total };
}

/** The badge's working state shows only while the pet stands in for a hidden main window. */
export function statusShown(
  desktop: boolean,
  alwaysOnTop: boolean,
  mainVisible: boolean | null,
  loading: boolean,
): boolean {
  return (desktop ? alwaysOnTop && mainVisible === false : true) && loading;
}
