// Attribute values decoded as a browser's tokenizer decodes them.
#include "lib/tmpl/internal/charref.h"

#include <gtest/gtest.h>

namespace {

using lib::tmpl::detail::DecodeAttribute;

TEST(CharRefs, DecodeAsBrowsersDo) {
  const char* const cases[][2] = {
      // Numeric, with or without ';', mended where browsers mend them.
      {"&#34;&#34&#x22&#X22;&#0000034", "\"\"\"\"\""},
      {"&#x80;&#150", "\u20AC\u2013"},
      {"&#0;&#xD800;&#x110000;&#99999999999999", "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"&#;&#x;&#xg", "&#;&#x;&#xg"},
      // Named, from the whole table, in each case it lists.
      {"&quot;&QUOT;&quot&QUOT", "\"\"\"\""},
      {"&DiacriticalGrave;&dollar;&lbrace;&rcub;", "`${}"},
      {"&NotNestedGreaterGreater;", "\u2AA2\u0338"},
      {"&CounterClockwiseContourIntegral;", "\u2233"},
      // Without ';' only the legacy names, and not before '=' or a letter or digit.
      {"&amp &amp; &ampx &amp= &amp;x", "& & &ampx &amp= &x"},
      {"&not;&notin;&notit;&noti", "\u00AC\u2209&notit;&noti"},
      {"&dollar &lbrace &bogus; & &;", "&dollar &lbrace &bogus; & &;"},
      {"x&", "x&"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(DecodeAttribute(in), want) << in;
}

}  // namespace
