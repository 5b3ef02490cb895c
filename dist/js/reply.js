// What the server's replies say, for the page scripts.

// The message of a failure reply ("PANIC: <message>\n\n== STACKTRACE ==\n…"), or a plain
// description of the status when the body says nothing.
export function failureMessage(status, body) {
  const first = String(body || '').split('\n', 1)[0].replace(/^PANIC: /, '').trim();
  return first || `The server answered ${status}.`;
}

// Reads a reply that is not a success into an Error carrying the server's message.
export async function replyError(reply) {
  return new Error(failureMessage(reply.status, await reply.text()));
}
