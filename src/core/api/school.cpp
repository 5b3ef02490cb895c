#include "core/api/school.h"

#include <boost/describe.hpp>

#include "core/api/counts.h"
#include "core/api/page.h"
#include "core/renderer/renderer.h"

namespace api {
namespace {

using lib::http::Request;
using lib::http::Response;

struct SchoolShowPage {
  orm::School School;
  std::int64_t NumOfTeachers = 0;
  std::int64_t NumOfSubjects = 0;
  std::int64_t NumOfClasses = 0;
  std::int64_t NumOfActivities = 0;
  std::vector<orm::Issue> Issues;
};
BOOST_DESCRIBE_STRUCT(SchoolShowPage, (),
                      (School, NumOfTeachers, NumOfSubjects, NumOfClasses, NumOfActivities, Issues))

struct SchoolUpdatePage {
  bool Update = true;
  orm::School School;
};
BOOST_DESCRIBE_STRUCT(SchoolUpdatePage, (), (Update, School))

// The school the path names, or an empty one when none is stored under that ID.
orm::School findSchool(const Request& r) {
  try {
    return lookup<orm::School>(r);
  } catch (const orm::RecordNotFound&) {
    return orm::School();
  }
}

}  // namespace

void saveSchool(const Request& r, orm::School& school) {
  bindForm(r, school);
  orm::currDB.Save(school);
}

lib::http::Handler schoolShowHandler() {
  return [](Request& r, Response& w) {
    SchoolShowPage page;
    page.School = findSchool(r);
    countRecords(page);
    renderer::Render(w, "base", "school_show", page);
  };
}

// Whatever the path's ID, the browser is sent to the first school afterwards.
lib::http::Handler schoolUpdateHandler() {
  return [](Request& r, Response& w) {
    if (isGet(r)) {
      SchoolUpdatePage page{.Update = true, .School = findSchool(r)};
      renderer::Render(w, "base", "school_update", page);
    } else if (isPost(r)) {
      auto school = findSchool(r);
      saveSchool(r, school);
      seeOther(w, r, "/school/1");
    }
  };
}

}  // namespace api
