#pragma once
// Static files from one folder. A folder is answered through its index.html; anything else that
// is not a regular file inside the folder (missing, a folder without index.html, a path that
// leaves the folder by ".." or by a symbolic link) gets 404 "404 page not found". There is no
// directory listing. The folder is opened once, when the handler is made; small files are kept in
// memory while their size and modification time stay the same.
//
// The handler is safe from any number of request threads at once (the cache is behind a
// reader-writer lock) and owns what it needs: it may outlive the path it was made from. The
// cache holds at most 256 files of at most 1 MiB each; a file that changes is read again.
#include <filesystem>
#include <string_view>

#include "lib/http/request.h"

namespace lib::http {

// Serves the request path under `root` for any method.
Handler FileServer(std::filesystem::path root);

// The Content-Type for a file name by its extension, or "application/octet-stream".
std::string_view ContentTypeFor(std::string_view file_name);

}  // namespace lib::http
