// Bytes shown as text: in the feed's own encoding when one is known, else UTF-8 where it is
// valid and Windows-1252 for every other byte; titles with their character references shown.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tools/QtPrinters.h"

#include "display/uDisplayText.h"

namespace skimbrook::test {

namespace {

struct TDisplayCase {
  const char* Name;
  std::string Bytes;
  std::u16string Shown;
};

class DisplayText : public ::testing::TestWithParam<TDisplayCase> {};

TEST_P(DisplayText, DecodesEachByteSequenceOnItsOwn) {
  EXPECT_EQ(ToDisplay(GetParam().Bytes), QString::fromStdU16String(GetParam().Shown));
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, DisplayText,
    ::testing::Values(TDisplayCase{"Ascii", "News 12", u"News 12"},
                      TDisplayCase{"Utf8TwoBytes", "Caf\xc3\xa9", u"Caf\u00e9"},
                      TDisplayCase{"Utf8FourBytes", "\xf0\x9f\x93\xb0", u"\U0001F4F0"},
                      TDisplayCase{"Utf8ThreeBytes", "\xe2\x82\xac", u"\u20ac"},
                      TDisplayCase{"Empty", "", u""}, TDisplayCase{"LoneLatin1Byte", "Caf\xe9", u"Caf\u00e9"},
                      TDisplayCase{"Cp1252Euro", "\x80 5", u"\u20ac 5"},
                      TDisplayCase{"Cp1252Quotes", "\x93quoted\x94", u"\u201cquoted\u201d"},
                      TDisplayCase{"UndefinedCp1252Byte", "\x81", u"\u0081"},
                      TDisplayCase{"OverlongSlash", "\xc0\xaf", u"\u00c0\u00af"},
                      TDisplayCase{"Surrogate", "\xed\xa0\x80", u"\u00ed\u00a0\u20ac"},
                      TDisplayCase{"TruncatedAtEnd", "x\xe2\x82", u"x\u00e2\u201a"},
                      TDisplayCase{"MixedInOneText", "\xc3\xa9\xe9", u"\u00e9\u00e9"},
                      TDisplayCase{"NulKept", std::string("a\0b", 3), std::u16string(u"a\0b", 3)}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(DisplayTextBack, TypedTextGoesBackAsUtf8) {
  EXPECT_EQ(FromDisplay(QString::fromStdU16String(u"Caf\u00e9 \u20ac")), "Caf\xc3\xa9 \xe2\x82\xac");
  const std::string utf8 = "\xe2\x80\x9cok\xe2\x80\x9d";
  EXPECT_EQ(FromDisplay(ToDisplay(utf8)), utf8);
}

// ---------------------------------------------------------------------------------------
// Named encodings

struct TEncodingCase {
  const char* Name;
  std::string Encoding;
  std::string Bytes;
  std::u16string Shown;
};

class DisplayEncoding : public ::testing::TestWithParam<TEncodingCase> {};

TEST_P(DisplayEncoding, ReadsTheBytesInTheFeedsEncoding) {
  EXPECT_EQ(ToDisplay(GetParam().Bytes, GetParam().Encoding), QString::fromStdU16String(GetParam().Shown));
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, DisplayEncoding,
    ::testing::Values(
        TEncodingCase{"Windows1251", "windows-1251",
                      "\xcd\xee\xe2\xee\xf1\xf2\xe8 \xce\xf0\xe5\xed\xe1\xf3\xf0\xe3\xe0",
                      u"\u041d\u043e\u0432\u043e\u0441\u0442\u0438 "
                      u"\u041e\u0440\u0435\u043d\u0431\u0443\u0440\u0433\u0430"},
        TEncodingCase{"NameInAnyCase", "WINDOWS-1251", "\xcc\xe8\xf0", u"\u041c\u0438\u0440"},
        TEncodingCase{"Koi8R", "koi8-r", "\xf0\xd2\xc9\xd7\xc5\xd4", u"\u041f\u0440\u0438\u0432\u0435\u0442"},
        TEncodingCase{"ShiftJis", "Shift_JIS", "\x83\x6a\x83\x85\x81\x5b\x83\x58",
                      u"\u30cb\u30e5\u30fc\u30b9"},
        TEncodingCase{"EucJp", "EUC-JP", "\xa5\xcb\xa5\xe5\xa1\xbc\xa5\xb9", u"\u30cb\u30e5\u30fc\u30b9"},
        TEncodingCase{"Gb18030", "GB18030", "\xd0\xc2\xce\xc5", u"\u65b0\u95fb"},
        TEncodingCase{"Gb2312ReadAsItsSuperset", "gb2312", "\xd0\xc2\xce\xc5", u"\u65b0\u95fb"},
        TEncodingCase{"Big5", "big5", "\xb7\x73\xbb\x44", u"\u65b0\u805e"},
        TEncodingCase{"EucKr", "euc-kr", "\xb3\xe2", u"\ub144"},
        TEncodingCase{"Iso8859_5", "ISO-8859-5", "\xbc\xd8\xe0", u"\u041c\u0438\u0440"},
        TEncodingCase{"Iso8859_7", "iso-8859-7", "\xc5\xe9\xe4", u"\u0395\u03b9\u03b4"},
        TEncodingCase{"SpacesAroundTheName", " koi8-r ", "\xf0", u"\u041f"},
        // The Latin-1 family and UTF-8 keep the mixed rule, which also reads the UTF-8 that
        // mislabelled feeds send.
        TEncodingCase{"Latin1WithCp1252Quotes", "ISO-8859-1", "\x93q\x94", u"\u201cq\u201d"},
        TEncodingCase{"Latin1LabelOnUtf8", "iso-8859-1", "Caf\xc3\xa9", u"Caf\u00e9"},
        TEncodingCase{"Utf8WithStrayByte", "UTF-8", "\xc3\xa9\xe9", u"\u00e9\u00e9"},
        TEncodingCase{"UnknownName", "x-no-such-encoding", "Caf\xe9", u"Caf\u00e9"},
        TEncodingCase{"EmptyName", "", "\xe2\x82\xac", u"\u20ac"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// The title of the corpus's EUC-KR feed, whose XML declaration names its encoding.
TEST(DisplayEncodingCorpus, ShowsTheKoreanTitleOfARealFeed) {
  std::ifstream file(std::string(SKIMBROOK_CORPUS) + "/feedparser/tests/encoding/euc-kr.xml",
                     std::ios::binary);
  if (!file) GTEST_SKIP() << "corpus not found";
  std::stringstream bytes;
  bytes << file.rdbuf();
  const std::string text = bytes.str();
  const size_t start = text.find("<title>") + 7;
  const std::string title = text.substr(start, text.find("</title>") - start);
  EXPECT_EQ(ToDisplay(title, "euc-kr"), QString::fromStdU16String(u"\ub144"));
  EXPECT_EQ(ToDisplay(title), QString::fromStdU16String(u"\u00b3\u00e2")) << "without the name";
}

// ---------------------------------------------------------------------------------------
// References in titles

struct TTitleCase {
  const char* Name;
  std::string Bytes;
  std::u16string Shown;
};

class DisplayTitle : public ::testing::TestWithParam<TTitleCase> {};

TEST_P(DisplayTitle, ShowsTheCharacterEachReferenceNames) {
  EXPECT_EQ(ToDisplayTitle(GetParam().Bytes), QString::fromStdU16String(GetParam().Shown));
}

INSTANTIATE_TEST_SUITE_P(
    References, DisplayTitle,
    ::testing::Values(
        TTitleCase{"DecimalAbove255", "Tony Hawk's &#8211; Project 8", u"Tony Hawk's \u2013 Project 8"},
        TTitleCase{"HexLowerAndUpper", "&#x2014;&#X2014;&#x00e9;", u"\u2014\u2014\u00e9"},
        TTitleCase{"AstralCodePoint", "&#128240;", u"\U0001F4F0"},
        TTitleCase{"NamedFromHtml", "a&nbsp;b &mdash; c&hellip;", u"a\u00a0b \u2014 c\u2026"},
        TTitleCase{"NamedOfTwoCharacters", "&NotEqualTilde;", u"\u2242\u0338"},
        TTitleCase{"NamesAreCaseSensitive", "&Eacute;&eacute;&EACUTE;", u"\u00c9\u00e9&EACUTE;"},
        TTitleCase{"Cp1252RangeAsBrowsersRead", "&#150;&#146;", u"\u2013\u2019"},
        TTitleCase{"ZeroStays", "&#0;", u"&#0;"},
        TTitleCase{"PastUnicodeStays", "&#99999999;&#x110000;", u"&#99999999;&#x110000;"},
        TTitleCase{"HugeDigitRunStays", "&#99999999999999999999999;", u"&#99999999999999999999999;"},
        TTitleCase{"SurrogateStays", "&#xD800;", u"&#xD800;"},
        TTitleCase{"UnknownNameStays", "&bogus; &amp", u"&bogus; &amp"},
        TTitleCase{"WithoutDigitsStays", "&#; &#x; &; & x", u"&#; &#x; &; & x"},
        TTitleCase{"OnePassOnly", "&amp;#8211;", u"&#8211;"},
        TTitleCase{"AfterTheBytesAreDecoded", "\xe2\x80\x9c&#8220;", u"\u201c\u201c"},
        TTitleCase{"RightToLeftOverrideLeftOut",
                   "Safe \xe2\x80\xae"
                   "gpj.exe",
                   u"Safe gpj.exe"},
        TTitleCase{"EveryDirectionalMarkLeftOut",
                   "a\xe2\x80\xaa"
                   "b&#x202D;c&#8294;d\xe2\x81\xa9"
                   "e",
                   u"abcde"},
        TTitleCase{"PasswordInAnAddressMasked", "http://reader:s3cret@example.org/feed",
                   u"http://reader:***@example.org/feed"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(DisplayTitleEncoding, DecodesTheBytesBeforeTheReferences) {
  EXPECT_EQ(ToDisplayTitle("\xcc\xe8\xf0 &#8212; &laquo;", "windows-1251"),
            QString::fromStdU16String(u"\u041c\u0438\u0440 \u2014 \u00ab"));
}

}  // namespace

}  // namespace skimbrook::test

namespace skimbrook {
namespace {

struct TTypedTitle {
  const char* Name;
  QString Typed;
  const char* Encoding;
  std::string Bytes;
};

class TypedTitle : public ::testing::TestWithParam<TTypedTitle> {};

TEST_P(TypedTitle, IsStoredSoThatTheFeedsEncodingShowsItAsTyped) {
  const TTypedTitle& c = GetParam();
  const std::string bytes = FromDisplayTitle(c.Typed, c.Encoding);
  EXPECT_EQ(bytes, c.Bytes);
  EXPECT_EQ(ToDisplayTitle(bytes, c.Encoding), c.Typed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypedTitle,
    ::testing::Values(
        TTypedTitle{"AsciiAsItIs", QStringLiteral("Plain news"), "windows-1251", "Plain news"},
        TTypedTitle{"Utf8WhereUtf8Shows", QStringLiteral("Caf\u00e9 \u2013 \u65b0"), "",
                    "Caf\xc3\xa9 \xe2\x80\x93 \xe6\x96\xb0"},
        TTypedTitle{"Utf8InALatinFeed", QStringLiteral("Caf\u00e9"), "ISO-8859-1", "Caf\xc3\xa9"},
        TTypedTitle{"ReferencesInACyrillicFeed", QStringLiteral("\u041d\u043e\u0432\u043e\u0441\u0442\u0438"),
                    "windows-1251", "&#1053;&#1086;&#1074;&#1086;&#1089;&#1090;&#1080;"},
        TTypedTitle{"ReferencesBeyondTheBasicPlane", QStringLiteral("Go \U0001F600"), "KOI8-R",
                    "Go &#128512;"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace skimbrook
