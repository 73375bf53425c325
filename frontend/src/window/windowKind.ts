// The route (in the URL fragment) decides the window kind; every other route is the main window.
export type WindowKind = 'pet' | 'game' | 'fileviewer' | 'main';

export function windowKind(hash: string): WindowKind {
  if (/^#\/pet\b/.test(hash)) return 'pet';
  if (/^#\/game\b/.test(hash)) return 'game';
  if (/^#\/fileviewer\b/.test(hash)) return 'fileviewer';
  return 'main';
}
