// <button data-delete="/subjects/3/delete" data-confirm="Delete the subject “Maths”?">: asks, sends
// DELETE and follows the reply's "redirect_url". In a long list the row's link carries neither:
// <a href="/teachers/3/delete" data-delete> sends to its href, and the question is the table's
// data-confirm with "{1}" replaced by the text of the row's .card-name cells. A reply without one
// (a link removal) removes the element named by data-remove (a selector of an ancestor) and sends
// a "removed" event from its parent, or reloads the page.
import { confirmDialog } from './confirm.js';
import { replyError, showError } from './reply.js';
import { text } from './texts.js';

function questionFor(button) {
  if (button.dataset.confirm) return button.dataset.confirm;
  const row = button.closest('tr');
  const asked = button.closest('table[data-confirm]');
  if (!row || !asked) return text('delete.question');
  const name = [...row.querySelectorAll('.card-name')].map((cell) => cell.textContent.trim()).join(' ');
  return asked.dataset.confirm.replace('{1}', name);
}

async function remove(button) {
  if (!(await confirmDialog(questionFor(button)))) return;
  button.disabled = true;
  try {
    const reply = await fetch(button.dataset.delete || button.getAttribute('href'), { method: 'DELETE', credentials: 'same-origin' });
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
