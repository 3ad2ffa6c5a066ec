// tavo-soak-powercut: kills a writer (SIGKILL, at random moments) while it
// rewrites the settings record through SaveState, the brightness byte,
// registry values, or the version file the way the launcher writes it at
// start, and checks after every kill that each file is whole and the
// registry holds every value the writer reported as committed.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "settings/launcher_settings.h"
#include "soak/power_cut_writer.h"

namespace {

// Kills per scenario; --kills or --full override it for every scenario in the run.
constexpr int DEFAULT_KILLS = 200;
constexpr int FULL_KILLS = 2000;
// How long one poll may stay silent while waiting for the writer's ready line; that much silence,
// or end of input, means the writer did not start.
constexpr int READY_WAIT_MS = 10000;
// The kill comes 0 to 20,000 µs after the ready line, so it can land anywhere in the writer's
// first rounds.
constexpr int MAX_KILL_DELAY_US = 20000;
// Where the launcher keeps its version file.
constexpr const char16_t* VERSION_FILE = u"\\Residentflash\\TavoCall\\Launcher\\version.ini";

void PrintUsage(std::FILE* pOut)
{
    std::fputs("usage: tavo-soak-powercut [--kills N | --full]\n"
               "                          [--scenario record|brightness|registry|version|all] [--seed N] [--keep]\n"
               "Starts a writer process that rewrites the settings record (SaveState), the brightness file,\n"
               "registry values or the version file in a loop, kills it with SIGKILL at a random moment, and\n"
               "checks that every file is whole and every value the writer reported as committed is there.\n"
               "Default 200 kills per scenario, --full 2000. Prints the figures; exit code 1 when anything was\n"
               "lost or torn.\n",
               pOut);
}

// --scenario replaces the four default names with one, except that "all" keeps them; ParseOptions
// rejects any other name after parsing.
struct Options {
    int nKills = DEFAULT_KILLS;
    std::vector<std::string> scenarios{"record", "brightness", "registry", "version"};
    unsigned nSeed = 1;
    bool bKeep = false;
};

// What the writer reported before it died: per item, the last committed
// value and the one it was writing when killed (if any).
struct Journal {
    // pending is set by a P line and cleared by the matching C line, so a value still pending
    // after the kill is the write that was cut off.
    struct Item {
        std::string strCommitted;
        std::optional<std::string> pending;
    };
    // Keyed by the name after the tag, in first-seen order: record, brightness and version for the
    // file scenarios, and the value names Count and Label for the registry one.
    std::vector<std::pair<std::string, Item>> items;
    // Commits counted over every writer of the scenario; RunScenario takes the difference around
    // each run.
    int nCommits = 0;
    bool bReady = false;
    bool bFailed = false;

    // Creates an empty item on first use, so a registry value first reported by the writer starts
    // with nothing committed.
    Item& Find(const std::string& strName)
    {
        for (auto& [strKey, item] : items) {
            if (strKey == strName) return item;
        }
        items.emplace_back(strName, Item{});
        return items.back().second;
    }

