// Lists: a filter box that narrows the rows as one types, and column headers that sort the table
// in the browser. The server's order is the order the page arrives in; sorting here compares with
// the reader's locale, so "Åström" sorts among the A's.
//
//   <input type="search" data-filter="teachers-table">          (hidden until script runs)
//   <table id="teachers-table" data-sortable>                     th[data-nosort] stays still;
//   <td data-sort-value="12">                                     sorts by that value instead
//   <span data-count-for="teachers-table">12</span>               shows "3 of 12" while filtering
//
// A phone shows each row as a card whose cells carry their column's name: the names are the
// header's, handed to the stylesheet once per table (--label-N) instead of repeated on every row.
// The filter folds each row's text once and keeps only the matching rows in the page, a screenful
// at once: a list of thousands answers a keystroke without laying all of it out again.

const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });

const fold = (text) => text.normalize('NFD').replace(/\p{Diacritic}/gu, '').toLocaleLowerCase();

function cellValue(row, index) {
  const cell = row.cells[index];
  if (!cell) return '';
  return cell.dataset.sortValue ?? cell.textContent.trim();
}

// A list's rows in their current order, whether shown or not, with their folded text (read on
// the first filtering), and the filter's words.
const lists = new WeakMap();
function listOf(table) {
  let list = lists.get(table);
  if (!list) {
    list = { rows: [...table.tBodies[0].rows], texts: null, words: [], shown: 0, draws: 0 };
    lists.set(table, list);
  }
  return list;
}

function foldRows(list) {
  if (!list.texts) list.texts = new Map(list.rows.map((row) => [row, fold(row.textContent)]));
  return list.texts;
}

// Puts the list's matching rows into the table's body in order and the others out of the page.
// The first slice is a screenful, so that a keystroke in a list of thousands is answered in the
// next frame; the rest follow a slice per frame, until a newer draw takes over.
const kScreenful = 40;
const kSlice = 500;
function draw(table, list) {
  const texts = list.words.length ? foldRows(list) : null;
  const rows = texts ? list.rows.filter((row) => list.words.every((w) => texts.get(row).includes(w))) : list.rows;
  list.shown = rows.length;
  const body = table.tBodies[0];
  body.replaceChildren(...rows.slice(0, kScreenful));
  const turn = ++list.draws;
  let next = kScreenful;
  const slice = () => {
    if (turn !== list.draws || next >= rows.length) return;
    body.append(...rows.slice(next, next + kSlice));
    next += kSlice;
    requestAnimationFrame(slice);
  };
  requestAnimationFrame(slice);
}

function sortBy(table, header, index) {
  const ascending = header.getAttribute('aria-sort') !== 'ascending';
  for (const th of table.tHead.rows[0].cells) th.removeAttribute('aria-sort');
  header.setAttribute('aria-sort', ascending ? 'ascending' : 'descending');
  const list = listOf(table);
  list.rows.sort((a, b) => collator.compare(cellValue(a, index), cellValue(b, index)) * (ascending ? 1 : -1));
  draw(table, list);
}

function makeSortable(table) {
  if (!table.tHead || !table.tBodies[0]) return;
  [...table.tHead.rows[0].cells].forEach((th, index) => {
    if (th.hasAttribute('data-nosort')) return;
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'sort';
    button.append(...th.childNodes);
    button.addEventListener('click', () => sortBy(table, th, index));
    th.append(button);
  });
}

function labelColumns(table) {
  if (!table.tHead) return;
  [...table.tHead.rows[0].cells].forEach((th, index) => {
    const text = th.textContent.trim().replace(/["\\]/g, '\\$&');
    table.style.setProperty(`--label-${index + 1}`, `"${text}"`);
  });
}

function makeFilter(input) {
  const table = document.getElementById(input.dataset.filter);
  if (!table || !table.tBodies[0]) return;
  const counts = document.querySelectorAll(`[data-count-for="${input.dataset.filter}"]`);
  const list = listOf(table);
  const box = input.closest('.filter') || input;
  box.hidden = false;
  input.hidden = false;
  input.addEventListener('input', () => {
    list.words = fold(input.value).split(/\s+/).filter(Boolean);
    draw(table, list);
    const total = list.rows.length;
    for (const c of counts) c.textContent = list.words.length ? `${list.shown} of ${total}` : String(total);
  });
  // Fold the rows while the reader is still looking, so that the first keystroke finds them done.
  (window.requestIdleCallback || setTimeout)(() => foldRows(list));
}

export function enhanceLists(root) {
  root.querySelectorAll('table.cards-narrow').forEach(labelColumns);
  root.querySelectorAll('table[data-sortable]').forEach(makeSortable);
  root.querySelectorAll('input[data-filter]').forEach(makeFilter);
}
