#pragma once
// Copying a class's plan to other classes: GET /classes/{id}/copy shows the plan's rows, each
// with a teacher to use in the target classes (the same teacher by default), and the classes to
// copy to; POST creates every copied activity in one transaction, or none.
#include "lib/http/request.h"

namespace api {

lib::http::Handler classesCopyHandler();

}  // namespace api
