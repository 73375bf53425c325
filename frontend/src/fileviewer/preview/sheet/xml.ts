// A small, forgiving XML reader for the package's chart and relationship parts: enough of XML to
// walk elements by their local names, never failing on what it does not understand.

export interface XmlElement {
  tag: string;
  attributes: Record<string, string>;
  children: XmlElement[];
  text: string;
}

const NAMED: Record<string, string> = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };

export function decodeEntities(text: string): string {
  return text.replace(/&(#x[0-9a-f]+|#[0-9]+|[a-z]+);/gi, (whole, body: string) => {
    if (body[0] === '#') {
      const code =
        body[1] === 'x' || body[1] === 'X'
          ? Number.parseInt(body.slice(2), 16)
          : Number.parseInt(body.slice(1), 10);
      return code >= 0 && code <= 0x10ffff ? String.fromCodePoint(code) : whole;
    }
    return Object.prototype.hasOwnProperty.call(NAMED, body) ? NAMED[body] : whole;
  });
}

/** The name after the namespace prefix: "c:barChart" gives "barChart". */
export const localName = (tag: string) => tag.slice(tag.indexOf(':') + 1);

const ATTRIBUTE = /([^\s=/>]+)\s*=\s*("([^"]*)"|'([^']*)')/g;

function parseAttributes(text: string): Record<string, string> {
  const attributes: Record<string, string> = Object.create(null);
  for (const m of text.matchAll(ATTRIBUTE)) attributes[m[1]] = decodeEntities(m[3] ?? m[4] ?? '');
  return attributes;
}

/** The whole text as a tree under an unnamed root element. */
export function parseXml(text: string): XmlElement {
  const root: XmlElement = { tag: '', attributes: Object.create(null), children: [], text: '' };
  const open: XmlElement[] = [root];
  let at = 0;
  while (at < text.length) {
    const lt = text.indexOf('<', at);
    const top = open[open.length - 1];
    if (lt < 0) {
      top.text += decodeEntities(text.slice(at));
      break;
    }
    if (lt > at) top.text += decodeEntities(text.slice(at, lt));
    if (text.startsWith('<!--', lt)) {
      const end = text.indexOf('-->', lt + 4);
      at = end < 0 ? text.length : end + 3;
    } else if (text.startsWith('<![CDATA[', lt)) {
      const end = text.indexOf(']]>', lt + 9);
      top.text += text.slice(lt + 9, end < 0 ? text.length : end);
      at = end < 0 ? text.length : end + 3;
    } else if (text[lt + 1] === '?' || text[lt + 1] === '!') {
      const end = text.indexOf('>', lt);
      at = end < 0 ? text.length : end + 1;
    } else if (text[lt + 1] === '/') {
      const end = text.indexOf('>', lt);
      const name = text.slice(lt + 2, end < 0 ? text.length : end).trim();
      // Closes up to the nearest open element of that name; a stray closing tag closes nothing.
      for (let i = open.length - 1; i > 0; i--) {
        if (open[i].tag === name) {
          open.length = i;
          break;
        }
      }
      at = end < 0 ? text.length : end + 1;
    } else {
      const end = text.indexOf('>', lt);
      if (end < 0) break;
      let body = text.slice(lt + 1, end);
      const selfClosing = body.endsWith('/');
      if (selfClosing) body = body.slice(0, -1);
      const nameEnd = body.search(/\s/);
      const tag = nameEnd < 0 ? body : body.slice(0, nameEnd);
      const element: XmlElement = {
        tag,
        attributes: nameEnd < 0 ? Object.create(null) : parseAttributes(body.slice(nameEnd)),
        children: [],
        text: '',
      };
      top.children.push(element);
      if (!selfClosing) open.push(element);
      at = end + 1;
    }
  }
  return root;
}

/** The first child with this local name. */
export function child(element: XmlElement | undefined, name: string): XmlElement | undefined {
  return element?.children.find((c) => localName(c.tag) === name);
}

/** Every element below (depth first, document order) with this local name. */
export function descendants(element: XmlElement | undefined, name: string): XmlElement[] {
  const found: XmlElement[] = [];
  const walk = (e: XmlElement) => {
    for (const c of e.children) {
      if (localName(c.tag) === name) found.push(c);
      walk(c);
    }
  };
  if (element) walk(element);
  return found;
}

/** The first element below with this local name. */
export const descendant = (element: XmlElement | undefined, name: string) =>
  descendants(element, name)[0];

/** An attribute by its full name. */
export function attribute(element: XmlElement | undefined, name: string): string | undefined {
  if (!element) return undefined;
  return Object.prototype.hasOwnProperty.call(element.attributes, name)
    ? element.attributes[name]
    : undefined;
}

/** The relationship id of an element: its "r:id" under whatever prefix the part gave it. */
export function relationshipId(element: XmlElement | undefined): string | undefined {
  if (!element) return undefined;
  const name = Object.keys(element.attributes).find(
    (a) => a.includes(':') && localName(a) === 'id',
  );
  return name === undefined ? undefined : element.attributes[name];
}
