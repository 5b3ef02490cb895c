#pragma once
// What of a kind is stored already, for the import page to mark the rows of a file that are there.
#include "lib/http/request.h"

namespace api {

// GET of "/import/existing/{kind}": {"names":[…]} of the live classes or subjects, or
// {"usernames":[…]} of the live teachers, in no particular order; any other kind is a 404.
lib::http::Handler importExistingHandler();

}  // namespace api
