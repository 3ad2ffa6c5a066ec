// Hostile device roots and files against the programs: links that lead out
// of the root, FIFOs and devices, oversized and lossy files, colliding names,
// deep registry keys, leftovers of killed writers and unwritable output. Each
// row is one bad input and what the program must do with it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "tests/tools/tool_runner.h"

namespace {

namespace fs = std::filesystem;

// The configuration file's path as the tools take it on the device, while kConfigHost is the same
// file relative to a host root folder.
constexpr const char* kConfig = "\\Residentflash\\TavoCall\\Launcher\\config.ini";
const fs::path kConfigHost = "Residentflash/TavoCall/Launcher/config.ini";
// What rewrite produces for a file holding only nandflash=\NandFlash under [path]: a leading empty
// line, no spaces and LF endings.
constexpr const char* kCanonical = "\n[path]\nnandflash=\\NandFlash\n";

void Write(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    // Binary mode keeps the bytes as given, so CR and NUL bytes in the rows reach the file
    // unchanged.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A device root and, beside it, a folder outside the root that the bad
// input tries to reach.
struct Scene {
    fs::path root;
    fs::path outside;
};

// Describes one row: a setUp that builds the bad input, the tool and its arguments, the exit
// status and message the tool must give, and a check of the files afterwards. Both setUp and check
// may be null, meaning none.
struct BadInput {
    const char* pszName;
    std::function<void(const Scene&)> setUp;
    const char* pszProgram;
    std::string strArgs; // after --root ROOT
    int nStatus;
    const char* pszMessage; // expected in stderr (or stdout for listings); "" for none
    std::function<void(const Scene&)> check;
};

// Builds lines ended by a lone CR. For example, CrLines(2) gives "[s]\rk0=v\rk1=v\r".
std::string CrLines(int nLines)
{
    std::string strText;
    for (int i = 0; i < nLines; ++i) strText += "k" + std::to_string(i) + "=v\r";
    return "[s]\r" + strText;
}

// The outside file, and the config path as a link to it.
void LinkConfigTo(const Scene& scene, const std::string& strTarget)
{
    Write(scene.outside / "secret.ini", "[path]\nnandflash = OUTSIDE\n");
    fs::create_directories((scene.root / kConfigHost).parent_path());
    fs::create_symlink(strTarget, scene.root / kConfigHost);
}

// The outside file must still hold what LinkConfigTo wrote, whatever the tool did through the
// link.
void ExpectOutsideUntouched(const Scene& scene)
{
    EXPECT_EQ(Read(scene.outside / "secret.ini"), "[path]\nnandflash = OUTSIDE\n");
}

const fs::path kItemsHost = "Residentflash/TavoCall/Launcher/launcher.dat";

// A device with both configuration files, launcher.dat as given.
void WriteDevice(const Scene& scene, const std::string& strConfig, const std::string& strItems)
{
    Write(scene.root / kConfigHost, strConfig);
    Write(scene.root / kItemsHost, strItems);
}

// Builds one launch section per index. For example, Sections(2) gives [0] and [1], each with
// exepath=\x.
std::string Sections(int nCount)
{
    std::string strText;
    for (int i = 0; i < nCount; ++i) strText += "[" + std::to_string(i) + "]\nexepath=\\x\n";
    return strText;
}

std::vector<BadInput> BadInputs()
{
    // Argument tails shared by the rows, each appended after "--root ROOT".
    const std::string strRewrite = std::string(" rewrite ") + Quote(kConfig);
    // Sizes in the rows below work out as follows. The oversized file is 5 << 20 = 5242880 bytes,
    // over the 4194304-byte limit. The long-line file is 6 + 600 + 1 = 607 bytes, with one line
    // far over 511 bytes, and its size is checked unchanged after the refused rewrite. The NUL row
    // passes 15 as the length, since the literal would otherwise end at the zero byte.
    const std::string strDump = std::string(" dump ") + Quote(kConfig);
    // An absolute link target is looked up inside the root, where the host path of the outside
    // folder does not exist, so the first two rows fail as missing. The relative link sits in
    // Launcher, so four ../ steps climb through TavoCall, Residentflash and the root into the
    // temporary tree beside outside. The tool must stop at the root and fail the same way.
    std::vector<BadInput> rows = {
        {"FileLinkOutsideIsNotRewritten", [](const Scene& s) { LinkConfigTo(s, (s.outside / "secret.ini").string()); },
         "tavo-ini", strRewrite, 1, "No such file or directory", ExpectOutsideUntouched},
        {"FileLinkOutsideIsNotRead", [](const Scene& s) { LinkConfigTo(s, (s.outside / "secret.ini").string()); },
         "tavo-ini", strDump, 1, "cannot load", ExpectOutsideUntouched},
        {"RelativeLinkClimbingOutIsNotRewritten",
         [](const Scene& s) { LinkConfigTo(s, "../../../../outside/secret.ini"); }, "tavo-ini", strRewrite, 1,
         "No such file or directory", ExpectOutsideUntouched},
        {"FolderLinkOutsideIsNotRewritten",
         [](const Scene& s) {
             // The whole Launcher folder is a link to the outside folder, which holds its own
             // config.ini. Rewriting through that link must fail and leave the file as it was.
             Write(s.outside / "config.ini", "[path]\nnandflash = OUTSIDE\n");
             fs::create_directories(s.root / "Residentflash/TavoCall");
             fs::create_symlink(s.outside, s.root / "Residentflash/TavoCall/Launcher");
         },
         "tavo-ini", strRewrite, 1, "No such file or directory",
         [](const Scene& s) { EXPECT_EQ(Read(s.outside / "config.ini"), "[path]\nnandflash = OUTSIDE\n"); }},
        {"AbsoluteLinkResolvesInsideTheRoot",
         [](const Scene& s) {
             // "/real/config.ini" is the root's own file, not the host's.
             Write(s.root / "real/config.ini", "[path]\nnandflash = \\NandFlash\n");
             fs::create_directories((s.root / kConfigHost).parent_path());
             // The absolute target is taken inside the root, so the rewrite lands in
             // root/real/config.ini and the link itself stays a link.
             fs::create_symlink("/real/config.ini", s.root / kConfigHost);
         },
         "tavo-ini", strRewrite, 0, "",
         [](const Scene& s) {
             EXPECT_EQ(Read(s.root / "real/config.ini"), "\n[path]\nnandflash= \\NandFlash\n");
             EXPECT_TRUE(fs::is_symlink(s.root / kConfigHost));
         }},
        {"LinkToADeviceIsNoDevice",
         [](const Scene& s) {
             fs::create_directories((s.root / kConfigHost).parent_path());
             // /dev/zero does not exist inside the root, so this link leads nowhere rather than to
             // the host's device.
             fs::create_symlink("/dev/zero", s.root / kConfigHost);
         },
         "tavo-ini", strDump, 1, "No such file or directory", nullptr},
        {"LinkLoopEnds",
         [](const Scene& s) {
             fs::create_directories((s.root / kConfigHost).parent_path());
             // The link names itself, so following it loops, and the tool must give up with the
             // too-many-links error instead of resolving forever.
             fs::create_symlink("config.ini", s.root / kConfigHost);
         },
         "tavo-ini", strDump, 1, "too many levels of symbolic links", nullptr},
        {"FifoIsRefusedAtOnce",
         [](const Scene& s) {
             fs::create_directories((s.root / kConfigHost).parent_path());
             // Opening a FIFO for reading blocks until a writer appears, so the refusal has to
             // come from the file's type. A tool that read the FIFO would hang here.
             ASSERT_EQ(::mkfifo((s.root / kConfigHost).c_str(), 0644), 0);
         },
         "tavo-ini", strDump, 1, "not a regular file", nullptr},
        {"FolderIsRefused", [](const Scene& s) { fs::create_directories(s.root / kConfigHost); }, "tavo-ini", strDump,
         1, "not a regular file", nullptr},
        {"OversizedFileIsRefused",
         [](const Scene& s) { Write(s.root / kConfigHost, "[s]\n" + std::string(5 << 20, ';') + "\n"); }, "tavo-ini",
         strDump, 1, "larger than 4194304 bytes", nullptr},
        {"LongLineIsNotRewritten",
         [](const Scene& s) { Write(s.root / kConfigHost, "[s]\nk=" + std::string(600, 'v') + "\n"); }, "tavo-ini",
         strRewrite, 1, "longer than 511 bytes",
         [](const Scene& s) { EXPECT_EQ(Read(s.root / kConfigHost).size(), 607u); }},
        {"NulByteIsNotRewritten",
         [](const Scene& s) { Write(s.root / kConfigHost, std::string("[s]\nk=v\0hidden\n", 15)); }, "tavo-ini",
         strRewrite, 1, "NUL byte",
         [](const Scene& s) { EXPECT_EQ(Read(s.root / kConfigHost), std::string("[s]\nk=v\0hidden\n", 15)); }},
        {"ByteOrderMarkIsNotRewritten",
         [](const Scene& s) { Write(s.root / kConfigHost, "\xEF\xBB\xBF[path]\nnandflash=x\n"); }, "tavo-ini",
         strRewrite, 1, "byte-order mark",
         [](const Scene& s) { EXPECT_EQ(Read(s.root / kConfigHost), "\xEF\xBB\xBF[path]\nnandflash=x\n"); }},
        {"CarriageReturnLinesAreNotRewritten", [](const Scene& s) { Write(s.root / kConfigHost, CrLines(3)); },
         "tavo-ini", strRewrite, 1, "carriage return",
         [](const Scene& s) { EXPECT_EQ(Read(s.root / kConfigHost), CrLines(3)); }},
        {"CrLfLinesAreRewritten",
         [](const Scene& s) { Write(s.root / kConfigHost, "[path]\r\nnandflash=\\NandFlash\r\n"); }, "tavo-ini",
         strRewrite, 0, "", [](const Scene& s) { EXPECT_EQ(Read(s.root / kConfigHost), kCanonical); }},
        {"StaleTemporaryFilesAreRemoved",
         [](const Scene& s) {
             // The config is already canonical, so this row is about the leftovers beside it.
             Write(s.root / kConfigHost, kCanonical);
             std::string strStale = TemporaryFileName("config.ini");
             // Keeps the name TemporaryFileName gives up to and including the first dot after its
             // second character, and replaces the rest with a fixed number and .tmp.
             strStale = strStale.substr(0, strStale.find('.', 2) + 1) + "999999999.tmp"; // a writer long gone
             Write((s.root / kConfigHost).parent_path() / strStale, std::string(1000, 'x'));
             // A second leftover, named directly, with other content.
             Write((s.root / kConfigHost).parent_path() / ".config.ini.999999998.tmp", "older writer");
         },
         "tavo-ini", strRewrite, 0, "",
         [](const Scene& s) {
             // After the rewrite, only config.ini may remain in the folder. Both leftovers must be
             // gone, and the rewrite must leave no temporary file of its own.
             std::vector<std::string> names;
             for (const auto& entry : fs::directory_iterator((s.root / kConfigHost).parent_path()))
                 names.push_back(entry.path().filename());
             EXPECT_EQ(names, std::vector<std::string>{"config.ini"});
         }},
        {"LongFileNameIsRewritten",
         [](const Scene& s) { Write(s.root / std::string(250, 'n'), "[path]\nnandflash=\\NandFlash\n"); }, "tavo-ini",
         " rewrite " + Quote("\\" + std::string(250, 'n')), 0, "",
         [](const Scene& s) { EXPECT_EQ(Read(s.root / std::string(250, 'n')), kCanonical); }},
        {"RegistryComponentOver255IsRefused", nullptr, "tavo-reg",
         " set " + Quote("HKLM\\" + std::string(256, 'k')) + " v dword 1", 1, "error 87", nullptr},
        {"RegistryDepthOver512IsRefused", nullptr, "tavo-reg",
         " set " + Quote([] {
             // HKLM followed by 513 one-character levels, one more than the depth accepted. Like
             // the single 256-character component above, this is refused with error 87.
             std::string strKey = "HKLM";
             for (int i = 0; i < 513; ++i) strKey += "\\k";
             return strKey;
         }()) +
             " v dword 1",
         1, "error 87", nullptr},
        {"RegistryDepthCostsLinearSpace", nullptr, "tavo-reg",
         " set " + Quote([] {
             // Builds 512 levels, the most accepted, each with a name of 200 characters.
             std::string strKey = "HKLM";
             for (int i = 0; i < 512; ++i) strKey += "\\" + std::string(200, 'k');
             return strKey;
         }()) +
             " v dword 1",
         0, "",
         [](const Scene& s) {
             // 512 levels of 200 characters: each level stores its own name
             // (about 100 KB in all), never the path above it (26 MB).
             EXPECT_LT(fs::file_size(s.root / "registry.db"), 2u << 20);
         }},
        {"RegistryGetOnAnEmptyRootCreatesNothing", nullptr, "tavo-reg", " get 'HKLM\\SOFTWARE' v", 1, "not found",
         [](const Scene& s) { EXPECT_FALSE(fs::exists(s.root / "registry.db")); }},
        {"RegistryListOnAnEmptyRootCreatesNothing", nullptr, "tavo-reg", " list", 0, "",
         [](const Scene& s) { EXPECT_FALSE(fs::exists(s.root / "registry.db")); }},
        {"RegistryListEscapesControlCharacters",
         [](const Scene& s) {
             // Sets a value through a shell so printf can put an escape, a tab and a bell into the
             // key, the value name and the data. The expected list line shows these as \x1B, \t
             // and \x07, while the real tabs between fields stay.
             const std::string strSet = Quote(TAVO_BINARY_DIR "/bin/tavo-reg") + " --root " + Quote(s.root) +
                                        " set \"$(printf 'HKLM\\\\a\\033[2Jb')\" \"$(printf 'n\\tx')\" sz " +
                                        "\"$(printf 'v\\033]0;t\\007')\" >/dev/null";
             // std::system returns the shell's status, and zero means the set succeeded.
             ASSERT_EQ(std::system(strSet.c_str()), 0);
         },
         "tavo-reg", " list", 0, "HKLM\\a\\x1B[2Jb\tn\\tx\tREG_SZ\tv\\x1B]0;t\\x07 (", nullptr},
        {"CheckOfAFifoSaysWhy",
         [](const Scene& s) {
             fs::create_directories((s.root / kConfigHost).parent_path());
             // The launcher's config check must give the same reason for a FIFO as tavo-ini does.
             ASSERT_EQ(::mkfifo((s.root / kConfigHost).c_str(), 0644), 0);
         },
         "tavo-launcher", " --check-config", 1, "not a regular file", nullptr},
        {"CheckOfAMissingFileSaysWhy", nullptr, "tavo-launcher", " --check-config", 1, "No such file or directory",
         nullptr},
        {"CheckOfGarbageWarns",
         [](const Scene& s) { WriteDevice(s, "MZ\x90\x03 binary junk\n", "[0]\nexepath=\\x\n"); }, "tavo-launcher",
         " --check-config", 0, "none of the sections [path], [run], [setting]", nullptr},
        {"CheckNamesSectionsThatAreNoEntries",
         [](const Scene& s) { WriteDevice(s, "[path]\nnandflash=\\n\n", "[-1]\nexepath=\\x\n"); }, "tavo-launcher",
         " --check-config", 0, "section [-1] is no entry number from 0 to 0", nullptr},
        {"CheckNamesEntriesWithoutSections",
         [](const Scene& s) { WriteDevice(s, "[path]\nnandflash=\\n\n", "[-1]\nexepath=\\x\n"); }, "tavo-launcher",
         " --check-config", 0, "entry 0 has no section [0]", nullptr},
        {"CheckBoundsTheLaunchItems", [](const Scene& s) { WriteDevice(s, "[path]\nnandflash=\\n\n", Sections(300)); },
         "tavo-launcher", " --check-config", 0, "44 entries beyond the first 256 are not loaded", nullptr},
        {"CheckSaysALossyFileIsNotWrittenBack",
         [](const Scene& s) { WriteDevice(s, "[path]\nnandflash=\\n\n" + std::string(600, ';') + "\n", Sections(1)); },
         "tavo-launcher", " --check-config", 0, "config.ini: not written back by the launcher: the file holds a line",
         nullptr},
    };
    // The check rows exit 0 despite their findings. Garbage, odd sections, surplus items and a
    // 600-byte line are reported, not treated as errors. Sections(300) leaves 300 − 256 = 44 items
    // unloaded.
    return rows;
}

// Parameterised over BadInputs(), so each row runs as its own test.
class BadInputTest : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputTest, IsRefusedOrKeptInsideTheRoot)
{
    const BadInput& row = GetParam();
    // Each row gets a fresh temporary tree with root and outside side by side, so no row sees
    // another row's files.
    TempTree tree;
    const Scene scene{tree.Path() / "root", tree.Path() / "outside"};
    fs::create_directories(scene.root);
    fs::create_directories(scene.outside);
    if (row.setUp) row.setUp(scene);
    // An ASSERT inside setUp only leaves the lambda, so the fatal failure is checked here before
    // the tool runs on a half-built scene.
    if (HasFatalFailure()) return;
    const ToolResult result = RunTool(row.pszProgram, "--root " + Quote(scene.root) + row.strArgs);
    EXPECT_EQ(result.nStatus, row.nStatus) << result.strErr;
    // An empty expected message is found at position 0 of any output, so rows with "" always pass
    // this check. A non-empty message may appear in either stderr or stdout.
    EXPECT_NE((result.strErr + result.strOut).find(row.pszMessage), std::string::npos)
        << "stderr: " << result.strErr << "\nstdout: " << result.strOut;
    if (row.check) row.check(scene);
}

// Names each instance by its row's pszName, so these names must be unique and valid as test names.
INSTANTIATE_TEST_SUITE_P(Rows, BadInputTest, ::testing::ValuesIn(BadInputs()),
                         [](const auto& info) { return std::string(info.param.pszName); });

// A read-only device root (a private read-only bind mount) is inspected by
// every tool, and nothing on it changes.
TEST(BadRoot, AReadOnlyRootIsInspected)
{
    TempTree tree;
    tree.CopySampleDevice();
    const std::string strRoot = Quote(tree.Path());
    const std::string strBin = TAVO_BINARY_DIR "/bin/";
    // Writes a registry value first, so the read-only run has a registry to get and list.
    ASSERT_EQ(std::system((Quote(strBin + "tavo-reg") + " --root " + strRoot + " set HKLM\\\\a v dword 7").c_str()), 0);
    // Probes whether this host allows a private mount namespace. unshare -m confines the mount to
    // a namespace that ends with the command, so the host's tree stays writable.
    if (std::system(("unshare -m mount --bind -o ro " + strRoot + " " + strRoot + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no private mounts here";
    const auto before = SnapshotTree(tree.Path());
    // Runs everything inside one private namespace: the root is bound onto itself read-only, each
    // reading command runs, the check report is written beside the read-only root, and the rewrite
    // is required to fail, since the leading ! turns its failure into success.
    const std::string strScript =
        "mount --bind -o ro " + strRoot + " " + strRoot + " && " + Quote(strBin + "tavo-ini") + " --root " + strRoot +
        " dump " + Quote(kConfig) + " >/dev/null && " + Quote(strBin + "tavo-reg") + " --root " + strRoot +
        " get 'HKLM\\a' v >/dev/null && " + Quote(strBin + "tavo-reg") + " --root " + strRoot + " list >/dev/null && " +
        Quote(strBin + "tavo-launcher") + " --root " + strRoot + " --check-config > " +
        Quote(tree.Path().string() + ".report") + " && ! " + Quote(strBin + "tavo-ini") + " --root " + strRoot +
        " rewrite " + Quote(kConfig) + " 2>/dev/null";
    // The && chain makes the status zero only if every step behaved as required.
    EXPECT_EQ(std::system(("unshare -m sh -c " + Quote(strScript)).c_str()), 0);
    const std::string strReport = Read(tree.Path().string() + ".report");
    fs::remove(tree.Path().string() + ".report");
    // The launcher's check must report that the file may not be written.
    EXPECT_NE(strReport.find("may not be written"), std::string::npos) << strReport;
    // The tree after the run must match the snapshot taken before it.
    EXPECT_EQ(SnapshotTree(tree.Path()), before);
}

// Output that cannot be written (a full disk) is a failure of every tool.
TEST(BadOutput, AFullDiskFailsEveryTool)
{
    TempTree tree;
    Write(tree.Path() / "config.ini", kCanonical);
    const std::string strRoot = " --root " + Quote(tree.Path());
    const std::string strBin = TAVO_BINARY_DIR "/bin/";
    ASSERT_EQ(std::system((Quote(strBin + "tavo-reg") + strRoot + " set HKLM\\\\a v dword 1").c_str()), 0);
    for (const std::string& strCommand :
         {Quote(strBin + "tavo-ini") + strRoot + " dump '\\config.ini'", Quote(strBin + "tavo-ini") + " --help",
          Quote(strBin + "tavo-reg") + strRoot + " list", Quote(strBin + "tavo-reg") + strRoot + " get HKLM\\\\a v",
          Quote(strBin + "tavo-launcher") + strRoot + " --check-config"}) {
        // Writes to /dev/full fail with ENOSPC, so every command's output to stdout fails, even
        // for --help, while stderr is discarded.
        const int nRaw = std::system((strCommand + " >/dev/full 2>/dev/null").c_str());
        // std::system returns a wait status. The tool must have exited normally with a non-zero
        // code, and death by a signal does not count.
        EXPECT_TRUE(WIFEXITED(nRaw) && WEXITSTATUS(nRaw) != 0) << strCommand;
    }
}

} // namespace
