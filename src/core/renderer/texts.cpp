/*
 * Connects the text functions of the templates to one language. TextFuncs fills a table of
 * lambdas; each takes the template's arguments, has the small helpers check their number and
 * kinds, and asks the language or the catalogues for the result. For t and tn the text then goes
 * through ArgTexts and Fill, which put the arguments in place. Wrong arguments throw
 * std::invalid_argument, which reaches the page's caller as a template error naming the function.
 */
#include "core/renderer/texts.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace renderer {
namespace {

using lib::tmpl::Kind;
using lib::tmpl::Value;

// Texts pass unchanged and numbers take the language's form, so 1200 becomes "1,200" in English.
// Other kinds, such as lists and records, are refused rather than printed in some default form.
std::string ArgText(const lib::i18n::Language& language, const Value& v) {
  switch (v.kind()) {
    case Kind::String:
    case Kind::URL:
      return std::string(v.AsText());
    case Kind::Int:
      return language.Number(v.AsInt());
    case Kind::Uint:
      return language.Number(static_cast<std::int64_t>(v.AsUint()));
    default:
      throw std::invalid_argument("an argument must be a text or a number");
  }
}

// Accepts plain text only; even a URL, which ArgText takes, is refused here. The parameter what
// names the argument in the error.
std::string_view Literal(const Value& v, const char* what) {
  if (v.kind() != Kind::String) throw std::invalid_argument(std::string(what) + " must be a text");
  return v.AsText();
}

std::int64_t Count(const Value& v) {
  if (v.kind() == Kind::Int) return v.AsInt();
  if (v.kind() == Kind::Uint) return static_cast<std::int64_t>(v.AsUint());
  throw std::invalid_argument("the count must be a number");
}

// Checks the lower bound alone, because t and tn take as many further arguments as their text has
// places for.
void Want(std::span<const Value> args, std::size_t least, const char* name) {
  if (args.size() < least)
    throw std::invalid_argument(std::string(name) + " wants at least " + std::to_string(least) +
                                " arguments");
}

std::vector<std::string> ArgTexts(const lib::i18n::Language& language,
                                  std::span<const Value> args) {
  std::vector<std::string> texts;
  for (const Value& v : args) texts.push_back(ArgText(language, v));
  return texts;
}

}  // namespace

// The names must match the keys that TextFuncs fills: templates are parsed with this list but
// executed with that table.
std::span<const std::string> TextFuncNames() {
  static const std::string kNames[] = {"t",    "tn",   "tforms", "weekday", "num",
                                       "date", "lang", "langs",  "langname"};
  return kNames;
}

// Goes through the text once and never looks again at what it inserted, so an argument that itself
// contains "{2}" appears as written.
std::string Fill(std::string_view text, std::span<const std::string> args) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::size_t close = text[i] == '{' ? text.find('}', i) : std::string_view::npos;
    // The distance between the braces allows one or two characters, so {1} to {99} can be places
    // and the number stays small enough for stoul. In "{{1}}" the outer brace sees "{1", which is
    // not a number, and is copied; the inner one then matches.
    if (close != std::string_view::npos && close - i >= 2 && close - i <= 3) {
      std::string_view digits = text.substr(i + 1, close - i - 1);
      bool numeric = digits.find_first_not_of("0123456789") == std::string_view::npos;
      std::size_t n = numeric ? std::stoul(std::string(digits)) : 0;
      // Arguments count from 1. Zero covers both a written {0} and braces without a number, and
      // both stay in the text.
      if (n >= 1 && n <= args.size()) {
        out += args[n - 1];
        // Stops on the closing brace, which the loop's own step then passes.
        i = close;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string LanguageName(const lib::i18n::Language& language) {
  return language.Text("language name", "English");
}

lib::tmpl::Funcs TextFuncs(const lib::i18n::Catalogs& catalogs,
                           const lib::i18n::Language& language) {
  // The lambdas live on in the returned table, so they copy these pointers instead of referring to
  // the parameters.
  const lib::i18n::Language* lang = &language;
  const lib::i18n::Catalogs* all = &catalogs;
  lib::tmpl::Funcs funcs;
  funcs["t"] = [lang](std::span<const Value> args) {
    Want(args, 1, "t");
    std::string text = lang->Text(Literal(args[0], "the text"));
    return Value::OwnedText(Fill(text, ArgTexts(*lang, args.subspan(1))));
  };
  funcs["tn"] = [lang](std::span<const Value> args) {
    Want(args, 3, "tn");
    std::string text = lang->Plural(Literal(args[0], "the singular"),
                                    Literal(args[1], "the plural"), Count(args[2]));
    // The arguments begin at the count itself, which makes it {1}; in t they begin after the text.
    return Value::OwnedText(Fill(text, ArgTexts(*lang, args.subspan(2))));
  };
  funcs["tforms"] = [lang](std::span<const Value> args) {
    Want(args, 2, "tforms");
    std::string_view one = Literal(args[0], "the singular"), many = Literal(args[1], "the plural");
    return Value::OwnedList({Value::OwnedText(lang->Plural(one, many, 1)),
                             Value::OwnedText(lang->Plural(one, many, 2))});
  };
  funcs["weekday"] = [lang](std::span<const Value> args) {
    Want(args, 1, "weekday");
    std::int64_t day = Count(args[0]);
    if (day < 0 || day > 6) throw std::invalid_argument("a day is 0 (Monday) to 6");
    return Value::OwnedText(lang->Weekday(static_cast<int>(day)));
  };
  funcs["num"] = [lang](std::span<const Value> args) {
    Want(args, 1, "num");
    return Value::OwnedText(lang->Number(Count(args[0])));
  };
  funcs["date"] = [lang](std::span<const Value> args) {
    Want(args, 1, "date");
    std::string_view text = Literal(args[0], "the date");
    int y = 0;
    unsigned m = 0, d = 0;
    char tail = 0;
    std::string copy(text);
    // The final %c matches only when something follows the day, so "2026-12-21x" yields four
    // fields and is refused like "21/12/2026", which stops after the first.
    if (std::sscanf(copy.c_str(), "%4d-%2u-%2u%c", &y, &m, &d, &tail) != 3)
      throw std::invalid_argument("a date is written YYYY-MM-DD");
    std::chrono::year_month_day day{std::chrono::year(y), std::chrono::month(m),
                                    std::chrono::day(d)};
    // The scan accepts 2026-02-30; the calendar check is what refuses it.
    if (!day.ok()) throw std::invalid_argument("no such day");
    return Value::OwnedText(lang->Date(day));
  };
  funcs["lang"] = [lang](std::span<const Value>) { return Value::Text(lang->Tag()); };
  funcs["langs"] = [all](std::span<const Value>) {
    std::vector<Value> tags;
    for (const std::string& tag : all->Tags()) tags.push_back(Value::OwnedText(tag));
    return Value::OwnedList(std::move(tags));
  };
  funcs["langname"] = [all](std::span<const Value> args) {
    Want(args, 1, "langname");
    const lib::i18n::Language* named = all->Find(Literal(args[0], "the tag"));
    if (!named) throw std::invalid_argument("no such language");
    return Value::OwnedText(LanguageName(*named));
  };
  return funcs;
}

}  // namespace renderer
