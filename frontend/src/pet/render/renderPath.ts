// Whether the pet's frames are costly here: drawn by a software renderer (no GPU, as in a virtual
// machine or a remote session), where every pixel and every pass is processor time. The renderer's
// name says so where the engine tells it; the WebKit webview names every renderer "Apple GPU", so
// otherwise the cost of a frame, measured once the character is in the scene, decides.

const SOFTWARE_NAMES = /llvmpipe|softpipe|swiftshader|swrast|software/i;

/**
 * A frame of the character takes well under a millisecond on any GPU; a software renderer takes
 * several, many more on a busy processor.
 */
export const COSTLY_FRAME_MS = 4;

/** True or false when the renderer's name tells; null when it does not (masked or absent). */
export function softwareByName(gl: WebGLRenderingContext | WebGL2RenderingContext): boolean | null {
  const info = gl.getExtension('WEBGL_debug_renderer_info');
  const name = info ? String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL) ?? '') : '';
  if (SOFTWARE_NAMES.test(name)) return true;
  // A masked name ("Apple GPU" in WebKit) or none at all tells nothing.
  if (!name || /^apple gpu$/i.test(name)) return null;
  return false;
}

/**
 * The least time of a few frames drawn with `draw`, each waited for to the end (ms). The first
 * frame compiles the shaders and does not count.
 */
export function frameCost(draw: () => void, finish: () => void, frames = 3): number {
  draw();
  finish();
  let least = Infinity;
  for (let i = 0; i < frames; i++) {
    const start = performance.now();
    draw();
    finish();
    least = Math.min(least, performance.now() - start);
  }
  return least;
}
