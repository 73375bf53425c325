// Test oracle: decodes each input line (bytes in hex) with Node's TextDecoder("gb18030") and
// prints the code points of the result in hex, space-separated, one line per input line.
import { readFileSync } from "node:fs";

const decoder = new TextDecoder("gb18030");
const out = [];
for (const line of readFileSync(0, "utf8").split("\n")) {
  if (line === "") continue;
  const bytes = Uint8Array.from(line.match(/../g).map((h) => parseInt(h, 16)));
  out.push([...decoder.decode(bytes)].map((c) => c.codePointAt(0).toString(16)).join(" "));
}
process.stdout.write(out.join("\n") + "\n");
