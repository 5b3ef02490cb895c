// Builds tokens and session cookies the way the server does, to present it with good and bad ones.
import crypto from 'node:crypto';
import { secrets } from './server.mjs';

const b64url = (buf, pad) => {
  const s = Buffer.from(buf).toString('base64').replace(/\+/g, '-').replace(/\//g, '_');
  return pad ? s : s.replace(/=+$/, '');
};

export const now = () => Math.floor(Date.now() / 1000);

// A compact JWT; `alg` only changes the header (the signature stays HMAC-SHA256 unless 'none').
export function makeToken(claims, { alg = 'HS256', key = secrets.SOLVIA_TOKEN_SIGNING_KEY } = {}) {
  const head = b64url(JSON.stringify({ alg, typ: 'JWT' }));
  const body = b64url(JSON.stringify(claims));
  if (alg === 'none') return `${head}.${body}.`;
  const sig = crypto.createHmac('sha256', key).update(`${head}.${body}`).digest();
  return `${head}.${body}.${b64url(sig)}`;
}

export function validToken() {
  return makeToken({ admin: true, name: 'admin', exp: now() + 3600 });
}

// The "login-session" cookie holding these values, stamped at `stamp`.
export function makeCookie(values, { key = secrets.SOLVIA_SESSION_STORE_KEY, stamp = now(), name = 'login-session' } = {}) {
  const encoded = b64url(JSON.stringify(values), true);
  const mac = crypto.createHmac('sha256', key).update(`${name}|${stamp}|${encoded}`).digest();
  const whole = Buffer.concat([Buffer.from(`${stamp}|${encoded}|`), mac]);
  return `${name}=${b64url(whole, true)}`;
}
