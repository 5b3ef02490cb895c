// The page behaviours every page shares. Pages work without script; these make them pleasant:
// lists filter and sort in place, forms send without a reload and show a refusal beside them,
// deletions ask first.
import { enhanceLists } from './js/lists.js';
import { enhanceForms } from './js/forms.js';
import { enhanceDeletes } from './js/delete.js';
import { enhanceLinks } from './js/links.js';
import { enhanceTeacherForms } from './js/teacher-form.js';
import { enhanceHourWarnings } from './js/hours.js';

enhanceLists(document);
enhanceForms(document);
enhanceDeletes(document);
enhanceLinks(document);
enhanceTeacherForms(document);
enhanceHourWarnings(document);
