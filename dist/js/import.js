// The CSV import forms of the list pages (<form data-import="teachers">, layout/import.tpl).
//
// As soon as a file is chosen it is read here (import-read.js): a spreadsheet file is refused with
// how to save it as CSV, and text that a spreadsheet saved otherwise than the server reads it is
// converted. The preview shows the first rows as they will be created, each teacher with the user
// name the server will derive (username.js), and marks the rows whose name, or a teacher's user
// name, is stored already as "already there"; they can be left out (activities are imported
// whole or not at all, and none is "already there"). Import sends the converted
// text through forms.js (one request at a time). A refused row is reported with its line in the
// file and the number of rows stored before it (the reply's X-Import-Created), and after a
// success the list page says how many were imported.
import { extendForm } from './forms.js';
import { showError } from './reply.js';
import { readImport } from './import-read.js';
import { username } from './username.js';

const kinds = {
  classes: {
    columns: [['name', 'NOME']], one: 'class', many: 'classes', existing: 'names',
    shown: [['Name', (r) => r.values.name]], key: (values) => values.name,
  },
  subjects: {
    columns: [['name', 'NOME']], one: 'subject', many: 'subjects', existing: 'names',
    shown: [['Name', (r) => r.values.name]], key: (values) => values.name,
  },
  teachers: {
    columns: [['name', 'NOME'], ['surname', 'COGNOME']], one: 'teacher', many: 'teachers',
    existing: 'usernames',
    shown: [['Name', (r) => r.values.name], ['Surname', (r) => r.values.surname], ['User name', (r) => r.key]],
    key: (values) => username(values.name, values.surname),
  },
  // Matched by name on the server and imported whole or not at all: no row is "already there".
  activities: {
    columns: [['class', 'CLASSE'], ['subject', 'MATERIA'], ['teacher', 'DOCENTE'], ['hours', 'ORE']],
    one: 'activity', many: 'activities', existing: null, whole: true,
    shown: [['Class', (r) => r.values.class], ['Subject', (r) => r.values.subject],
      ['Teacher', (r) => r.values.teacher], ['Hours', (r) => r.values.hours]],
    key: () => null,
  },
};

// Rows shown in the preview; the counts cover the whole file.
const previewRows = 20;
// Where a success leaves its sentence for the list page that the browser goes to next.
const doneKey = 'solvia-import-done';

const counted = (n, one, many) => `${n} ${n === 1 ? one : many}`;

// The stored keys of the kind, or null when they cannot be had (the preview says so).
async function existingOf(name, kind) {
  if (!kind.existing) return new Set();
  try {
    const reply = await fetch(`/import/existing/${name}`, { credentials: 'same-origin' });
    if (!reply.ok) return null;
    return new Set((await reply.json())[kind.existing]);
  } catch {
    return null;
  }
}

// Long values are cut in the preview, with their length: a value too long for the database is
// the usual reason a row is refused.
const shortened = (text) => (text.length > 60 ? `${text.slice(0, 40)}… (${text.length} characters)` : text);

function cell(tag, text) {
  const c = document.createElement(tag);
  c.textContent = text;
  return c;
}

function previewTable(kind, read) {
  const table = document.createElement('table');
  const rows = read.rows.slice(0, previewRows);
  table.createCaption().textContent = read.rows.length > rows.length
    ? `The first ${rows.length} of ${read.rows.length} rows` : `All ${counted(rows.length, 'row', 'rows')}`;
  const head = table.createTHead().insertRow();
  for (const title of ['Line', ...kind.shown.map(([t]) => t), 'Status']) {
    const th = cell('th', title);
    th.scope = 'col';
    head.append(th);
  }
  const body = table.createTBody();
  for (const row of rows) {
    const tr = body.insertRow();
    tr.append(cell('td', String(row.line)), ...kind.shown.map(([, value]) => cell('td', shortened(value(row)))));
    const status = document.createElement('td');
    status.append(row.there ? Object.assign(cell('span', 'already there'), { className: 'badge there' }) : 'new');
    tr.append(status);
    if (row.there) tr.classList.add('there');
  }
  // A region that may scroll sideways on a phone, so it can take the focus to scroll by keyboard.
  const wrap = document.createElement('div');
  wrap.className = 'table-wrap';
  wrap.tabIndex = 0;
  wrap.setAttribute('role', 'region');
  wrap.setAttribute('aria-label', 'Rows to import');
  wrap.append(table);
  return wrap;
}

