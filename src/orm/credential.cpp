// Login fields derived from a person's names.

#include <fmt/format.h>

#include "lib/crypto/crypto.h"
#include "lib/error.h"
#include "orm/db.h"
#include "orm/lowercase.h"
#include "orm/records.h"

namespace orm {
namespace {

// Appended to the text before hashing and to the digest before encoding.
constexpr std::string_view kSalt = "mavu";

std::string& MailDomain() {
  static std::string domain;
  return domain;
}

}  // namespace

void SetMailDomain(std::string_view domain) {
  MailDomain() = domain;
}

std::string Credential::sanitize(std::string_view text) {
  std::string out = LowerCase(text);
  std::erase_if(out, [](char c) { return c == '\'' || c == '-' || c == ' '; });
  return out;
}

std::string Credential::GenerateUsername() const {
  return sanitize(Name) + "." + sanitize(Surname);
}

std::string Credential::GenerateSaltedPassword(std::string_view password) {
  std::string salted(password);
  salted += kSalt;
  return lib::crypto::Base64Encode(lib::crypto::Sha1(salted) + std::string(kSalt));
}

void Teacher::generateCredential() {
  Username = GenerateUsername();
  Password = GenerateSaltedPassword(Username);
  Email = fmt::format("{}@{}", Username, MailDomain());
}

void Teacher::BeforeCreate(const DB&) {
  generateCredential();
}

void Teacher::BeforeUpdate(const DB&) {
  generateCredential();
}

}  // namespace orm
