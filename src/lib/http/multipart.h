#pragma once
// multipart/form-data bodies: text fields and uploaded files. File parts beyond the memory budget
// are written to temporary files that live exactly as long as the form that holds them.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "lib/http/headers.h"
#include "lib/http/urlencoded.h"

namespace lib::http {

struct MultipartOptions {
  // File contents are held in memory while their total stays within this many bytes; a file
  // that would go beyond it is written to a temporary file instead.
  std::size_t max_memory = 1 << 20;
  // Where temporary files go; empty means the system's temporary folder.
  std::filesystem::path temp_dir;
};

struct FilePart {
  std::string name;       // the form field
  std::string file_name;  // the last component of the name the client sent
  std::string content_type;
  Headers headers;
  std::size_t size = 0;
  std::string_view bytes;      // the content, when held in memory: a view of the parsed body
  std::filesystem::path path;  // the temporary file, when spooled; empty otherwise

  bool InMemory() const { return path.empty(); }
  // The whole content, from memory or from the temporary file; throws lib::Error when the file
  // cannot be read.
  std::string Read() const;
};

class MultipartForm {
 public:
  MultipartForm() = default;
  MultipartForm(MultipartForm&& other) noexcept;
  MultipartForm& operator=(MultipartForm&& other) noexcept;
  MultipartForm(const MultipartForm&) = delete;
  MultipartForm& operator=(const MultipartForm&) = delete;
  // Removes the temporary files.
  ~MultipartForm();

  // The parts without a file name, in order.
  const Values& Fields() const { return fields_; }
  // The parts with a file name, in order.
  const std::vector<FilePart>& Files() const { return files_; }
  // The first file uploaded under the field, or null.
  const FilePart* File(std::string_view name) const;

 private:
  friend MultipartForm ParseMultipart(std::string_view, std::string_view, const MultipartOptions&);
  void RemoveTemporaryFiles() noexcept;

  Values fields_;
  std::vector<FilePart> files_;
};

// The boundary parameter of a Content-Type header; throws lib::Error when the type is not
// multipart/form-data or names no boundary.
std::string MultipartBoundary(std::string_view content_type);

// Parses the body; throws lib::Error ("multipart: ...") when it is not well-formed. Parts that are
// not form-data or carry no field name are skipped. File parts held in memory are views of
// `body`, which must outlive the form.
MultipartForm ParseMultipart(std::string_view body, std::string_view boundary,
                             const MultipartOptions& options = {});

}  // namespace lib::http
