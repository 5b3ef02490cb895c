#pragma once
// Deleting a record from a page, and taking the delete back. One address per record,
// "/<kind>/{id}/delete": GET shows a page that asks first (for browsers without script), POST
// deletes and sends the browser to the list, DELETE (the page scripts) deletes and answers where
// to go. Either way the next page says what went and offers "Undo", which POSTs to
// "/undo/<kind>/{id}".
#include <functional>
#include <string>

#include "lib/http/request.h"
#include "lib/http/response.h"
#include "lib/http/router.h"

namespace api {

struct Deletion {
  std::string question;  // "Delete the class “1A”?"
  std::string done;      // "Class 1A deleted"
  std::string undo;      // "/undo/classes/3"
  std::string list;      // where the browser goes afterwards: "/classes"
  std::string back;      // where "Cancel" leads: the record's page
};

// Answers the request for the described deletion; `remove` deletes the record.
void answerDeletion(lib::http::Request& r, lib::http::Response& w, const Deletion& deletion,
                    const std::function<void()>& remove);

// POST /undo/{kind}/{id}: restores the deleted record and shows its page with a notice.
lib::http::Handler undoHandler();

}  // namespace api