    // Lines: "R" ready, "P name value" writing, "C name value" committed,
    // "F what" a write that reported failure.
    void Take(const std::string& strLine)
    {
        if (strLine == "R") {
            bReady = true;
            return;
        }
        // Lines shorter than two characters, other than R, are ignored.
        if (strLine.size() < 2) return;
        if (strLine[0] == 'F') {
            bFailed = true;
            std::fprintf(stderr, "writer: %s\n", strLine.c_str());
            return;
        }
        // The name runs from index 2 to the next space and the value is the rest: for "C Count
        // dword:5" the name is Count and the value dword:5; a line without a second space gives an
        // empty value.
        const size_t nSpace = strLine.find(' ', 2);
        const std::string strName = strLine.substr(2, nSpace - 2);
        const std::string strValue = nSpace == std::string::npos ? "" : strLine.substr(nSpace + 1);
        Item& item = Find(strName);
        if (strLine[0] == 'P') item.pending = strValue;
        if (strLine[0] == 'C') {
            item.strCommitted = strValue;
            item.pending.reset();
            ++nCommits;
        }
    }
};

// Reads whole lines from the writer's pipe into the journal.
class ReportReader {
public:
    explicit ReportReader(int fd) : m_fd(fd) {}
    // False on end of input or when nothing came within nTimeoutMs.
    bool ReadSome(Journal* pJournal, int nTimeoutMs)
    {
        // A zero nTimeoutMs only collects what is already in the pipe, which is how RunOnce drains
        // it after the kill.
        pollfd pfd{m_fd, POLLIN, 0};
        if (::poll(&pfd, 1, nTimeoutMs) <= 0) return false;
        char buf[4096];
        const ssize_t n = ::read(m_fd, buf, sizeof buf);
        if (n <= 0) return false;
        // Bytes are appended and only complete lines are taken; a trailing piece without a newline
        // waits in m_strBuffer and is dropped with the reader.
        m_strBuffer.append(buf, static_cast<size_t>(n));
        for (size_t nEnd; (nEnd = m_strBuffer.find('\n')) != std::string::npos;) {
            pJournal->Take(m_strBuffer.substr(0, nEnd));
            m_strBuffer.erase(0, nEnd + 1);
        }
        return true;
    }

private:
    int m_fd;
    std::string m_strBuffer;
};

// A file that cannot be opened gives an empty string and *pExists false, which Judge treats as
// nothing found.
std::string ReadHostFile(const std::filesystem::path& path, bool* pExists)
{
    std::ifstream in(path, std::ios::binary);
    *pExists = static_cast<bool>(in);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Figures {
    int nKills = 0;
    int nCommits = 0;
    int nKilledMidWrite = 0; // a write was under way when the kill came
    int nNewSeen = 0;        // ... and its new content was already there
    int nLosses = 0;
};

// The content on disk (or in the registry) must be the committed value or
// the one being written.
// What is found becomes the committed state the next writer starts from.
// Nothing found is right only while nothing was ever committed.
void Judge(const std::string& strWhat, const std::string& strFound, bool bFound, Journal::Item* pItem,
           Figures* pFigures)
{
    // The journal's view is copied before the item is overwritten, so the checks below compare
    // against what the writer reported.
    const Journal::Item item = *pItem;
    // Whatever was found becomes the starting point for the next writer's round, even when it was
    // the pending value.
    pItem->strCommitted = bFound ? strFound : "";
    pItem->pending.reset();
    if (item.pending) ++pFigures->nKilledMidWrite;
    // Example: committed "4", pending "7". Found "4" passes here; found "7" is counted as new
    // content below; found "5", or nothing while "4" was committed, is a loss.
    if (bFound ? strFound == item.strCommitted : item.strCommitted.empty()) return;
    if (bFound && item.pending && strFound == *item.pending) {
        ++pFigures->nNewSeen;
        return;
    }
    ++pFigures->nLosses;
    std::fprintf(stderr, "LOST %s: found %s\"%s\", committed \"%s\"%s%s\n", strWhat.c_str(), bFound ? "" : "nothing ",
                 strFound.c_str(), item.strCommitted.c_str(), item.pending ? ", being written " : "",
                 item.pending ? item.pending->c_str() : "");
}

class Scenario {
public:
    Scenario(std::string strName, std::filesystem::path root) : m_strName(std::move(strName)), m_root(std::move(root))
    {
    }

    // Puts the committed starting state in place.
    void Prepare(Journal* pJournal)
    {
        // The fields 8 and 4 match the BakVol and brightness values laid down below, the same
        // pairing WriteRecords builds from its volume and level.
        const SettingsRecord start{0, 8, 4};
        std::uint8_t bytes[SETTINGS_RECORD_SIZE];
        EncodeSettingsRecord(start, bytes);
        // Every scenario's files and the BakVol value are laid down whatever this scenario is;
        // Check judges only its own.
        std::filesystem::create_directories(m_root / "Residentflash/TavoCall");
        std::ofstream(m_root / "Residentflash/TavoCall/state.dat", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes), sizeof bytes);
        std::ofstream(m_root / "Residentflash/TavoCall/Brightness", std::ios::binary).put(4);
        // Stored as hex, the same text Check makes from the file and the writer puts in its
        // reports, so the strings compare directly.
        pJournal->Find("record").strCommitted = HexText(bytes, sizeof bytes);
        pJournal->Find("brightness").strCommitted = "4";
        std::filesystem::create_directories(m_root / "Residentflash/TavoCall/Launcher");
        // ResolvePath works under the device root RunScenario set just before; the old text
        // differs from what WriteVersion writes, so a replaced file can be told apart.
        std::ofstream(ResolvePath(VERSION_FILE), std::ios::binary) << SOAK_OLD_VERSION_TEXT;
        pJournal->Find("version").strCommitted = SOAK_OLD_VERSION_TEXT;
        HKEY hKey = nullptr;
        DWORD dwDisposition = 0;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, VOLUME_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey,
                            &dwDisposition) == ERROR_SUCCESS) {
            const DWORD dwBakVol = 8;
            RegSetValueExW(hKey, u"BakVol", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwBakVol), sizeof dwBakVol);
            RegCloseKey(hKey);
        }
    }

    void Check(Journal* pJournal, Figures* pFigures)
    {
        // Judge updates each item in place, so the next RunOnce starts from what was found after
        // this kill.
        for (auto& [strName, item] : pJournal->items) {
            // Each branch reads only the items of this scenario; in the registry scenario every
            // name other than the three file names is a registry value.
            if (m_strName == "record" && strName == "record") {
                bool bExists = false;
                const std::string strBytes = ReadHostFile(m_root / "Residentflash/TavoCall/state.dat", &bExists);
                Judge("settings record", HexText(strBytes.data(), strBytes.size()), bExists, &item, pFigures);
            } else if (m_strName == "brightness" && strName == "brightness") {
                bool bExists = false;
                const std::string strBytes = ReadHostFile(m_root / "Residentflash/TavoCall/Brightness", &bExists);
                // One byte is shown as its number, matching the writer's reports such as "7"; any
                // other size, an empty file included, becomes "<n bytes>" and never matches.
                const std::string strFound = strBytes.size() == 1
                                                 ? std::to_string(static_cast<unsigned char>(strBytes[0]))
                                                 : "<" + std::to_string(strBytes.size()) + " bytes>";
                Judge("brightness file", strFound, bExists, &item, pFigures);
            } else if (m_strName == "version" && strName == "version") {
                bool bExists = false;
                const std::string strText = ReadHostFile(ResolvePath(VERSION_FILE), &bExists);
                Judge("version file", strText, bExists, &item, pFigures);
            } else if (m_strName == "registry" && strName != "record" && strName != "brightness" &&
                       strName != "version") {
                std::string strFound;
                // A missing key or value reads as nothing found, which is right only before the
                // first commit.
                const bool bFound = ReadRegistryValue(strName, &strFound);
                Judge("registry value " + strName, strFound, bFound, &item, pFigures);
            }
        }
    }

