/*
 * Runs config::Load on in-memory maps instead of the process environment, so the outcome does not
 * depend on the machine. Minimal supplies the three variables without a default, and the tests
 * add, change or remove entries before inspecting the config globals or the exception's message.
 * The globals are shared between the tests, and a successful Load overwrites every one.
 */
#include "core/config/config.h"

#include <gtest/gtest.h>

#include <map>

namespace {

config::Lookup From(std::map<std::string, std::string> values) {
  // The map is captured by value because the returned lookup outlives this function's parameter.
  return [values](const std::string& name) -> std::optional<std::string> {
    auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

std::map<std::string, std::string> Minimal() {
  // Each value contains "secret", the word the second test searches for in error messages.
  return {{"SOLVIA_ADMIN_PASSWORD", "pw-secret"},
          {"SOLVIA_SESSION_STORE_KEY", "session-secret"},
          {"SOLVIA_TOKEN_SIGNING_KEY", "token-secret"}};
}

}  // namespace

TEST(ConfigLoad, DefaultsAndOverrides) {
  auto env = Minimal();
  env["SOLVIA_RESET_ON_BOOT"] = "true";
  env["SOLVIA_AUTO_MIGRATE_ON_BOOT"] = "false";
  // A negative level shows that the number is read as signed and has no lower limit.
  env["SOLVIA_LOG_LEVEL"] = "-1";
  env["SOLVIA_LISTEN_ADDR"] = "127.0.0.1:4123";
  config::Load(From(env));
  EXPECT_EQ(config::DBConnection, "mysql://root@127.0.0.1:3306/solvia_dev");
  EXPECT_EQ(config::DBConnectionOpts, "charset=utf8&parseTime=True&loc=Local");
  EXPECT_EQ(config::DBPassword, "");
  EXPECT_TRUE(config::ResetOnBoot);
  EXPECT_FALSE(config::AutoMigrateOnBoot);
  EXPECT_FALSE(config::RegenerateOnBoot);
  EXPECT_EQ(config::AdminUsername, "admin");
  EXPECT_EQ(config::AdminPassword, "pw-secret");
  EXPECT_EQ(config::Domain, "school.example");
  EXPECT_EQ(config::DocumentRootDir, "documents/");
  EXPECT_EQ(config::DocumentConfigFn, "config.yaml");
  EXPECT_EQ(config::LogLevel, -1);
  EXPECT_EQ(config::ListenPort(), 4123u);
  EXPECT_EQ(config::VarDir, "var/");
  // The default is 64 << 10, that is 65536.
  EXPECT_EQ(config::MaxImportFieldBytes, 65536);
  EXPECT_EQ(config::DocumentMaxBytes, 1 << 20);
}

TEST(ConfigLoad, BadOrMissingValuesNameTheVariableButNeverTheValue) {
  struct Case {
    const char* name;
    const char* value;  // nullptr: leave the variable out
  };
  // Every non-empty text value here carries "secret", so a message that quoted it would be caught.
  // An empty value for a required key must fail just like a missing one.
  const Case cases[] = {
      {"SOLVIA_ADMIN_PASSWORD", nullptr},
      {"SOLVIA_SESSION_STORE_KEY", nullptr},
      {"SOLVIA_TOKEN_SIGNING_KEY", ""},
      {"SOLVIA_RESET_ON_BOOT", "yes-secret"},
      {"SOLVIA_LOG_LEVEL", "2x-secret"},
      {"SOLVIA_DB_CONNECTION", "pg://x-secret"},
      {"SOLVIA_DB_CONNECTION_OPTS", "loc=secret"},
      {"SOLVIA_LISTEN_ADDR", "secret"},
      {"SOLVIA_VAR_DIR", ""},
      {"SOLVIA_MAX_IMPORT_FIELD_BYTES", "0"},
      {"SOLVIA_DOCUMENT_MAX_BYTES", "0"},
  };
  for (const auto& c : cases) {
    auto env = Minimal();
    if (c.value) {
      env[c.name] = c.value;
    } else {
      env.erase(c.name);
    }
    try {
      config::Load(From(env));
      // This records a failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const config::SettingError& e) {
      std::string message = e.what();
      EXPECT_NE(message.find(c.name), std::string::npos) << message;
      EXPECT_EQ(message.find("secret"), std::string::npos) << message;
    }
  }
}
