#pragma once
// The template functions of the page texts, bound to one language:
//
//   {{t "Delete the class “{1}”?" .Name}}     the catalogue's text, {1} {2}… the arguments
//   {{tn "{1} teacher" "{1} teachers" .N}}    the plural form for the number, which is {1}
//                                              ({2}… the further arguments)
//   {{tforms "{1} row" "{1} rows"}}            the forms for 1 and for 2, unfilled, as a list
//                                              (for a page script, which picks one by n)
//   {{weekday 0}}                              the name of a day, 0 for Monday
//   {{num .Hours}}                             a number as the language writes it
//   {{date "2026-12-21"}}                      a day in the language's long form
//   {{lang}}                                   the language's tag, for <html lang>
//   {{langs}}                                  the tags of every language, for the chooser
//   {{langname "it"}}                          a language's name in itself ("Italiano")
//
// An argument is a text or a number; numbers are written as the language writes them. The
// msgids are English; scripts/catalogue reads them out of the templates (the first literal after
// `t` and the two after `tn` and `tforms`), so a text must be written as a literal where it is
// used.
#include <span>
#include <string>

#include "lib/i18n/i18n.h"
#include "lib/tmpl/template.h"

namespace renderer {

// The names the templates are parsed with.
std::span<const std::string> TextFuncNames();

// The functions for one language of the catalogues (which must outlive them).
lib::tmpl::Funcs TextFuncs(const lib::i18n::Catalogs& catalogs,
                           const lib::i18n::Language& language);

// "{1}", "{2}"… in the text replaced by the arguments' texts; a "{n}" without its argument is
// left as it is.
std::string Fill(std::string_view text, std::span<const std::string> args);

// A language's name in itself: the catalogue's text of "English" in the context "language name".
std::string LanguageName(const lib::i18n::Language& language);

}  // namespace renderer
