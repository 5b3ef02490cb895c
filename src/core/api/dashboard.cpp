/*
 * Gathers the stored issues, the record counts and today's covers into one page struct and renders
 * it through the "dashboard" template in the "base" layout. A request with reload_issues=true ends
 * in a redirect instead, once reloadIssues has run.
 */
#include "core/api/dashboard.h"

#include <boost/describe.hpp>

#include "core/api/counts.h"
#include "core/api/cover.h"
#include "core/api/issues.h"
#include "core/api/page.h"
#include "core/renderer/renderer.h"

namespace api {
namespace {

using lib::http::Request;
using lib::http::Response;

struct DashboardPage {
  std::int64_t NumOfTeachers = 0;
  std::int64_t NumOfSubjects = 0;
  std::int64_t NumOfClasses = 0;
  std::int64_t NumOfActivities = 0;
  std::vector<IssueRow> Issues;
  CoverSheet Covers;  // today's
};
BOOST_DESCRIBE_STRUCT(DashboardPage, (),
                      (NumOfTeachers, NumOfSubjects, NumOfClasses, NumOfActivities, Issues, Covers))

}  // namespace

lib::http::Handler dashboardHandler() {
  return [](Request& r, Response& w) {
    DashboardPage page;
    std::vector<orm::Issue> issues;
    orm::currDB.Preload("Teacher").Find(issues);
    for (const orm::Issue& issue : issues) page.Issues.push_back(describeIssue(issue));
    countRecords(page);
    page.Covers = coverSheet(today());
    // The redirect goes to the bare "/", without the query, so refreshing the browser afterwards
    // does not recompute again.
    if (r.Query().Get("reload_issues") == "true") {
      reloadIssues();
      return seeOther(w, r, "/");
    }
    renderer::Render(w, "base", "dashboard", page);
  };
}

}  // namespace api
