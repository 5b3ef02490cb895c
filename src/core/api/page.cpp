#include "core/api/page.h"

#include <boost/json/object.hpp>

#include "core/api/json_reply.h"
#include "lib/http/redirect.h"

namespace api {

std::string withId(std::string_view pattern, std::uint64_t id) {
  std::string text(pattern);
  if (auto at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(id));
  return text;
}

void seeOther(lib::http::Response& w, const lib::http::Request& r, std::string_view target) {
  lib::http::Redirect(w, r, target, 303);
}

void deletionReply(lib::http::Response& w, std::string_view list_path) {
  writeJSON(w, boost::json::object{{"redirect_url", list_path}});
}

NamesakeMap namesakes(const std::vector<orm::Teacher>& teachers) {
  std::map<std::pair<std::string, std::string>, int> count;
  for (const orm::Teacher& t : teachers) ++count[{t.Surname, t.Name}];
  NamesakeMap out;
  for (const orm::Teacher& t : teachers)
    if (count[{t.Surname, t.Name}] > 1) out[t.ID] = t.Username;
  return out;
}

void sortTeachers(std::vector<orm::Teacher>& teachers) {
  const lib::i18n::Language& by = language();
  std::vector<std::pair<std::pair<std::string, std::string>, orm::Teacher>> keyed;
  keyed.reserve(teachers.size());
  for (orm::Teacher& t : teachers)
    keyed.emplace_back(std::pair(by.SortKey(t.Surname), by.SortKey(t.Name)), std::move(t));
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < keyed.size(); ++i) teachers[i] = std::move(keyed[i].second);
}

}  // namespace api
