#pragma once
// The sheets a school prints each term, in the frame of the base layout and styled for paper by
// dist/print.css: the class sheet (coordinator, minute-taker, each subject with its teacher and
// hours) and the teacher sheet (classes, subjects, the hours of each activity against the
// contract). "/print/classes" and "/print/teachers" hold one sheet per record, in the order of
// the list pages, each printed on a page of its own; "/print/classes/{id}" and
// "/print/teachers/{id}" the sheet of one ("record not found" for an unknown or deleted id).
// Every sheet page reads a fixed number of queries whatever the number of records.
#include <string>

#include <boost/describe.hpp>

#include "lib/http/request.h"

namespace api {

// What a printed page carries on top: the school's name (empty while no school record exists)
// and the local date as YYYY-MM-DD.
struct PrintHeader {
  std::string School;
  std::string Date;
};
BOOST_DESCRIBE_STRUCT(PrintHeader, (), (School, Date))

// One query: the live school with the lowest ID.
PrintHeader printHeader();

lib::http::Handler classSheetsHandler();
lib::http::Handler classSheetHandler();
lib::http::Handler teacherSheetsHandler();
lib::http::Handler teacherSheetHandler();

}  // namespace api
