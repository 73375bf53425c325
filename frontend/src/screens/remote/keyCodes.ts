// The remote side's key numbers, looked up by the browser's legacy key code (`keyCode`), which
// tells the numpad keys from the main block's and the two Meta keys apart.

/** Browser key code → remote key code. A key not listed here is not sent. */
export const rdKeyCodeTable: ReadonlyMap<number, number> = new Map(buildTable());

function run(keys: readonly number[], first: number): Array<[number, number]> {
  return keys.map((key, i) => [key, first + i]);
}

function buildTable(): Array<[number, number]> {
  const letters = (text: string) => [...text].map((c) => c.charCodeAt(0));
  const fKeys = Array.from({ length: 12 }, (_, i) => 112 + i);
  return [
    [27, 0], // Escape
    ...run(fKeys, 1),
    // backquote, 1 … 9, 0, minus, equals, Backspace
    ...run([192, 49, 50, 51, 52, 53, 54, 55, 56, 57, 48, 189, 187, 8], 28),
    // Insert, Home, PageUp, NumLock, numpad / * -
    ...run([45, 36, 33, 144, 111, 106, 109], 42),
    // Tab, Q … P, [ ] \
    ...run([9, ...letters('QWERTYUIOP'), 219, 221, 220], 49),
    // Delete, End, PageDown, numpad 7 8 9 +
    ...run([46, 35, 34, 103, 104, 105, 107], 63),
    // CapsLock, A … L, ; ' Enter
    ...run([20, ...letters('ASDFGHJKL'), 186, 222, 13], 70),
    ...run([100, 101, 102], 83), // numpad 4 5 6
    // Shift, Z … M, , . /
    ...run([16, ...letters('ZXCVBNM'), 188, 190, 191], 86),
    // ArrowUp, numpad 1 2 3
    ...run([38, 97, 98, 99], 98),
    [17, 103], // Control
    [91, 105], // Meta
    [18, 107], // Alt
    [32, 108], // Space
    [92, 111], // right Meta
    [93, 113], // ContextMenu
    // ArrowLeft, ArrowDown, ArrowRight, numpad 0, numpad .
    ...run([37, 40, 39, 96, 110], 116),
  ];
}
