// The document frame: renders a Word document or a presentation fed by the page and keeps it
// inert. Its page forbids scripts of the document and every request (see docframe.html); the
// command bridge is never given to it. Links never navigate: web and mail links are handed to
// the page, every other target is removed. The page is told only the phase, the slide count and
// an error text.
import type { FrameMessage, FrameRequest } from './protocol';
import { labelSlides, slideZoom, SLIDE_HEIGHT, SLIDE_WIDTH } from './slides';

// Should a bridge ever be given to every frame, this one drops it before anything else runs.
Reflect.deleteProperty(window, '__VELMARO__');
Reflect.deleteProperty(window, '__VELMARO_IPC__');

const root = document.getElementById('document')!;
const OUTSIDE = /^(https?:|mailto:)/i;

// An opaque origin cannot be named: "*" it is, and the page checks the source.
function post(message: FrameMessage) {
  window.parent.postMessage(message, '*');
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

function cleanLinks() {
  for (const link of Array.from(root.querySelectorAll('a[href]'))) {
    const href = link.getAttribute('href') ?? '';
    if (href.startsWith('#')) continue;
    if (!OUTSIDE.test(href.trim())) link.removeAttribute('href');
  }
}

document.addEventListener(
  'click',
  (event) => {
    const link = (event.target as Element | null)?.closest?.('a');
    if (!link) return;
    const href = link.getAttribute('href') ?? '';
    if (href.startsWith('#')) return;
    event.preventDefault();
    if (OUTSIDE.test(href.trim())) post({ phase: 'link', href: href.trim() });
  },
  true,
);

const STYLE = `
  html, body { margin: 0; }
  body { font-family: system-ui, sans-serif; }
  body.pptx { padding: 16px 24px 24px; box-sizing: border-box; }
  body.pptx .pptx-preview-wrapper { background: transparent !important; }
  .fv-ppt-page-no { text-align: center; font-size: 13px; line-height: 28px; margin-bottom: 12px; color: #64748b; }
  .pptx-preview-slide-wrapper { box-shadow: 0 2px 10px rgba(0, 0, 0, 0.18); }
  body.dark { background: #1b1b1f; }
  body.dark.docx .docx-preview-root-wrapper { background: #1b1b1f; }
  body.dark.docx .docx-preview-root-wrapper > section.docx-preview-root { filter: invert(1) hue-rotate(180deg); }
  body.dark.docx .docx-preview-root img, body.dark.docx .docx-preview-root svg,
  body.dark.docx .docx-preview-root canvas, body.dark.docx .docx-preview-root video {
    filter: invert(1) hue-rotate(180deg);
  }
  body.dark .fv-ppt-page-no { color: #a1a1aa; }
`;
const style = document.createElement('style');
style.textContent = STYLE;
document.head.append(style);

function setTheme(dark: boolean) {
  document.documentElement.style.colorScheme = dark ? 'dark' : 'light';
  document.body.classList.toggle('dark', dark);
}

async function renderDocx(bytes: ArrayBuffer) {
  const { renderAsync } = await import('docx-preview');
  await renderAsync(new Blob([bytes]), root, undefined, {
    className: 'docx-preview-root',
    inWrapper: true,
    ignoreWidth: false,
    ignoreHeight: false,
    breakPages: true,
    experimental: false,
  });
  cleanLinks();
  post({ phase: 'rendered' });
}

// The slides are drawn at 1280 × 720 and the list is scaled to the frame's width.
let fitSlides: ResizeObserver | null = null;

async function renderPptx(bytes: ArrayBuffer) {
  const { init } = await import('pptx-preview');
  const previewer = init(root, { width: SLIDE_WIDTH, height: SLIDE_HEIGHT, mode: 'list' });
  await previewer.preview(bytes);
  const wrapper = root.querySelector<HTMLElement>('.pptx-preview-wrapper');
  const labelled = wrapper ? labelSlides(wrapper) : 0;
  cleanLinks();
  fitSlides?.disconnect();
  fitSlides = new ResizeObserver(() => {
    root.style.setProperty('zoom', String(slideZoom(document.documentElement.clientWidth)));
  });
  fitSlides.observe(document.documentElement);
  post({ phase: 'rendered', slideCount: previewer.slideCount || labelled });
}

window.addEventListener('message', (event: MessageEvent<FrameRequest>) => {
  if (event.source !== window.parent) return;
  const request = event.data;
  if (request?.type === 'theme') {
    setTheme(request.dark === true);
    return;
  }
  if (request?.type !== 'render' || !(request.bytes instanceof ArrayBuffer)) return;
  root.replaceChildren();
  setTheme(request.dark === true);
  document.body.classList.add(request.kind === 'pptx' ? 'pptx' : 'docx');
  const render = request.kind === 'pptx' ? renderPptx : renderDocx;
  render(request.bytes).catch((error: unknown) =>
    post({ phase: 'error', error: errorText(error) }),
  );
});

post({ phase: 'ready' });
