// Login fields derived from a person's names.
#include <string>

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
  std::string name = sanitize(Name), surname = sanitize(Surname);
  // A person known by one name only (as FET keeps teachers) is that name, without a leading dot.
  if (name.empty() && !surname.empty()) return surname;
  return name + "." + surname;
}

std::string Credential::GenerateSaltedPassword(std::string_view password) {
  std::string salted;
  salted.reserve(password.size() + kSalt.size());
  salted.append(password).append(kSalt);
  std::string digest = lib::crypto::Sha1(salted);
  digest += kSalt;
  return lib::crypto::Base64Encode(digest);
}

void Teacher::generateCredential() {
  Username = GenerateUsername();
  Password = GenerateSaltedPassword(Username);
  const std::string& domain = MailDomain();
  Email.clear();
  Email.reserve(Username.size() + 1 + domain.size());
  Email.append(Username).append(1, '@').append(domain);
}

void Teacher::BeforeCreate(const DB&) {
  generateCredential();
}

void Teacher::BeforeUpdate(const DB&) {
  generateCredential();
}

}  // namespace orm
