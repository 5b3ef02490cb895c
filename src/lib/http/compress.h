#pragma once
// Replies compressed for the clients that accept it. A page of a long list is megabytes of
// repetitive HTML that gzip shrinks ten- to twentyfold, which on a school's Wi-Fi is seconds;
// libdeflate compresses a whole buffer at once, which is what a buffered reply is, and every
// browser and HTTP client reads gzip.
#include <string>
#include <string_view>

#include "lib/http/request.h"

namespace lib::http {

class Response;

// Replies shorter than this go as they are: compressing them saves less than a packet.
inline constexpr std::size_t kMinCompressedBytes = 2048;

// Whether the request's Accept-Encoding takes gzip: named with a q-value above 0, or "*" with
// one when gzip is not named. No header, or a q-value that does not parse, takes only identity.
bool AcceptsGzip(const Request& request);

// Whether a body of this Content-Type gains from compression: text, JSON, JavaScript, XML and
// SVG; images, fonts, archives and PDF files are compressed already.
bool Compressible(std::string_view content_type);

// Level 1 for replies made per request: on the large school's /activities (4 MB of HTML) it
// costs 2.3 ms of processor time per megabyte for 12.6 % of the size, where level 6 costs 8 ms
// for 8.4 % and zlib's levels 1 and 6 cost 3.8 and 15 ms (bench/compress). Files compressed once
// take the slower, smaller level.
inline constexpr int kReplyLevel = 1;
inline constexpr int kOnceLevel = 9;

// `bytes` in the gzip format.
std::string Gzip(std::string_view bytes, int level = kReplyLevel);

// Whether `response` may be compressed: a compressible type, at least kMinCompressedBytes of
// body, no Content-Encoding of its own, and a status that has a body.
bool CompressionApplies(const Response& response);

// Adds "Accept-Encoding" to the reply's Vary header, keeping what is there.
void VaryOnAcceptEncoding(Response& response);

// Runs `next`, then compresses its reply where CompressionApplies and the client accepts gzip;
// every reply that could have been compressed says Vary: Accept-Encoding. The replies to HEAD
// are left as they are (their length is that of the uncompressed GET), like those of 304.
Handler Compressed(Handler next);

}  // namespace lib::http
