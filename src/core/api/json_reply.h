#pragma once
// The JSON answers of the handlers that speak JSON to the page scripts. Apart from page.h, so
// that the handlers that answer only pages do not parse Boost.JSON.
#include <boost/json/value.hpp>

#include "lib/http/response.h"

namespace api {

// Status 200, application/json, the value without spaces and a line feed; < > & as \u escapes.
void writeJSON(lib::http::Response& w, const boost::json::value& value);

}  // namespace api
