// A teacher's classes and subjects: a picker links more with the link request and shows what the
// reply says was linked; removing one (delete.js) takes it off the list and back into the picker.
//
//   <section data-links="/teachers/5/classes" data-options="/classes" data-kind="classes">
//     <ul data-link-items> <li><a href="/classes/3">1A</a> <button data-delete=… data-remove="li">
//     <p data-link-empty>   <form data-link-picker hidden> <select data-link-select>
import { replyError } from './reply.js';
import { text } from './texts.js';

const idOf = (href) => Number(new URL(href, window.location.href).pathname.split('/')[2]);

// The records of the kind's list page: [{ id, name }] in the page's order.
async function options(listPath, kind) {
  const reply = await fetch(listPath, { credentials: 'same-origin' });
  if (!reply.ok) throw await replyError(reply);
  const doc = new DOMParser().parseFromString(await reply.text(), 'text/html');
  return [...doc.querySelectorAll(`#${kind}-table tbody tr td:first-child a`)]
    .map((a) => ({ id: idOf(a.getAttribute('href')), name: a.textContent.trim() }));
}

function item(section, element) {
  const li = document.createElement('li');
  const link = document.createElement('a');
  link.href = `/${section.dataset.kind}/${element.ID}`;
  link.textContent = element.Name;
  const remove = document.createElement('button');
  remove.type = 'button';
  remove.className = 'small secondary';
  remove.dataset.delete = `${section.dataset.links}/${element.ID}/delete`;
  remove.dataset.remove = 'li';
  remove.dataset.confirm = text('links.question', element.Name);
  remove.append(text('links.remove'));
  const hidden = document.createElement('span');
  hidden.className = 'visually-hidden';
  hidden.textContent = ` ${element.Name}`;
  remove.append(hidden);
  li.append(link, ' ', remove);
  return li;
}

async function enhance(section) {
  const list = section.querySelector('[data-link-items]');
  const empty = section.querySelector('[data-link-empty]');
  const picker = section.querySelector('[data-link-picker]');
  const select = picker.querySelector('[data-link-select]');
  const error = picker.querySelector('[data-form-error]');
  const button = picker.querySelector('button');
  let all = [];
  const linked = () => new Set([...list.querySelectorAll('a')].map((a) => idOf(a.getAttribute('href'))));
  const refresh = () => {
    const have = linked();
    select.replaceChildren(...all.filter((o) => !have.has(o.id)).map((o) => new Option(o.name, String(o.id))));
    picker.hidden = select.options.length === 0;
    empty.hidden = have.size > 0;
  };
  try {
    all = await options(section.dataset.options, section.dataset.kind);
  } catch {
    return;
  }
  refresh();
  section.addEventListener('removed', () => queueMicrotask(refresh));
  picker.addEventListener('submit', async (event) => {
    event.preventDefault();
    if (button.disabled || !select.value) return;
    button.disabled = true;
    error.hidden = true;
    try {
      const reply = await fetch(`${section.dataset.links}/add`, {
        method: 'POST', credentials: 'same-origin',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ ids: [select.value] }),
      });
      if (!reply.ok) throw await replyError(reply);
      const { elements } = await reply.json();
      for (const element of elements || []) list.append(item(section, element));
      refresh();
    } catch (failure) {
      error.textContent = failure.message;
      error.hidden = false;
    } finally {
      button.disabled = false;
    }
  });
}

export function enhanceLinks(root) {
  root.querySelectorAll('[data-links]').forEach(enhance);
}
