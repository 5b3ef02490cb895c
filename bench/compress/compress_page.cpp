// Compresses one file (a page as the server sent it) with libdeflate and zlib at their fastest
// and default levels, each repeated for about a second, and prints per library and level the
// processor time per megabyte of input and the size against the input:
//
//   compress_page FILE
//   libdeflate-1 ms/MB=2.1 ratio=0.081
#include <libdeflate.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace {

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Runs `compress` (which returns the compressed size) until a second of processor time has passed.
void Measure(const char* name, const std::string& input,
             const std::function<std::size_t()>& compress) {
  std::size_t size = compress();
  int runs = 0;
  double start = CpuSeconds();
  double spent = 0;
  while (spent < 1.0) {
    size = compress();
    ++runs;
    spent = CpuSeconds() - start;
  }
  double megabytes = static_cast<double>(input.size()) * runs / 1e6;
  std::printf("%s ms/MB=%.2f ratio=%.3f\n", name, spent * 1000 / megabytes,
              static_cast<double>(size) / static_cast<double>(input.size()));
}

std::size_t Deflate(const std::string& input, std::string& out, int level) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(level);
  out.resize(libdeflate_gzip_compress_bound(c, input.size()));
  std::size_t size =
      libdeflate_gzip_compress(c, input.data(), input.size(), out.data(), out.size());
  libdeflate_free_compressor(c);
  return size;
}

std::size_t Zlib(const std::string& input, std::string& out, int level) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);  // 15 + 16: gzip
  out.resize(deflateBound(&z, input.size()));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  z.avail_in = static_cast<uInt>(input.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  std::size_t size = z.total_out;
  deflateEnd(&z);
  return size;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: compress_page FILE\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  std::string input((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (input.empty()) {
    std::fprintf(stderr, "compress_page: %s is empty or unreadable\n", argv[1]);
    return 1;
  }
  std::string out;
  for (int level : {1, 6}) {
    Measure(("libdeflate-" + std::to_string(level)).c_str(), input,
            [&] { return Deflate(input, out, level); });
    Measure(("zlib-" + std::to_string(level)).c_str(), input,
            [&] { return Zlib(input, out, level); });
  }
  return 0;
}
