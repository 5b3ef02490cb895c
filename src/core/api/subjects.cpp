#include "core/api/subjects.h"

#include <boost/describe.hpp>

#include "core/api/page.h"
#include "core/renderer/renderer.h"

namespace api {
namespace {

struct SubjectsPage {
  std::vector<orm::Subject> Subjects;
};
BOOST_DESCRIBE_STRUCT(SubjectsPage, (), (Subjects))

}  // namespace

lib::http::Handler subjectsHandler() {
  return [](lib::http::Request&, lib::http::Response& w) {
    SubjectsPage page;
    orm::currDB.Preload("Teachers").Find(page.Subjects);
    sortByName(page.Subjects, &orm::Subject::Name);
    renderer::Render(w, "base", "subjects", page);
  };
}

}  // namespace api
