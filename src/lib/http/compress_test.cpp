/*
 * Tests the choice to compress and its result, without a network. The q-value rules and the list
 * of types are checked directly. The tests of whole replies go through Reply, which wraps a small
 * handler in Compressed and returns what it left: a large page must come back smaller and unpack
 * to the same bytes, and replies that do not qualify must keep their body.
 */
#include "lib/http/compress.h"

#include <gtest/gtest.h>
#include <libdeflate.h>

#include <string>

#include "lib/http/response.h"

namespace lib::http {
namespace {

// size must be at least the length of the original, or libdeflate reports too little space and the
// check below fails. got then trims the text to what was really unpacked.
std::string Gunzip(const std::string& packed, std::size_t size) {
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  std::string out(size, '\0');
  std::size_t got = 0;
  libdeflate_result r =
      libdeflate_gzip_decompress(d, packed.data(), packed.size(), out.data(), out.size(), &got);
  libdeflate_free_decompressor(d);
  EXPECT_EQ(r, LIBDEFLATE_SUCCESS);
  out.resize(got);
  return out;
}

Request WithAcceptEncoding(std::string_view method, std::string_view accept) {
  Request r;
  r.SetMethod(std::string(method));
  r.SetTarget("/activities");
  // An empty accept stands for a request without the header, not for one with an empty value.
  if (!accept.empty()) r.MutableHeaders().Add("Accept-Encoding", accept);
  return r;
}

TEST(Compress, AcceptEncodingByQValue) {
  struct Case {
    std::string_view header;
    bool gzip;
  };
  // The pairs that name both gzip and "*" come in either order, to show that the position in the
  // list does not matter. "gzip;level=1" has a parameter that is not a q-value and must count as
  // accepted.
  const Case cases[] = {
      {"", false},
      {"gzip", true},
      {"GZip", true},
      {"x-gzip", true},
      {"gzip, deflate, br", true},
      {"br;q=1.0, gzip;q=0.8, *;q=0.1", true},
      {"gzip;q=0", false},
      {"gzip;q=0.000", false},
      {"gzip ; q=0.001", true},
      {"*", true},
      {"*;q=0", false},
      {"*;q=1, gzip;q=0", false},
      {"gzip;q=0, *", false},
      {"identity;q=0", false},
      {"br, deflate", false},
      {"gzip;q=2", false},
      {"gzip;q=abc", false},
      {"gzip;level=1", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AcceptsGzip(WithAcceptEncoding("GET", c.header)), c.gzip) << c.header;
  }
}

TEST(Compress, TypesThatGain) {
  for (std::string_view type :
       {"text/html; charset=utf-8", "text/css; charset=utf-8", "text/javascript; charset=utf-8",
        "application/json", "image/svg+xml", "text/csv; charset=utf-8"}) {
    EXPECT_TRUE(Compressible(type)) << type;
  }
  for (std::string_view type : {"image/png", "image/x-icon", "font/woff2", "application/zip",
                                "application/pdf", "application/octet-stream", ""}) {
    EXPECT_FALSE(Compressible(type)) << type;
  }
}

// Each row is at least 35 bytes, so the 2000 rows used below make more than 70000 bytes, far above
// kMinCompressedBytes, and repetitive enough to shrink well.
std::string Page(std::size_t rows) {
  std::string page = "<table>";
  for (std::size_t i = 0; i < rows; i++)
    page += "<tr><td><a href=\"/teachers/" + std::to_string(i) + "\">x</a>";
  return page + "</table>";
}

// Runs a handler that answers with `body`, `type`, `status` and `encoding` through Compressed.
Response Reply(const Request& request, std::string body, std::string_view type, int status = 200,
               std::string_view encoding = "") {
  // The handler holds references to Reply's parameters, so it must not outlive this call.
  Handler wrapped = Compressed([&](Request&, Response& w) {
    w.SetStatus(status);
    w.SetHeader("Content-Type", type);
    if (!encoding.empty()) w.SetHeader("Content-Encoding", encoding);
    w.Write(body);
  });
  // A handler takes a request it may change, while the caller's is const, so a new one is made
  // with the same method and Accept-Encoding.
  Request r = WithAcceptEncoding(request.Method(), request.Header("Accept-Encoding"));
  Response w;
  wrapped(r, w);
  return w;
}

TEST(Compress, ALargePageIsCompressedForClientsThatAcceptItAndDecompressesToItsBytes) {
  const std::string page = Page(2000);
  Response w = Reply(WithAcceptEncoding("GET", "gzip, br"), page, "text/html; charset=utf-8");
  EXPECT_EQ(w.Header("Content-Encoding"), "gzip");
  EXPECT_EQ(w.Header("Vary"), "Accept-Encoding");
  EXPECT_LT(w.Body().size(), page.size() / 5);
  // Shows that nothing was lost; the size check alone would also pass for a truncated body.
  EXPECT_EQ(Gunzip(w.Body(), page.size()), page);
}

TEST(Compress, RepliesLeftAsTheyAre) {
  const std::string page = Page(2000);
  struct Case {
    std::string_view why, method, accept, type;
    std::string body;
    int status;
    std::string_view encoding, vary;
  };
  // The first three replies could have been compressed for another client or method, so they carry
  // Vary though their bytes are untouched. The other four fail CompressionApplies, each for a
  // different reason, and get no Vary at all. The 304 row has a full page as its body, so that
  // only the status can be what rules it out.
  const Case cases[] = {
      {"no Accept-Encoding", "GET", "", "text/html", page, 200, "", "Accept-Encoding"},
      {"gzip refused", "GET", "gzip;q=0, br", "text/html", page, 200, "", "Accept-Encoding"},
      {"HEAD", "HEAD", "gzip", "text/html", page, 200, "", "Accept-Encoding"},
      {"small", "GET", "gzip", "text/html", "<p>hello</p>", 200, "", ""},
      {"an image", "GET", "gzip", "image/png", page, 200, "", ""},
      {"encoded already", "GET", "gzip", "text/html", page, 200, "br", ""},
      {"304", "GET", "gzip", "text/html", page, 304, "", ""},
  };
  for (const Case& c : cases) {
    Response w =
        Reply(WithAcceptEncoding(c.method, c.accept), c.body, c.type, c.status, c.encoding);
    EXPECT_EQ(w.Body(), c.body) << c.why;
    EXPECT_EQ(w.Header("Content-Encoding"), c.encoding) << c.why;
    EXPECT_EQ(w.Header("Vary"), c.vary) << c.why;
  }
}

TEST(Compress, VaryKeepsWhatIsThere) {
  Response w;
  w.SetHeader("Vary", "Cookie");
  VaryOnAcceptEncoding(w);
  EXPECT_EQ(w.Header("Vary"), "Cookie, Accept-Encoding");
  // The second call must find the entry already there and not add it again.
  VaryOnAcceptEncoding(w);
  EXPECT_EQ(w.Header("Vary"), "Cookie, Accept-Encoding");
}

}  // namespace
}  // namespace lib::http
