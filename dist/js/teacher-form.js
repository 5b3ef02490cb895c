// The teacher form shows the user name the server will derive as one types the names, and warns
// when another teacher already has it.
import { text } from './texts.js';
import { username } from './username.js';

function watch(form) {
  const name = form.elements.Name;
  const surname = form.elements.Surname;
  const line = form.querySelector('[data-username-line]');
  const preview = form.querySelector('[data-username-preview]');
  const taken = form.querySelector('[data-username-taken]');
  const current = form.dataset.currentUsername;
  let timer;
  let asked = '';
  const check = async (wanted) => {
    asked = wanted;
    try {
      const reply = await fetch(`/teachers/check_username/${encodeURIComponent(wanted)}`, { credentials: 'same-origin' });
      const { exists } = await reply.json();
      if (asked !== wanted) return;
      taken.textContent = exists ? text('teacher.taken', wanted) : '';
      taken.hidden = !exists;
    } catch {
      taken.hidden = true;
    }
  };
  const update = () => {
    const blank = !name.value.trim() && !surname.value.trim();
    const derived = username(name.value, surname.value);
    preview.textContent = derived;
    line.hidden = blank;
    clearTimeout(timer);
    if (blank || derived === current) {
      asked = '';
      taken.hidden = true;
      return;
    }
    timer = setTimeout(() => check(derived), 250);
  };
  name.addEventListener('input', update);
  surname.addEventListener('input', update);
  update();
}

export function enhanceTeacherForms(root) {
  root.querySelectorAll('form[data-teacher-form]').forEach(watch);
}
