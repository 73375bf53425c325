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

/**
 * Where a page opened on the bare main route ("index.html", "#/") starts: the screen the
 * catch-all route would redirect it to. Redirecting there before the first render spares the
 * window an empty first frame and the redirect's render after it. Null: start where it is.
 */
export function startRoute(hash: string, hasToken: boolean): string | null {
  const path = hashPath(hash);
  if (path !== '' && path !== '/') return null;
  return hasToken ? '/home' : '/login';
}
