// The slide list of a presentation in the document frame: its scale to the pane and the number
// under every slide. Plain DOM work, apart from the frame so it can be tested.

/** The renderer's slide size; every slide is drawn at this size, then scaled as a whole. */
export const SLIDE_WIDTH = 1280;
export const SLIDE_HEIGHT = 720;
/** The pane keeps this much of its width free beside the slides (both sides together). */
const SIDE_ROOM = 48;

/** The list's scale in a pane `width` pixels wide. */
export function slideZoom(width: number): number {
  const zoom = (width - SIDE_ROOM) / SLIDE_WIDTH;
  if (!Number.isFinite(zoom)) return 1;
  return Math.min(1.6, Math.max(0.3, zoom));
}

const SLIDE = 'pptx-preview-slide-wrapper';
export const LABEL = 'fv-ppt-page-no';

/**
 * Puts "n / total" under every slide of the renderer's wrapper that has none yet and lets the
 * wrapper grow with its slides; running it again adds nothing. Answers the number of slides.
 */
export function labelSlides(wrapper: HTMLElement): number {
  wrapper.style.height = 'auto';
  wrapper.style.overflow = 'visible';
  const slides = Array.from(wrapper.children).filter(
    (child): child is HTMLElement =>
      child instanceof HTMLElement && (child.getAttribute('class') ?? '').includes(SLIDE),
  );
  slides.forEach((slide, i) => {
    if (slide.dataset.fvPage) return;
    slide.dataset.fvPage = String(i + 1);
    const label = document.createElement('div');
    label.className = LABEL;
    label.textContent = `${i + 1} / ${slides.length}`;
    slide.after(label);
  });
  return slides.length;
}
