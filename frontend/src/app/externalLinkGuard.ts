// Clicks on links to outside web sites. The site replaces the app inside the main window, so the
// user is told how to come back (the first two times) and the window gets its native frame to
// be moved and closed by; the app's next mount takes the frame away again.
import i18n from '../i18n';
import { MAKER_DOMAIN } from '../config/makerSite';
import { isMainWindow, windowShell } from '../platform';
import { readStored, writeStored } from '../gateway/storage';
import { showConfirm } from '../ui/confirm';
import { showToast } from '../ui/toast';

export const PROMPT_COUNT_KEY = 'external_link_prompt_count';
export const PROMPTS_BEFORE_SILENCE = 2;

/**
 * Whether the address leaves the app for someone else's site: http(s) links whose host is not the
 * maker's domain or one of its subdomains. The host is parsed, so a look-alike such as
 * "quorvel.com.evil.test" or the domain in a query is still outside; loopback hosts are outside.
 */
export function isOutsideLink(href: string | null, makerDomain = MAKER_DOMAIN): boolean {
  if (!href || !/^https?:\/\//i.test(href)) return false;
  let host: string;
  try {
    host = new URL(href).hostname.toLowerCase().replace(/\.$/, '');
  } catch {
    return false;
  }
  const domain = makerDomain.toLowerCase();
  return !(host === domain || host.endsWith(`.${domain}`));
}

/** Accepted prompts so far; a missing or unreadable value counts as 0. */
export function promptCount(): number {
  const value = Number.parseInt(readStored(PROMPT_COUNT_KEY), 10);
  return Number.isFinite(value) && value > 0 ? value : 0;
}

let generatingCheck: () => boolean = () => false;

/** The session model tells the guard whether any session is generating. */
export function setGeneratingCheck(check: () => boolean): void {
  generatingCheck = check;
}

/** How long a link waits for the frame before it is followed anyway. */
export const FRAME_WAIT_MS = 1000;

// Leaving the page cancels a command still on its way, so the link is followed only once the
// frame call has been answered (or has taken too long).
function showFrame(): Promise<void> {
  if (!isMainWindow()) return Promise.resolve();
  return Promise.race([
    windowShell.setDecorations(true).catch(() => {}),
    new Promise<void>((resolve) => setTimeout(resolve, FRAME_WAIT_MS)),
  ]);
}

// The click replayed after the guard let it through.
let passing: HTMLAnchorElement | null = null;

function follow(anchor: HTMLAnchorElement): void {
  passing = anchor;
  anchor.click();
}

function backShortcut(): string {
  const platform = typeof navigator === 'undefined' ? '' : navigator.platform.toLowerCase();
  return i18n.t(
    platform.includes('mac')
      ? 'common.externalLink.macShortcut'
      : 'common.externalLink.windowsShortcut',
  );
}

let installed = false;

function onClick(event: MouseEvent): void {
  const target = event.target;
  if (!(target instanceof Element)) return;
  const anchor = target.closest('a');
  if (!anchor || event.defaultPrevented) return;
  if (passing === anchor) {
    // The click we replay after the user agreed.
    passing = null;
    return;
  }
  if (!isOutsideLink(anchor.getAttribute('href'))) return;

  if (generatingCheck()) {
    event.preventDefault();
    showToast(i18n.t('common.externalLink.loadingTip'), 'warning', 3000);
    return;
  }
  const count = promptCount();
  event.preventDefault();
  if (count >= PROMPTS_BEFORE_SILENCE) {
    void showFrame().then(() => follow(anchor));
    return;
  }
  const title = i18n.t('common.externalLink.title');
  void showConfirm({
    title,
    message: `${title}\n\n${i18n.t('common.externalLink.returnTip')}${backShortcut()}`,
    type: 'info',
  }).then((agreed) => {
    if (!agreed) return;
    writeStored(PROMPT_COUNT_KEY, String(count + 1));
    void showFrame().then(() => follow(anchor));
  });
}

/** Installs the guard on the document once per page. */
export function installExternalLinkGuard(doc: Document = document): void {
  if (installed) return;
  installed = true;
  doc.addEventListener('click', onClick);
}
