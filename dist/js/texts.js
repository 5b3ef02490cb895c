// The page's texts in its language: the page renders them into <script type="application/json"
// data-page-texts> blocks (templates/layout/texts.tpl); a script carries no human text of its own.
//   text(key, …)                     the text, {1} {2}… filled with the arguments
//   plural(key, n, …)                the form for n ([form for 1, form for 2] by the language's
//                                    plural rule), {1} the number, {2}… the further arguments
const texts = Object.assign({}, ...[...document.querySelectorAll('script[data-page-texts]')]
  .map((block) => JSON.parse(block.textContent)));
export const lang = document.documentElement.lang || 'en';
const numbers = new Intl.NumberFormat(lang);
const plurals = new Intl.PluralRules(lang);

function fill(template, args) {
  return String(template).replace(/\{(\d+)\}/g, (whole, n) => (n - 1 < args.length ? String(args[n - 1]) : whole));
}

export function text(key, ...args) {
  return fill(texts[key] ?? key, args.map((a) => (typeof a === 'number' ? numbers.format(a) : a)));
}

export function plural(key, n, ...args) {
  const forms = texts[key] ?? [key, key];
  return fill(forms[plurals.select(n) === 'one' ? 0 : 1], [numbers.format(n), ...args]);
}

// A number as the page's language writes it.
export const number = (n) => numbers.format(n);
