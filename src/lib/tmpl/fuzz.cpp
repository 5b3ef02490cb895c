// Random templates and data through the parser, the escaper and the executor: any outcome but a
// crash, a hang or a sanitizer report is fine.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/error.h"
#include "lib/tmpl/testing/testdata.h"

// Input: up to three template files separated by NUL bytes; what follows a 0x01 byte in the
// last one becomes the texts of the page data.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string_view text = "<b>\"x\" & 'y'</b>";
  if (std::size_t mark = in.rfind('\x01'); mark != std::string_view::npos) {
    text = in.substr(mark + 1);
    in = in.substr(0, mark);
  }
  tmpltest::Page page = tmpltest::MakePage();
  page.Text = std::string(text);
  page.Teachers[1].Surname = std::string(text);
  page.Counts[std::string(text)] = 7;
  page.Selected[5] = std::string(text);
  page.SubmitUrl.url = std::string(text);

  std::vector<std::shared_ptr<const lib::tmpl::File>> files;
  try {
    for (int i = 0; i < 3 && !in.empty(); ++i) {
      std::size_t nul = in.find('\0');
      std::string_view part = in.substr(0, nul);
      files.push_back(lib::tmpl::Parse("f" + std::to_string(i) + ".tpl", std::string(part)));
      in = nul == std::string_view::npos ? std::string_view() : in.substr(nul + 1);
    }
    auto set = lib::tmpl::Set::Build(files);
    lib::tmpl::Limits limits;
    limits.max_depth = 200;
    limits.max_steps = 20000;
    limits.max_output = 1 << 20;
    const lib::tmpl::Value values[] = {lib::tmpl::ValueOf(page), lib::tmpl::Value(),
                                       lib::tmpl::Value::Text(text),
                                       lib::tmpl::ValueOf(page.Teachers)};
    for (const char* name : {"f0.tpl", "f1.tpl", "f2.tpl", "a", "b", "base", "content"}) {
      if (!set->Has(name)) continue;
      for (const auto& value : values) {
        std::string out;
        try {
          set->Execute(out, name, value, limits);
        } catch (const lib::Error&) {
        }
      }
    }
  } catch (const lib::Error&) {
  }
  return 0;
}
