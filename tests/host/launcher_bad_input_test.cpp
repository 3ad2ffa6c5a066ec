// The real launcher against bad input: damaged configuration files, copied-
// data records of every odd size, broken pictures, a read-only device root
// and a full disk. Each case must leave a debug line that says what went
// wrong, a launcher that still answers and shows its home screen, and every
// file that was there before whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <thread>

#include "platform/host/x11_window_system.h"
#include "tests/host/host_support.h"
#include "tests/host/screen_capture.h"

namespace fs = std::filesystem;

namespace {

const fs::path CONFIG_INI = "Residentflash/TavoCall/Launcher/config.ini";
const fs::path LAUNCHER_DAT = "Residentflash/TavoCall/Launcher/launcher.dat";
const fs::path RECORD = "Residentflash/TavoCall/Launcher/setting.dat";
const fs::path BRIGHTNESS = "Residentflash/TavoCall/Brightness";
const fs::path IMG = "Residentflash/TavoCall/Launcher/res/Img";
const fs::path CALL_IMG = "Residentflash/TavoCall/IMAGE";
// The clock over its GPS picture: drawn whatever else is missing.
constexpr RECT CLOCK_AREA{286, 2, 415, 82};
// The sample device's launch items: 144 x 150 from x 16 every 156 pixels.
RECT ItemArea(int nIndex) { return RECT{16 + nIndex * 156, 140, 16 + nIndex * 156 + 144, 290}; }

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Write(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Quote(const std::string& s)
{
    std::string strOut = "'";
    for (char ch : s) strOut += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return strOut + "'";
}

ToolResult Send(const std::vector<std::string>& args)
{
    std::vector<std::string> all{BinaryPath("tavo-send")};
    all.insert(all.end(), args.begin(), args.end());
    return RunTool(all);
}

std::string RandomBytes(size_t nSize, unsigned nSeed)
{
    std::mt19937 random(nSeed);
    std::string bytes(nSize, '\0');
    for (char& ch : bytes) ch = static_cast<char>(random() & 0xFF);
    return bytes;
}

// A peer's send of a copied-data record through the platform layer, from a
// process of its own: 0 once the send returned, else what went wrong.
int SendRecord(unsigned nKind, const std::string& bytes)
{
    const pid_t pid = ForkProgram([&] {
        std::string strError;
        auto pWindows = CreateX11WindowSystem(&strError);
        if (!pWindows) return 10;
        const HWND hLauncher = pWindows->FindWindow(nullptr, u"Launcher");
        if (!hLauncher) return 11;
        COPYDATASTRUCT cds{nKind, static_cast<DWORD>(bytes.size()),
                           bytes.empty() ? nullptr : const_cast<char*>(bytes.data())};
        pWindows->SendMessage(hLauncher, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
        return 0;
    });
    return WaitProgram(pid, 20000);
}

// The launcher on a private copy of the sample device, its standard output
// and its debug channel (standard error) read together.
class LauncherBadInput : public ::testing::Test {
public:
    void SetUp() override
    {
        m_pDevice = std::make_unique<SampleDeviceCopy>("tavo-bad");
        m_root = m_pDevice->Root();
    }

    void TearDown() override
    {
        m_pLauncher.reset();
        m_pDevice.reset();
        fs::remove_all(m_root.string() + ".src");
    }

    // strPrepare runs in the shell before the launcher replaces it (in a
    // private mount namespace when bPrivateMounts).
    void StartLauncher(const std::string& strPrepare = "", bool bPrivateMounts = false)
    {
        m_before = Screenshot::Take();
        const std::string strScript =
            strPrepare + "exec " + Quote(BinaryPath("tavo-launcher")) + " --root " + Quote(m_root.string()) + " 2>&1";
        std::vector<std::string> args{"/bin/sh", "-c", strScript};
        if (bPrivateMounts) args.insert(args.begin(), {"/usr/bin/unshare", "-m", "--propagation", "private"});
        m_pLauncher = std::make_unique<ChildProgram>(args);
    }

    // The device root as the launcher sees it (its own mounts included).
    fs::path Seen(const fs::path& relative) const
    {
        return fs::path("/proc") / std::to_string(m_pLauncher->Pid()) / "root" / m_root.relative_path() / relative;
    }

    // The backup volume step in the registry as the launcher sees it (its
    // mounts included): the tool runs in the launcher's mount namespace.
    std::string BakVolSeen() const
    {
        return RunTool({"/usr/bin/nsenter", "-t", std::to_string(m_pLauncher->Pid()), "-m", BinaryPath("tavo-reg"),
                        "--root", m_root.string(), "get", "HKCU\\ControlPanel\\Volume", "BakVol"})
            .strOut;
    }

    // Fills the device root's file system to the last byte (one more file
    // each time); FreeDisk removes them all.
    void FillDisk()
    {
        const fs::path filler = Seen("filler-" + std::to_string(m_nFillers++));
        std::ofstream out(filler, std::ios::binary);
        const std::string block(64 * 1024, 'f');
        while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
        }
        out.clear();
        while (out.put('f') && out.flush()) {
        }
    }

    void FreeDisk()
    {
        for (int i = 0; i < m_nFillers; ++i) fs::remove(Seen("filler-" + std::to_string(i)));
        m_nFillers = 0;
    }

    static bool Exists() { return Send({"find", "--title", "Launcher"}).nExit == 0; }

    bool WaitForHome()
    {
        if (!WaitUntil(Exists, 15000)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        return true;
    }

    // A send is answered: the message loop runs.
    static bool Answers() { return Send({"send", "--title", "Launcher", "0", "--timeout", "5000"}).nExit == 0; }

    // Still running, answering, and the home screen drawn over what the
    // screen showed before the launcher started.
    void ExpectAlive(const RECT& rcPainted = CLOCK_AREA)
    {
        EXPECT_EQ(m_pLauncher->Wait(0), -1) << "the launcher ended\n" << Log();
        EXPECT_TRUE(Answers()) << "the launcher does not answer a send";
        const Screenshot now = Screenshot::Take();
        const int nArea = (rcPainted.right - rcPainted.left) * (rcPainted.bottom - rcPainted.top);
        EXPECT_GT(now.CountDifferent(m_before, rcPainted), nArea / 4) << "the home screen is not painted";
    }

    // Everything the launcher wrote on its channels so far.
    const std::string& Log()
    {
        for (std::string strLine = m_pLauncher->ReadLine(300); !strLine.empty(); strLine = m_pLauncher->ReadLine(300))
            m_strLog += strLine + "\n";
        return m_strLog;
    }

    void ExpectLogged(const std::string& strPiece)
    {
        const bool bFound = WaitUntil([&] { return Log().find(strPiece) != std::string::npos; }, 3000);
        EXPECT_TRUE(bFound) << "no debug line with \"" << strPiece << "\" in:\n" << m_strLog;
    }

    std::map<fs::path, std::string> Snapshot(const std::vector<fs::path>& files) const
    {
        std::map<fs::path, std::string> contents;
        for (const fs::path& file : files) contents[file] = Read(m_root / file);
        return contents;
    }

    void ExpectUnchanged(const std::map<fs::path, std::string>& before, bool bSeen = false)
    {
        for (const auto& [file, bytes] : before) {
            const fs::path path = bSeen ? Seen(file) : m_root / file;
            EXPECT_TRUE(fs::exists(path)) << file << " is gone";
            const std::string now = Read(path);
            EXPECT_TRUE(now == bytes) << file << " changed: " << now.size() << " bytes, were " << bytes.size();
        }
    }

    std::unique_ptr<SampleDeviceCopy> m_pDevice;
    fs::path m_root;
    std::unique_ptr<ChildProgram> m_pLauncher;
    Screenshot m_before;
    std::string m_strLog;
    int m_nFillers = 0;
};

// ---- Configuration files and pictures: one row each -----------------------

struct BadFile {
    const char* pszName;
    std::function<void(const fs::path& root)> damage;
    std::string strDebug;        // a piece of the debug line that names the fault
    std::vector<fs::path> keep;  // byte for byte as damaged
    RECT rcPainted = CLOCK_AREA; // a region the home screen paints in spite of the damage
    std::function<void(LauncherBadInput&, const fs::path& root)> after; // more checks, or null
};

std::string SampleWith(const fs::path& root, const fs::path& file, const std::string& strAppended)
{
    return Read(root / file) + strAppended;
}

// Section s of launcher.dat with one key's value replaced.
void ReplaceValue(const fs::path& root, int nSection, const std::string& strKey, const std::string& strValue)
{
    std::string strText = Read(root / LAUNCHER_DAT);
    const size_t nSection0 = strText.find("[" + std::to_string(nSection) + "]");
    const size_t nKey = strText.find("\n" + strKey + "=", nSection0);
    const size_t nEnd = strText.find('\r', nKey + 1);
    ASSERT_NE(nKey, std::string::npos);
    strText.replace(nKey + 2 + strKey.size(), nEnd - (nKey + 2 + strKey.size()), strValue);
    Write(root / LAUNCHER_DAT, strText);
}

size_t CountHeaders(const std::string& strText)
{
    size_t n = strText.starts_with("[") ? 1 : 0;
    for (size_t i = strText.find("\n["); i != std::string::npos; i = strText.find("\n[", i + 1)) ++n;
    return n;
}

// The first bytes of a picture kept, the rest cut away.
void Truncate(const fs::path& path, size_t nKept) { fs::resize_file(path, nKept); }

void PatchLe32(const fs::path& path, size_t nOffset, std::uint32_t nValue)
{
    std::string bytes = Read(path);
    for (int i = 0; i < 4; ++i) bytes[nOffset + i] = static_cast<char>(nValue >> (8 * i));
    Write(path, bytes);
}

void PatchBe32(const fs::path& path, size_t nOffset, std::uint32_t nValue)
{
    std::string bytes = Read(path);
    for (int i = 0; i < 4; ++i) bytes[nOffset + i] = static_cast<char>(nValue >> (8 * (3 - i)));
    Write(path, bytes);
}

// Height and width of the first start-of-frame segment: 65535 x 65535.
void HugeJpegFrame(const fs::path& path)
{
    std::string bytes = Read(path);
    for (size_t i = 2; i + 9 < bytes.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i + 1]);
        if (static_cast<unsigned char>(bytes[i]) == 0xFF && (c == 0xC0 || c == 0xC1 || c == 0xC2)) {
            for (size_t j = i + 5; j < i + 9; ++j) bytes[j] = static_cast<char>(0xFF);
            break;
        }
    }
    Write(path, bytes);
}

// UTF-8 where the launcher reads code page 949: "콜 프로그램" as UTF-8.
const std::string UTF8_TEXT = "\xEC\xBD\x9C \xED\x94\x84\xEB\xA1\x9C\xEA\xB7\xB8\xEB\x9E\xA8";

// A picture damaged in place: loading it is said, and the home screen is
// drawn without it.
BadFile PictureRow(const char* pszName, const fs::path& picture, const std::function<void(const fs::path&)>& damage,
                   const std::function<void(LauncherBadInput&, const fs::path&)>& after = nullptr)
{
    return {pszName,
            [picture, damage](const fs::path& r) { damage(r / picture); },
            picture.filename().string() + " cannot be read or decoded",
            {picture},
            ItemArea(4),
            after};
}

// The ride-call button shown: drawn without its picture.
void ShowRideCall(LauncherBadInput& test, const fs::path&)
{
    EXPECT_EQ(Send({"copydata", "--title", "Launcher", "6001", "--hex", "0001"}).nExit, 0);
    test.ExpectAlive(ItemArea(4));
}

std::vector<BadFile> BadFiles()
{
    return {
        {"ConfigIsBinaryGarbage",
         [](const fs::path& r) { Write(r / CONFIG_INI, RandomBytes(4096, 7)); },
         "config.ini not written back: the file holds",
         {CONFIG_INI},
         ItemArea(4),
         nullptr},
        {"LauncherDatIsBinaryGarbage",
         [](const fs::path& r) { Write(r / LAUNCHER_DAT, RandomBytes(4096, 8)); },
         "launcher.dat not written back: the file holds",
         {LAUNCHER_DAT},
         CLOCK_AREA,
         nullptr},
        {"ConfigHoldsAMegabyteLine",
         [](const fs::path& r) {
             Write(r / CONFIG_INI, SampleWith(r, CONFIG_INI, "; " + std::string(1 << 20, 'x') + "\r\n"));
         },
         "config.ini not written back: the file holds a line longer than 511 bytes",
         {CONFIG_INI},
         CLOCK_AREA,
         nullptr},
        {"LauncherDatHoldsAMegabyteLine",
         [](const fs::path& r) {
             Write(r / LAUNCHER_DAT, SampleWith(r, LAUNCHER_DAT, "title=" + std::string(1 << 20, 'x') + "\r\n"));
         },
         "launcher.dat not written back: the file holds a line longer than 511 bytes",
         {LAUNCHER_DAT},
         ItemArea(4),
         nullptr},
        {"LauncherDatHolds100000Sections",
         [](const fs::path& r) {
             std::string strMore;
             for (int i = 5; i < 100005; ++i) strMore += "[" + std::to_string(i) + "]\r\nexepath=\\x\r\n";
             Write(r / LAUNCHER_DAT, SampleWith(r, LAUNCHER_DAT, strMore));
         },
         "99749 entries beyond the first 256 are not loaded",
         {},
         ItemArea(4),
         [](LauncherBadInput&, const fs::path& r) {
             // Written back in the engine's layout: every section is still there.
             EXPECT_EQ(CountHeaders(Read(r / LAUNCHER_DAT)), 100005u);
         }},
        // Sections config.ini does not know are no fault: nothing is said, and
        // the write-back keeps them all.
        {"ConfigHolds100000Sections",
         [](const fs::path& r) {
             std::string strMore;
             for (int i = 0; i < 100000; ++i) strMore += "[s" + std::to_string(i) + "]\r\nk=v\r\n";
             Write(r / CONFIG_INI, SampleWith(r, CONFIG_INI, strMore));
         },
         "",
         {},
         ItemArea(4),
         [](LauncherBadInput&, const fs::path& r) {
             const std::string strText = Read(r / CONFIG_INI);
             EXPECT_EQ(CountHeaders(strText), 100003u);
             EXPECT_NE(strText.find("nandflash"), std::string::npos);
         }},
        {"OverlongValuesAreCut",
         [](const fs::path& r) {
             ReplaceValue(r, 2, "title", std::string(300, 'T'));
             ReplaceValue(r, 2, "exetitle", std::string(400, 'E'));
             ReplaceValue(r, 2, "error", std::string(480, 'R'));
             ReplaceValue(r, 2, "respath1", "\\Residentflash\\" + std::string(480, 'p') + ".bmp");
         },
         "launcher.dat [2] title: 300 characters, cut to 63",
         {},
         ItemArea(4),
         [](LauncherBadInput& test, const fs::path& r) {
             test.ExpectLogged("launcher.dat [2] respath1: 499 characters, cut to 259");
             test.ExpectLogged("launcher.dat [2] error: 480 characters, cut to 255");
             // Nothing of the values is lost in the file.
             EXPECT_NE(Read(r / LAUNCHER_DAT).find(std::string(480, 'R')), std::string::npos);
         }},
        {"Utf8WhereCodePage949IsExpected",
         [](const fs::path& r) {
             ReplaceValue(r, 4, "error", UTF8_TEXT);
             ReplaceValue(r, 3, "title", UTF8_TEXT);
         },
         "launcher.dat [4] error: not code page 949 text",
         {},
         ItemArea(4),
         [](LauncherBadInput&, const fs::path& r) {
             // The bytes survive the write-back as they were.
             const std::string strText = Read(r / LAUNCHER_DAT);
             EXPECT_NE(strText.find("error=" + UTF8_TEXT), std::string::npos);
         }},
        PictureRow("ItemBmpTruncated", IMG / "item_dmb_nor.bmp", [](const fs::path& p) { Truncate(p, 40); }),
        PictureRow("ItemBmpOfAbsurdSize", IMG / "item_dmb_nor.bmp",
                   [](const fs::path& p) {
                       PatchLe32(p, 18, 0x7FFFFFFF);
                       PatchLe32(p, 22, 0x7FFFFFFF);
                   }),
        PictureRow("ItemPngTruncated", IMG / "item_ennavi_nor.png", [](const fs::path& p) { Truncate(p, 60); }),
        // IHDR width and height (the checksum no longer matches either).
        PictureRow("ItemPngOfAbsurdSize", IMG / "item_ennavi_nor.png",
                   [](const fs::path& p) {
                       PatchBe32(p, 16, 0x7FFFFFFF);
                       PatchBe32(p, 20, 0x7FFFFFFF);
                   }),
        PictureRow("BackgroundBmpOfAbsurdSize", IMG / "launcher_bg.bmp",
                   [](const fs::path& p) { PatchLe32(p, 18, 0x7FFFFFFF); }),
        PictureRow(
            "CallButtonJpegTruncated", CALL_IMG / "ridecall_nor.jpg", [](const fs::path& p) { Truncate(p, 300); },
            ShowRideCall),
        PictureRow("CallButtonJpegOfAbsurdSize", CALL_IMG / "ridecall_nor.jpg", HugeJpegFrame, ShowRideCall),
    };
}

void PrintTo(const BadFile& row, std::ostream* pOut) { *pOut << row.pszName; }

class BadFileTest : public LauncherBadInput, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadFileTest, IsSaidAndTheHomeScreenStays)
{
    const BadFile& row = GetParam();
    row.damage(m_root);
    if (HasFatalFailure()) return;
    const auto kept = Snapshot(row.keep);
    StartLauncher();
    ASSERT_TRUE(WaitForHome()) << "no launcher window\n" << Log();
    Screenshot::Take().WritePng(TAVO_BINARY_DIR "/screens/bad-input-" + std::string(row.pszName) + ".png");
    if (!row.strDebug.empty()) ExpectLogged(row.strDebug);
    ExpectAlive(row.rcPainted);
    if (row.after) row.after(*this, m_root);
    ExpectUnchanged(kept);
}