function enhance(form) {
  const kind = kinds[form.dataset.import];
  const input = form.querySelector('input[type="file"]');
  const box = form.querySelector('[data-import-preview]');
  const button = form.querySelector('button[type="submit"], button:not([type])');
  if (!kind || !input || !box) return;
  const label = button?.textContent;
  // The preflight of the file chosen last: a promise of its outcome, so that a submit waits for it.
  let current = Promise.resolve(null);
  let runs = 0;

  const toSend = (state) => (state.skip?.checked ? state.read.rows.filter((r) => !r.there) : state.read.rows);
  const relabel = (state) => {
    if (button) button.textContent = state ? `Import ${counted(toSend(state).length, kind.one, kind.many)}` : label;
  };

  function render(state) {
    const { read, existing, file } = state;
    const there = read.rows.filter((r) => r.there).length;
    const summary = cell('p', `${counted(read.rows.length, kind.one, kind.many)} read from ${file.name}`
      + `${there ? `, ${there} of them already there` : ''}.`);
    summary.className = 'import-summary';
    summary.setAttribute('role', 'status');
    const notes = [...read.notes];
    const empty = read.rows.filter((r) => kind.columns.some(([key]) => r.values[key].trim() === '')).length;
    if (empty && !kind.whole) {
      notes.push(`${counted(empty, 'row has', 'rows have')} an empty ${kind.columns.map(([, m]) => m).join(' or ')}; `
        + `${empty === 1 ? 'it is' : 'they are'} created all the same.`);
    }
    if (!existing) notes.push(`The ${kind.many} stored already could not be read, so no row is marked “already there”.`);
    const parts = [cell('h3', 'Preview'), summary];
    if (notes.length) {
      const list = document.createElement('ul');
      list.className = 'import-notes';
      list.append(...notes.map((n) => cell('li', n)));
      parts.push(list);
    }
    if (there) {
      const choice = document.createElement('label');
      choice.className = 'import-skip';
      state.skip = document.createElement('input');
      state.skip.type = 'checkbox';
      state.skip.checked = true;
      state.skip.addEventListener('change', () => relabel(state));
      choice.append(state.skip, ` Leave out the ${counted(there, 'row', 'rows')} already there`);
      parts.push(choice);
    }
    parts.push(previewTable(kind, read));
    box.replaceChildren(...parts);
    box.hidden = false;
    relabel(state);
  }

  // Reads the file and shows its preview; keepError leaves a failure on screen (after a refused
  // row the preview is read again, so that the rows stored by then count as already there).
  async function preflight(file, { keepError = false } = {}) {
    const run = ++runs;
    if (!keepError) showError(form, '');
    box.hidden = true;
    relabel(null);
    if (!file) return null;
    const [bytes, existing] = await Promise.all([file.arrayBuffer(), existingOf(form.dataset.import, kind)]);
    if (run !== runs) return null;
    const read = readImport(new Uint8Array(bytes), kind.columns);
    if (read.refusal) {
      showError(form, read.refusal);
      return { refusal: read.refusal };
    }
    for (const row of read.rows) {
      row.key = kind.key(row.values);
      row.there = existing?.has(row.key) ?? false;
    }
    const state = { file, read, existing };
    render(state);
    state.shownAt = performance.now();
    return state;
  }

  input.addEventListener('change', () => { current = preflight(input.files[0]); });
  // A file the browser kept in the form (back to the page) is read as if just chosen.
  if (input.files.length) current = preflight(input.files[0]);

  let sending = null;
  extendForm(form, {
    async body() {
      const asked = performance.now();
      const state = await current;
      if (!state) return new FormData(form);
      if (state.refusal) throw new Error(state.refusal);
      // The preview is the question; a submit made before it showed only shows it.
      if (state.shownAt > asked) return null;
      const rows = toSend(state);
      if (!rows.length) {
        throw new Error(state.read.rows.length ? `Every row is already there: there is nothing to import.`
          : 'The file has no rows below its first row: there is nothing to import.');
      }
      sending = { state, rows };
      const data = new FormData(form);
      data.set(input.name, new Blob([state.read.csv(rows)], { type: 'text/csv' }), state.file.name);
      return data;
    },
    failure(_, reply, message) {
      // A refused row of a whole-file import: its line in the file chosen, not in the copy sent.
      const refused = reply.headers.get('X-Import-Row');
      if (refused !== null && sending) {
        const row = sending.rows[Number(refused)];
        if (row) return `${message.replace(/^line \d+/, `Line ${row.line} of ${sending.state.file.name}`)}.`;
        return `${message}.`;
      }
      const created = reply.headers.get('X-Import-Created');
      if (created === null || !sending) return message;
      const n = Number(created);
      const { state, rows } = sending;
      if (n > 0) current = preflight(state.file, { keepError: true });
      const stored = n ? `${counted(n, 'row', 'rows')} stored before it` : 'nothing was stored';
      const row = rows[n];
      if (!row) return `${message} (${stored.replace(' before it', '')}).`;
      return `Line ${row.line} of ${state.file.name} was refused: ${message.replace(/\.$/, '')}. `
        + `${stored[0].toUpperCase()}${stored.slice(1)}; the rows after it were not imported.`;
    },
    sent(_, reply) {
      if (!sending) return;
      const { state, rows } = sending;
      const left = state.read.rows.length - rows.length;
      const text = `${counted(rows.length, kind.one, kind.many)} imported`
        + (left ? `; ${left} already there ${left === 1 ? 'was' : 'were'} left out` : '');
      sessionStorage.setItem(doneKey, JSON.stringify({ path: new URL(reply.url).pathname, text }));
    },
  });
}

// The sentence a success left for this page, in a status line at the top of the content.
function showDone() {
  const saved = sessionStorage.getItem(doneKey);
  if (!saved) return;
  const { path, text } = JSON.parse(saved);
  if (path !== window.location.pathname) return;
  sessionStorage.removeItem(doneKey);
  const line = document.createElement('p');
  line.className = 'import-done';
  line.setAttribute('role', 'status');
  (document.querySelector('main') ?? document.body).prepend(line);
  // Filled after it is in the page, so that screen readers announce it.
  setTimeout(() => { line.textContent = text; }, 100);
}

document.querySelectorAll('form[data-import]').forEach(enhance);
showDone();
