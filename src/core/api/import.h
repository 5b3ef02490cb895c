#pragma once
// The CSV uploads of classes, subjects and teachers.
#include "lib/http/request.h"

namespace api {

lib::http::Handler classesImportHandler();
lib::http::Handler subjectsImportHandler();
lib::http::Handler teachersImportHandler();

}  // namespace api
