// The timetable page: Generate and Cancel are sent with fetch, and while FET runs the page
// follows it through /timetable/status (elapsed time, lessons placed, FET's own state lines;
// after a failure FET's own words behind a toggle). Without script both forms post normally and
// the page shows the state as of its loading. On a grid the Print button appears, and a lesson
// can be dragged onto another period (a move) or another lesson (a swap): the drop fills in and
// sends that lesson's own form, the one used without script or from the keyboard.
import { replyError } from './js/reply.js';
import { lang, text } from './js/texts.js';

const panel = document.querySelector('[data-timetable-status]');
const seconds = (s) => s.toLocaleString(lang, { minimumFractionDigits: 1, maximumFractionDigits: 1 });

function line(text, className) {
  const p = document.createElement('p');
  p.textContent = text;
  if (className) p.className = className;
  return p;
}

function list(lines) {
  const ul = document.createElement('ul');
  ul.className = 'timetable-lines';
  for (const entry of lines) {
    const item = document.createElement('li');
    item.textContent = entry;
    ul.append(item);
  }
  return ul;
}

function show(status) {
  panel.dataset.state = status.state;
  const parts = [];
  if (status.state === 'running') {
    let running = text('timetable.running', seconds(status.elapsed), status.limit);
    if (status.total) running += ` ${text('timetable.placed', status.placed, status.total, status.most)}`;
    parts.push(line(running));
  } else if (status.message) {
    parts.push(line(status.message, status.state === 'done' ? 'success' : 'error'));
  }
  if (status.lines.length) parts.push(list(status.lines));
  if (status.state !== 'running' && status.state !== 'done' && status.details?.length) {
    const details = document.createElement('details');
    details.className = 'timetable-details';
    const summary = document.createElement('summary');
    summary.textContent = text('timetable.details');
    details.append(summary, list(status.details));
    parts.push(details);
  }
  panel.replaceChildren(...parts);
}

let polling = false;
async function follow() {
  if (polling) return;
  polling = true;
  try {
    for (;;) {
      const reply = await fetch('/timetable/status', { credentials: 'same-origin' });
      if (!reply.ok) throw await replyError(reply);
      const status = await reply.json();
      show(status);
      if (status.state !== 'running') {
        // A new timetable: the page lists its classes and teachers.
        if (status.state === 'done') window.location.reload();
        return;
      }
      await new Promise((resolve) => setTimeout(resolve, 500));
    }
  } catch (error) {
    panel.replaceChildren(line(text('timetable.unread', error.message), 'error'));
  } finally {
    polling = false;
  }
}

async function post(form) {
  const reply = await fetch(form.action, {
    method: 'POST', credentials: 'same-origin', headers: { Accept: 'application/json' },
    body: new URLSearchParams(new FormData(form)),
  });
  if (!reply.ok) throw await replyError(reply);
  return reply.json();
}

for (const form of document.querySelectorAll('[data-timetable-generate]')) {
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    try {
      const answer = await post(event.target);
      if (!answer.started) {
        panel.prepend(line(answer.message, 'error'));
        panel.scrollIntoView({ block: 'nearest' });
        return;
      }
      panel.scrollIntoView({ block: 'nearest' });
      follow();
    } catch (error) {
      panel.replaceChildren(line(error.message, 'error'));
    }
  });
}

document.querySelector('[data-timetable-cancel]')?.addEventListener('submit', async (event) => {
  event.preventDefault();
  try {
    await post(event.target);
    follow();
  } catch (error) {
    panel.replaceChildren(line(error.message, 'error'));
  }
});

if (panel?.dataset.state === 'running') follow();

for (const button of document.querySelectorAll('[data-print]')) {
  button.hidden = false;
  button.addEventListener('click', () => window.print());
}

// A teacher's availability: each tick is saved as it is made (the Save button stays for the
// maximum days and for pages without script).
for (const form of document.querySelectorAll('[data-availability]')) {
  const status = form.querySelector('[data-availability-status]');
  form.addEventListener('change', async (event) => {
    if (event.target.name !== 'unavailable') return;
    try {
      const reply = await fetch(form.action, {
        method: 'POST', credentials: 'same-origin', body: new URLSearchParams(new FormData(form)),
      });
      if (!reply.ok) throw await replyError(reply);
      status.textContent = text('timetable.saved');
    } catch (error) {
      status.textContent = error.message;
    }
  });
}

// Drag and drop on a grid: what is dropped is the lesson's key, where it lands a period or a
// lesson; the lesson's form below the grid does the rest.
function lessonForm(key) {
  return document.querySelector(`[data-lesson-form="${CSS.escape(key)}"]`);
}

function dropOn(key, cell) {
  const form = lessonForm(key);
  if (!form) return;
  const target = cell.dataset.lesson;
  if (target === key) return;
  const field = form.elements.namedItem(target ? 'with' : 'to');
  const value = target || cell.dataset.slot;
  if (!field || ![...field.options].some((o) => o.value === value)) return;
  field.value = value;
  form.requestSubmit(form.querySelector(`button[value="${target ? 'swap' : 'move'}"]`));
}

const grid = document.querySelector('[data-timetable-grid]');
if (grid && document.querySelector('[data-lesson-form]')) {
  for (const hint of document.querySelectorAll('[data-drag-hint]')) hint.hidden = false;
  for (const cell of grid.querySelectorAll('td[data-lesson]')) {
    if (!lessonForm(cell.dataset.lesson)?.querySelector('button[value="move"]')) continue;
    cell.draggable = true;
    cell.classList.add('timetable-draggable');
    cell.addEventListener('dragstart', (event) => {
      event.dataTransfer.setData('text/plain', cell.dataset.lesson);
      event.dataTransfer.effectAllowed = 'move';
    });
  }
  for (const cell of grid.querySelectorAll('td[data-slot]')) {
    cell.addEventListener('dragover', (event) => {
      event.preventDefault();
      cell.classList.add('timetable-drop');
    });
    cell.addEventListener('dragleave', () => cell.classList.remove('timetable-drop'));
    cell.addEventListener('drop', (event) => {
      event.preventDefault();
      cell.classList.remove('timetable-drop');
      dropOn(event.dataTransfer.getData('text/plain'), cell);
    });
  }
}
