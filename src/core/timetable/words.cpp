/*
 * Puts the timetable code's texts into the current language, looked up anew at each call, with
 * English as the fallback when there is none.
 */
#include "core/timetable/words.h"

#include <vector>

#include "core/renderer/texts.h"
#include "lib/i18n/i18n.h"

namespace timetable {

std::string tr(std::string_view msgid, std::initializer_list<std::string_view> args) {
  const lib::i18n::Language* language = lib::i18n::Current();
  std::string text = language ? language->Text(msgid) : std::string(msgid);
  std::vector<std::string> texts(args.begin(), args.end());
  return renderer::Fill(text, texts);
}

std::string dayName(int day) {
  static constexpr const char* kEnglish[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                             "Friday", "Saturday", "Sunday"};
  // Checked before both lookups, so they get only 0 to 6; 7 gives "day 8" in English.
  if (day < 0 || day >= 7) return tr("day {1}", {std::to_string(day + 1)});
  if (const lib::i18n::Language* language = lib::i18n::Current()) return language->Weekday(day);
  return kEnglish[day];
}

}  // namespace timetable
