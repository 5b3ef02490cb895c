// Small page behaviours; every page works without them except deleting, which needs DELETE.
'use strict';

// <button data-delete="/subjects/3/delete" data-confirm="Delete Maths?">: asks, sends DELETE and
// follows the reply's "redirect_url" (or reloads when the reply names none).
document.addEventListener('click', async (event) => {
  const button = event.target.closest('[data-delete]');
  if (!button) return;
  event.preventDefault();
  const question = button.dataset.confirm || 'Delete this record?';
  if (!window.confirm(question)) return;
  button.disabled = true;
  try {
    const reply = await fetch(button.dataset.delete, { method: 'DELETE', credentials: 'same-origin' });
    if (!reply.ok) throw new Error(await reply.text());
    const text = await reply.text();
    const target = text ? JSON.parse(text).redirect_url : null;
    if (target) window.location.assign(target); else window.location.reload();
  } catch (error) {
    button.disabled = false;
    window.alert(`The record was not deleted.\n\n${String(error.message).split('\n')[0]}`);
  }
});

// <form data-upload>: sends the file as multipart with fetch so that a refusal shows beside the
// form; without script the form posts normally.
document.addEventListener('submit', async (event) => {
  const form = event.target.closest('form[data-upload]');
  if (!form) return;
  event.preventDefault();
  const status = form.querySelector('[data-upload-status]');
  const show = (text, kind) => {
    if (!status) return;
    status.textContent = text;
    status.className = kind;
  };
  show('Uploading…', 'hint');
  try {
    const reply = await fetch(form.action, { method: 'POST', body: new FormData(form), credentials: 'same-origin' });
    if (reply.redirected || reply.ok) {
      window.location.assign(reply.url);
      return;
    }
    const text = await reply.text();
    show(text.replace(/^PANIC: /, '').split('\n')[0] || `Upload failed (${reply.status})`, 'error');
  } catch (error) {
    show(String(error.message), 'error');
  }
});
