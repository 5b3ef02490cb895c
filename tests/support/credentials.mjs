// What the server derives for a teacher, to check stored rows against: plain names made of
// letters only (the user name keeps letters alone) and the salted password digest.
import crypto from 'node:crypto';

// n written in the letters a to z: a distinct, letters-only name part for each n.
export function letters(n) {
  let text = '';
  do { text = String.fromCharCode(97 + (n % 26)) + text; n = Math.floor(n / 26); } while (n > 0);
  return text;
}

// The stored password of a teacher whose user name is `username`.
export function salted(username) {
  const digest = crypto.createHash('sha1').update(`${username}mavu`).digest();
  return Buffer.concat([digest, Buffer.from('mavu')]).toString('base64');
}
