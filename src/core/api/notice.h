#pragma once
// The short notice the next page shows after an add, an edit or a delete ("Activity 1A
// Mathematics 3h added"), with the address that takes a delete back. It travels in a signed
// cookie of its own, so whichever replica serves the next page shows it.
#include <string>
#include <string_view>

#include <boost/describe.hpp>

#include "lib/http/request.h"
#include "lib/http/response.h"

namespace api {

struct PageNotice {
  std::string Text;
  std::string Undo;  // the POST target that undoes the delete; empty after an add or an edit
};
BOOST_DESCRIBE_STRUCT(PageNotice, (), (Text, Undo))

// Leaves the notice for the next page.
void setNotice(lib::http::Response& w, std::string_view text, std::string_view undo = {});

// The notice the request brings, removed from the browser with this reply. Only a page the
// browser shows takes it: a page script's own request (one that follows a redirect) leaves it
// for the page shown next.
PageNotice takeNotice(const lib::http::Request& r, lib::http::Response& w);

}  // namespace api
