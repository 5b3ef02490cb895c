// The timetable page: Generate and Cancel are sent with fetch, and while FET runs the page
// follows it through /timetable/status (elapsed time, lessons placed, FET's own state lines).
// Without script both forms post normally and the page shows the state as of its loading.
const panel = document.querySelector('[data-timetable-status]');

function line(text, className) {
  const p = document.createElement('p');
  p.textContent = text;
  if (className) p.className = className;
  return p;
}

function show(status) {
  panel.dataset.state = status.state;
  const parts = [];
  if (status.state === 'running') {
    let text = `FET is running: ${status.elapsed.toFixed(1)} s of at most ${status.limit} s.`;
    if (status.total) text += ` ${status.placed} of ${status.total} lessons placed (at most ${status.most} so far).`;
    parts.push(line(text));
  } else if (status.message) {
    parts.push(line(status.message, status.state === 'done' ? 'success' : 'error'));
  }
  if (status.lines.length) {
    const list = document.createElement('ul');
    list.className = 'timetable-lines';
    for (const text of status.lines) {
      const item = document.createElement('li');
      item.textContent = text;
      list.append(item);
    }
    parts.push(list);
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
      if (!reply.ok) throw new Error(`status ${reply.status}`);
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
    panel.replaceChildren(line(`The progress cannot be read: ${error.message}`, 'error'));
  } finally {
    polling = false;
  }
}

async function post(form) {
  const reply = await fetch(form.action, {
    method: 'POST', credentials: 'same-origin', headers: { Accept: 'application/json' },
  });
  if (!reply.ok) throw new Error((await reply.text()).replace(/^PANIC: /, '').split('\n')[0]);
  return reply.json();
}

document.querySelector('[data-timetable-generate]')?.addEventListener('submit', async (event) => {
  event.preventDefault();
  try {
    const answer = await post(event.target);
    if (!answer.started) {
      panel.prepend(line(answer.message, 'error'));
      return;
    }
    follow();
  } catch (error) {
    panel.replaceChildren(line(error.message, 'error'));
  }
});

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
