/*
 * Supplies sample records, a filled Page and two helpers that run a template text from parsing to
 * output. The records cover inheritance, two bases, mutual containment, empty pointers and maps,
 * and methods of several shapes. MakePage fills them with fixed values, which tests pass as a
 * Value to Render for the output or to RenderError for the message. The descriptions and the
 * Methods specialisation precede the helpers, so they are in place before a test makes a value.
 */
#pragma once
// Page data for the engine's tests: records shaped like the application's, with a stand-in
// teacher whose questions are registered methods.
#include <boost/describe.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/error.h"
#include "lib/tmpl/reflect.h"
#include "lib/tmpl/template.h"

namespace tmpltest {

using Time = std::chrono::system_clock::time_point;

struct Model {
  std::uint64_t ID = 0;
  Time CreatedAt{};
  std::optional<Time> DeletedAt;
};
BOOST_DESCRIBE_STRUCT(Model, (), (ID, CreatedAt, DeletedAt))

struct Credential {
  std::string Name;
  std::string Surname;
};
BOOST_DESCRIBE_STRUCT(Credential, (), (Name, Surname))

struct Subject : Model {
  std::string Name;
};
BOOST_DESCRIBE_STRUCT(Subject, (Model), (Name))

struct Teacher;

struct Class : Model {
  std::string Name;
  std::uint64_t CoordinatorID = 0;
  // Teacher is still incomplete here; std::vector allows that as long as the type is complete
  // before the vector's members are used.
  std::vector<Teacher> Teachers;
};
BOOST_DESCRIBE_STRUCT(Class, (Model), (Name, CoordinatorID, Teachers))

struct Teacher : Model, Credential {
  std::vector<Class> Classes;
  std::vector<Subject> Subjects;
  std::int64_t Hours = 0;
  bool Active = false;

  bool HasClass(const std::string& name) const {
    for (const Class& c : Classes)
      if (c.Name == name) return true;
    return false;
  }
  // Returns a vector by value, so the template receives a list that owns its storage. An unknown
  // id gives an empty list.
  std::vector<Subject> GetSubjectsByClassID(std::uint64_t id) const {
    std::vector<Subject> out;
    for (const Class& c : Classes)
      if (c.ID == id) out = Subjects;
    return out;
  }
  // Deliberately usable without const: through MethodTable it runs on a copy. Ada Lovelace gives
  // "AL", and an empty name adds nothing, since substr(0, 1) is valid on an empty string.
  std::string Initials() { return Credential::Name.substr(0, 1) + Surname.substr(0, 1); }
};
BOOST_DESCRIBE_STRUCT(Teacher, (Model, Credential), (Classes, Subjects, Hours, Active))

struct Page {
  std::vector<Teacher> Teachers;
  std::shared_ptr<Teacher> Boss;
  std::shared_ptr<Teacher> Nobody;
  std::map<std::uint64_t, std::string> Selected;
  std::optional<std::map<std::uint64_t, std::string>> Absent;
  std::map<std::string, std::int64_t> Counts;
  std::vector<std::string> Empty;
  lib::tmpl::TrustedURL SubmitUrl;
  std::string Text;
  std::int64_t N = 0;
  std::uint64_t ID = 0;
  bool Update = false;
};
BOOST_DESCRIBE_STRUCT(Page, (),
                      (Teachers, Boss, Nobody, Selected, Absent, Counts, Empty, SubmitUrl, Text, N,
                       ID, Update))

inline Teacher MakeTeacher(std::uint64_t id, std::string name, std::string surname) {
  Teacher t;
  t.ID = id;
  t.Credential::Name = std::move(name);
  t.Surname = std::move(surname);
  return t;
}

// Nobody stays null, Absent unset and Empty without items, which gives the nil, absent and empty
// cases.
inline Page MakePage() {
  Page p;
  p.Teachers = {MakeTeacher(1, "A", "Rossi"), MakeTeacher(2, "B", "Bianchi"),
                MakeTeacher(3, "C", "Verdi"), MakeTeacher(4, "D", "Neri")};
  Class c;
  c.ID = 7;
  c.Name = "1A";
  Subject maths;
  maths.ID = 11;
  maths.Name = "Maths";
  Subject art;
  art.ID = 12;
  art.Name = "Art";
  p.Boss = std::make_shared<Teacher>(MakeTeacher(9, "Ada", "Lovelace"));
  // The class is copied in, so c must be complete by now. For Boss, HasClass("1A") is true and
  // GetSubjectsByClassID(7) yields Maths and Art, but IsCoordinatorInClass("1A") is false:
  // CoordinatorID is 0 and the teacher's ID is 9.
  p.Boss->Classes = {c};
  p.Boss->Subjects = {maths, art};
  p.Boss->Hours = 18;
  p.Selected = {{3, "selected"}};
  // Listed out of order; std::map visits them as a, b, c.
  p.Counts = {{"b", 2}, {"a", 1}, {"c", 3}};
  p.SubmitUrl = {"/classes/7/update"};
  // Holds an ampersand, quotes and a tag, so escaping shows in the output.
  p.Text = "Tom & \"Jerry\" <b>";
  p.N = 3;
  p.ID = 3;
  p.Update = true;
  return p;
}

}  // namespace tmpltest

template <>
struct lib::tmpl::Methods<tmpltest::Teacher> {
  static void Register(MethodTable<tmpltest::Teacher>& m) {
    m.Add("HasClass", &tmpltest::Teacher::HasClass)
        .Add("GetSubjectsByClassID", &tmpltest::Teacher::GetSubjectsByClassID)
        .Add("Initials", &tmpltest::Teacher::Initials)
        .Add("IsCoordinatorInClass",
             [](const tmpltest::Teacher& t, std::string_view name) -> bool {
               for (const tmpltest::Class& c : t.Classes)
                 if (c.Name == name && c.CoordinatorID == t.ID) return true;
               return false;
             })
        .Add("Fail", [](const tmpltest::Teacher&) -> bool { throw lib::Error("boom"); });
  }
};

namespace tmpltest {

// One file named t.tpl, its own template executed.
inline std::string Render(std::string_view text, const lib::tmpl::Value& data = {},
                          std::string_view name = "t.tpl") {
  // The input is always parsed as t.tpl; passing another name executes a template that the text
  // itself defines.
  std::shared_ptr<const lib::tmpl::File> files[] = {lib::tmpl::Parse("t.tpl", std::string(text))};
  auto set = lib::tmpl::Set::Build(files);
  std::string out;
  set->Execute(out, name, data);
  return out;
}

// The message of the error that parsing, building or executing raises; empty when none does.
inline std::string RenderError(std::string_view text, const lib::tmpl::Value& data = {}) {
  try {
    // The output is dropped. Exceptions other than lib::Error pass through to the caller.
    Render(text, data);
  } catch (const lib::Error& e) {
    return e.what();
  }
  return "";
}

}  // namespace tmpltest
