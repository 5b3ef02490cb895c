// What the server's replies say, for the page scripts, and the one way a script shows a failure.
import { text } from './texts.js';

// The message of a failure reply ("PANIC: <message>\n\n== STACKTRACE ==\n…"), or a plain
// description of the status when the body says nothing.
export function failureMessage(status, body) {
  const first = String(body || '').split('\n', 1)[0].replace(/^PANIC: /, '').trim();
  return first || text('reply.status', status);
}

// Reads a reply that is not a success into an Error carrying the server's message.
export async function replyError(reply) {
  return new Error(failureMessage(reply.status, await reply.text()));
}

// Puts message in holder's alert, the child marked data-<mark> (made the first time, first or
// last in holder); an empty message hides it.
//   showError(form, message)                                   the form's [data-form-error]
//   showError(parent, message, { mark: 'deleteError', … })     a note of another kind
export function showError(holder, message, { mark = 'formError', tag = 'div', className = 'alert error', first = true } = {}) {
  const attribute = `data-${mark.replace(/[A-Z]/g, (c) => `-${c.toLowerCase()}`)}`;
  let box = [...holder.children].find((child) => child.hasAttribute(attribute)) ?? holder.querySelector(`[${attribute}]`);
  if (!box) {
    box = document.createElement(tag);
    box.className = className;
    box.setAttribute(attribute, '');
    box.setAttribute('role', 'alert');
    if (first) holder.prepend(box);
    else holder.append(box);
  }
  box.textContent = message;
  box.hidden = !message;
  if (message) box.scrollIntoView({ block: 'nearest' });
}
