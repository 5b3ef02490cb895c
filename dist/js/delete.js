// <button data-delete="/subjects/3/delete" data-confirm="Delete the subject “Maths”?">: asks, sends
// DELETE and follows the reply's "redirect_url". A reply without one (a link removal) removes the
// element named by data-remove (a selector of an ancestor) and sends a "removed" event from its
// parent, or reloads the page.
import { confirmDialog } from './confirm.js';
import { replyError } from './reply.js';

async function remove(button) {
  const question = button.dataset.confirm || 'Delete this record?';
  if (!(await confirmDialog(question))) return;
  button.disabled = true;
  try {
    const reply = await fetch(button.dataset.delete, { method: 'DELETE', credentials: 'same-origin' });
    if (!reply.ok) throw await replyError(reply);
    const text = await reply.text();
    const target = text ? JSON.parse(text).redirect_url : null;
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
    showFailure(button, error.message);
  }
}

function showFailure(button, message) {
  let note = button.parentElement.querySelector('.error[data-delete-error]');
  if (!note) {
    note = document.createElement('p');
    note.className = 'error';
    note.dataset.deleteError = '';
    note.setAttribute('role', 'alert');
    button.parentElement.append(note);
  }
  note.textContent = `Not deleted: ${message}`;
}

export function enhanceDeletes(root) {
  root.addEventListener('click', (event) => {
    const button = event.target.closest('[data-delete]');
    if (!button || button.disabled) return;
    event.preventDefault();
    remove(button);
  });
}
