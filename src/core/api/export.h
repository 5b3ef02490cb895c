#pragma once
// The CSV exports of the lists: /export/classes.csv, subjects.csv, teachers.csv and
// activities.csv, and covers.csv (each teacher's covers this month and this school year). Each
// answers one attachment of UTF-8 text written by edt::CsvWriter, rows in the order of the list
// page, read with a fixed number of queries whatever the number of rows.
// The first columns of classes, subjects and teachers are the columns their upload reads, so an
// exported file imports back unchanged.
#include "lib/http/request.h"

namespace api {

lib::http::Handler classesExportHandler();
lib::http::Handler subjectsExportHandler();
lib::http::Handler teachersExportHandler();
lib::http::Handler activitiesExportHandler();
lib::http::Handler coversExportHandler();

}  // namespace api
