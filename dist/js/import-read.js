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

const separatorNames = { ',': 'commas', ';': 'semicolons', '\t': 'tabs' };

// A zip archive (.xlsx, .ods) or a compound document (.xls): a spreadsheet, not text.
function spreadsheetKind(bytes) {
  const starts = (...b) => b.every((v, i) => bytes[i] === v);
  if (starts(0x50, 0x4b, 0x03, 0x04)) return 'zip';
  if (starts(0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1)) return 'xls';
  return null;
}

const saveAsCsv = 'In the spreadsheet program choose “Save as” (or “Save a copy”), pick the file type '
  + '“CSV” (comma or semicolon separated, UTF-8 if it asks for a character set), and choose the saved '
  + 'file here.';

// The text of the file and what was done to read it.
function decode(bytes, notes) {
  const starts = (...b) => b.every((v, i) => bytes[i] === v);
  if (starts(0xff, 0xfe) || starts(0xfe, 0xff)) {
    notes.push('The file was saved as UTF-16 text; it was converted to UTF-8.');
    return new TextDecoder(starts(0xff, 0xfe) ? 'utf-16le' : 'utf-16be').decode(bytes);
  }
  let body = bytes;
  if (starts(0xef, 0xbb, 0xbf)) {
    notes.push('The byte-order mark at the start of the file was dropped.');
    body = bytes.subarray(3);
  }
  try {
    return new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(body);
  } catch {
    notes.push('The file is not UTF-8 text; it was read as Windows-1252 (Western European) and '
      + 'converted to UTF-8. Check the accented letters in the preview.');
    return new TextDecoder('windows-1252').decode(body);
  }
}

// The separator of the first line that holds anything: the most frequent of comma, semicolon and
// tab outside quotes; a comma when there is none.
function separatorOf(text) {
  const counts = { ',': 0, ';': 0, '\t': 0 };
  let quoted = false;
  let seen = false;
  for (const c of text) {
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
function parse(text, separator) {
  const rows = [];
  let line = 1;
  let i = 0;
  const n = text.length;
  while (i < n) {
    const start = line;
    const fields = [];
    for (;;) {
      let field = '';
      if (text[i] === '"') {
        const opened = line;
        i += 1;
        for (;;) {
          if (i >= n) throw new Fault(`Line ${opened}: a quoted field is not closed.`);
          const c = text[i];
          if (c === '"') {
            if (text[i + 1] === '"') { field += '"'; i += 2; continue; }
            i += 1;
            break;
          }
          if (c === '\n' || (c === '\r' && text[i + 1] !== '\n')) line += 1;
          field += c;
          i += 1;
        }
        if (i < n && text[i] !== separator && text[i] !== '\n' && text[i] !== '\r') {
          throw new Fault(`Line ${line}: text follows the closing double quote of a field.`);
        }
      } else {
        const from = i;
        while (i < n && text[i] !== separator && text[i] !== '\n' && text[i] !== '\r') i += 1;
        field = text.slice(from, i);
        if (field.includes('"')) {
          throw new Fault(`Line ${line}: a double quote inside a field that does not start with one.`);
        }
      }
      fields.push(field);
      if (i < n && text[i] === separator) { i += 1; continue; }
      break;
    }
    if (text[i] === '\r') i += 1;
    if (text[i] === '\n') i += 1;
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
  const needed = columns.map(([, mapped]) => `“${mapped}”`).join(' and ');
  const held = header.filter((h) => h !== '').map((h) => `“${h}”`).join(', ');
  const near = columns.some(([, m]) => header.some((h) => h !== m && h.trim().toUpperCase() === m));
  return `The file has no column ${missing.join(' and no column ')}. Its first row must name the columns `
    + `${needed}; it holds ${held || 'nothing'}.`
    + (near ? ' Write the names exactly so, in capitals and without spaces around them.' : '');
}

export function readImport(bytes, columns) {
  const kind = spreadsheetKind(bytes);
  if (kind) {
    const what = kind === 'zip' ? 'a spreadsheet (.xlsx or .ods)' : 'an old-style spreadsheet (.xls)';
    return { refusal: `This file is ${what}, not CSV text. ${saveAsCsv}` };
  }
  const notes = [];
  const text = decode(bytes, notes);
  const separator = separatorOf(text);
  let rows;
  try {
    rows = parse(text, separator);
  } catch (error) {
    if (error instanceof Fault) return { refusal: `${error.message} ${saveAsCsv}` };
    throw error;
  }
  if (separator !== ',') {
    notes.push(`The columns are separated by ${separatorNames[separator]}; the file is sent `
      + 'separated by commas.');
  }
  let blank = 0;
  while (rows.length && isBlank(rows[0].fields)) { rows.shift(); blank += 1; }
  if (!rows.length) return { refusal: 'The file is empty: its first row must name the columns.' };
  const header = rows.shift().fields;
  const found = columnsOf(header, columns);
  const missing = missingColumns(header, columns, found);
  if (missing) return { refusal: missing };
  const data = [];
  for (const row of rows) {
    if (isBlank(row.fields)) { blank += 1; continue; }
    if (row.fields.length !== header.length) {
      return { refusal: `Line ${row.line} has ${row.fields.length} fields, the first row `
        + `${header.length}. ${saveAsCsv}` };
    }
    row.values = Object.fromEntries(columns.map(([key]) => [key, row.fields[found[key]]]));
    data.push(row);
  }
  if (blank) notes.push(`${blank} blank ${blank === 1 ? 'row was' : 'rows were'} left out.`);
  const csv = (sent) => [header, ...sent.map((r) => r.fields)].map(csvLine).join('\n') + '\n';
  return { notes, header, rows: data, blank, csv };
}
