// The message list of a page as a static page with the same CSS, for the benchmarks' plain peer.
// Runs in the page (chromium evaluates it there; the WebKitGTK driver imports it), so it must
// stand alone.

/** The list of `doc` (the page's own document by default) as a whole static HTML document. */
export function staticCopy(doc) {
  const from = doc ?? document;
  // The rules as the page holds them: a built page inserts its component styles through the
  // style sheet objects, which leaves their <style> elements empty.
  const rules = [...from.styleSheets].flatMap((sheet) => {
    try {
      return [...sheet.cssRules].map((rule) => rule.cssText);
    } catch {
      return [];
    }
  });
  const styles = `<style>${rules.join("\n")}</style>`;
  const list = from.querySelector(".message-list");
  // The list takes its font size from the box around it (the chat's font scale), which the copy
  // leaves out: without it the copy's text would be the page's default size, and every row taller.
  const fontSize = from.defaultView.getComputedStyle(
    list.parentElement,
  ).fontSize;
  return `<!doctype html><html><head>${styles}</head><body style="margin:0"><div style="height:100vh;display:flex;flex-direction:column;font-family:sans-serif;font-size:${fontSize}">${list.outerHTML}</div></body></html>`;
}
