// Text written into exported XML from any bytes: names from other systems,
// damaged records.

#include <gtest/gtest.h>

#include <string>

#include "formats/interchange/ExportWord.h"

namespace virko {
namespace {

struct XmlCase {
    const char* name;
    std::string in, out;
};

class XmlTextTest : public ::testing::TestWithParam<XmlCase> {};

TEST_P(XmlTextTest, IsWellFormedXml) { EXPECT_EQ(interchange::XmlText(GetParam().in), GetParam().out); }

const std::string kFffd = "\xEF\xBF\xBD";

INSTANTIATE_TEST_SUITE_P(
    Bytes, XmlTextTest,
    ::testing::Values(XmlCase{"Markup", "a<b>&\"'", "a&lt;b&gt;&amp;&quot;&apos;"},
                      XmlCase{"Chinese", "训练集", "训练集"},
                      XmlCase{"FourBytes", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
                      XmlCase{"Controls", std::string("a\x01\tb\0c", 6), "a" + kFffd + "\tb" + kFffd + "c"},
                      // "训练集" in GBK: its first two bytes happen to be UTF-8, the rest are replaced
                      XmlCase{"GbkName", "\xD1\xB5\xC1\xB7\xBC\xAF.IDX", "\xD1\xB5" + kFffd + kFffd + kFffd + kFffd + ".IDX"},
                      XmlCase{"CutSequence", "\xE8\xAE", kFffd + kFffd},
                      XmlCase{"Overlong", "\xC0\xAF", kFffd + kFffd},
                      XmlCase{"Surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd},
                      XmlCase{"NonCharacters", "\xEF\xBF\xBE\xEF\xBF\xBF", kFffd + kFffd},
                      XmlCase{"PastTheLast", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace virko
