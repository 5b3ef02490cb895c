// An activity's hooks keep its teacher's hours and the teacher's links to the activity's class
// and subject in step with the activities.
//
// A link goes only when no other live activity of the teacher still needs it, and a teacher that
// loses an activity is unlinked from the class and subject the activity had before the save.
// Unlinking never reads the class, the subject or the previous teacher: any of them may have been
// deleted since, and the activity must stay movable and deletable. Linking the current teacher
// reads all three, so saving an activity whose teacher, class or subject is gone fails with
// "record not found".
#include "orm/db.h"
#include "orm/records.h"

namespace orm {
namespace {

// Recomputes the hours of a teacher that may have been deleted meanwhile.
void RecalcIfLive(const DB& hook, std::uint64_t teacherID) {
  std::vector<orm::Teacher> found;
  hook.Find(found, teacherID);
  if (!found.empty()) found.front().CalcHours(hook);
}

// Removes the teacher's link to the class and to the subject unless another of its live
// activities is in that class (is for that subject).
void UnlinkUnlessNeeded(const DB& hook, std::uint64_t teacherID, std::uint64_t classID,
                        std::uint64_t subjectID) {
  orm::Teacher teacher;
  teacher.ID = teacherID;
  std::vector<orm::Activity> others;
  hook.Where("teacher_id = ? AND class_id = ?", teacherID, classID).Find(others);
  if (others.empty()) {
    orm::Class c;
    c.ID = classID;
    hook.DeleteLink(teacher, "Classes", c);
  }
  hook.Where("teacher_id = ? AND subject_id = ?", teacherID, subjectID).Find(others);
  if (others.empty()) {
    orm::Subject s;
    s.ID = subjectID;
    hook.DeleteLink(teacher, "Subjects", s);
  }
}

}  // namespace

void Activity::AfterCreate(const DB& hook) {
  // A record being created has no stored predecessor, whatever an earlier save left here.
  prevTeacherID = prevClassID = prevSubjectID = 0;
  createUpdateActivity(hook);
}

void Activity::BeforeUpdate(const DB& hook) {
  orm::Activity stored;
  hook.First(stored, ID);
  prevTeacherID = stored.TeacherID;
  prevClassID = stored.ClassID;
  prevSubjectID = stored.SubjectID;
}

void Activity::AfterSave(const DB& hook) {
  createUpdateActivity(hook);
}

void Activity::AfterDelete(const DB& hook) {
  deleteActivity(hook);
}

void Activity::createUpdateActivity(const DB& hook) {
  if (prevTeacherID != 0 && prevTeacherID != TeacherID)
    deleteRelatedTeacherAssociations(hook, prevTeacherID);
  if (TeacherID != 0) updateRelatedTeacher(hook, TeacherID);
}

void Activity::updateRelatedTeacher(const DB& hook, std::uint64_t teacherID) {
  orm::Teacher teacher;
  hook.Find(teacher, teacherID);
  teacher.CalcHours(hook);
  orm::Class c;
  hook.First(c, ClassID);
  hook.AppendLink(teacher, "Classes", c);
  orm::Subject s;
  hook.First(s, SubjectID);
  hook.AppendLink(teacher, "Subjects", s);
}

void Activity::deleteRelatedTeacherAssociations(const DB& hook, std::uint64_t teacherID) {
  RecalcIfLive(hook, teacherID);
  UnlinkUnlessNeeded(hook, teacherID, prevClassID, prevSubjectID);
}

void Activity::deleteActivity(const DB& hook) {
  if (TeacherID == 0) return;
  RecalcIfLive(hook, TeacherID);
  UnlinkUnlessNeeded(hook, TeacherID, ClassID, SubjectID);
}

}  // namespace orm
