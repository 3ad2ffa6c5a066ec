// Code page 949 conversions, wide formatting and the character rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/text.h"

namespace {

const std::u16string kNotice = u"시스템 설정 파일을 찾을 수 없습니다.";
// The same text as the terminal stores it in code page 949.
const std::string kNotice949 =
    "\xBD\xC3\xBD\xBA\xC5\xDB\x20\xBC\xB3\xC1\xA4\x20\xC6\xC4\xC0\xCF\xC0\xBB\x20\xC3\xA3\xC0\xBB\x20\xBC\xF6\x20\xBE"
    "\xF8\xBD\xC0\xB4\xCF\xB4\xD9\x2E";

// All four routes between the wide text, UTF-8 and the code page bytes must agree with the stored
// byte form.
TEST(CodePage949, KoreanTextRoundTripsWithTheTerminalsBytes)
{
    EXPECT_EQ(WideToAnsi(kNotice), kNotice949);
    EXPECT_EQ(AnsiToWide(kNotice949), kNotice);
    EXPECT_EQ(AnsiToUtf8(kNotice949), WideToUtf8(kNotice));
    EXPECT_EQ(Utf8ToAnsi(WideToUtf8(kNotice)), kNotice949);
}

TEST(CodePage949, SyllablesBeyondEucKrAreKept)
{
    // U+B620 exists only in the extended (Unified Hangul) part of code page 949.
    EXPECT_EQ(WideToAnsi(u"똠"), "\x8C\x63");
    // Decoding the pair gives the syllable back.
    EXPECT_EQ(AnsiToWide("\x8C\x63"), u"똠");
}

// One undecodable input; pszName becomes the test name suffix.
struct InvalidCase {
    const char* pszName;
    std::string bytes;
    std::u16string expected;
};

class InvalidBytes : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(InvalidBytes, BecomeReplacementCharactersWithoutLosingTheRest)
{
    EXPECT_EQ(AnsiToWide(GetParam().bytes), GetParam().expected);
}

// Each bad byte, or lead byte without a valid trail byte, becomes one U+FFFD and the next byte is
// read afresh: in LeadByteBeforeSpace the space survives instead of being taken as a trail byte.
// The first literal is split because B is a hex digit and would otherwise extend the escape before
// it.
INSTANTIATE_TEST_SUITE_P(Texts, InvalidBytes,
                         ::testing::Values(InvalidCase{"LoneHighBytes",
                                                       std::string("A\xFF\xFF"
                                                                   "B"),
                                                       u"A\uFFFD\uFFFDB"},
                                           InvalidCase{"LeadByteAtTheEnd", std::string("AB\xB0"), u"AB\uFFFD"},
                                           InvalidCase{"LeadByteBeforeSpace", std::string("\xB0 C"), u"\uFFFD C"},
                                           InvalidCase{"InvalidBetweenKorean", std::string("\xBD\xC3\xFF\xBD\xBA"),
                                                       u"시\uFFFD스"}),
                         [](const auto& info) { return std::string(info.param.pszName); });

TEST(CodePage949, CharactersWithoutAnAnsiFormBecomeQuestionMarks)
{
    EXPECT_EQ(WideToAnsi(u"a\u0E01b"), "a?b");                                    // a Thai letter
    EXPECT_EQ(WideToAnsi(std::u16string(u"x") + char16_t(0xD800) + u"y"), "x?y"); // a lone surrogate
}

TEST(Utf8, SupplementaryCharactersSurviveBothWays)
{
    const std::string strUtf8 = "\xF0\x9F\x9A\x95 택시"; // U+1F695 and Korean
    const std::u16string strWide = Utf8ToWide(strUtf8);
    // Five units: a surrogate pair for U+1F695, the space and two syllables.
    EXPECT_EQ(strWide.size(), 5u);
    EXPECT_EQ(WideToUtf8(strWide), strUtf8);
}

TEST(MultiByteToWideChar, FollowsTheSizeProtocol)
{
    const char* pszAnsi = kNotice949.c_str();
    // With length -1 and no buffer the call returns the size needed, terminating NUL included.
    const int nNeeded = MultiByteToWideChar(CP_ACP, 0, pszAnsi, -1, nullptr, 0);
    EXPECT_EQ(nNeeded, static_cast<int>(kNotice.size()) + 1);
    std::u16string buffer(static_cast<size_t>(nNeeded), u'#');
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, pszAnsi, -1, buffer.data(), nNeeded), nNeeded);
    EXPECT_EQ(buffer, kNotice + u'\0');
    // A buffer one unit short fails with 0 rather than writing a partial result.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, pszAnsi, -1, buffer.data(), nNeeded - 1), 0);
    // An explicit length converts exactly those bytes, without a NUL.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, pszAnsi, 2, buffer.data(), nNeeded), 1);
    // The first two bytes of the code page text decode to the first syllable of kNotice.
    EXPECT_EQ(buffer[0], u'시');
}

TEST(WideCharToMultiByte, FollowsTheSizeProtocol)
{
    const int nNeeded = WideCharToMultiByte(CP_ACP, 0, kNotice.c_str(), -1, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(nNeeded, static_cast<int>(kNotice949.size()) + 1);
    std::string buffer(static_cast<size_t>(nNeeded), '#');
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, kNotice.c_str(), -1, buffer.data(), nNeeded, nullptr, nullptr), nNeeded);
    EXPECT_EQ(buffer, kNotice949 + '\0');
    // Three bytes cannot hold the whole text, so the call fails with 0.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, kNotice.c_str(), -1, buffer.data(), 3, nullptr, nullptr), 0);
}

