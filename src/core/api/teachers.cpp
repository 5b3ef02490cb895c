#include "core/api/teachers.h"

#include <boost/describe.hpp>

#include "core/api/page.h"
#include "core/renderer/renderer.h"

namespace api {
namespace {

struct TeachersPage {
  std::vector<orm::Teacher> Teachers;
};
BOOST_DESCRIBE_STRUCT(TeachersPage, (), (Teachers))

}  // namespace

lib::http::Handler teachersHandler() {
  return [](lib::http::Request&, lib::http::Response& w) {
    TeachersPage page;
    orm::currDB.Preload("Classes").Preload("Subjects").Find(page.Teachers);
    sortByName(page.Teachers, &orm::Teacher::Surname);
    renderer::Render(w, "base", "teachers", page);
  };
}

}  // namespace api
