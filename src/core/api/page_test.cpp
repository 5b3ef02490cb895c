#include "core/api/page.h"

#include <gtest/gtest.h>

#include "core/api/api.h"
#include "core/api/json_reply.h"

using lib::http::Request;
using lib::http::Response;

TEST(PageReplies, JSONIsCompactEndsWithALineFeedAndEscapesMarkup) {
  Response w;
  api::writeJSON(w, boost::json::object{{"name", "<b>Tom & Jerry</b>"}, {"n", 3}});
  EXPECT_EQ(w.Status(), 200);
  EXPECT_EQ(w.Header("Content-Type"), "application/json");
  EXPECT_EQ(w.Body(), "{\"name\":\"\\u003cb\\u003eTom \\u0026 Jerry\\u003c/b\\u003e\",\"n\":3}\n");

  Response deleted;
  api::deletionReply(deleted, "/subjects");
  EXPECT_EQ(deleted.Body(), "{\"redirect_url\":\"/subjects\"}\n");
}

TEST(RecordForms, KeysOfTheirOwnElseTheFieldName) {
  EXPECT_EQ(lib::form::FormKeys<orm::Class>::Of("CoordinatorID"), "coordinator_id");
  EXPECT_EQ(lib::form::FormKeys<orm::Activity>::Of("TeacherID"), "teacher_id");
  EXPECT_EQ(lib::form::FormKeys<orm::Subject>::Of("TeacherID"), "TeacherID");
  EXPECT_EQ(lib::form::FormKeys<orm::Teacher>::Of("Hours"), "Hours");
}

TEST(PageReplies, SeeOtherCarriesTheNoteOnlyForGET) {
  struct Stored {
    std::uint64_t ID = 12;
  } record;
  Request get;
  Response w;
  api::seeOther(w, get, "/subjects/%d", record);
  EXPECT_EQ(w.Status(), 303);
  EXPECT_EQ(w.Header("Location"), "/subjects/12");
  EXPECT_EQ(w.Body(), "<a href=\"/subjects/12\">See Other</a>.\n\n");

  Request post;
  post.SetMethod("POST");
  Response empty;
  api::seeOther(empty, post, "/activities");
  EXPECT_EQ(empty.Header("Location"), "/activities");
  EXPECT_EQ(empty.Body(), "");
}

// Names sort as a reader of the language expects: an accented letter beside its plain one (not
// after "z", as their bytes would put it), letter case not counted.
TEST(PageLists, SortByNameAsTheLanguageSortsNames) {
  std::vector<orm::Teacher> teachers(6);
  const char* surnames[] = {"Élise", "zeta", "Alpha", "beta", "ÀNGELO", "De Luca"};
  for (int i = 0; i < 6; ++i) teachers[i].Surname = surnames[i];
  api::sortByName(teachers, &orm::Teacher::Surname);
  std::vector<std::string> sorted;
  for (const auto& t : teachers) sorted.push_back(t.Surname);
  EXPECT_EQ(sorted,
            (std::vector<std::string>{"Alpha", "ÀNGELO", "beta", "De Luca", "Élise", "zeta"}));

  std::vector<orm::Teacher> namesakes(3);
  const char* names[][2] = {{"rossi", "Mario"}, {"Rossi", "Anna"}, {"Èrcole", "Zeno"}};
  for (int i = 0; i < 3; ++i) namesakes[i].Surname = names[i][0], namesakes[i].Name = names[i][1];
  api::sortTeachers(namesakes);
  std::vector<std::string> order;
  for (const auto& t : namesakes) order.push_back(t.Surname + " " + t.Name);
  EXPECT_EQ(order, (std::vector<std::string>{"Èrcole Zeno", "Rossi Anna", "rossi Mario"}));
}

TEST(Setup, TheStoreAndTheSignerRefuseToBeUsedBeforeIt) {
  EXPECT_THROW(api::store(), lib::Error);
  EXPECT_THROW(api::signingKey(), lib::Error);
}
