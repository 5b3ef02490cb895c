/*
 * Splits a multipart/form-data body into fields and files in one forward pass. ParseMultipart
 * skips to the first delimiter line, then for each part reads the headers, cuts out the content
 * and classifies the delimiter that follows, until the closing one; what comes after that is
 * ignored. The helpers share one cursor, `rest`, and each leaves it where the next must start, so
 * their order is fixed. Files beyond the memory limit go to temporary files that the form owns and
 * deletes when it is destroyed or assigned over.
 */
#include "lib/http/multipart.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

#include "lib/error.h"
#include "lib/http/escape.h"
#include "lib/http/media_type.h"

namespace lib::http {

namespace {

[[noreturn]] void Fail(const std::string& what) {
  throw lib::Error("multipart: " + what);
}

void SkipBlanks(std::string_view& s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
}

// One line without its line end; `rest` moves past the line end. Nothing at the end of input.
std::optional<std::string_view> NextLine(std::string_view& rest) {
  if (rest.empty()) return std::nullopt;
  std::size_t lf = rest.find('\n');
  // With no line feed left, lf is npos and substr takes all the rest, so an unterminated last line
  // still counts as a line.
  std::string_view line = rest.substr(0, lf);
  rest = lf == std::string_view::npos ? std::string_view{} : rest.substr(lf + 1);
  // Both "\r\n" and a bare "\n" end a line.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

enum class Delimiter { kNone, kNext, kFinal };

// What a line that starts with "--boundary" is: a delimiter before the next part, the closing one,
// or no delimiter at all. Blanks may follow the boundary.
Delimiter Classify(std::string_view line, std::string_view dash_boundary) {
  if (!line.starts_with(dash_boundary)) return Delimiter::kNone;
  line.remove_prefix(dash_boundary.size());
  Delimiter kind = Delimiter::kNext;
  if (line.starts_with("--")) {
    kind = Delimiter::kFinal;
    line.remove_prefix(2);
  }
  SkipBlanks(line);
  // Left-over text means the boundary was only a prefix. With boundary "ab", "--ab" and "--ab--"
  // are delimiters but "--abc" is content.
  return line.empty() ? kind : Delimiter::kNone;
}

Headers ReadPartHeaders(std::string_view& rest) {
  Headers headers;
  std::string name, value;
  bool have = false;
  for (;;) {
    auto line = NextLine(rest);
    if (!line) Fail("unexpected end of body in part headers");
    if (line->empty()) break;
    // A line that starts with a blank continues the field before it and is joined with one space.
    // That is why a field is added only when the next one begins or the headers end.
    if (line->front() == ' ' || line->front() == '\t') {
      if (!have) Fail("malformed part header line " + Quote(*line));
      std::string_view more = *line;
      SkipBlanks(more);
      value += ' ';
      value += more;
      continue;
    }
    if (have) headers.Add(name, value);
    std::size_t colon = line->find(':');
    if (colon == 0 || colon == std::string_view::npos) {
      Fail("malformed part header line " + Quote(*line));
    }
    name = std::string(line->substr(0, colon));
    std::string_view v = line->substr(colon + 1);
    SkipBlanks(v);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    value = std::string(v);
    have = true;
  }
  if (have) headers.Add(name, value);
  return headers;
}

// The content of a part: everything up to the line end before the next delimiter line. `rest`
// then starts at that delimiter line.
std::string_view ReadContent(std::string_view& rest, std::string_view dash_boundary) {
  // A part with empty content may put its delimiter right after the blank line.
  std::string_view first = rest;
  // Looks ahead on a copy, so that `rest` still stands at the delimiter line when the caller reads
  // it.
  if (Classify(NextLine(first).value_or(""), dash_boundary) != Delimiter::kNone) return {};
  std::size_t from = 0;
  for (;;) {
    std::size_t at = rest.find(dash_boundary, from);
    if (at == std::string_view::npos) Fail("unexpected end of body, no closing boundary");
    // The boundary counts only at the start of a line; position 0 was settled by the check above.
    if (at > 0 && rest[at - 1] == '\n') {
      std::string_view candidate = rest.substr(at);
      if (Classify(NextLine(candidate).value(), dash_boundary) != Delimiter::kNone) {
        // The line end before a delimiter belongs to the delimiter. In "hi\r\n--ab" the match is
        // at 4, end goes to 3 and then 2, and the content is "hi".
        std::size_t end = at - 1;
        if (end > 0 && rest[end - 1] == '\r') --end;
        std::string_view content = rest.substr(0, end);
        rest.remove_prefix(at);
        return content;
      }
    }
    from = at + 1;
  }
}

// Browsers send a bare name, older ones a whole client-side path.
std::string BaseName(std::string_view name) {
  // Both separators count whatever the server runs on, so "C:\docs\a.txt" gives "a.txt". A name
  // that ends in a separator gives empty text.
  std::size_t slash = name.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

// Writes the content to a new file and returns its path. Until it returns, the form does not know
// the path, so each failure after the file is created must remove the file here.
std::filesystem::path Spool(std::string_view content, const MultipartOptions& options) {
  std::filesystem::path dir = options.temp_dir;
  if (dir.empty()) dir = std::filesystem::temp_directory_path();
  // mkstemp writes the chosen name over the X characters, so it needs a buffer it can change, and
  // it creates the file itself, which rules out a clash with an existing one.
  std::string name = (dir / "solvia-upload-XXXXXX").string();
  int fd = ::mkstemp(name.data());
  if (fd < 0)
    Fail("cannot create a temporary file in " + dir.string() + ": " + std::strerror(errno));
  std::string_view left = content;
  while (!left.empty()) {
    // write may take fewer bytes than asked, so the loop goes on with what is left; a call
    // interrupted by a signal is simply repeated.
    ssize_t n = ::write(fd, left.data(), left.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because close and unlink may overwrite errno.
      std::string reason = std::strerror(errno);
      ::close(fd);
      ::unlink(name.c_str());
      Fail("cannot write the temporary file " + name + ": " + reason);
    }
    left.remove_prefix(static_cast<std::size_t>(n));
  }
  // Some file systems report a failed write only on close, so the file counts as stored only after
  // this succeeds.
  if (::close(fd) != 0) {
    std::string reason = std::strerror(errno);
    ::unlink(name.c_str());
    Fail("cannot write the temporary file " + name + ": " + reason);
  }
  return name;
}

}  // namespace

std::string FilePart::Read() const {
  if (InMemory()) return std::string(bytes);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw lib::Error("cannot open the uploaded file " + path.string());
  // The extra parentheses keep this from being read as a function declaration.
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw lib::Error("cannot read the uploaded file " + path.string());
  return content;
}

MultipartForm::MultipartForm(MultipartForm&& other) noexcept
    : fields_(std::move(other.fields_)), files_(std::move(other.files_)) {
  other.files_.clear();
}

MultipartForm& MultipartForm::operator=(MultipartForm&& other) noexcept {
  if (this != &other) {
    // The files held so far must go first; once files_ is overwritten their paths are lost and
    // they would stay on disk.
    RemoveTemporaryFiles();
    fields_ = std::move(other.fields_);
    files_ = std::move(other.files_);
    // A vector that was moved from is only promised to be valid, not empty. Clearing it makes sure
    // the other form's destructor does not delete files that now belong to this one.
    other.files_.clear();
  }
  return *this;
}

MultipartForm::~MultipartForm() {
  RemoveTemporaryFiles();
}

void MultipartForm::RemoveTemporaryFiles() noexcept {
  for (const FilePart& f : files_) {
    // An empty path marks a part that was never spooled. A failed unlink is ignored, as there is
    // no one to tell from a destructor.
    if (!f.path.empty()) ::unlink(f.path.c_str());
  }
  files_.clear();
}

const FilePart* MultipartForm::File(std::string_view name) const {
  for (const FilePart& f : files_) {
    // Names compare exactly, case included, and the first of several files with the same name
    // wins.
    if (f.name == name) return &f;
  }
  return nullptr;
}

std::string MultipartBoundary(std::string_view content_type) {
  auto type = ParseMediaType(content_type);
  if (!type || type->value != "multipart/form-data") {
    throw lib::Error("request Content-Type isn't multipart/form-data");
  }
  auto boundary = type->Param("boundary");
  if (!boundary || boundary->empty())
    throw lib::Error("no multipart boundary param in Content-Type");
  // Copied, because the view points into `type`, which ends with this function.
  return std::string(*boundary);
}

MultipartForm ParseMultipart(std::string_view body, std::string_view boundary,
                             const MultipartOptions& options) {
  if (boundary.empty()) Fail("empty boundary");
  const std::string dash_boundary = "--" + std::string(boundary);
  MultipartForm form;
  std::size_t memory_left = options.max_memory;

  // Whatever precedes the first delimiter line is preamble.
  std::string_view rest = body;
  Delimiter kind = Delimiter::kNone;
  while (kind == Delimiter::kNone) {
    auto line = NextLine(rest);
    if (!line) Fail("no boundary in body");
    kind = Classify(*line, dash_boundary);
  }

  while (kind == Delimiter::kNext) {
    Headers headers = ReadPartHeaders(rest);
    std::string_view content = ReadContent(rest, dash_boundary);
    // ReadContent stopped at a delimiter line, so there is a line to read and kind cannot become
    // kNone. It is set before the skips below, so that `continue` tests the right delimiter.
    kind = Classify(NextLine(rest).value(), dash_boundary);

    auto disposition = ParseMediaType(headers.Get("Content-Disposition"));
    // A part that is not form-data, or has no name, is skipped without an error.
    if (!disposition || disposition->value != "form-data") continue;
    std::string name(disposition->Param("name").value_or(""));
    if (name.empty()) continue;
    auto file_name = disposition->Param("filename");
    if (!file_name || file_name->empty()) {
      form.fields_.Add(std::move(name), std::string(content));
      continue;
    }
    FilePart part;
    part.name = std::move(name);
    part.file_name = BaseName(*file_name);
    part.content_type = std::string(headers.Get("Content-Type"));
    part.size = content.size();
    // Moved only after Content-Type has been read from it.
    part.headers = std::move(headers);
    // The limit is one budget for all files, used in order. With 16 bytes, files of 10, 8 and 6
    // end up in memory, on disk and in memory, because the 8 does not fit in the 6 that are left
    // and uses up none of them.
    const bool in_memory = content.size() <= memory_left;
    if (in_memory) {
      memory_left -= content.size();
      part.bytes = content;
    }
    form.files_.push_back(std::move(part));
    // Spooled only once the form holds the part, so the file goes away with the form even when
    // a later part turns out to be malformed.
    if (!in_memory) form.files_.back().path = Spool(content, options);
  }
  return form;
}

}  // namespace lib::http
