#pragma once
// What every page handler does the same way: look the record up by the path's id, bind the form
// body onto a record, redirect with 303, answer JSON, sort lists by name.
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/api/language.h"
#include "core/api/record_forms.h"
#include "lib/error.h"
#include "lib/http/request.h"
#include "lib/http/response.h"
#include "lib/tmpl/value.h"
#include "orm/db.h"
#include "orm/lowercase.h"
#include "orm/records.h"

namespace api {

// The live record whose ID the text spells ("007" finds 7), by default the path variable `id`;
// "record not found" otherwise.
template <typename T>
T lookup(std::string_view id) {
  T record;
  orm::currDB.First(record, orm::Id(id));
  return record;
}
template <typename T>
T lookup(const lib::http::Request& r) {
  return lookup<T>(r.Var("id"));
}

// The live record with that ID, if there is one; other failures of the query abort the request.
template <typename T>
std::optional<T> findLive(std::uint64_t id) {
  std::vector<T> found;
  orm::currDB.Find(found, id);
  if (found.empty()) return std::nullopt;
  return std::move(found.front());
}

// Fills the record from the URL-encoded form body; a failure aborts the request. Keys starting
// with "_" are the page's own controls (the answer to a question, the button pressed) and bind
// to no field.
template <typename T>
void bindForm(const lib::http::Request& r, T& record) {
  lib::form::Values values = lib::form::ParseFormBody(r.ContentType(), r.Body());
  std::erase_if(values, [](const auto& pair) { return pair.first.starts_with('_'); });
  if (auto failure = lib::form::Bind(values, record)) throw lib::Error(*failure);
}

// The pattern with "%d" replaced by the ID in decimal ("/subjects/%d" gives "/subjects/12").
std::string withId(std::string_view pattern, std::uint64_t id);

// 303 to the target; "%d" in it stands for the stored record's ID.
void seeOther(lib::http::Response& w, const lib::http::Request& r, std::string_view target);
template <typename T>
void seeOther(lib::http::Response& w, const lib::http::Request& r, std::string_view pattern,
              const T& record) {
  seeOther(w, r, withId(pattern, record.ID));
}

// The form target of an update page, built from the stored record's ID.
inline lib::tmpl::TrustedURL submitUrl(std::string_view pattern, std::uint64_t id) {
  return {withId(pattern, id)};
}

// A drop-down's choice: at most one ID mapped to "selected". Absent, every lookup is empty.
using SelectionMap = std::optional<std::map<std::uint64_t, std::string>>;
inline SelectionMap selected(std::uint64_t id) {
  return std::map<std::uint64_t, std::string>{{id, "selected"}};
}
// Absent when nothing (ID 0) is chosen.
inline SelectionMap selectedUnlessNone(std::uint64_t id) {
  return id == 0 ? SelectionMap() : selected(id);
}

// True for exactly "GET" / "POST".
inline bool isGet(const lib::http::Request& r) {
  return r.Method() == "GET";
}
inline bool isPost(const lib::http::Request& r) {
  return r.Method() == "POST";
}

// The deletion reply: {"redirect_url":"<list>"}.
void deletionReply(lib::http::Response& w, std::string_view list_path);

// Ascending by the text of the field as the request's language sorts names (accents beside their
// letters, letter case not at all); not stable.
template <typename T, typename Field>
void sortByName(std::vector<T>& records, Field field) {
  const lib::i18n::Language& by = language();
  std::vector<std::pair<std::string, T*>> keyed;
  keyed.reserve(records.size());
  for (T& record : records) keyed.emplace_back(by.SortKey(record.*field), &record);
  std::sort(keyed.begin(), keyed.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<T> sorted;
  sorted.reserve(records.size());
  for (auto& [key, record] : keyed) sorted.push_back(std::move(*record));
  records = std::move(sorted);
}

// The user names of the teachers that share their surname and name with another, by ID: a
// drop-down shows them beside the name to tell namesakes apart.
using NamesakeMap = std::map<std::uint64_t, std::string>;
NamesakeMap namesakes(const std::vector<orm::Teacher>& teachers);

// Teachers as the pages list them: "Surname Name", ascending by surname, then by name, as the
// request's language sorts names.
void sortTeachers(std::vector<orm::Teacher>& teachers);

}  // namespace api
