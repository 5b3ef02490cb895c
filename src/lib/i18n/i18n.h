#pragma once
// Languages of the pages: message catalogues in gettext's compiled form (.mo), read with
// Boost.Locale, and the locale each language formats numbers and dates and sorts names with.
//
// A Catalogs is built once at start and immutable after: any number of threads read it and its
// Languages at once. A Language lives as long as the Catalogs that made it.
#include <chrono>
#include <cstdint>
#include <locale>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lib::i18n {

class Language {
 public:
  Language(std::string tag, std::locale locale);

  // The language tag, as on <html lang>: "en", "it".
  const std::string& Tag() const { return tag_; }

  // The catalogue's translation of msgid; msgid itself when the catalogue has none.
  std::string Text(std::string_view msgid) const;
  // The same for a msgid of a context (gettext's msgctxt), for one word with two meanings.
  std::string Text(std::string_view context, std::string_view msgid) const;
  // The form of the text for n ("1 teacher", "2 teachers") by the language's plural rule; the
  // msgids' own English rule when the catalogue has none.
  std::string Plural(std::string_view singular, std::string_view plural, std::int64_t n) const;

  // n as the language writes it ("1,234" / "1.234").
  std::string Number(std::int64_t n) const;
  // The name of a day of the week, 0 for Monday ("Monday", "lunedì").
  std::string Weekday(int day) const;
  // A calendar day in the language's long form ("21 dicembre 2026", "December 21, 2026").
  std::string Date(std::chrono::year_month_day day) const;
  // A moment in the local zone: the date in the language's medium form and a 24-hour time
  // ("21 dic 2026, 23:40").
  std::string DateTime(std::chrono::system_clock::time_point at) const;

  // Orders texts as the language sorts names (accents after letters, case not at all): < 0, 0,
  // > 0. SortKey gives bytes that compare, byte by byte, as Compare does.
  int Compare(std::string_view a, std::string_view b) const;
  std::string SortKey(std::string_view text) const;

 private:
  std::string tag_;
  std::locale locale_;
};

class Catalogs {
 public:
  // Reads <folder>/<tag>/LC_MESSAGES/<domain>.mo for every tag folder there. The source language
  // (that of the msgids) is always there, with or without a catalogue of its own. A missing
  // folder gives the source language alone.
  static std::shared_ptr<const Catalogs> Load(const std::string& folder, const std::string& domain,
                                              const std::string& source_tag = "en");

  const Language& Source() const { return *source_; }
  // The language of that tag, nullptr when there is none.
  const Language* Find(std::string_view tag) const;
  // The tags, in order.
  std::vector<std::string> Tags() const;

  // The language an Accept-Language header asks for most ("it-IT,it;q=0.9,en;q=0.8" gives it),
  // by q-value and then order; a tag matches by its primary part. The source when none matches.
  const Language& Choose(std::string_view accept_language) const;

 private:
  std::map<std::string, std::unique_ptr<Language>, std::less<>> languages_;
  const Language* source_ = nullptr;
};

// The language of the request this thread is serving, for code far from the request (a page's
// texts): set for the life of a Scope, nullptr outside one.
const Language* Current();
class Scope {
 public:
  explicit Scope(const Language& language);
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  const Language* previous_;
};

}  // namespace lib::i18n
