#include "core/api/classes.h"

#include <boost/describe.hpp>

#include "core/api/page.h"
#include "core/renderer/renderer.h"

namespace api {
namespace {

struct ClassesPage {
  std::vector<orm::Class> Classes;
};
BOOST_DESCRIBE_STRUCT(ClassesPage, (), (Classes))

}  // namespace

lib::http::Handler classesHandler() {
  return [](lib::http::Request&, lib::http::Response& w) {
    ClassesPage page;
    orm::currDB.Preload("Teachers").Find(page.Classes);
    sortByName(page.Classes, &orm::Class::Name);
    renderer::Render(w, "base", "classes", page);
  };
}

}  // namespace api
