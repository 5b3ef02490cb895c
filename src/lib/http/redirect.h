#pragma once
#include <string_view>

#include "lib/http/request.h"
#include "lib/http/response.h"

namespace lib::http {

// Sets the status and Location (bytes beyond ASCII %-escaped). A GET gets the note
// `<a href="TARGET">Status Text</a>.` and two line feeds, with the target HTML-escaped, as
// text/html; other methods get no body.
void Redirect(Response& response, const Request& request, std::string_view target, int status);

}  // namespace lib::http
