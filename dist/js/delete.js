// <button data-delete="/subjects/3/delete" data-confirm="Delete the subject “Maths”?">: asks, sends
// DELETE and follows the reply's "redirect_url". A reply without one (a link removal) removes the
// element named by data-remove (a selector of an ancestor) and sends a "removed" event from its
// parent, or reloads the page.
import { confirmDialog } from './confirm.js';
import { replyError, showError } from './reply.js';
import { text } from './texts.js';

async function remove(button) {
  const question = button.dataset.confirm || text('delete.question');
  if (!(await confirmDialog(question))) return;
  button.disabled = true;
  try {
    const reply = await fetch(button.dataset.delete, { method: 'DELETE', credentials: 'same-origin' });
    if (!reply.ok) throw await replyError(reply);
    const body = await reply.text();
    const target = body ? JSON.parse(body).redirect_url : null;
    if (target) {
      window.location.assign(target);
      return;
    }
    const gone = button.dataset.remove && button.closest(button.dataset.remove);
    if (!gone) {
      window.location.reload();
      return;
    }
    const owner = gone.parentElement;
    gone.remove();
    owner.dispatchEvent(new CustomEvent('removed', { bubbles: true }));
  } catch (error) {
    button.disabled = false;
    showError(button.parentElement, text('delete.failed', error.message), {
      mark: 'deleteError', tag: 'p', className: 'error', first: false,
    });
  }
}

export function enhanceDeletes(root) {
  root.addEventListener('click', (event) => {
    const button = event.target.closest('[data-delete]');
    if (!button || button.disabled) return;
    event.preventDefault();
    remove(button);
  });
}
