// A modal question with two buttons; resolves true when the user confirms.
import { text } from './texts.js';

export function confirmDialog(question, { confirmLabel = text('confirm.delete'), cancelLabel = text('confirm.cancel') } = {}) {
  return new Promise((resolve) => {
    const dialog = document.createElement('dialog');
    dialog.className = 'confirm';
    dialog.setAttribute('aria-labelledby', 'confirm-question');
    const prompt = document.createElement('p');
    prompt.id = 'confirm-question';
    prompt.textContent = question;
    const buttons = document.createElement('div');
    buttons.className = 'form-buttons';
    const cancel = document.createElement('button');
    cancel.type = 'button';
    cancel.className = 'secondary';
    cancel.textContent = cancelLabel;
    const ok = document.createElement('button');
    ok.type = 'button';
    ok.className = 'danger';
    ok.textContent = confirmLabel;
    buttons.append(cancel, ok);
    dialog.append(prompt, buttons);
    document.body.append(dialog);
    const finish = (answer) => {
      dialog.close();
      dialog.remove();
      resolve(answer);
    };
    cancel.addEventListener('click', () => finish(false));
    ok.addEventListener('click', () => finish(true));
    dialog.addEventListener('cancel', (event) => { event.preventDefault(); finish(false); });
    dialog.showModal();
    cancel.focus();
  });
}
