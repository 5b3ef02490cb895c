/*
 * Builds one Language for each catalogue folder and picks among them by an Accept-Language header.
 * A Language does its work through its own Boost.Locale locale, passed explicitly to each stream,
 * translation and collation, so the global locale is left alone. Choose turns the header into
 * wishes sorted by q and takes the first one that a loaded language meets, with the source
 * language as the fallback. Apart from that, a pointer for each thread names the current language,
 * and Scope sets and restores it.
 */
#include "lib/i18n/i18n.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

#include <boost/locale.hpp>

namespace lib::i18n {
namespace {

namespace bl = boost::locale;

// Does not own the Language: the Catalogs behind it must outlive the Scope that set it.
thread_local const Language* current = nullptr;

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

struct Wish {
  std::string primary;  // lower case, "*" for any
  double q;
};

// "it-IT,it;q=0.9,en;q=0.8": the wishes with q > 0, best first (equal q-values in order).
std::vector<Wish> Wishes(std::string_view header) {
  std::vector<Wish> wishes;
  while (!header.empty()) {
    std::size_t comma = header.find(',');
    std::string_view item = header.substr(0, comma);
    header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
    std::size_t semi = item.find(';');
    std::string_view range = Trim(item.substr(0, semi));
    double q = 1;
    if (semi != std::string_view::npos) {
      std::string_view param = Trim(item.substr(semi + 1));
      if (!param.starts_with("q=") && !param.starts_with("Q=")) continue;
      try {
        // stod reads the leading number and ignores what follows, so "0.5;x=1" gives 0.5. With no
        // number, or one out of range, it throws and the item is dropped.
        q = std::stod(std::string(param.substr(2)));
      } catch (const std::exception&) {
        continue;
      }
    }
    // Written as !(q > 0) so that NaN, which stod accepts as "nan", is dropped too; it would break
    // the ordering the sort relies on.
    if (range.empty() || !(q > 0)) continue;
    wishes.push_back({Lower(range.substr(0, range.find('-'))), q});
  }
  // The sort must be stable: wishes with equal q keep the header's order, which is their order of
  // preference.
  std::stable_sort(wishes.begin(), wishes.end(),
                   [](const Wish& a, const Wish& b) { return a.q > b.q; });
  return wishes;
}

std::locale MakeLocale(const std::string& folder, const std::string& domain,
                       const std::string& tag) {
  bl::generator gen;
  gen.add_messages_path(folder);
  gen.add_messages_domain(domain);
  return gen(tag + ".UTF-8");
}

// To a stream a time_t is just a number; as::date makes it print as a day. The manipulator comes
// after it, so that date_long refines that form and ftime replaces it with its own pattern.
template <class Manip>
std::string Formatted(const std::locale& locale, Manip manip, std::time_t at, bool local) {
  std::ostringstream out;
  out.imbue(locale);
  if (local)
    out << bl::as::local_time;
  else
    out << bl::as::gmt;
  out << bl::as::date << manip << at;
  return out.str();
}

}  // namespace

Language::Language(std::string tag, std::locale locale)
    : tag_(std::move(tag)), locale_(std::move(locale)) {}

std::string Language::Text(std::string_view msgid) const {
  return bl::translate(std::string(msgid)).str(locale_);
}

std::string Language::Text(std::string_view context, std::string_view msgid) const {
  return bl::translate(std::string(context), std::string(msgid)).str(locale_);
}

std::string Language::Plural(std::string_view singular, std::string_view plural,
                             std::int64_t n) const {
  return bl::translate(std::string(singular), std::string(plural), n).str(locale_);
}

std::string Language::Number(std::int64_t n) const {
  std::ostringstream out;
  out.imbue(locale_);
  out << bl::as::number << n;
  return out.str();
}

std::string Language::Weekday(int day) const {
  constexpr std::time_t kMonday = 1704110400;  // 2024-01-01 12:00 UTC, a Monday
  // Noon UTC, formatted as UTC, keeps the day independent of the machine's zone. Day 6 adds
  // 518,400 seconds and lands on Sunday, 7 January 2024.
  return Formatted(locale_, bl::as::ftime("%A"), kMonday + std::time_t{day} * 86400, false);
}

std::string Language::Date(std::chrono::year_month_day day) const {
  // As in Weekday, noon is formatted in UTC, so the local zone cannot shift the date to a
  // neighbouring day.
  auto noon = std::chrono::sys_days(day) + std::chrono::hours(12);
  return Formatted(locale_, bl::as::date_long, std::chrono::system_clock::to_time_t(noon), false);
}

std::string Language::DateTime(std::chrono::system_clock::time_point at) const {
  std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::ostringstream out;
  out.imbue(locale_);
  // The ftime manipulator replaces the date style for the second output of t, while local_time
  // stays in force for both.
  out << bl::as::local_time << bl::as::date << bl::as::date_medium << t << ", "
      << bl::as::ftime("%H:%M") << t;
  return out.str();
}

int Language::Compare(std::string_view a, std::string_view b) const {
  // The secondary level weighs letters and then accents but not case, so 0 does not mean equal
  // bytes: "Rossi" and "rossi" compare as 0.
  return std::use_facet<bl::collator<char>>(locale_).compare(
      bl::collate_level::secondary, a.data(), a.data() + a.size(), b.data(), b.data() + b.size());
}

std::string Language::SortKey(std::string_view text) const {
  // The level must stay the same as in Compare, or sorting by key would give another order.
  return std::use_facet<bl::collator<char>>(locale_).transform(
      bl::collate_level::secondary, text.data(), text.data() + text.size());
}

std::shared_ptr<const Catalogs> Catalogs::Load(const std::string& folder, const std::string& domain,
                                               const std::string& source_tag) {
  namespace fs = std::filesystem;
  auto catalogs = std::make_shared<Catalogs>();
  // The source tag goes in before the folder is read, so the lookup of source_ below finds it even
  // when the folder is missing.
  std::vector<std::string> tags = {source_tag};
  std::error_code ec;
  // With the error_code forms, a missing folder or a failed step ends the loop instead of
  // throwing; the tags found so far are kept.
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    std::string tag = it->path().filename().string();
    std::error_code exists_ec;
    // A folder counts as a language only if it holds this domain's .mo file. The source tag is
    // skipped because it is already in the list.
    if (tag != source_tag && fs::exists(it->path() / "LC_MESSAGES" / (domain + ".mo"), exists_ec))
      tags.push_back(tag);
  }
  for (const std::string& tag : tags) {
    auto language = std::make_unique<Language>(tag, MakeLocale(folder, domain, tag));
    catalogs->languages_.emplace(tag, std::move(language));
  }
  // The map owns each Language through a unique_ptr, so this pointer, and those Find returns, stay
  // valid as long as the Catalogs.
  catalogs->source_ = catalogs->languages_.at(source_tag).get();
  return catalogs;
}

const Language* Catalogs::Find(std::string_view tag) const {
  auto it = languages_.find(tag);
  return it == languages_.end() ? nullptr : it->second.get();
}

std::vector<std::string> Catalogs::Tags() const {
  std::vector<std::string> tags;
  for (const auto& [tag, language] : languages_) tags.push_back(tag);
  return tags;
}

const Language& Catalogs::Choose(std::string_view accept_language) const {
  for (const Wish& wish : Wishes(accept_language)) {
    // "*" is reached in q order like the others: in "*;q=0.5, it" Italian is tried first.
    if (wish.primary == "*") return *source_;
    if (const Language* language = Find(wish.primary)) return *language;
  }
  return *source_;
}

const Language* Current() {
  return current;
}

Scope::Scope(const Language& language) : previous_(current) {
  current = &language;
}

Scope::~Scope() {
  // Puts back the outer scope's language, so scopes can nest. They must end in reverse order, on
  // the thread that made them.
  current = previous_;
}

}  // namespace lib::i18n
