#pragma once
// The four numbers the dashboard and the school page show, taken by loading each table whole.
#include <cstdint>

#include "orm/db.h"
#include "orm/records.h"

namespace api {

// Fills NumOfTeachers, NumOfSubjects, NumOfClasses and NumOfActivities of any page record.
template <typename Page>
void countRecords(Page& page) {
  auto count = [](auto kind) {
    std::vector<decltype(kind)> all;
    orm::currDB.Find(all);
    return static_cast<std::int64_t>(all.size());
  };
  page.NumOfTeachers = count(orm::Teacher());
  page.NumOfClasses = count(orm::Class());
  page.NumOfActivities = count(orm::Activity());
  page.NumOfSubjects = count(orm::Subject());
}

}  // namespace api
