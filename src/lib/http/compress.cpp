/*
 * Decides whether a reply is worth compressing and whether the client takes gzip, and compresses
 * it with libdeflate. Compressed ties the parts together: it runs the wrapped handler, asks
 * CompressionApplies about the finished reply, marks it with Vary, and only then looks at the
 * request. Each thread keeps its own compressors between calls.
 */
#include "lib/http/compress.h"

#include <libdeflate.h>

#include <charconv>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "lib/http/headers.h"
#include "lib/http/response.h"

namespace lib::http {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The q-value of one Accept-Encoding entry's parameters (";q=0.5"), 1 when absent, -1 when it
// does not parse.
double QValue(std::string_view params) {
  // On each round params starts with a semicolon, which is why the search for the next one begins
  // at 1. Parameters other than q are passed over, so ";level=1" ends with the default of 1.
  while (!params.empty()) {
    std::size_t semicolon = params.find(';', 1);
    std::string_view param =
        Trim(params.substr(1, semicolon == params.npos ? params.npos : semicolon - 1));
    params = semicolon == params.npos ? std::string_view() : params.substr(semicolon);
    if (param.size() < 2 || (param[0] != 'q' && param[0] != 'Q') || param[1] != '=') continue;
    std::string_view number = param.substr(2);
    double q = -1;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), q);
    // The number must fill the whole parameter: "0.5x" stops from_chars early and yields -1.
    if (error != std::errc() || end != number.data() + number.size() || q < 0 || q > 1) return -1;
    return q;
  }
  return 1;
}

struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

using Compressor = std::unique_ptr<libdeflate_compressor, CompressorDeleter>;

// One compressor per thread and level: libdeflate's are not shared between threads.
libdeflate_compressor* ThreadCompressor(int level) {
  thread_local Compressor reply(libdeflate_alloc_compressor(kReplyLevel));
  if (level == kReplyLevel) return reply.get();
  thread_local int other_level = 0;
  thread_local Compressor other;
  // One further slot holds the last level asked for besides kReplyLevel; a change of level frees
  // the compressor that was there. The slots own the compressors, so a caller must not free the
  // pointer it gets.
  if (other_level != level) {
    other.reset(libdeflate_alloc_compressor(level));
    other_level = level;
  }
  return other.get();
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

bool AcceptsGzip(const Request& request) {
  // Below zero means that no usable q-value has been seen, which is different from a refusal with
  // 0.
  double gzip = -1;
  double any = -1;
  for (std::string_view field : request.Headers().GetAll("Accept-Encoding")) {
    while (!field.empty()) {
      std::size_t comma = field.find(',');
      std::string_view entry = field.substr(0, comma);
      field = comma == field.npos ? std::string_view() : field.substr(comma + 1);
      std::size_t semicolon = entry.find(';');
      std::string_view coding = Trim(entry.substr(0, semicolon));
      double q = semicolon == entry.npos ? 1 : QValue(entry.substr(semicolon));
      if (EqualsIgnoreCase(coding, "gzip") || EqualsIgnoreCase(coding, "x-gzip")) gzip = q;
      if (coding == "*") any = q;
    }
  }
  // An explicit gzip entry outranks "*", whichever comes first: "gzip;q=0, *" leaves gzip at 0 and
  // any at 1, and the answer is no.
  return (gzip >= 0 ? gzip : any) > 0;
}

bool Compressible(std::string_view content_type) {
  for (std::string_view prefix :
       {"text/", "application/json", "application/javascript", "application/xml", "image/svg+xml",
        "application/manifest+json", "application/problem+json"}) {
    // Comparing only the start lets parameters such as "; charset=utf-8" follow the type.
    if (StartsWith(content_type, prefix)) return true;
  }
  return false;
}

std::string Gzip(std::string_view bytes, int level) {
  libdeflate_compressor* compressor = ThreadCompressor(level);
  if (!compressor) throw std::bad_alloc();
  // Room for the worst case, so that the output fits even when the bytes do not shrink; the real
  // size is set afterwards.
  std::string out(libdeflate_gzip_compress_bound(compressor, bytes.size()), '\0');
  std::size_t size =
      libdeflate_gzip_compress(compressor, bytes.data(), bytes.size(), out.data(), out.size());
  out.resize(size);
  return out;
}

bool CompressionApplies(const Response& response) {
  // A status of 0 is treated as 200 here.
  int status = response.Status() == 0 ? 200 : response.Status();
  if (status < 200 || status == 204 || status == 304) return false;
  if (response.Body().size() < kMinCompressedBytes) return false;
  if (!response.Header("Content-Encoding").empty()) return false;
  return Compressible(response.Header("Content-Type"));
}

void VaryOnAcceptEncoding(Response& response) {
  std::string_view vary = response.Header("Vary");
  if (vary.empty()) return response.SetHeader("Vary", "Accept-Encoding");
  if (vary.find("Accept-Encoding") != vary.npos || vary == "*") return;
  response.SetHeader("Vary", std::string(vary) + ", Accept-Encoding");
}

Handler Compressed(Handler next) {
  return [next = std::move(next)](Request& request, Response& response) {
    next(request, response);
    if (!CompressionApplies(response)) return;
    // Comes before the look at the request because the uncompressed reply depends on
    // Accept-Encoding as well: a shared cache must not take it for the answer to every client.
    VaryOnAcceptEncoding(response);
    if (request.Method() == "HEAD" || !AcceptsGzip(request)) return;
    // Gzip reads the present body, so it has to finish before that body is cleared and replaced.
    std::string packed = Gzip(response.Body());
    response.SetSharedBody(nullptr);
    response.MutableBody() = std::move(packed);
    // This header also makes CompressionApplies refuse the reply, so a second Compressed around
    // this one does not pack it twice.
    response.SetHeader("Content-Encoding", "gzip");
  };
}

}  // namespace lib::http
