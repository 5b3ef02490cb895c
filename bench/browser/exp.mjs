import { createDatabase, sql, startServer } from '../../tests/support/server.mjs';
import { cookie } from '../../tests/support/pages.mjs';
import { launch } from '../../tests/e2e/browser.mjs';
import { schools, seedSQL } from '../pages/seed.mjs';
process.env.SOLVIA_BIN = 'build/solvia';
const browser = await launch();
const connection = createDatabase('exp_browser');
const server = await startServer({ database: connection });
sql(seedSQL(schools[1]), 'exp_browser');
const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
const whole = cookie(); const at = whole.indexOf('=');
await context.addCookies([{ name: whole.slice(0, at), value: whole.slice(at + 1), url: server.url }]);
const tab = await context.newPage();
const cdp = await context.newCDPSession(tab);
await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
await tab.goto(server.url + '/activities', { timeout: 120000 });
await tab.evaluate(() => new Promise((r) => setTimeout(r, 1000)));
for (const rules of [[]]) {
await tab.reload({ timeout: 120000 });
await tab.evaluate(() => new Promise((r) => setTimeout(r, 1000)));
await tab.evaluate((rules) => { for (const rule of rules) document.styleSheets[0].insertRule(rule, document.styleSheets[0].cssRules.length); }, rules);
await tab.evaluate(() => new Promise((r) => setTimeout(r, 1000)));
const r = await tab.evaluate(async (rules) => {
  for (const rule of rules) document.styleSheets[0].insertRule(rule, document.styleSheets[0].cssRules.length);
  document.body.offsetHeight;
  const input = document.querySelector('input[data-filter]');
  const frame = () => new Promise((res) => requestAnimationFrame(() => setTimeout(res)));
  const out = {};
  for (const v of ['7', '', 'm', '77', '']) {
    let t = performance.now();
    input.value = v; input.dispatchEvent(new Event('input'));
    const js = performance.now() - t;
    document.body.offsetHeight;
    const lay = performance.now() - t;
    await frame();
    out[v || 'empty' + Object.keys(out).length] = [js, lay, performance.now() - t].map(Math.round);
    await new Promise((r) => setTimeout(r, 6000));
  }
  return out;
}, rules);
console.log(rules.length, r);
}
await browser.close(); await server.stop();
