// The long lists as a person on a school's Wi-Fi sees them: chromium, driven through the DevTools
// protocol on a 20 Mbit/s link with 40 ms of latency and a processor four times slower, opens the
// large school's /activities and /teachers and times
//   - "first rows": from the start of the navigation to the first frame in which the list has a
//     row on screen, and
//   - "keystroke": from a letter typed into the filter to the frame that shows the narrowed list
//     (the slowest of a few letters, each typed into an emptied box).
// It prints one line per page and the bytes the page came in (what the link carried).
//
//   node bench/browser/run.mjs BUILD_DIR   (with SOLVIA_TEST_DB_CONNECTION set, as scripts/bench does)
//   BROWSER_BENCH_SIZES        school sizes (default "large"; bench/pages/seed.mjs names them)
//   BROWSER_BENCH_SCREENSHOTS  a folder to save each page at 1280 and 390 px wide into
import fs from 'node:fs';
import path from 'node:path';
import { createDatabase, sql, startServer } from '../../tests/support/server.mjs';
import { cookie } from '../../tests/support/pages.mjs';
import { launch } from '../../tests/e2e/browser.mjs';
import { schools, seedSQL } from '../pages/seed.mjs';

const build = path.resolve(process.argv[2] || 'build-release');
process.env.SOLVIA_BIN = path.join(build, 'solvia');
const sizes = (process.env.BROWSER_BENCH_SIZES || 'large').split(/\s+/);
const shots = process.env.BROWSER_BENCH_SCREENSHOTS;
const pages = [
  { path: '/activities', letters: ['m', 'y', '7'] },
  { path: '/teachers', letters: ['n', 'e', '3'] },
];

// Runs in the page before anything else: notes the first frame with a list row on screen.
function watchFirstRow() {
  const look = () => {
    const row = document.querySelector('table.cards-narrow tbody tr');
    if (row && row.getBoundingClientRect().height > 0) {
      window.firstRowAt = performance.now();
      return;
    }
    requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
}

// In the page: types `letter` into the emptied filter and resolves with the time to the frame
// after the one the new list was laid out for.
function typeInFilter(letter) {
  const input = document.querySelector('input[data-filter]');
  input.value = '';
  input.dispatchEvent(new Event('input'));
  return new Promise((resolve) => {
    requestAnimationFrame(() => setTimeout(() => {
      const start = performance.now();
      input.value = letter;
      input.dispatchEvent(new Event('input'));
      requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - start)));
    }));
  });
}

async function signIn(context, url) {
  const whole = cookie();
  const at = whole.indexOf('=');
  await context.addCookies([{ name: whole.slice(0, at), value: whole.slice(at + 1), url }]);
}


async function measure(browser, url, page) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await signIn(context, url);
  const tab = await context.newPage();
  const cdp = await context.newCDPSession(tab);
  await cdp.send('Network.enable');
  await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
  await cdp.send('Network.emulateNetworkConditions', {
    offline: false, latency: 40, downloadThroughput: 20e6 / 8, uploadThroughput: 20e6 / 8,
  });
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
  let wire = 0;
  cdp.on('Network.loadingFinished', (e) => { wire += e.encodedDataLength; });
  await tab.addInitScript(watchFirstRow);
  await tab.goto(url + page.path, { waitUntil: 'load', timeout: 120000 });
  await tab.waitForFunction(() => window.firstRowAt !== undefined, null, { timeout: 120000 });
  const firstRow = await tab.evaluate(() => window.firstRowAt
    - performance.getEntriesByType('navigation')[0].startTime);
  await tab.waitForSelector('input[data-filter]:not([hidden])');
  await tab.evaluate(() => new Promise((r) => setTimeout(r, 500)));  // the rows folded at idle
  const keys = [];
  for (const letter of page.letters) keys.push(await tab.evaluate(typeInFilter, letter));
  await context.close();
  return { firstRow, keystroke: Math.max(...keys), keys, wire };
}

async function screenshots(browser, url, size) {
  fs.mkdirSync(shots, { recursive: true });
  const context = await browser.newContext();
  await signIn(context, url);
  const tab = await context.newPage();
  for (const width of [1280, 390]) {
    await tab.setViewportSize({ width, height: 900 });
    for (const page of pages) {
      await tab.goto(url + page.path);
      await tab.screenshot({ path: path.join(shots, `${size}${page.path.replace('/', '-')}-${width}.png`) });
    }
  }
  await context.close();
}

const browser = await launch();
try {
  console.log('| page | size | first rows ms | slowest keystroke ms | keystrokes ms | bytes on the wire |\n|---|---|---:|---:|---|---:|');
  for (const school of schools.filter((s) => sizes.includes(s.size))) {
    const database = `bench_browser_${school.size}`;
    const connection = createDatabase(database);
    const server = await startServer({ database: connection });
    try {
      sql(seedSQL(school), database);
      if (shots) await screenshots(browser, server.url, school.size);
      for (const page of pages) {
        const r = await measure(browser, server.url, page);
        console.log(`| ${page.path} | ${school.size} | ${r.firstRow.toFixed(0)} | ${r.keystroke.toFixed(0)} | `
          + `${r.keys.map((k) => k.toFixed(0)).join(' ')} | ${r.wire} |`);
      }
    } finally {
      await server.stop();
    }
  }
} finally {
  await browser.close();
}
