// <input data-week-periods="30"> on an activity's hours: a warning (not a refusal) beside the
// field while the hours pass the periods of the week, since no timetable can place them.
export function enhanceHourWarnings(root) {
  for (const input of root.querySelectorAll('input[data-week-periods]')) {
    const warning = input.form?.querySelector('[data-hours-warning]');
    const periods = Number(input.dataset.weekPeriods);
    if (!warning || !periods) continue;
    const check = () => { warning.hidden = !(Number(input.value) > periods); };
    input.addEventListener('input', check);
    check();
  }
}
