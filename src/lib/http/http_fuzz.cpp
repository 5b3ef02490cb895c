// libFuzzer entry for the request-body parsers and the text helpers that see raw client input.
// The first byte picks the parser; each checks the promises its header makes, not just that it
// does not crash.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "lib/error.h"
#include "lib/http/escape.h"
#include "lib/http/media_type.h"
#include "lib/http/multipart.h"
#include "lib/http/path.h"
#include "lib/http/urlencoded.h"

namespace {

using namespace lib::http;

// Aborts so that libFuzzer records the input as a crash; unlike assert, it also works in builds
// with NDEBUG.
void Check(bool ok) {
  if (!ok) std::abort();
}

const std::filesystem::path& SpoolDir() {
  // Made once, on first use, and kept for the whole run; the process id keeps parallel fuzzing
  // processes apart.
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("solvia-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

bool Exists(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

void FuzzMultipart(std::string_view data, bool spool) {
  // The boundary comes first, up to the first line feed.
  std::size_t lf = data.find('\n');
  if (lf == std::string_view::npos) return;
  std::string_view boundary = data.substr(0, lf);
  std::string_view body = data.substr(lf + 1);
  // Declared outside the try block so that the paths outlive the form, whose destructor must have
  // run before the last check.
  std::vector<std::filesystem::path> spooled;
  // Malformed input is expected to end in lib::Error. Another type of exception is not caught and
  // ends the run as a finding.
  try {
    // A limit of 16 bytes pushes all but tiny files to disk, while 1 MiB keeps ordinary fuzz
    // inputs in memory.
    MultipartForm form = ParseMultipart(
        body, boundary, {.max_memory = spool ? 16u : 1u << 20, .temp_dir = SpoolDir()});
    for (const FilePart& f : form.Files()) {
      Check(!f.name.empty());
      Check(f.file_name.find_first_of("/\\") == std::string::npos);
      if (f.InMemory()) {
        Check(f.bytes.size() == f.size);
      } else {
        Check(Exists(f.path));
        Check(f.Read().size() == f.size);
        spooled.push_back(f.path);
      }
    }
    for (const auto& [name, value] : form.Fields().Entries()) Check(!name.empty());
  } catch (const lib::Error&) {
  }
  for (const auto& p : spooled) Check(!Exists(p));  // gone with the form
}

// Holds the two parsers against each other: the strict one must throw exactly when the lenient one
// reports an error, with the same text, and otherwise both must give the same entries.
void FuzzUrlEncoded(std::string_view data) {
  std::string error;
  Values lenient = ParseUrlEncodedLenient(data, &error);
  try {
    Values strict = ParseUrlEncoded(data);
    Check(error.empty());
    Check(strict.Entries() == lenient.Entries());
  } catch (const lib::Error& e) {
    Check(!error.empty() && error == e.what());
  }
}

void FuzzCleanPath(std::string_view data) {
  std::string clean = CleanPath(data);
  Check(clean.starts_with('/'));
  // Cleaning must be stable: a path that is already clean comes back unchanged.
  Check(CleanPath(clean) == clean);
  Check(clean.find("//") == std::string::npos);
  Check(clean.find("/./") == std::string::npos && clean.find("/../") == std::string::npos);
  Check(!clean.ends_with("/.") && !clean.ends_with("/.."));
}

void FuzzEscape(std::string_view data) {
  std::string escaped = EscapeText(data);
  for (char c : escaped) {
    // char may be signed, and then bytes from 0x80 up would be negative and fail the lower bound.
    const auto u = static_cast<unsigned char>(c);
    Check(u >= 0x20 && u != 0x7f);
  }
  // Escaped text is valid, printable UTF-8: escaping it again only doubles backslashes and quotes.
  std::string again = EscapeText(escaped);
  // Text that already holds \x after the first pass is exempt, because doubling its backslash
  // still leaves \x in the result.
  Check(again.find("\\x") == std::string::npos || escaped.find("\\x") != std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  // An empty input has no byte to choose by, and size - 1 would wrap around.
  if (size == 0) return 0;
  const std::string_view data(reinterpret_cast<const char*>(bytes) + 1, size - 1);
  // The remainder gives every byte value a parser, so 7 picks case 1. Changing the count or the
  // numbering changes what inputs saved from earlier runs exercise.
  switch (bytes[0] % 6) {
    case 0:
      FuzzMultipart(data, false);
      break;
    case 1:
      FuzzMultipart(data, true);
      break;
    case 2:
      FuzzUrlEncoded(data);
      break;
    case 3:
      FuzzCleanPath(data);
      break;
    case 4:
      FuzzEscape(data);
      break;
    case 5:
      ParseMediaType(data);
      break;
  }
  return 0;
}
