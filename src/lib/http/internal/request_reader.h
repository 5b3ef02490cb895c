#pragma once
// Inside the server only (it brings Beast along): the parser of one request, filling our own
// request parts directly. Header fields go into lib::http::Headers, so a single field may be as
// long as the whole head may be; the body goes to memory and, once beyond the memory limit, to a
// BodyFile.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include <boost/beast/http/basic_parser.hpp>

#include "lib/http/body_file.h"
#include "lib/http/headers.h"

namespace lib::http {

class RequestReader final : public boost::beast::http::basic_parser<true> {
 public:
  RequestReader(std::size_t memory_limit, std::filesystem::path temp_dir)
      : memory_limit_(memory_limit), temp_dir_(std::move(temp_dir)) {}

  std::string method;
  std::string target;
  unsigned version = 11;
  Headers headers;
  // The body read so far: in memory, or in `file` once that is set.
  std::string body;
  std::unique_ptr<BodyFile> file;
  // Set when the body could not be stored (the parse then fails with io_error).
  std::string store_failure;

 private:
  void on_request_impl(boost::beast::http::verb, boost::beast::string_view method_text,
                       boost::beast::string_view target_text, int version_number,
                       boost::beast::error_code&) override;
  void on_response_impl(int, boost::beast::string_view, int, boost::beast::error_code&) override {}
  void on_field_impl(boost::beast::http::field, boost::beast::string_view name,
                     boost::beast::string_view value, boost::beast::error_code&) override;
  void on_header_impl(boost::beast::error_code&) override {}
  void on_body_init_impl(const boost::optional<std::uint64_t>& length,
                         boost::beast::error_code& ec) override;
  std::size_t on_body_impl(boost::beast::string_view bytes, boost::beast::error_code& ec) override;
  void on_chunk_header_impl(std::uint64_t, boost::beast::string_view,
                            boost::beast::error_code&) override {}
  std::size_t on_chunk_body_impl(std::uint64_t, boost::beast::string_view bytes,
                                 boost::beast::error_code& ec) override;
  void on_finish_impl(boost::beast::error_code&) override {}

  // Appends to the body, moving it to a file first when `to_file` or when it grows too large.
  void Store(std::string_view bytes, boost::beast::error_code& ec, bool to_file = false);

  std::size_t memory_limit_;
  std::filesystem::path temp_dir_;
};

}  // namespace lib::http
