// Forms sent with fetch, so that a refusal shows above the form instead of replacing the page.
//
//   <form method="post" action="…" data-fetch>   sent as application/x-www-form-urlencoded (the
//                                                  only body the server binds); a redirect is
//                                                  followed; data-next names the page to show
//                                                  after a success that is not a redirect
//   <form … enctype="multipart/form-data" data-upload>   the same, as multipart (file uploads)
//   <div data-form-error role="alert" hidden>      where the refusal is shown
//
// A refusal of the values (status 422) is the form's page again: its form takes the place of
// this one, with the message, the values sent and any question to answer.
//
// While a request is in flight the submit buttons are disabled and a second submit is ignored,
// so a double-click sends one request. Without script the plain post works.
//
// Another page script can take part in sending a form with extendForm(form, hooks); every hook is
// optional and may return a promise:
//   body(form)                     the body to send in place of the form's fields, or null to send
//                                  nothing this time; an Error thrown is shown as the refusal
//   failure(form, reply, message)  the text to show for a failure reply instead of its message
//   sent(form, reply)              runs after a success, before the next page is shown
// and showError(form, message) (reply.js) puts a refusal of its own in the form's alert.
import { replyError, showError } from './reply.js';

const extensions = new WeakMap();

export function extendForm(form, hooks) {
  extensions.set(form, hooks);
}

function setBusy(form, busy) {
  form.toggleAttribute('data-busy', busy);
  form.setAttribute('aria-busy', String(busy));
  for (const b of form.querySelectorAll('button[type="submit"], button:not([type])')) b.disabled = busy;
}

function body(form, submitter) {
  const data = new FormData(form);
  // The button pressed counts as a field ("Save and add another", "Add anyway"); it is disabled
  // while the form is sent, so it is added by hand.
  if (submitter?.name) data.append(submitter.name, submitter.value);
  if (form.hasAttribute('data-upload')) return data;
  const params = new URLSearchParams();
  for (const [key, value] of data) if (typeof value === 'string') params.append(key, value);
  return params;
}

// A refused form comes back as its page with the refusal and the values sent: the form is
// replaced by the one in that page. Null when the reply holds no such form.
async function refusedForm(form, reply) {
  if (!(reply.headers.get('Content-Type') || '').startsWith('text/html')) return null;
  const page = new DOMParser().parseFromString(await reply.text(), 'text/html');
  const action = form.getAttribute('action');
  return [...page.querySelectorAll('form')].find((f) => f.getAttribute('action') === action) ?? null;
}

function replaceForm(form, refused) {
  form.replaceChildren(...refused.childNodes);
  const focus = form.querySelector('[data-form-question] button, [data-form-error]:not([hidden])');
  focus?.scrollIntoView({ block: 'nearest' });
  form.querySelector('[data-form-question] button')?.focus();
}

async function send(form, submitter) {
  const hooks = extensions.get(form) ?? {};
  setBusy(form, true);
  showError(form, '');
  try {
    const sent = hooks.body ? await hooks.body(form) : body(form, submitter);
    if (sent === null) {
      setBusy(form, false);
      return;
    }
    const reply = await fetch(form.action, {
      method: 'POST', body: sent, credentials: 'same-origin', redirect: 'follow',
    });
    if (!reply.ok) {
      const refused = await refusedForm(form, reply.clone());
      if (refused) {
        setBusy(form, false);
        replaceForm(form, refused);
        return;
      }
      const error = await replyError(reply);
      if (hooks.failure) error.message = await hooks.failure(form, reply, error.message);
      throw error;
    }
    await hooks.sent?.(form, reply);
    window.location.assign(reply.redirected ? reply.url : (form.dataset.next || reply.url));
  } catch (error) {
    setBusy(form, false);
    showError(form, error.message);
  }
}

export function enhanceForms(root) {
  root.addEventListener('submit', (event) => {
    const form = event.target.closest('form[data-fetch], form[data-upload]');
    if (!form) return;
    event.preventDefault();
    if (form.hasAttribute('data-busy')) return;
    send(form, event.submitter);
  });
}