TEST(CompareNoCase, FoldsAsciiLettersOnly)
{
    EXPECT_EQ(_stricmp("TavoCall.EXE", "tavocall.exe"), 0);
    EXPECT_LT(_stricmp("ABC", "abd"), 0);
    // When one string is a prefix of the other, the longer compares greater.
    EXPECT_GT(_stricmp("abc", "AB"), 0);
    EXPECT_NE(_stricmp("\xC0", "\xE0"), 0); // high bytes compare as they are
    EXPECT_TRUE(WideEqualsNoCase(u"GiNi_CKVR.exe", u"gini_ckvr.EXE"));
    // Accented Latin letters are not folded, only ASCII ones.
    EXPECT_FALSE(WideEqualsNoCase(u"\u00C9", u"\u00E9"));
    EXPECT_FALSE(WideEqualsNoCase(u"a", u"ab"));
}

TEST(TrimWideSpace, RemovesEveryKindOfSpaceAtBothEnds)
{
    // U+3000, tab, CR, LF, U+00A0 and plain spaces are all trimmed at the ends while the inner
    // space stays.
    EXPECT_EQ(TrimWideSpace(u"\u3000\t 지니 내비\r\n\u00A0"), u"지니 내비");
    EXPECT_EQ(TrimWideSpace(u" \u3000 "), u"");
}

// FormatWide is variadic: each case is its own call.
TEST(FormatWide, Numbers)
{
    EXPECT_EQ(FormatWide(u"Fail to SetTPEG3Dll %d\r\n", 2), u"Fail to SetTPEG3Dll 2\r\n");
    // The minus sign counts toward the zero-padded width: -42 in %05d gives -0042.
    EXPECT_EQ(FormatWide(u"[%5d|%-5d|%05d]", 42, 42, -42), u"[   42|42   |-0042]");
    // %u shows -1 as 4294967295, its 32-bit unsigned value.
    EXPECT_EQ(FormatWide(u"%u %x %X %08X", -1, 255, 0xEBEBEBEBu, 0xABu), u"4294967295 ff EBEBEBEB 000000AB");
    EXPECT_EQ(FormatWide(u"-h %d", -1), u"-h -1");
    EXPECT_EQ(FormatWide(u"%.3d %+d %i", 7, 5, -3), u"007 +5 -3");
    // h narrows to 16 bits: 70000 - 65536 = 4464, and -1 as an unsigned short is 65535.
    EXPECT_EQ(FormatWide(u"%hd %hu", 70000, -1), u"4464 65535");
    // Each * takes the width from the argument before the value: 4 for 1, then 3 for 2
    // left-justified.
    EXPECT_EQ(FormatWide(u"%*d|%-*d|", 4, 1, 3, 2), u"   1|2  |");
    EXPECT_EQ(FormatWide(u"%lld", -9000000000LL), u"-9000000000");
}

TEST(FormatWide, LongIsThirtyTwoBitsAsOnTheTerminal)
{
    const LONG nError = -1;
    const DWORD dwValue = 0xFFFFFFFFu;
    // LONG and DWORD are 32 bits here, so %lx prints eight f digits and %ld gives back -1.
    EXPECT_EQ(FormatWide(u"%ld %lu %lx", nError, dwValue, dwValue), u"-1 4294967295 ffffffff");
}

TEST(FormatWide, Texts)
{
    // %s and %ls take wide strings; %hs and %S take narrow ones decoded from the code page, as the
    // kNotice949 case shows.
    EXPECT_EQ(FormatWide(u"[%s]", u"지니"), u"[지니]");
    EXPECT_EQ(FormatWide(u"[%hs]", kNotice949.c_str()), u"[" + kNotice + u"]");
    EXPECT_EQ(FormatWide(u"[%S]", "DMB"), u"[DMB]");
    EXPECT_EQ(FormatWide(u"[%ls]", u"abc"), u"[abc]");
    EXPECT_EQ(FormatWide(u"[%.3s|%6s|%-4s]", u"abcdef", u"ab", u"ab"), u"[abc|    ab|ab  ]");
    EXPECT_EQ(FormatWide(u"[%.2hs]", "abc"), u"[ab]");
    // Null pointers print as (null) for both widths.
    EXPECT_EQ(FormatWide(u"[%s|%hs]", static_cast<const WCHAR*>(nullptr), static_cast<const char*>(nullptr)),
              u"[(null)|(null)]");
    // %c accepts the wide syllable and the promoted char alike; %% yields one percent sign.
    EXPECT_EQ(FormatWide(u"%c%c 100%%", u'지', 'A'), u"지A 100%");
}

TEST(FormatWide, UnknownConversionsAndACutFormatAreKept)
{
    // An unknown conversion is copied verbatim, while a % at the very end is dropped.
    EXPECT_EQ(FormatWide(u"a%qb"), u"a%qb");
    EXPECT_EQ(FormatWide(u"end %"), u"end ");
}

TEST(WsprintfW, StopsAt1023Characters)
{
    std::u16string strLong(2000, u'가');
    std::u16string buffer(1100, u'#');
    // Output stops at 1023 characters plus a NUL: index 1023 holds the NUL and index 1024 is left
    // untouched.
    EXPECT_EQ(wsprintfW(buffer.data(), u"%s", strLong.c_str()), 1023);
    EXPECT_EQ(buffer[1022], u'가');
    EXPECT_EQ(buffer[1023], u'\0');
    EXPECT_EQ(buffer[1024], u'#');
}

} // namespace
