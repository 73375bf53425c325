// Unsigned JWTs: the client only reads `exp`, and the fake keeps the tokens it issued.
import { randomUUID } from 'node:crypto';

const b64url = (value) => Buffer.from(JSON.stringify(value)).toString('base64url');

export function makeJwt(payload) {
  return `${b64url({ alg: 'none', typ: 'JWT' })}.${b64url(payload)}.`;
}

export function decodeJwt(token) {
  try {
    return JSON.parse(Buffer.from(token.split('.')[1], 'base64url').toString('utf8'));
  } catch {
    return null;
  }
}

export function newId(prefix = '') {
  return `${prefix}${randomUUID()}`;
}
