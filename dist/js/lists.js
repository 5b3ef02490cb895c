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
// The filter folds each row's text once, and a keystroke then touches only the rows whose
// visibility changes: a list of thousands answers a keystroke without reading the page again.

import { lang, number, text } from './texts.js';

const collator = new Intl.Collator(lang, { numeric: true, sensitivity: 'base' });

const fold = (text) => text.normalize('NFD').replace(/\p{Diacritic}/gu, '').toLocaleLowerCase();

function cellValue(row, index) {
  const cell = row.cells[index];
  if (!cell) return '';
  return cell.dataset.sortValue ?? cell.textContent.trim();
}

function sortBy(table, header, index) {
  const ascending = header.getAttribute('aria-sort') !== 'ascending';
  for (const th of table.tHead.rows[0].cells) th.removeAttribute('aria-sort');
  header.setAttribute('aria-sort', ascending ? 'ascending' : 'descending');
  const body = table.tBodies[0];
  const rows = [...body.rows];
  rows.sort((a, b) => collator.compare(cellValue(a, index), cellValue(b, index)) * (ascending ? 1 : -1));
  body.append(...rows);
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

// The rows with their folded text, read once; a row the page adds or removes later is picked up
// by the next keystroke.
function rowTexts(body) {
  let texts = new Map();
  return () => {
    if (texts.size !== body.rows.length) {
      const next = new Map();
      for (const row of body.rows) next.set(row, texts.get(row) ?? fold(row.textContent));
      texts = next;
    }
    return texts;
  };
}

function makeFilter(input) {
  const table = document.getElementById(input.dataset.filter);
  if (!table || !table.tBodies[0]) return;
  const counts = document.querySelectorAll(`[data-count-for="${input.dataset.filter}"]`);
  const texts = rowTexts(table.tBodies[0]);
  const box = input.closest('.filter') || input;
  box.hidden = false;
  input.hidden = false;
  input.addEventListener('input', () => {
    const words = fold(input.value).split(/\s+/).filter(Boolean);
    const rows = texts();
    let shown = 0;
    for (const [row, seen] of rows) {
      const match = words.every((w) => seen.includes(w));
      if (row.hidden === match) row.hidden = !match;
      if (match) shown += 1;
    }
    for (const c of counts) c.textContent = words.length ? text('list.shown', shown, rows.size) : number(rows.size);
  });
  // Fold the rows while the reader is still looking, so that the first keystroke finds them done.
  (window.requestIdleCallback || setTimeout)(texts);
}

export function enhanceLists(root) {
  root.querySelectorAll('table.cards-narrow').forEach(labelColumns);
  root.querySelectorAll('table[data-sortable]').forEach(makeSortable);
  root.querySelectorAll('input[data-filter]').forEach(makeFilter);
}
