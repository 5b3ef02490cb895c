#pragma once
// The CSV uploads of classes, subjects, teachers and activities.
#include "lib/http/request.h"

namespace api {

lib::http::Handler classesImportHandler();
lib::http::Handler subjectsImportHandler();
lib::http::Handler teachersImportHandler();
// CLASSE, MATERIA, DOCENTE, ORE matched by name; the whole file or nothing.
lib::http::Handler activitiesImportHandler();

}  // namespace api
