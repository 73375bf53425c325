// Log lines leave the page for a file on disk, so credentials are cut out of them first:
// approval and access tokens, bearer tokens, ticket and password values, and JWT-shaped texts.

const MARK = '[REDACTED]';

// Keys whose value is a credential: anything ending in "token", a ticket, a password.
const KEY = '[A-Za-z0-9_-]*token|ticket|password';

const RULES: ReadonlyArray<readonly [RegExp, string]> = [
  // "accessToken": "…" in JSON texts.
  [new RegExp(`("(?:${KEY})"\\s*:\\s*)"(?:[^"\\\\]|\\\\.)*"`, 'gi'), `$1"${MARK}"`],
  // token=… in query strings, form bodies and hand-written messages.
  [new RegExp(`(^|[^A-Za-z0-9_-])(${KEY})=[^&\\s"',;#)]+`, 'gi'), `$1$2=${MARK}`],
  // Authorization headers and the like.
  [/\b(Bearer)\s+[A-Za-z0-9._~+/=-]+/gi, `$1 ${MARK}`],
  // A JWT: base64url header (always starting with {"), payload and signature.
  [/\beyJ[A-Za-z0-9_-]{4,}\.[A-Za-z0-9_-]{4,}\.[A-Za-z0-9_-]*/g, MARK],
];

export function redactSecrets(text: string): string {
  let out = text;
  for (const [pattern, replacement] of RULES) out = out.replace(pattern, replacement);
  return out;
}
