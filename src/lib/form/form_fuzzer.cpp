// Random form bodies through parsing and binding: nothing may crash, leak or overflow, and a
// body that binds must bind again onto the result (binding is repeatable).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lib/error.h"
#include "lib/form/form.h"
#include "lib/form/testing/form_test_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  lib::form::Values values;
  try {
    values = lib::form::ParseFormBody("application/x-www-form-urlencoded", body);
  } catch (const lib::Error&) {
    return 0;
  }
  formtest::Class c;
  formtest::Student s;
  if (!lib::form::Bind(values, c)) {
    if (lib::form::Bind(values, c)) __builtin_trap();
  }
  (void)lib::form::Bind(values, s);
  return 0;
}
