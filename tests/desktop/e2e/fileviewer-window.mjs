// Opens the file viewer window of a running program and shows its page in Chinese, with `dir` as
// the only recent folder; the session ends up in that window.
export async function openFileViewer(s, dir) {
  await s.invoke("open_fileviewer_window");
  const viewer = await s.until(
    async () => {
      for (const h of await s.handles()) {
        await s.switchTo(h);
        if ((await s.exec(() => location.hash)).startsWith("#/fileviewer"))
          return h;
      }
      return null;
    },
    "the file viewer window",
    60000,
  );
  await s.switchTo(viewer);
  await s.exec((d) => {
    localStorage.setItem("quorvel.language", "zh-CN");
    localStorage.setItem("quorvel:fileviewer:recent-dirs", JSON.stringify([d]));
    location.reload();
  }, dir);
  await s.until(
    () =>
      s.exec(() => !!document.querySelector("[data-testid=workspace-button]")),
    "the page",
    60000,
  );
}

// Opens `dir` from the title bar's recent folders menu of the file viewer page.
export async function openRecentFolder(s, dir) {
  // The page may still be settling after its reload: the button is clicked once it is there.
  await s.until(
    () =>
      s.exec(() => {
        const button = document.querySelector("[data-testid=workspace-button]");
        button?.click();
        return Boolean(button);
      }),
    "the recent folders button",
    30000,
  );
  await s.until(
    () =>
      s.exec((d) => {
        const item = [...document.querySelectorAll("[role=menuitem]")].find(
          (el) => el.textContent.includes(d),
        );
        item?.click();
        return Boolean(item);
      }, dir),
    "the recent folder",
    20000,
  );
}

// Waits for the explorer row of `path` (a file of the open folder) to be there.
export function treeRow(s, path) {
  return s.until(
    () =>
      s.exec(
        (p) => !!document.querySelector(`[role=treeitem][data-path="${p}"]`),
        path,
      ),
    `the tree row of ${path}`,
    30000,
  );
}
