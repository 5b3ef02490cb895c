#pragma once
// The language of a request: the "lang" cookie once the person chose one in a page's footer,
// else the browser's Accept-Language, else English. Every route runs inside withLanguage, so a
// page, a notice or a message built while it runs reads language() and gets the request's.
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "lib/http/request.h"
#include "lib/http/response.h"
#include "lib/i18n/i18n.h"

namespace api {

// Installs the catalogues at start-up, before any request; until then English alone.
void useLanguages(std::shared_ptr<const lib::i18n::Catalogs> catalogs);
const lib::i18n::Catalogs& languages();

// The cookie's language if it names one there is, else the Accept-Language choice.
const lib::i18n::Language& chosenLanguage(const lib::http::Request& r);

// Runs next with the request's language as the thread's current one.
lib::http::Handler withLanguage(lib::http::Handler next);

// The current request's language (English outside a request).
const lib::i18n::Language& language();
// Shorthands for texts built in code: the catalogue's text, "{1}"… filled with args.
std::string tr(std::string_view msgid);
std::string tr(std::string_view msgid, std::initializer_list<std::string_view> args);

// Marks a msgid for scripts/catalogue where the text is kept now and translated later with tr()
// (a table of texts); it returns the msgid itself.
constexpr std::string_view textId(std::string_view msgid) {
  return msgid;
}

// POST /language with lang=<tag>: keeps the choice in the "lang" cookie and goes back with 303
// to the page it was made on (the Referer, when it is a page of this host; "/" otherwise). An
// unknown tag is a 400.
lib::http::Handler languageHandler();

}  // namespace api
