// The user name the server derives from a person's names, for pages that show it before anything
// is saved (the teacher form, the import preview):
//
//   username('Mary Ann', "D'Arcy-Lopez")   'maryann.darcylopez'
//   username('', 'Aldighieri')              'aldighieri'
//   sanitize("O' Neil-Smith")              'oneilsmith'
//
// Each name loses every apostrophe ('), hyphen (-) and space, and every character is lower-cased
// on its own by the simple Unicode mapping: one character gives one character, so "İ" gives "i"
// and a final "Σ" gives "σ", as on the server. Typographic apostrophes, non-breaking hyphens,
// dots and accents stay.

const removed = /['\- ]/g;

// The simple mapping: per character, so no context (a word's final sigma) applies, and the one
// character whose full lower case is two characters takes its simple one.
function lowerOne(c) {
  return c === '\u0130' ? 'i' : c.toLowerCase();
}

export function sanitize(text) {
  let out = '';
  for (const c of String(text).replace(removed, '')) out += lowerOne(c);
  return out;
}

export function username(name, surname) {
  const first = sanitize(name);
  const last = sanitize(surname);
  // Someone known by one name only is that name, without a leading dot.
  return first === '' && last !== '' ? last : `${first}.${last}`;
}
