#include "core/api/import.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "datasource/edt/edt.h"
#include "lib/error.h"
#include "lib/http/redirect.h"
#include "lib/http/response.h"
#include "orm/import.h"

namespace api {
namespace {

// Uploads up to this size are read from memory; larger file parts go to temporary files, removed
// with the request. (The server already keeps a larger body in a temporary file, whose parts
// are then read in place.)
constexpr std::size_t kMaxMemory = std::size_t{32} << 20;

// Reads the file uploaded under `field` as CSV with `mapping`, creates one T per row and sends the
// browser to `target`. Every failure aborts the request with its message; rows created before a
// refused one stay.
template <typename T>
lib::http::Handler importHandler(std::string field, datasource::HeaderMapping mapping,
                                 std::string target) {
  return [field = std::move(field), mapping = std::move(mapping), target = std::move(target)](
             lib::http::Request& r, lib::http::Response& w) {
    const lib::http::FilePart* file =
        r.Multipart({.max_memory = kMaxMemory, .temp_dir = {}}).File(field);
    if (!file) throw lib::Error("no file was uploaded under \"" + field + "\"");
    // The upload is held once: a part in memory is a view of the body, and only a spooled part
    // is read in.
    std::string spooled;
    std::string_view text = file->bytes;
    if (!file->InMemory()) text = spooled = file->Read();
    auto source = edt::NewImporter(text, mapping);
    if (!source) throw lib::Error(source.error().message);
    if (auto failure = orm::Import(orm::Kind<T>(), *source)) throw lib::Error(failure->message);
    lib::http::Redirect(w, r, target, 303);
  };
}

}  // namespace

lib::http::Handler classesImportHandler() {
  return importHandler<orm::Class>("classes_import", {{"NOME", "name"}}, "/classes");
}

lib::http::Handler subjectsImportHandler() {
  return importHandler<orm::Subject>("subjects_import", {{"NOME", "name"}}, "/subjects");
}

lib::http::Handler teachersImportHandler() {
  return importHandler<orm::Teacher>("teachers_import", {{"COGNOME", "surname"}, {"NOME", "name"}},
                                     "/teachers");
}

}  // namespace api
