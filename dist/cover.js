// The covers page: the Print button of the day's sheet (without script, the browser's own print
// prints the same sheet).
for (const button of document.querySelectorAll('[data-print]')) {
  button.hidden = false;
  button.addEventListener('click', () => window.print());
}
