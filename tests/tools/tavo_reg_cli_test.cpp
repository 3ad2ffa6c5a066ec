// tavo-reg as an integrator uses it, and the database seen by the sqlite3
// client: the registry is an ordinary SQLite file that other tools can read.
#include <gtest/gtest.h>

#include "tests/tools/tool_runner.h"

namespace {

// Runs the sqlite3 command-line client on registry.db inside the tree and returns everything it
// prints. If popen fails, the result is an empty string, so a missing client shows up as a failed
// expectation rather than a crash.
std::string Sqlite(const TempTree& tree, const std::string& strQuery)
{
    const std::string strCommand = "sqlite3 " + Quote((tree.Path() / "registry.db").string()) + " " + Quote(strQuery);
    FILE* pPipe = popen(strCommand.c_str(), "r");
    std::string strOut;
    char buf[256];
    while (pPipe && fgets(buf, sizeof buf, pPipe)) strOut += buf;
    if (pPipe) pclose(pPipe);
    return strOut;
}

TEST(TavoReg, DwordAndStringRoundTripAndShowInTheDatabase)
{
    TempTree tree;
    const std::string strRoot = "--root " + Quote(tree.Path());

    ASSERT_EQ(RunTool("tavo-reg", strRoot + " set 'HKCU\\ControlPanel\\Volume' Volume dword 0xEBEBEBEB").nStatus, 0);
    // --bytes 64 fixes the stored size of the text value, which length(data) checks below.
    ASSERT_EQ(RunTool("tavo-reg", strRoot + " set 'HKLM\\SOFTWARE\\KELVAR\\PRODUCT' MODELID sz XR4417B52KP9 --bytes 64")
                  .nStatus,
              0);

    ToolResult dword = RunTool("tavo-reg", strRoot + " get 'HKCU\\ControlPanel\\Volume' Volume");
    EXPECT_EQ(dword.nStatus, 0);
    // get prints the DWORD in decimal: 0xEBEBEBEB is 3958107115.
    EXPECT_NE(dword.strOut.find("3958107115"), std::string::npos) << dword.strOut;
    ToolResult text = RunTool("tavo-reg", strRoot + " get 'HKLM\\SOFTWARE\\KELVAR\\PRODUCT' MODELID");
    EXPECT_EQ(text.nStatus, 0);
    EXPECT_NE(text.strOut.find("XR4417B52KP9"), std::string::npos) << text.strOut;

    // Little-endian 0xEBEBEBEB, and the 64 bytes of the padded text.
    EXPECT_EQ(Sqlite(tree, "SELECT type, hex(data) FROM vals WHERE spelled='Volume';"), "4|EBEBEBEB\n");
    // Only the first four bytes of the padded text are compared, as hex, next to its type and full
    // length.
    EXPECT_EQ(Sqlite(tree, "SELECT type, length(data), hex(substr(data,1,4)) FROM vals WHERE spelled='MODELID';"),
              "1|64|58005200\n");
}

TEST(TavoReg, MissingValueFailsWithAMessage)
{
    TempTree tree;
    ToolResult result = RunTool("tavo-reg", "--root " + Quote(tree.Path()) + " get 'HKLM\\SOFTWARE\\None' Nothing");
    // The test expects exactly status 1, not just any nonzero status, together with some text on
    // stderr.
    EXPECT_EQ(result.nStatus, 1);
    EXPECT_FALSE(result.strErr.empty());
}

} // namespace
