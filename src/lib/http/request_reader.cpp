#include "lib/http/internal/request_reader.h"

#include <boost/system/errc.hpp>

#include "lib/error.h"

namespace lib::http {

void RequestReader::on_request_impl(boost::beast::http::verb, boost::beast::string_view method_text,
                                    boost::beast::string_view target_text, int version_number,
                                    boost::beast::error_code&) {
  method.assign(method_text.data(), method_text.size());
  target.assign(target_text.data(), target_text.size());
  version = static_cast<unsigned>(version_number);
}

void RequestReader::on_field_impl(boost::beast::http::field, boost::beast::string_view name,
                                  boost::beast::string_view value, boost::beast::error_code&) {
  headers.Add({name.data(), name.size()}, {value.data(), value.size()});
}

void RequestReader::on_body_init_impl(const boost::optional<std::uint64_t>& length,
                                      boost::beast::error_code& ec) {
  if (length && *length <= memory_limit_) {
    body.reserve(static_cast<std::size_t>(*length));
  } else if (length) {
    Store({}, ec, /*to_file=*/true);
  }
}

std::size_t RequestReader::on_body_impl(boost::beast::string_view bytes,
                                        boost::beast::error_code& ec) {
  Store({bytes.data(), bytes.size()}, ec);
  return bytes.size();
}

std::size_t RequestReader::on_chunk_body_impl(std::uint64_t, boost::beast::string_view bytes,
                                              boost::beast::error_code& ec) {
  Store({bytes.data(), bytes.size()}, ec);
  return bytes.size();
}

void RequestReader::Store(std::string_view bytes, boost::beast::error_code& ec, bool to_file) {
  try {
    if (!file && (to_file || body.size() + bytes.size() > memory_limit_)) {
      file = std::make_unique<BodyFile>(temp_dir_);
      file->Append(body);
      std::string().swap(body);
    }
    if (file) {
      file->Append(bytes);
    } else {
      body.append(bytes);
    }
  } catch (const lib::Error& e) {
    store_failure = e.what();
    ec = boost::system::errc::make_error_code(boost::system::errc::io_error);
  }
}

}  // namespace lib::http
