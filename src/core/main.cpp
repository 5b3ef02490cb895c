// solvia's start-up: settings, database, schema, templates, routes, then serving until stopped.
#include <cstdlib>
#include <filesystem>

#include "core/api/api.h"
#include "core/api/language.h"
#include "core/api/shield.h"
#include "core/config/config.h"
#include "core/renderer/renderer.h"
#include "core/startup/regenerate.h"
#include "core/timetable/files.h"
#include "core/timetable/week.h"
#include "lib/http/compress.h"
#include "lib/http/request_log.h"
#include "lib/http/server.h"
#include "lib/log/log.h"
#include "lib/sql/sql.h"
#include "orm/db.h"
#include "orm/migrate.h"
#include "orm/records.h"

namespace {

// Exit statuses: 2 for settings that cannot be read, 1 for everything that fails later.
constexpr int kBadSettings = 2;
constexpr int kStartupFailed = 1;

// std::exit ends the process without unwinding main, so destructors of main's local objects do not
// run. The noreturn mark lets callers continue after a catch block without a value to return.
[[noreturn]] void Stop(std::string_view what, std::string_view why) {
  lib::log::Printf("{}: {}", what, why);
  std::exit(kStartupFailed);
}

}  // namespace

int main() {
  try {
    config::Load();
  } catch (const config::SettingError& e) {
    // Printing the message is acceptable because a SettingError names the variable and not its
    // value.
    lib::log::Print(e.what());
    return kBadSettings;
  }
  orm::SetMailDomain(config::Domain);

  api::Setup();
  lib::log::Print("Starting solvia...");
  orm::DB db;
  try {
    // The address and options, checked separately by Load, are joined here with a question mark;
    // the password travels as its own argument and stays out of that string.
    db = orm::New(fmt::format("{}?{}", config::DBConnection, config::DBConnectionOpts),
                  config::DBPassword);
  } catch (const lib::Error& e) {
    Stop("Cannot open the database", e.what());
  }
  // Set before the steps below, because code that takes no database argument, such as weekPeriods,
  // falls back on this global.
  orm::currDB = db;

  // Resetting comes before migrating, and regenerating relations after both, so each step works on
  // what the previous one left. Each has its own flag: a reset alone does not trigger the
  // migration.
  if (config::ResetOnBoot) {
    lib::log::Print("Resetting the DB...");
    orm::Reset();
  }
  if (config::AutoMigrateOnBoot) {
    lib::log::Print("Automigrating...");
    orm::AutoMigrate();
    try {
      // With the default VarDir this reads var/timetable-week.json. It happens only when migration
      // is enabled, after the schema has been brought up to date.
      timetable::ImportWeekFile(db, std::filesystem::path(config::VarDir) / "timetable-week.json");
    } catch (const lib::Error& e) {
      Stop("Cannot read the week settings", e.what());
    }
  }
  if (config::RegenerateOnBoot) {
    lib::log::Print("Regenerate relations...");
    // A returned value is the error text; an empty result means success.
    if (auto error = core::regenerateRelations(db)) Stop("Cannot regenerate relations", *error);
  }

  // The catalogues are compiled beside the binary (build/locale/<tag>/LC_MESSAGES/solvia.mo).
  auto catalogs = lib::i18n::Catalogs::Load(
      (std::filesystem::canonical("/proc/self/exe").parent_path() / "locale").string(), "solvia");
  api::useLanguages(catalogs);
  try {
    // The renderer gets the same catalogues as the api above, so both work from one set of
    // languages.
    renderer::Use(renderer::NewHTMLRenderer("templates/", config::LogLevel, {}, catalogs));
  } catch (const lib::Error& e) {
    Stop("Cannot load the templates", e.what());
  }

  // Done before serving starts, when no request to this process can have begun a run of its own.
  for (const auto& folder : timetable::RemoveAbandonedFolders())
    lib::log::Printf("Removed {}, left by a run that died", folder.string());
  lib::log::Printf("solvia is listening to port {}...", config::ListenPort());
  auto routes = api::Routes();
  lib::http::ServerOptions options;
  options.max_body_bytes = std::size_t{32} << 20;
  // Larger uploads wait in temporary files, not in memory.
  options.max_memory_body_bytes = std::size_t{32} << 20;
  // One worker per pooled connection, so workers holding one connection each cannot exhaust the
  // pool.
  options.workers = lib::sql::DefaultPoolSize();  // the pool orm::New opened
  // The pool's connections, and files and the timetable engine's pipes beside them.
  options.reserved_descriptors = lib::sql::DefaultPoolSize() + 64;
  options.gate =
      lib::http::LoggedGate([routes](lib::http::Request& head, lib::http::Response& refusal) {
        return api::admit(*routes, head, refusal);
      });
  // The nesting sets the order: the logger is outermost, then compression, then the shield, then
  // the routes. Replies made by the shield itself therefore also pass through compression and the
  // log.
  lib::http::Server server(
      lib::http::RequestLogger(lib::http::Compressed(api::shield(
          [routes](lib::http::Request& r, lib::http::Response& w) { (*routes)(r, w); }))),
      std::move(options));
  try {
    server.ListenAndServe(config::ListenAddr);
  } catch (const lib::Error& e) {
    Stop("Serving failed", e.what());
  }
  // Reached when ListenAndServe returns without throwing; that too ends the process with status 1.
  return kStartupFailed;
}
