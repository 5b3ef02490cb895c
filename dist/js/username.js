// The user name the server derives for a teacher: each name lower-cased, without apostrophes,
// hyphens and spaces, joined by "." ("Mary Ann", "D'Arcy" gives "maryann.darcy").
const clean = (text) => [...String(text)].map((c) => (c.toLowerCase().length === 1 ? c.toLowerCase() : c))
  .join('').replace(/['\- ]/g, '');

export function username(name, surname) {
  return `${clean(name)}.${clean(surname)}`;
}