INSTANTIATE_TEST_SUITE_P(Rows, BadFileTest, ::testing::ValuesIn(BadFiles()),
                         [](const auto& info) { return std::string(info.param.pszName); });

// ---- Copied-data records of every odd size ---------------------------------

struct BadRecord {
    const char* pszName;
    unsigned nKind;
    std::vector<size_t> sizes;
    size_t cbLayout; // 0: a kind the launcher ignores
};

void PrintTo(const BadRecord& row, std::ostream* pOut) { *pOut << row.pszName; }

class BadRecordTest : public LauncherBadInput, public ::testing::WithParamInterface<BadRecord> {};

TEST_P(BadRecordTest, EverySizeIsTakenOrRefusedAndTheLauncherGoesOn)
{
    const BadRecord& row = GetParam();
    StartLauncher();
    ASSERT_TRUE(WaitForHome()) << Log();
    // As the launcher wrote them back at its start.
    const auto kept = Snapshot({CONFIG_INI, LAUNCHER_DAT, RECORD, BRIGHTNESS});
    for (size_t cbSize : row.sizes) {
        SCOPED_TRACE(std::to_string(row.nKind) + " of " + std::to_string(cbSize) + " bytes");
        // Button 2 shown, then UTF-8 text where code page 949 is expected;
        // the modem record reads as two floats whatever the bytes.
        std::string bytes = RandomBytes(cbSize, static_cast<unsigned>(cbSize));
        if (row.nKind == 6001 && cbSize >= 2) bytes.replace(0, 2, std::string("\x02\x01", 2));
        if (row.nKind == 6001 && cbSize > 2) bytes.replace(2, std::min(cbSize - 2, UTF8_TEXT.size()), UTF8_TEXT);
        EXPECT_EQ(SendRecord(row.nKind, bytes), 0);
        if (row.cbLayout != 0 && cbSize < row.cbLayout) {
            ExpectLogged("copied-data record " + std::to_string(row.nKind) + " of " + std::to_string(cbSize) +
                         " bytes is shorter than its " + std::to_string(row.cbLayout) + "-byte layout");
        }
        EXPECT_TRUE(Answers());
    }
    ExpectAlive();
    EXPECT_EQ(Log().find("copied-data record " + std::to_string(row.nKind) + " of " + std::to_string(row.cbLayout) +
                         " bytes"),
              std::string::npos)
        << "a record of its layout's size was refused";
    ExpectUnchanged(kept);
}

