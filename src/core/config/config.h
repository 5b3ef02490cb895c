#pragma once
// The installation's settings, read once from the environment before start-up and only read
// afterwards (Load sets every one, defaults included). The four confidential values (database
// password, admin password, both keys) have no built-in value and are never logged.
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace config {

inline std::string DBConnection{};
inline std::string DBPassword;
inline std::string DBConnectionOpts{};
inline bool ResetOnBoot{};
inline bool AutoMigrateOnBoot{};
inline bool RegenerateOnBoot{};
inline std::string AdminUsername{};
inline std::string AdminPassword;
inline std::string Domain{};
inline std::string DocumentRootDir{};
inline std::string DocumentConfigFn{};
// The largest document description read, in bytes.
inline std::int64_t DocumentMaxBytes{};
inline std::int64_t LogLevel{};
inline std::string SessionStoreKey;
inline std::string TokenSigningKey;
inline std::string ListenAddr{};
// The installation's folder of files the server writes (the week settings, the timetables).
inline std::string VarDir{};
// The largest upload an import page takes, in bytes.
inline std::int64_t MaxUploadBytes{};
// The longest field an imported CSV file may hold, in bytes: the longest column a field fills.
inline std::int64_t MaxImportFieldBytes{};

// A setting that is missing or cannot be read; the message names the variable, never its value.
class SettingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using Lookup = std::function<std::optional<std::string>(const std::string& name)>;

// Fills the settings from SOLVIA_* variables found through `lookup` (the process environment when
// omitted). Throws SettingError.
void Load(const Lookup& lookup = {});

// The TCP port named by ListenAddr (":3000" gives 3000).
unsigned ListenPort();

}  // namespace config