private:
    static bool ReadRegistryValue(const std::string& strName, std::string* pValue)
    {
        HKEY hKey = nullptr;
        // Reads the same key the registry writer opens.
        if (RegOpenKeyExW(HKEY_CURRENT_USER, SOAK_REGISTRY_KEY, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return false;
        const std::u16string strWideName = AnsiToWide(strName);
        // A value longer than 1024 bytes makes the query return something other than ERROR_SUCCESS
        // and reads as nothing found.
        BYTE data[1024];
        DWORD dwType = 0, cbData = sizeof data;
        const LONG nResult = RegQueryValueExW(hKey, strWideName.c_str(), nullptr, &dwType, data, &cbData);
        RegCloseKey(hKey);
        if (nResult != ERROR_SUCCESS) return false;
        *pValue = SoakRegistryValueText(dwType, data, cbData);
        return true;
    }

    std::string m_strName;
    std::filesystem::path m_root;
};

// One writer's life: started, killed after a random delay, its reports read.
bool RunOnce(const std::string& strScenario, const std::filesystem::path& root, std::mt19937* pRandom,
             Journal* pJournal)
{
    // The child execs this program again in writer mode, with the write end's descriptor number as
    // the last argument; the descriptor survives exec because the pipe is made without
    // close-on-exec.
    int fds[2];
    if (::pipe(fds) != 0) return false;
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        ::close(fds[0]);
        const std::string strFd = std::to_string(fds[1]);
        ::execl("/proc/self/exe", "tavo-soak-powercut", "--writer", strScenario.c_str(), root.c_str(), strFd.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    ReportReader reader(fds[0]);
    // Cleared for each run so a ready line from the previous writer cannot count.
    pJournal->bReady = false;
    // Reads until the ready line arrives; a writer that exits or stays silent for READY_WAIT_MS
    // ends the loop with bReady false.
    while (!pJournal->bReady && reader.ReadSome(pJournal, READY_WAIT_MS)) {
    }
    std::uniform_int_distribution<int> delay(0, MAX_KILL_DELAY_US);
    const long nDelayUs = delay(*pRandom);
    // At most 20,000 µs becomes 20,000,000 ns, below one second, so tv_sec stays 0.
    timespec ts{0, nDelayUs * 1000};
    ::nanosleep(&ts, nullptr);
    ::kill(pid, SIGKILL);
    int nStatus = 0;
    ::waitpid(pid, &nStatus, 0);
    // After the child is reaped, every line it wrote before dying is still in the pipe;
    // zero-timeout reads collect them until nothing is left or end of input.
    while (reader.ReadSome(pJournal, 0)) {
    }
    ::close(fds[0]);
    return pJournal->bReady;
}

int RunScenario(const std::string& strScenario, const Options& options, std::mt19937* pRandom)
{
    // mkdtemp replaces the X's, giving every scenario its own empty directory.
    char szTemplate[] = "/tmp/tavo-soak-powercut-XXXXXX";
    if (::mkdtemp(szTemplate) == nullptr) return 1;
    const std::filesystem::path root(szTemplate);
    // The writer gets the same root on its command line and sets it too, so both sides resolve
    // paths into this directory.
    SetDeviceRoot(root.string());
    Journal journal;
    Scenario scenario(strScenario, root);
    scenario.Prepare(&journal);

    Figures figures;
    bool bStarted = true;
    // Stops early once a writer fails to become ready or reports a failed write.
    for (int i = 0; i < options.nKills && bStarted && !journal.bFailed; ++i) {
        const int nCommitsBefore = journal.nCommits;
        bStarted = RunOnce(strScenario, root, pRandom, &journal);
        figures.nCommits += journal.nCommits - nCommitsBefore;
        ++figures.nKills;
        // Checked after every kill, before the next writer starts from the state found.
        scenario.Check(&journal, &figures);
    }
    int nLeftovers = 0;
    // Leftover .tmp files are only reported; they do not change the exit code.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.path().filename().string().ends_with(".tmp")) ++nLeftovers;
    }
    std::printf("power-cut %-10s kills %5d  commits %7d  killed mid-write %5d (new content already there %d)  "
                "temporary files left %d  losses %d%s%s\n",
                strScenario.c_str(), figures.nKills, figures.nCommits, figures.nKilledMidWrite, figures.nNewSeen,
                nLeftovers, figures.nLosses, bStarted ? "" : "  WRITER DID NOT START",
                journal.bFailed ? "  A WRITE FAILED" : "");
    std::fflush(stdout);
    if (!options.bKeep)
        std::filesystem::remove_all(root);
    else
        std::printf("kept %s\n", root.c_str());
    // 1 when anything was lost, a writer did not start or a write reported failure.
    return figures.nLosses == 0 && bStarted && !journal.bFailed ? 0 : 1;
}

// Returns false with *pExit 0 after --help, and 2 for an unknown option, a missing value or an
// unknown scenario name.
bool ParseOptions(int argc, char** argv, Options* pOptions, int* pExit)
{
    for (int i = 1; i < argc; ++i) {
        const std::string s = argv[i];
        if (s == "--help" || s == "-h") {
            PrintUsage(stdout);
            *pExit = 0;
            return false;
        } else if (s == "--full") {
            pOptions->nKills = FULL_KILLS;
        } else if (s == "--kills" && i + 1 < argc) {
            pOptions->nKills = std::atoi(argv[++i]);
        } else if (s == "--seed" && i + 1 < argc) {
            pOptions->nSeed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 0));
        } else if (s == "--keep") {
            pOptions->bKeep = true;
        } else if (s == "--scenario" && i + 1 < argc) {
            const std::string strName = argv[++i];
            if (strName != "all") pOptions->scenarios = {strName};
        } else {
            PrintUsage(stderr);
            *pExit = 2;
            return false;
        }
    }
    for (const auto& strName : pOptions->scenarios) {
        if (strName != "record" && strName != "brightness" && strName != "registry" && strName != "version") {
            PrintUsage(stderr);
            *pExit = 2;
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // RunOnce's exec passes exactly these five arguments, which switch this process into the
    // writer.
    if (argc == 5 && std::strcmp(argv[1], "--writer") == 0) return RunWriter(argv[2], argv[3], std::atoi(argv[4]));
    Options options;
    int nExit = 0;
    if (!ParseOptions(argc, argv, &options, &nExit)) return nExit;
    // One generator runs across all scenarios, so each scenario's kill delays depend on the seed
    // and on the scenarios run before it.
    std::mt19937 random(options.nSeed);
    int nResult = 0;
    // Every scenario runs even after one fails; any failure makes the exit code 1.
    for (const auto& strScenario : options.scenarios) nResult |= RunScenario(strScenario, options, &random);
    return nResult;
}
