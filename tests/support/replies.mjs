// Checks of the replies every page gives: the failure reply and the deletion reply.
import assert from 'node:assert/strict';

// The failure reply (first line `PANIC: <message>`, or matching a RegExp), and its one
// application-log entry on the server's stderr written since `logFrom`.
export async function assertFailure(server, reply, message, logFrom = 0) {
  assert.equal(reply.status, 500);
  assert.equal(reply.headers.get('content-type'), 'text/plain; charset=utf-8');
  assert.equal(reply.headers.get('x-content-type-options'), 'nosniff');
  const body = await reply.text();
  const [first, blank, title] = body.split('\n', 3);
  if (message instanceof RegExp) assert.match(first, message);
  else assert.equal(first, `PANIC: ${message}`);
  assert.deepEqual([blank, title], ['', '== STACKTRACE =='], `reply: ${JSON.stringify(body.slice(0, 300))}`);
  assert.ok(body.endsWith('\n'));
  for (let i = 0; i < 100 && server.stderr.length - logFrom < body.length; i++) {
    await new Promise((r) => setTimeout(r, 20));
  }
  const log = server.stderr.slice(logFrom);
  // One entry: the date and time, then the reply's text, ended by one line feed.
  assert.equal(log.match(/^\d{4}\/\d{2}\/\d{2} \d{2}:\d{2}:\d{2} /gm)?.length, 1, log);
  assert.match(log, /^\d{4}\/\d{2}\/\d{2} \d{2}:\d{2}:\d{2} PANIC: /);
  assert.equal(log.slice(log.indexOf('PANIC: ')).trimEnd(), body.trimEnd(), 'the log entry holds the reply text');
  return body;
}

// The deletion reply naming the list page.
export async function assertDeletionReply(reply, list) {
  assert.equal(reply.status, 200);
  assert.equal(reply.headers.get('content-type'), 'application/json');
  assert.equal(await reply.text(), `{"redirect_url":"${list}"}\n`);
}