INSTANTIATE_TEST_SUITE_P(Rows, BadRecordTest,
                         ::testing::Values(BadRecord{"CallButton", 6001, {0, 1, 2, 65536}, 2},
                                           BadRecord{"ModemStatus", 9991, {0, 1, 7, 8, 65536}, 8},
                                           BadRecord{"UnknownKind", 4242, {0, 1, 7, 8, 65536}, 0}),
                         [](const auto& info) { return std::string(info.param.pszName); });

// ---- Device roots that cannot be written ------------------------------------

std::vector<fs::path> StateFiles() { return {CONFIG_INI, LAUNCHER_DAT, RECORD, BRIGHTNESS, "registry.db"}; }

// A device that has run before: its settings record, brightness byte and
// registry are there.
void RunBefore(const fs::path& root)
{
    const std::string strRecord("\x00\x08\x00\x00\x00\x04\x00\x00\x00", 9);
    Write(root / RECORD, strRecord);
    Write(root / BRIGHTNESS, std::string(1, '\x04'));
    ASSERT_EQ(RunTool({BinaryPath("tavo-reg"), "--root", root.string(), "set", "HKCU\\ControlPanel\\Volume", "BakVol",
                       "dword", "8"})
                  .nExit,
              0);
}

bool MountsAllowed(const std::string& strMount)
{
    return std::system(("unshare -m --propagation private sh -c " + Quote(strMount) + " >/dev/null 2>&1").c_str()) == 0;
}

