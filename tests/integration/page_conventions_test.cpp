// The conventions every page handler shares, on records stored in the real database.
#include <gtest/gtest.h>

#include "core/api/page.h"
#include "support/database.h"
#include "support/model.h"

namespace {

// Checks how request text becomes a record: an id variable is looked up among stored subjects, and
// a form body is bound onto a class already filled in, so untouched fields show.
lib::http::Request WithId(const std::string& id) {
  lib::http::Request r;
  r.SetVars({{"id", id}});
  return r;
}

}  // namespace

TEST(PageConventions, LookupByIdTextFindsOnlyLiveRecords) {
  REQUIRE_TEST_DB();
  test_support::UseFreshModel("page_conventions");
  std::vector<orm::Subject> subjects(7);
  for (auto& s : subjects) orm::currDB.Create(s);
  // The ids of a fresh table run from 1 to 7, so the third subject is the "3" refused below.
  orm::Subject gone = subjects[2];
  orm::currDB.Delete(gone);

  EXPECT_EQ(api::lookup<orm::Subject>(WithId("007")).ID, 7u);
  EXPECT_EQ(api::lookup<orm::Subject>(WithId(" 4 ")).ID, 4u);
  for (const char* id : {"abc", "3", "-1", "99", "4x"}) {
    try {
      api::lookup<orm::Subject>(WithId(id));
      ADD_FAILURE() << id << " was found";
    } catch (const lib::Error& e) {
      EXPECT_STREQ(e.what(), "record not found") << id;
    }
  }
}

TEST(PageConventions, BindFormReadsOnlyUrlEncodedBodiesAndKeepsWhatIsNotSent) {
  orm::Class cls;
  cls.Name = "1A";
  cls.MinuterID = 9;
  lib::http::Request r;
  r.MutableHeaders().Set("Content-Type", "application/x-www-form-urlencoded");
  // Field names match in any case, and an empty value counts as not sent, so the minuter stays 9.
  r.SetBody("NAME=2B&coordinator_id=4&minuter_id=");
  api::bindForm(r, cls);
  EXPECT_EQ(cls.Name, "2B");
  EXPECT_EQ(cls.CoordinatorID, 4u);
  EXPECT_EQ(cls.MinuterID, 9u);

  // The name without its underscore is refused, not ignored.
  r.SetBody("CoordinatorID=5");
  EXPECT_THROW(api::bindForm(r, cls), lib::Error);

  // A multipart body is passed over without an error, so 3C never arrives.
  lib::http::Request multipart;
  multipart.MutableHeaders().Set("Content-Type", "multipart/form-data; boundary=x");
  multipart.SetBody("--x\r\nContent-Disposition: form-data; name=\"Name\"\r\n\r\n3C\r\n--x--\r\n");
  api::bindForm(multipart, cls);
  EXPECT_EQ(cls.Name, "2B");
}
