#include "core/api/import.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "core/api/api.h"
#include "core/config/config.h"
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

// The failure reply of an import that stopped after `created` records, with that count in a header
// of its own: those records stay stored, and the page tells the user which row of the file failed.
void refuseImport(lib::http::Response& w, const std::string& message, std::size_t created) {
  failureReply(w, lib::Error(message));
  w.SetHeader("X-Import-Created", std::to_string(created));
}

// Reads the file uploaded under `field` as CSV with `mapping`, creates one T per row and sends the
// browser to `target`. Every failure aborts the request with its message; rows created before a
// refused one stay, and a failure of the file or of a row says how many.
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
    auto source =
        edt::NewImporter(text, mapping, static_cast<std::size_t>(config::MaxImportFieldBytes));
    if (!source) return refuseImport(w, source.error().message, 0);
    if (auto failure = orm::Import(orm::Kind<T>(), *source))
      return refuseImport(w, failure->message, failure->created);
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
  return importHandler<orm::Teacher>(
      "teachers_import", {{"COGNOME", "surname"}, {"NOME", "name"}, {"ORE", "hours"}}, "/teachers");
}

}  // namespace api
