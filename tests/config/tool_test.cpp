// tavo-ini, run as a program: the JSON it prints and the file it rewrites.
#include <sys/wait.h>

#include <cstdio>

#include "config_fixture.h"

namespace {

// Fixture that runs the built tavo-ini binary against files in the TempDevice directory. Run
// captures the tool's standard output and exit status, and Host turns a device-relative name into
// a quoted host path.
class IniTool : public TempDevice {
protected:
    // Runs tavo-ini with the arguments; returns its exit status and output.
    int Run(const std::string& strArguments, std::string* pOutput = nullptr) const
    {
        // Standard error is discarded, so the captured output holds only what the tool prints to
        // standard output.
        const std::string strCommand = std::string(TAVO_BINARY_DIR) + "/bin/tavo-ini " + strArguments + " 2>/dev/null";
        std::FILE* pPipe = ::popen(strCommand.c_str(), "r");
        if (pPipe == nullptr) return -1;
        std::string strOutput;
        char szBuffer[4096];
        size_t nRead;
        while ((nRead = std::fread(szBuffer, 1, sizeof(szBuffer), pPipe)) > 0) strOutput.append(szBuffer, nRead);
        const int nStatus = ::pclose(pPipe);
        if (pOutput) *pOutput = strOutput;
        // A child that did not exit normally reports -1, the same value a failed popen gives.
        return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
    }
    // The single quotes keep the host path as one shell word, even when it contains spaces.
    std::string Host(const std::string& strName) const { return "'" + HostPath(strName).string() + "'"; }
};

TEST_F(IniTool, DumpPrintsTheModelAsUtf8JsonAndLeavesTheFile)
{
    // The input combines CRLF line ends, a tab, a 0x01 byte, a quoted backslash value and
    // non-ASCII comment bytes, so the dump exercises each JSON escape.
    const std::string strFile = "; \xC7\xD1\xB1\xDB\r\n[run]\r\nplayer = \"\\x.exe\"\r\ntab=a\tb\x01\r\n";
    WriteFile("config.ini", strFile);
    std::string strOutput;
    ASSERT_EQ(Run("dump " + Host("config.ini"), &strOutput), 0);
    // An unnamed first section comes first. The leading comment attaches to [run] with a "\n"
    // prefix. The value keeps the space after "=" and its quotes.
    EXPECT_EQ(strOutput, "{\"sections\": [\n"
                         "  {\"name\": \"\", \"comment\": \"\", \"keys\": []},\n"
                         "  {\"name\": \"run\", \"comment\": \"\\n; 한글\", \"keys\": [\n"
                         "    {\"key\": \"player\", \"value\": \" \\\"\\\\x.exe\\\"\", \"comment\": \"\"},\n"
                         "    {\"key\": \"tab\", \"value\": \"a\\tb\\u0001\", \"comment\": \"\"}\n"
                         "  ]}\n"
                         "]}\n");
    // Dump must leave the file byte-for-byte unchanged, including the CRLF line ends.
    EXPECT_EQ(ReadFile("config.ini"), strFile);
}

TEST_F(IniTool, RewriteWritesTheCanonicalLayout)
{
    WriteFile("Residentflash/TavoCall/Launcher/config.ini", "; top\r\n[path]\r\nnandflash = \\NandFlash\r\n");
    // With --root, the backslash device path resolves under the temp root. Host("") names that
    // root.
    ASSERT_EQ(Run("--root " + Host("") + " rewrite '\\Residentflash\\TavoCall\\Launcher\\config.ini'"), 0);
    // In the canonical layout, CRLF becomes LF, a blank line precedes the comment, and keys are
    // written as "key= value".
    EXPECT_EQ(ReadFile("Residentflash/TavoCall/Launcher/config.ini"), "\n; top\n[path]\nnandflash= \\NandFlash\n");
    // Rewriting the already canonical file through a plain host path must produce the same bytes.
    ASSERT_EQ(Run("rewrite " + Host("Residentflash/TavoCall/Launcher/config.ini")), 0);
    EXPECT_EQ(ReadFile("Residentflash/TavoCall/Launcher/config.ini"), "\n; top\n[path]\nnandflash= \\NandFlash\n");
}

TEST_F(IniTool, ReportsMissingFilesAndBadUsage)
{
    // A missing input file gives exit status 1, and rewrite does not create the file.
    EXPECT_EQ(Run("dump " + Host("missing.ini")), 1);
    EXPECT_EQ(Run("rewrite " + Host("missing.ini")), 1);
    EXPECT_FALSE(Exists("missing.ini"));
    // An unknown command or a missing file operand gives exit status 2.
    EXPECT_EQ(Run("frobnicate " + Host("x.ini")), 2);
    EXPECT_EQ(Run("dump"), 2);
    std::string strHelp;
    EXPECT_EQ(Run("--help", &strHelp), 0);
    EXPECT_NE(strHelp.find("usage: tavo-ini"), std::string::npos);
}

} // namespace
