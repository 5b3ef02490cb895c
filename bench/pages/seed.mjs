// The two schools the page benchmark loads: a realistic one and one ten times its size. Each
// activity ties a teacher, a class and a subject; the teachers' class and subject lists are the
// pairs the activities make, and each teacher's hours are the sum of their activities' hours.
// Shaped like the Italian schools of Debian's fet-data examples, where a teacher teaches in 4.8
// to 6.2 classes and 1.5 to 1.9 subjects: with six activities each, half the teachers teach in
// five classes and half in six (5.5), seven in ten teach two subjects and the rest one (1.7).
export const schools = [
  { size: 'realistic', teachers: 200, classes: 40, subjects: 30, activities: 1200, issues: 50 },
  { size: 'large', teachers: 2000, classes: 400, subjects: 300, activities: 12000, issues: 500 },
];

// The SQL that fills an empty, migrated database with `school`.
export function seedSQL({ teachers, classes, subjects, activities, issues }) {
  return `
SET time_zone = '+00:00';
INSERT INTO schools (id, name, address, domain, created_at, updated_at)
  VALUES (1, 'Liceo Benchmark', 'Via Roma 1', 'school.example', NOW(), NOW());
INSERT INTO teachers (name, surname, username, password, email, telephone_number, hours, curr_hours,
                      the_boss_id, created_at, updated_at)
  SELECT CONCAT('Name', seq), CONCAT('Surname', seq), CONCAT('name', seq, '.surname', seq),
         'GOI83d1TUhFXUYjHqvMYwOQxAMZtYXZ1', CONCAT('name', seq, '@school.example'),
         '+39 055 000000', 0, 0, 0, NOW(), NOW()
  FROM seq_1_to_${teachers};
INSERT INTO classes (name, coordinator_id, minuter_id, created_at, updated_at)
  SELECT CONCAT(1 + seq % 5, CHAR(65 + (seq DIV 5) % 26), seq), 1 + seq % ${teachers},
         1 + (seq + 1) % ${teachers}, NOW(), NOW()
  FROM seq_1_to_${classes};
INSERT INTO subjects (name, department_id, teacher_id, created_at, updated_at)
  SELECT CONCAT('Subject ', seq), 0, 0, NOW(), NOW() FROM seq_1_to_${subjects};
INSERT INTO activities (name, teacher_id, class_id, subject_id, hours, created_at, updated_at)
  SELECT CONCAT('Activity ', seq), 1 + t, 1 + (t * 7 + k % (5 + t % 2)) % ${classes},
         1 + (t * 11 + IF(k >= 3 AND t % 10 < 7, 1, 0)) % ${subjects}, 1 + seq % 5, NOW(), NOW()
  FROM (SELECT seq, seq % ${teachers} AS t, seq DIV ${teachers} AS k FROM seq_1_to_${activities}) AS a;
INSERT IGNORE INTO teacher_classes (teacher_id, class_id)
  SELECT teacher_id, class_id FROM activities;
INSERT IGNORE INTO teacher_subjects (teacher_id, subject_id)
  SELECT teacher_id, subject_id FROM activities;
UPDATE teachers t JOIN (SELECT teacher_id, SUM(hours) h FROM activities GROUP BY teacher_id) a
  ON a.teacher_id = t.id SET t.hours = a.h, t.curr_hours = a.h;
INSERT INTO issues (description, type, reported, teacher_id, created_at, updated_at)
  SELECT CONCAT('Issue ', seq), 1 + seq % 6, 0, 1 + seq % ${teachers}, NOW(), NOW()
  FROM seq_1_to_${issues};
`;
}