TEST_F(LauncherBadInput, AReadOnlyRootStartsRunsAndSaysWhatItCouldNotSave)
{
    RunBefore(m_root);
    const std::string strMount = "mount --bind -o ro " + Quote(m_root.string()) + " " + Quote(m_root.string());
    if (!MountsAllowed(strMount)) GTEST_SKIP() << "no private read-only bind mount here (needs CAP_SYS_ADMIN)";
    const auto kept = Snapshot(StateFiles());
    StartLauncher(strMount + " && ", true);
    ASSERT_TRUE(WaitForHome()) << Log();
    ExpectLogged("version.ini not written");
    ExpectLogged("brightness file not written");
    // A volume command stores the step and saves the settings record.
    EXPECT_EQ(Send({"send", "--title", "Launcher", "2026", "401", "5"}).nExit, 0);
    ExpectLogged("setting.dat not saved");
    // The launcher opens the volume key for writing, which a read-only
    // database refuses: the steps fall back to the ones in memory.
    ExpectLogged("Registry: cannot open");
    ExpectAlive();
    ExpectUnchanged(kept);
    EXPECT_FALSE(fs::exists(m_root / "Residentflash/TavoCall/Launcher/version.ini"));
}

// The device root on a small file system of its own, filled up while the
// launcher runs.
TEST_F(LauncherBadInput, AFullDiskKeepsEveryFileWholeAndTheNextSaveAfterFreeingWorks)
{
    RunBefore(m_root);
    const std::string strProbe = "mount -t tmpfs -o size=1m tmpfs " + Quote(m_root.string());
    if (!MountsAllowed(strProbe)) GTEST_SKIP() << "no private tmpfs mount here (needs CAP_SYS_ADMIN)";
    const fs::path copy = m_root.string() + ".src"; // removed by TearDown
    fs::rename(m_root, copy);
    fs::create_directories(m_root);
    // Room for the device and a little more; the copy is what the launcher sees.
    const std::string strMount = "mount -t tmpfs -o size=16m tmpfs " + Quote(m_root.string()) + " && cp -a " +
                                 Quote(copy.string() + "/.") + " " + Quote(m_root.string()) + " && ";
    StartLauncher(strMount, true);
    ASSERT_TRUE(WaitForHome()) << Log();

    FillDisk();
    std::map<fs::path, std::string> kept;
    for (const fs::path& file : StateFiles()) kept[file] = Read(Seen(file));
    for (const auto& [file, bytes] : kept) ASSERT_FALSE(bytes.empty()) << file;
    const std::string strVolume = BakVolSeen();
    ASSERT_FALSE(strVolume.empty());

    // Saves of the registry, the settings record, the brightness byte and a
    // configuration write-back (the reload loads and writes back both files).
    // A failed write may free what it had taken (a journal), so the disk is
    // filled again before each.
    EXPECT_EQ(Send({"send", "--title", "Launcher", "2026", "401", "5"}).nExit, 0);
    ExpectLogged("Registry: cannot write");
    FillDisk();
    EXPECT_EQ(Send({"send", "--title", "Launcher", "2026", "3505"}).nExit, 0);
    FillDisk();
    EXPECT_EQ(Send({"send", "--title", "Launcher", "2254"}).nExit, 0);
    ExpectLogged("config.ini not written back: No space left on device");
    ExpectLogged("brightness file not written: No space left on device");
    ExpectAlive(ItemArea(4));
    for (const auto& [file, bytes] : kept) {
        if (file == RECORD || file == "registry.db") continue; // rewritten in place, checked below
        EXPECT_TRUE(Read(Seen(file)) == bytes) << file << " changed on a full disk";
    }
    EXPECT_EQ(Read(Seen(RECORD)).size(), 9u);
    EXPECT_EQ(BakVolSeen(), strVolume) << "the registry lost or changed its value on a full disk";

    // Space again: the next saves work.
    FreeDisk();
    m_strLog.clear();
    Log();
    m_strLog.clear();
    EXPECT_EQ(Send({"send", "--title", "Launcher", "2026", "401", "6"}).nExit, 0);
    const std::string strRecord = Read(Seen(RECORD));
    ASSERT_EQ(strRecord.size(), 9u);
    EXPECT_EQ(strRecord[1], 6) << "the settings record was not saved after space was freed";
    EXPECT_NE(BakVolSeen().find('6'), std::string::npos) << "the registry was not written after space was freed";
    EXPECT_EQ(Send({"post", "--title", "Launcher", "2254"}).nExit, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(Log().find("not written"), std::string::npos) << m_strLog;
    ExpectAlive(ItemArea(4));
}

} // namespace
