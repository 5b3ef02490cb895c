-- A school of realistic size: 200 teachers, 40 classes, 30 subjects and 1,200 activities (six per
-- teacher, in six classes), with the teacher links and current hours that saving those activities
-- would derive.
-- Run on an empty, migrated database.
INSERT INTO subjects (id, created_at, updated_at, name, department_id, teacher_id)
SELECT seq, NOW(), NOW(), CONCAT('Materia ', seq), 0, 0 FROM seq_1_to_30;

INSERT INTO classes (id, created_at, updated_at, name, coordinator_id, minuter_id)
SELECT seq, NOW(), NOW(), CONCAT(1 + (seq - 1) % 5, CHAR(65 + (seq - 1) DIV 5)), 0, 0
FROM seq_1_to_40;

INSERT INTO teachers (id, created_at, updated_at, name, surname, username, password, email,
                      telephone_number, hours, curr_hours, the_boss_id)
SELECT seq, NOW(), NOW(), CONCAT('Nome', seq), CONCAT('Cognome', seq),
       CONCAT('nome', seq, '.cognome', seq), TO_BASE64(UNHEX(SHA1(seq))),
       CONCAT('nome', seq, '.cognome', seq, '@school.example'), '', 18, 0, 0
FROM seq_1_to_200;

INSERT INTO activities (id, created_at, updated_at, name, class_id, teacher_id, subject_id, hours)
SELECT seq, NOW(), NOW(), '', 1 + ((seq - 1) + (seq - 1) DIV 200 * 7) % 40, 1 + (seq - 1) % 200, 1 + ((seq - 1) * 7) % 30,
       1 + seq % 5
FROM seq_1_to_1200;

UPDATE activities a JOIN classes c ON c.id = a.class_id JOIN subjects s ON s.id = a.subject_id
SET a.name = CONCAT(c.name, ' ', s.name, ' ', a.hours, 'h');

INSERT INTO teacher_classes (teacher_id, class_id)
SELECT DISTINCT teacher_id, class_id FROM activities;

INSERT INTO teacher_subjects (subject_id, teacher_id)
SELECT DISTINCT subject_id, teacher_id FROM activities;

UPDATE teachers t
SET curr_hours = (SELECT SUM(hours) FROM activities a WHERE a.teacher_id = t.id);
