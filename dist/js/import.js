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
import { plural, text } from './texts.js';
import { username } from './username.js';

const kinds = {
  classes: {
    columns: [['name', 'NOME']], existing: 'names',
    counted: (n) => plural('import.classes', n), unread: () => text('import.unread.classes'),
    shown: [['col.name', (r) => r.values.name]], key: (values) => values.name,
  },
  subjects: {
    columns: [['name', 'NOME']], existing: 'names',
    counted: (n) => plural('import.subjects', n), unread: () => text('import.unread.subjects'),
    shown: [['col.name', (r) => r.values.name]], key: (values) => values.name,
  },
  teachers: {
    columns: [['name', 'NOME'], ['surname', 'COGNOME']], existing: 'usernames',
    counted: (n) => plural('import.teachers', n), unread: () => text('import.unread.teachers'),
    shown: [['col.name', (r) => r.values.name], ['col.surname', (r) => r.values.surname], ['col.username', (r) => r.key]],
    key: (values) => username(values.name, values.surname),
  },
  // Matched by name on the server and imported whole or not at all: no row is "already there".
  activities: {
    columns: [['class', 'CLASSE'], ['subject', 'MATERIA'], ['teacher', 'DOCENTE'], ['hours', 'ORE']],
    existing: null, whole: true,
    counted: (n) => plural('import.activities', n), unread: () => text('import.unread.activities'),
    shown: [['col.class', (r) => r.values.class], ['col.subject', (r) => r.values.subject],
      ['col.teacher', (r) => r.values.teacher], ['col.hours', (r) => r.values.hours]],
    key: () => null,
  },
};

// Rows shown in the preview; the counts cover the whole file.
const previewRows = 20;
// Where a success leaves its sentence for the list page that the browser goes to next.
const doneKey = 'solvia-import-done';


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
const shortened = (value) => (value.length > 60 ? text('import.cut', value.slice(0, 40), value.length) : value);

function cell(tag, text) {
  const c = document.createElement(tag);
  c.textContent = text;
  return c;
}

function previewTable(kind, read) {
  const table = document.createElement('table');
  const rows = read.rows.slice(0, previewRows);
  table.createCaption().textContent = read.rows.length > rows.length
    ? text('import.firstRows', rows.length, read.rows.length) : plural('import.allRows', rows.length);
  const head = table.createTHead().insertRow();
  for (const title of [text('import.line'), ...kind.shown.map(([key]) => text(key)), text('import.status')]) {
    const th = cell('th', title);
    th.scope = 'col';
    head.append(th);
  }
  const body = table.createTBody();
  for (const row of rows) {
    const tr = body.insertRow();
    tr.append(cell('td', String(row.line)), ...kind.shown.map(([, value]) => cell('td', shortened(value(row)))));
    const status = document.createElement('td');
    status.append(row.there ? Object.assign(cell('span', text('import.there')), { className: 'badge there' }) : text('import.new'));
    tr.append(status);
    if (row.there) tr.classList.add('there');
  }
  // A region that may scroll sideways on a phone, so it can take the focus to scroll by keyboard.
  const wrap = document.createElement('div');
  wrap.className = 'table-wrap';
  wrap.tabIndex = 0;
  wrap.setAttribute('role', 'region');
  wrap.setAttribute('aria-label', text('import.region'));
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
    if (button) button.textContent = state ? text('import.button', kind.counted(toSend(state).length)) : label;
  };

  function render(state) {
    const { read, existing, file } = state;
    const there = read.rows.filter((r) => r.there).length;
    const summary = cell('p', there ? text('import.readThere', kind.counted(read.rows.length), file.name, there)
      : text('import.read', kind.counted(read.rows.length), file.name));
    summary.className = 'import-summary';
    summary.setAttribute('role', 'status');
    const notes = [...read.notes];
    const empty = read.rows.filter((r) => kind.columns.some(([key]) => r.values[key].trim() === '')).length;
    if (empty && !kind.whole) {
      notes.push(plural('import.emptyRows', empty, kind.columns.map(([, m]) => m).join(text('import.or'))));
    }
    if (!existing) notes.push(kind.unread());
    const parts = [cell('h3', text('import.preview')), summary];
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
      choice.append(state.skip, ` ${plural('import.skip', there)}`);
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
        throw new Error(text(state.read.rows.length ? 'import.allThere' : 'import.noRows'));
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
        if (row) return `${message.replace(/^line \d+/, text('import.lineOf', String(row.line), sending.state.file.name))}.`;
        return `${message}.`;
      }
      const created = reply.headers.get('X-Import-Created');
      if (created === null || !sending) return message;
      const n = Number(created);
      const { state, rows } = sending;
      if (n > 0) current = preflight(state.file, { keepError: true });
      const row = rows[n];
      if (!row) return `${message} (${n ? plural('import.stored', n) : text('import.nothingStored')}).`;
      const before = n ? plural('import.storedBefore', n) : text('import.nothingStoredBefore');
      return text('import.refusedRow', String(row.line), state.file.name, message.replace(/\.$/, ''), before);
    },
    sent(_, reply) {
      if (!sending) return;
      const { state, rows } = sending;
      const left = state.read.rows.length - rows.length;
      const done = left ? plural('import.importedLeft', left, kind.counted(rows.length))
        : text('import.imported', kind.counted(rows.length));
      sessionStorage.setItem(doneKey, JSON.stringify({ path: new URL(reply.url).pathname, text: done }));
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
