// A rewrite killed at any point leaves the configuration whole: exactly the
// old bytes or exactly the new ones, never an empty or partial file.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "config_fixture.h"

namespace {

class KilledRewrite : public TempDevice {
protected:
    // In the canonical layout, so that a rewrite of it is byte for byte
    // either content; large enough that kills land inside the writing.
    static std::string Content(const char* pszRound)
    {
        std::string strText = "\n; settings\n[state]\nround=" + std::string(pszRound) + "\n";
        for (int i = 0; i < 200; ++i) {
            strText += "\n[" + std::to_string(i) + "]\n";
            for (int k = 0; k < 40; ++k) strText += "key" + std::to_string(k) + "= value " + std::to_string(i) + "\n";
        }
        return strText;
    }

    // Like the launcher: load, change, and let destruction write it back.
    [[noreturn]] static void RewriteForever()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (bool bNew = true; std::chrono::steady_clock::now() < end; bNew = !bNew) {
            CConfigFile file;
            if (!file.Load("\\config.ini")) _exit(3);
            file.PutValue("round", bNew ? "new" : "old", "", "state");
        }
        _exit(0);
    }
};

TEST_F(KilledRewrite, LeavesTheOldOrTheNewFileWhole)
{
    const std::string strOld = Content("old");
    const std::string strNew = Content("new");
    WriteFile("config.ini", strOld);

    // How long one rewrite takes here, to spread the kills over it.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) {
        CConfigFile file;
        ASSERT_TRUE(file.Load("\\config.ini"));
        file.PutValue("round", "old", "", "state");
    }
    ASSERT_TRUE(ReadFile("config.ini") == strOld) << "the content is not in the written layout";
    const auto nRewriteUs =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count() / 3;

    // A forked writer's first rewrite, on a machine busy with other tests,
    // can take several times what the measured ones took: the kills spread
    // well past it so that some land after a replacement.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<long> delay(0, 4 * nRewriteUs + 2000);
    int nOld = 0, nNew = 0;
    for (int i = 0; i < 40; ++i) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) RewriteForever();
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(pid, SIGKILL);
        int nStatus = 0;
        ASSERT_EQ(::waitpid(pid, &nStatus, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(nStatus)) << "the rewriting child ended by itself, status " << nStatus;
        const std::string strFile = ReadFile("config.ini");
        ASSERT_TRUE(strFile == strOld || strFile == strNew) << "kill " << i << " left " << strFile.size() << " bytes";
        (strFile == strOld ? nOld : nNew)++;
    }
    // Both outcomes occurred, so kills landed before and after replacements.
    EXPECT_GT(nOld, 0);
    EXPECT_GT(nNew, 0);
    // Killed writers leave their temporary files; the next write of the
    // file removes them all.
    {
        CConfigFile file;
        ASSERT_TRUE(file.Load("\\config.ini"));
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_root)) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"config.ini"});
}

} // namespace
