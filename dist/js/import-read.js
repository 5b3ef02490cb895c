// Reading a file as a spreadsheet program saves it, into the CSV the import endpoint reads: UTF-8
// without a byte-order mark, fields separated by commas and quoted where needed, the first row the
// header, no blank rows. Nothing here touches the page; import.js shows what it finds.
//
//   readImport(bytes, columns)   bytes: a Uint8Array of the whole file; columns: the keys the kind
//                                needs with the header that maps to each, [['name', 'NOME'], …]
//
// returns { refusal } when the file cannot be imported as it is, otherwise
//   { notes, header, rows, blank, csv(rows) }
// where notes are the sentences that say what was converted, rows the data rows in file order as
// { line, fields, values } (line: where the row starts in the file, counted from 1; values: the
// text of each needed key), blank the number of blank rows left out, and csv(rows) the text to
// send for those rows under the header.

import { plural, text } from './texts.js';

const separatorNames = { ';': () => text('read.semicolons'), '\t': () => text('read.tabs') };

// A zip archive (.xlsx, .ods) or a compound document (.xls): a spreadsheet, not text.
function spreadsheetKind(bytes) {
  const starts = (...b) => b.every((v, i) => bytes[i] === v);
  if (starts(0x50, 0x4b, 0x03, 0x04)) return 'zip';
  if (starts(0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1)) return 'xls';
  return null;
}

const saveAsCsv = () => text('read.saveAsCsv');

// The text of the file and what was done to read it.
function decode(bytes, notes) {
  const starts = (...b) => b.every((v, i) => bytes[i] === v);
  if (starts(0xff, 0xfe) || starts(0xfe, 0xff)) {
    notes.push(text('read.utf16'));
    return new TextDecoder(starts(0xff, 0xfe) ? 'utf-16le' : 'utf-16be').decode(bytes);
  }
  let body = bytes;
  if (starts(0xef, 0xbb, 0xbf)) {
    notes.push(text('read.bom'));
    body = bytes.subarray(3);
  }
  try {
    return new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(body);
  } catch {
    notes.push(text('read.cp1252'));
    return new TextDecoder('windows-1252').decode(body);
  }
}

// The separator of the first line that holds anything: the most frequent of comma, semicolon and
// tab outside quotes; a comma when there is none.
function separatorOf(source) {
  const counts = { ',': 0, ';': 0, '\t': 0 };
  let quoted = false;
  let seen = false;
  for (const c of source) {
    if (c === '"') quoted = !quoted;
    else if (!quoted && (c === '\n' || c === '\r')) {
      if (seen) break;
    } else if (!quoted && c in counts) counts[c] += 1;
    if (c !== '\n' && c !== '\r') seen = true;
  }
  return Object.keys(counts).reduce((best, c) => (counts[c] > counts[best] ? c : best), ',');
}

class Fault extends Error {}

// The rows of the text with the line each starts on. A line end is LF, CR LF or a lone CR (old
// spreadsheet exports); a quoted field may hold any of them and the separator.
function parse(source, separator) {
  const rows = [];
  let line = 1;
  let i = 0;
  const n = source.length;
  while (i < n) {
    const start = line;
    const fields = [];
    for (;;) {
      let field = '';
      if (source[i] === '"') {
        const opened = line;
        i += 1;
        for (;;) {
          if (i >= n) throw new Fault(text('read.unclosed', String(opened)));
          const c = source[i];
          if (c === '"') {
            if (source[i + 1] === '"') { field += '"'; i += 2; continue; }
            i += 1;
            break;
          }
          if (c === '\n' || (c === '\r' && source[i + 1] !== '\n')) line += 1;
          field += c;
          i += 1;
        }
        if (i < n && source[i] !== separator && source[i] !== '\n' && source[i] !== '\r') {
          throw new Fault(text('read.afterQuote', String(line)));
        }
      } else {
        const from = i;
        while (i < n && source[i] !== separator && source[i] !== '\n' && source[i] !== '\r') i += 1;
        field = source.slice(from, i);
        if (field.includes('"')) {
          throw new Fault(text('read.strayQuote', String(line)));
        }
      }
      fields.push(field);
      if (i < n && source[i] === separator) { i += 1; continue; }
      break;
    }
    if (source[i] === '\r') i += 1;
    if (source[i] === '\n') i += 1;
    line += 1;
    rows.push({ line: start, fields });
  }
  return rows;
}

const isBlank = (fields) => fields.every((f) => f.trim() === '');

const quote = (field) => (/[",\r\n]/.test(field) ? `"${field.replaceAll('"', '""')}"` : field);
const csvLine = (fields) => fields.map(quote).join(',');

// The column of each key as the server finds it: a header is mapped when the kind maps it, and is
// its own key otherwise; of two columns with one key the later counts.
function columnsOf(header, columns) {
  const keyOf = (h) => columns.find(([, mapped]) => mapped === h)?.[0] ?? h;
  const found = {};
  header.forEach((h, p) => { found[keyOf(h)] = p; });
  return found;
}

function missingColumns(header, columns, found) {
  const missing = columns.filter(([key]) => !(key in found)).map(([, mapped]) => `“${mapped}”`);
  if (!missing.length) return null;
  const needed = columns.map(([, mapped]) => `“${mapped}”`).join(text('read.and'));
  const held = header.filter((h) => h !== '').map((h) => `“${h}”`).join(', ');
  const near = columns.some(([, m]) => header.some((h) => h !== m && h.trim().toUpperCase() === m));
  return text('read.noColumn', missing.join(text('read.andNoColumn')), needed, held || text('read.nothing'))
    + (near ? ` ${text('read.exactNames')}` : '');
}

export function readImport(bytes, columns) {
  const kind = spreadsheetKind(bytes);
  if (kind) {
    const what = text(kind === 'zip' ? 'read.xlsx' : 'read.xls');
    return { refusal: text('read.spreadsheet', what, saveAsCsv()) };
  }
  const notes = [];
  const source = decode(bytes, notes);
  const separator = separatorOf(source);
  let rows;
  try {
    rows = parse(source, separator);
  } catch (error) {
    if (error instanceof Fault) return { refusal: `${error.message} ${saveAsCsv()}` };
    throw error;
  }
  if (separator !== ',') {
    notes.push(text('read.separator', separatorNames[separator]()));
  }
  let blank = 0;
  while (rows.length && isBlank(rows[0].fields)) { rows.shift(); blank += 1; }
  if (!rows.length) return { refusal: text('read.empty') };
  const header = rows.shift().fields;
  const found = columnsOf(header, columns);
  const missing = missingColumns(header, columns, found);
  if (missing) return { refusal: missing };
  const data = [];
  for (const row of rows) {
    if (isBlank(row.fields)) { blank += 1; continue; }
    if (row.fields.length !== header.length) {
      return { refusal: `${text('read.fields', String(row.line), row.fields.length, header.length)} ${saveAsCsv()}` };
    }
    row.values = Object.fromEntries(columns.map(([key]) => [key, row.fields[found[key]]]));
    data.push(row);
  }
  if (blank) notes.push(plural('read.blank', blank));
  const csv = (sent) => [header, ...sent.map((r) => r.fields)].map(csvLine).join('\n') + '\n';
  return { notes, header, rows: data, blank, csv };
}
