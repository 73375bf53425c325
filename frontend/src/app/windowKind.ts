// The route (in the URL fragment) decides the window kind; every other route is the main window.
export type WindowKind = 'pet' | 'game' | 'fileviewer' | 'main';

/** The path of a hash route: "#/game?mode=go" → "/game". */
export function hashPath(hash: string): string {
  const route = hash.startsWith('#') ? hash.slice(1) : hash;
  const end = route.search(/[?#]/);
  return end < 0 ? route : route.slice(0, end);
}

// The pet page has no sub-routes, so only its exact path counts; the game and the file viewer
// take anything after their prefix.
export function windowKind(hash: string): WindowKind {
  const path = hashPath(hash);
  if (path === '/pet') return 'pet';
  if (path.startsWith('/game')) return 'game';
  if (path.startsWith('/fileviewer')) return 'fileviewer';
  return 'main';
}
