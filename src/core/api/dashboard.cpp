#include "core/api/dashboard.h"

#include <boost/describe.hpp>

#include "core/api/counts.h"
#include "core/api/page.h"
#include "core/renderer/renderer.h"
#include "lib/log/log.h"

namespace api {
namespace {

using lib::http::Request;
using lib::http::Response;

struct DashboardPage {
  std::int64_t NumOfTeachers = 0;
  std::int64_t NumOfSubjects = 0;
  std::int64_t NumOfClasses = 0;
  std::int64_t NumOfActivities = 0;
  std::vector<orm::Issue> Issues;
};
BOOST_DESCRIBE_STRUCT(DashboardPage, (),
                      (NumOfTeachers, NumOfSubjects, NumOfClasses, NumOfActivities, Issues))

// Teacher by teacher, not in one transaction: a failed recomputation stops the reload with the
// teachers before it done; a failed issue deletion is passed over.
void reloadIssues() {
  lib::log::Print("Reloading issues...");
  std::vector<orm::Teacher> teachers;
  orm::currDB.Find(teachers);
  for (orm::Teacher& teacher : teachers) {
    teacher.CalcHours(orm::currDB);
    try {
      orm::Issue issues;
      orm::currDB.Where("teacher_id = ?", teacher.ID).Delete(issues);
    } catch (const lib::Error&) {
      // Issues that cannot be cleared now stay listed until the next reload.
    }
  }
}

}  // namespace

lib::http::Handler dashboardHandler() {
  return [](Request& r, Response& w) {
    DashboardPage page;
    orm::currDB.Preload("Teacher").Find(page.Issues);
    countRecords(page);
    if (r.Query().Get("reload_issues") == "true") {
      reloadIssues();
      return seeOther(w, r, "/");
    }
    renderer::Render(w, "base", "dashboard", page);
  };
}

}  // namespace api
