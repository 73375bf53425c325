// Secrets never reach a log line: addresses are logged with their credential values masked.

const SECRET_KEYS = new Set([
  'token',
  'ticket',
  'accesstoken',
  'access_token',
  'refreshtoken',
  'refresh_token',
  'password',
  'secret',
]);

/** The address with the value of every credential-like query key replaced by "***". */
export function redactUrl(address: string | null | undefined): string {
  if (!address) return '';
  const queryStart = address.indexOf('?');
  if (queryStart < 0) return address;
  const hashStart = address.indexOf('#', queryStart);
  const query = address.slice(queryStart + 1, hashStart < 0 ? undefined : hashStart);
  const rest = hashStart < 0 ? '' : address.slice(hashStart);
  const parts = query.split('&').map((pair) => {
    const eq = pair.indexOf('=');
    if (eq < 0) return pair;
    let key = pair.slice(0, eq);
    try {
      key = decodeURIComponent(key.replace(/\+/g, ' '));
    } catch {
      // Keep the raw key.
    }
    return SECRET_KEYS.has(key.toLowerCase()) ? `${pair.slice(0, eq)}=***` : pair;
  });
  return `${address.slice(0, queryStart)}?${parts.join('&')}${rest}`;
}
