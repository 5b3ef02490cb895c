// What a page costs on the wire and in memory, beside the pages table of run.mjs: the bytes of
// one reply as sent to a client that takes no compression and to one that takes gzip, and the
// server's peak resident memory while the page is under load (the kernel's high-water mark,
// reset before each page through /proc/PID/clear_refs).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

function replyBytes(url, target, cookie, encoding) {
  return new Promise((resolve, reject) => {
    const req = http.get(url + target, { headers: { Cookie: cookie, 'Accept-Encoding': encoding } }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve(Buffer.concat(chunks)));
    });
    req.on('error', reject);
  });
}

// { raw, gzip, body }: the sizes of the page's reply without and with gzip, and its bytes.
export async function wireBytes(url, target, cookie) {
  const body = await replyBytes(url, target, cookie, 'identity');
  const packed = await replyBytes(url, target, cookie, 'gzip');
  return { raw: body.length, gzip: packed.length, body };
}

export function resetPeak(pid) {
  fs.writeFileSync(`/proc/${pid}/clear_refs`, '5');
}

export function peakMiB(pid) {
  return Number(/VmHWM:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) / 1024;
}

// Prints what compressing `body` costs with libdeflate and zlib (bench/compress/compress_page).
export function compressionCost(build, work, name, body) {
  const file = path.join(work, `${name}.html`);
  fs.writeFileSync(file, body);
  const out = execFileSync(path.join(build, 'bench/compress/compress_page'), [file], { encoding: 'utf8' });
  console.log(`compressing ${name} (${(body.length / 1e6).toFixed(1)} MB):\n${out.trim()}`);
}

export const wireHeader = ['bytes', 'gzip bytes', 'peak RSS MiB'];
export const wireCells = (r) => [String(r.bytes), String(r.gzipBytes), r.peakMiB.toFixed(1)];
