// The composed report lines of the engine.
#include <gtest/gtest.h>

#include <string>

#include "config/report.h"

namespace {

struct PrefixCase {
    int nLevel;
    const char* pszPrefix;
};

class ReportPrefixes : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(ReportPrefixes, StartTheLine)
{
    // The int is cast to ReportLevel, so 6 and -1, past the named levels, show that an unknown
    // level gets no prefix.
    EXPECT_EQ(ComposeReport(static_cast<ReportLevel>(GetParam().nLevel), "[CConfigFile::Save] Nothing to save."),
              std::string(GetParam().pszPrefix) + "[CConfigFile::Save] Nothing to save.\n");
}

INSTANTIATE_TEST_SUITE_P(Levels, ReportPrefixes,
                         ::testing::Values(PrefixCase{0, "<debug> "}, PrefixCase{1, "<info> "},
                                           PrefixCase{2, "<warn> "}, PrefixCase{3, "<error> "},
                                           PrefixCase{4, "<fatal> "}, PrefixCase{5, "<critical> "}, PrefixCase{6, ""},
                                           PrefixCase{-1, ""}));

TEST(ComposeReport, FormatsArgumentsAndEndsWithOneLineBreak)
{
    EXPECT_EQ(ComposeReport(ReportLevel::Warn, "[CConfigFile::SetFileName] The filename has changed from <%s> to <%s>.",
                            "\\a.ini", "\\b.ini"),
              "<warn> [CConfigFile::SetFileName] The filename has changed from <\\a.ini> to <\\b.ini>.\n");
    // A line break is added only when the text does not already end in '\n' or '\r'.
    EXPECT_EQ(ComposeReport(ReportLevel::Info, "ends\n"), "<info> ends\n");
    EXPECT_EQ(ComposeReport(ReportLevel::Info, "ends\r"), "<info> ends\r");
    // An empty argument still yields the prefix and one line break.
    EXPECT_EQ(ComposeReport(ReportLevel::Info, "%s", ""), "<info> \n");
}

TEST(ComposeReport, CutsALongTextAtTheBuffer)
{
    const std::string strLong(2000, 'x');
    // The composed text keeps 511 characters after the prefix, then the line break; the other 1489
    // 'x's are cut.
    EXPECT_EQ(ComposeReport(ReportLevel::Critical, "%s", strLong.c_str()),
              "<critical> " + std::string(511, 'x') + "\n");
    ReportMessage(ReportLevel::Error, "%s", strLong.c_str()); // composed and dropped
}

} // namespace
