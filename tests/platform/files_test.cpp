// The device-root mapping and the file functions over it, on a temporary root.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/files.h"
#include "platform/image.h"
#include "platform/kernel_object.h"
#include "platform/text.h"
#include "tests/support/test_platform.h"

namespace {

namespace fs = std::filesystem;

// Counts the entries of /proc/self/fd, which include '.', '..' and the descriptor opendir holds;
// these are the same on every call, so only a change between two counts means something. Without
// /proc it returns 0 and the comparison proves nothing.
int OpenDescriptors()
{
    int nCount = 0;
    if (DIR* pDir = ::opendir("/proc/self/fd")) {
        while (::readdir(pDir) != nullptr) ++nCount;
        ::closedir(pDir);
    }
    return nCount;
}

class FilesTest : public TestPlatform {
protected:
    void SetUp() override
    {
        fs::create_directories(RootFolder() + "/ResidentFlash/TavoCall/Launcher");
        fs::create_directories(RootFolder() + "/SDMMC/GNX/Bin");
        WriteHost("ResidentFlash/TavoCall/TPEGDMBINFO.ENV", "tpeg");
        WriteHost("SDMMC/QD9_Naming.exe", "x");
        WriteHost("SDMMC/R3Ezuraz.exe", "x");
        WriteHost("SDMMC/readme.txt", "x");
        // The bracketed name lets the search tests show that '[' and ']' are matched literally.
        WriteHost("SDMMC/[1].txt", "x");
    }

    void WriteHost(const std::string& strRelative, const std::string& bytes)
    {
        WriteDeviceFile("\\" + strRelative, bytes);
    }
    std::string ReadHost(const std::string& strRelative) const
    {
        // '<missing>' keeps an absent file from comparing equal to any expected content, the empty
        // string included.
        return ReadDeviceFile("\\" + strRelative).value_or("<missing>");
    }
    std::string Root() const { return RootFolder(); }
};

struct MappingCase {
    const char16_t* pszPath;
    const char* pszHost; // relative to the root; "" for the root itself
};

template <size_t N> void ExpectMappings(const MappingCase (&cases)[N])
{
    for (const MappingCase& c : cases) {
        // The expected host path is the root plus the relative part, so a case with "" names the
        // root itself; the terminal path is streamed to name a failing case.
        EXPECT_EQ(ResolvePath(c.pszPath), GetDeviceRoot() + c.pszHost) << WideToUtf8(c.pszPath);
    }
}

TEST_F(FilesTest, TerminalPathsMapIntoTheRoot)
{
    const MappingCase cases[] = {
        {u"\\Residentflash\\TavoCall\\Launcher\\config.ini", "/ResidentFlash/TavoCall/Launcher/config.ini"},
        {u"\\RESIDENTFLASH\\tavocall\\TPEGDMBINFO.env", "/ResidentFlash/TavoCall/TPEGDMBINFO.ENV"},
        {u"SDMMC\\NAM_COMPLETE", "/SDMMC/NAM_COMPLETE"},
        {u"sdmmc/gnx/BIN", "/SDMMC/GNX/Bin"},
        {u"\\SDMMC\\New Folder\\File.txt", "/SDMMC/New Folder/File.txt"},
        {u"\\SDMMC\\\\GNX\\.\\Bin\\", "/SDMMC/GNX/Bin"},
        {u"\\", ""},
    };
    ExpectMappings(cases);
}

// '..' at the root stays at the root, as '/' does on the host, so \..\..\..\etc\passwd ends at the
// root's own /etc/passwd.
TEST_F(FilesTest, NoPathClimbsAboveTheRoot)
{
    const MappingCase cases[] = {
        {u"..\\..\\etc\\passwd", "/etc/passwd"},
        {u"\\..\\..\\..\\etc\\passwd", "/etc/passwd"},
        {u"../../etc/passwd", "/etc/passwd"},
        {u"\\SDMMC\\..\\..\\..\\etc", "/etc"},
        {u"SDMMC\\GNX\\..\\..\\..\\x", "/x"},
        {u"\\..", ""},
        {u"..", ""},
    };
    ExpectMappings(cases);
    // The root has no etc folder, so failing here shows that the host's /etc/passwd was not
    // reached.
    EXPECT_EQ(GetFileAttributesW(u"..\\..\\..\\..\\..\\etc\\passwd"), INVALID_FILE_ATTRIBUTES);
}

// Links are followed as if the root were '/': whatever they name, the host
// path stays inside the root.
TEST_F(FilesTest, LinksResolveInsideTheRoot)
{
    fs::create_directories(Root() + "/Links");
    fs::create_symlink("/etc", Root() + "/Links/Etc");                   // absolute: the root's own \etc
    fs::create_symlink("../../../../../etc", Root() + "/Links/Climb");   // '..' stops at the root
    fs::create_symlink("/SDMMC/GNX", Root() + "/Links/Gnx");             // an absolute link inside
    fs::create_symlink("../SDMMC/readme.txt", Root() + "/Links/Readme"); // a relative link inside
    // The pair point at each other, forming a link loop.
    fs::create_symlink("Loop2", Root() + "/Links/Loop1");
    fs::create_symlink("Loop1", Root() + "/Links/Loop2");
    const MappingCase cases[] = {
        {u"\\Links\\Etc\\passwd", "/etc/passwd"},
        {u"\\links\\climb\\passwd", "/etc/passwd"},
        {u"\\Links\\Gnx\\bin", "/SDMMC/GNX/Bin"},
        {u"\\Links\\Readme", "/SDMMC/readme.txt"},
        {u"\\Links\\Gnx\\..\\QD9_Naming.exe", "/SDMMC/QD9_Naming.exe"},
    };
    ExpectMappings(cases);
    // A loop resolves to no host path instead of being followed without end.
    EXPECT_EQ(ResolvePath(u"\\Links\\Loop1"), "");
    EXPECT_EQ(GetFileAttributesW(u"\\Links\\Etc\\passwd"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(ReadHost("Links/Readme"), "x");
    HANDLE hFile = CreateFileW(u"\\Links\\Etc\\hosts", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    EXPECT_EQ(hFile, INVALID_HANDLE_VALUE); // the root has no \etc folder: nothing is written outside
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // Deleting a link removes the link, never what it leads to.
    EXPECT_TRUE(DeleteFileW(u"\\Links\\Readme"));
    EXPECT_FALSE(fs::is_symlink(Root() + "/Links/Readme"));
    EXPECT_EQ(ReadHost("SDMMC/readme.txt"), "x");
}

// A FIFO and a folder are refused with ERROR_ACCESS_DENIED under each disposition, including those
// that would create a file.
TEST_F(FilesTest, OnlyRegularFilesOpen)
{
    ASSERT_EQ(::mkfifo((Root() + "/SDMMC/fifo").c_str(), 0644), 0);
    for (const char16_t* pszPath : {u"\\SDMMC\\fifo", u"\\SDMMC\\GNX"}) {
        for (DWORD dwDisposition : {OPEN_EXISTING, OPEN_ALWAYS, CREATE_ALWAYS}) {
            EXPECT_EQ(CreateFileW(pszPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, dwDisposition, 0, nullptr),
                      INVALID_HANDLE_VALUE)
                << WideToUtf8(pszPath);
            EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        }
    }
    EXPECT_EQ(OpenStream("\\SDMMC\\fifo", "rb"), nullptr);
    EXPECT_EQ(OpenStream("\\SDMMC\\fifo", "wb"), nullptr);
    // Copies are refused in both directions, from the FIFO and onto it.
    EXPECT_FALSE(CopyFileW(u"\\SDMMC\\fifo", u"\\SDMMC\\copy", FALSE));
    EXPECT_FALSE(CopyFileW(u"\\SDMMC\\readme.txt", u"\\SDMMC\\fifo", FALSE));
    KitImage picture(0);
    EXPECT_FALSE(picture.Load(u"\\SDMMC\\fifo", 0)); // refused at once, never waiting for a writer
}

// Neither an empty path nor a device name such as WAV1: maps to a host path.
TEST_F(FilesTest, EmptyPathsAndDeviceNamesHaveNoHostPath)
{
    EXPECT_EQ(ResolvePath(u""), "");
    EXPECT_EQ(ResolvePath(u"WAV1:"), "");
}

TEST_F(FilesTest, Korean949PathsFindUtf8HostNames)
{
    WriteHost("SDMMC/지니.txt", "gini");
    // WideToAnsi gives code-page-949 bytes; ResolvePath949 must turn them back into the UTF-8 name
    // the host folder holds.
    EXPECT_EQ(ResolvePath949("\\SDMMC\\" + WideToAnsi(u"지니.txt")), Root() + "/SDMMC/지니.txt");
    // A lower-case folder and an upper-case extension check that case folding applies to 949 paths
    // as well.
    std::FILE* pFile = OpenStream("\\sdmmc\\" + WideToAnsi(u"지니.TXT"), "rt");
    ASSERT_NE(pFile, nullptr);
    // Zero-filled so that the four bytes read stay NUL-terminated for EXPECT_STREQ.
    char buf[8] = {};
    EXPECT_EQ(std::fread(buf, 1, sizeof buf, pFile), 4u);
    std::fclose(pFile);
    EXPECT_STREQ(buf, "gini");
}

TEST_F(FilesTest, AttributeTest)
{
    EXPECT_EQ(GetFileAttributesW(u"\\SDMMC") & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
    const DWORD dwFile = GetFileAttributesW(u"\\sdmmc\\qd9_naming.EXE");
    EXPECT_NE(dwFile, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(dwFile & FILE_ATTRIBUTE_DIRECTORY, 0u);

    // A missing file in an existing folder gives ERROR_FILE_NOT_FOUND; a missing folder gives
    // ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(GetFileAttributesW(u"\\SDMMC\\NAM_COMPLETE"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetFileAttributesW(u"\\NoCard\\NAM_COMPLETE"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // A pattern is not a path for the attribute test.
    EXPECT_EQ(GetFileAttributesW(u"\\SDMMC\\*.exe"), INVALID_FILE_ATTRIBUTES);
}

struct FindCase {
    const char16_t* pszPattern;
    bool bFound;
};

TEST_F(FilesTest, FirstFileSearchWithWildcardsLeavesNothingOpen)
{
    const FindCase cases[] = {
        {u"\\SDMMC\\*.exe", true},
        {u"\\sdmmc\\*.EXE", true},
        {u"SDMMC\\QD9_Naming.exe", true},
        {u"SDMMC\\NAM_COMPLETE", false},
        {u"\\SDMMC\\R3Ezura?.exe", true},
        {u"\\SDMMC\\R3Ezura??.exe", false},
        {u"\\SDMMC", true},
        {u"\\SDMMC\\*", true},
        {u"\\SDMMC\\[1].txt", true},
        {u"\\SDMMC\\1.txt", false},
        {u"\\NoCard\\*", false},
        {u"\\SDMMC\\GNX\\*.dll", false},
        {u"", false},
    };
    // Counted before the searches so that a descriptor kept by a found or a failed search shows as
    // a difference at the end.
    const int nBefore = OpenDescriptors();
    for (const FindCase& c : cases) {
        WIN32_FIND_DATAW data{};
        HANDLE hFind = FindFirstFileW(c.pszPattern, &data);
        EXPECT_EQ(hFind != INVALID_HANDLE_VALUE, c.bFound) << WideToUtf8(c.pszPattern);
        if (hFind != INVALID_HANDLE_VALUE) {
            EXPECT_NE(data.cFileName[0], 0);
            EXPECT_TRUE(FindClose(hFind));
        } else {
            // Every failed search reports ERROR_FILE_NOT_FOUND, even \NoCard\* whose folder is
            // missing, unlike GetFileAttributesW.
            EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
        }
    }
    EXPECT_EQ(OpenDescriptors(), nBefore);
}

TEST_F(FilesTest, FirstFileSearchStepsThroughEveryMatch)
{
    WIN32_FIND_DATAW data{};
    HANDLE hFind = FindFirstFileW(u"\\SDMMC\\*.exe", &data);
    ASSERT_NE(hFind, INVALID_HANDLE_VALUE);
    // A set, because the order of matches is not relied on; the first name comes from
    // FindFirstFileW itself.
    std::set<std::string> names{WideToUtf8(data.cFileName)};
    while (FindNextFileW(hFind, &data)) names.insert(WideToUtf8(data.cFileName));
    // The loop ends when FindNextFileW fails with ERROR_NO_MORE_FILES.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(hFind));
    // readme.txt and [1].txt are left out by the .exe pattern.
    EXPECT_EQ(names, (std::set<std::string>{"QD9_Naming.exe", "R3Ezuraz.exe"}));
}

TEST_F(FilesTest, CopyOverwritesOnlyWhenAllowed)
{
    // Longer than "tpeg", so an overwrite that did not truncate would leave a tail and fail the
    // check below.
    WriteHost("TPEGDMBINFO.ENV", "an older and longer content");
    // TRUE refuses an existing target with ERROR_FILE_EXISTS and leaves its content as it was.
    EXPECT_FALSE(CopyFileW(u"\\ResidentFlash\\TavoCall\\TPEGDMBINFO.ENV", u"\\TPEGDMBINFO.ENV", TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(ReadHost("TPEGDMBINFO.ENV"), "an older and longer content");

    EXPECT_TRUE(CopyFileW(u"\\ResidentFlash\\TavoCall\\TPEGDMBINFO.ENV", u"\\TPEGDMBINFO.ENV", FALSE));
    EXPECT_EQ(ReadHost("TPEGDMBINFO.ENV"), "tpeg");

    // A missing source gives ERROR_FILE_NOT_FOUND; a missing target folder gives
    // ERROR_PATH_NOT_FOUND.
    EXPECT_FALSE(CopyFileW(u"\\ResidentFlash\\TavoCall\\Missing.ENV", u"\\Copy.ENV", FALSE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(CopyFileW(u"\\ResidentFlash\\TavoCall\\TPEGDMBINFO.ENV", u"\\NoFolder\\Copy.ENV", FALSE));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FilesTest, CopyOntoItselfKeepsTheFile)
{
    // The paths differ only in case, so they name one host file; the copy fails instead of
    // truncating its own source.
    EXPECT_FALSE(
        CopyFileW(u"\\ResidentFlash\\TavoCall\\TPEGDMBINFO.ENV", u"\\residentflash\\tavocall\\tpegdmbinfo.env", FALSE));
    EXPECT_EQ(ReadHost("ResidentFlash/TavoCall/TPEGDMBINFO.ENV"), "tpeg");
}

TEST_F(FilesTest, DeleteRemovesFilesButNotFolders)
{
    // The case-insensitive lookup finds QD9_Naming.exe; deleting it a second time then fails with
    // ERROR_FILE_NOT_FOUND.
    EXPECT_TRUE(DeleteFileW(u"sdmmc\\QD9_NAMING.exe"));
    EXPECT_FALSE(fs::exists(Root() + "/SDMMC/QD9_Naming.exe"));
    EXPECT_FALSE(DeleteFileW(u"\\SDMMC\\QD9_Naming.exe"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // Folders cannot be deleted this way: ERROR_ACCESS_DENIED, and the folder stays.
    EXPECT_FALSE(DeleteFileW(u"\\SDMMC\\GNX"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(fs::is_directory(Root() + "/SDMMC/GNX"));
}

// One CreateFileW call: its disposition, whether a handle comes back, the last error left after it
// and the file's content afterwards.
struct CreateCase {
    const char* pszName;
    const char16_t* pszPath;
    DWORD dwDisposition;
    bool bOpens;
    DWORD dwLastError;    // after the call
    const char* pszAfter; // content afterwards; nullptr: no file
};

class CreateFileTest : public FilesTest, public ::testing::WithParamInterface<CreateCase> {};

TEST_P(CreateFileTest, CreationModesAndErrors)
{
    // Written before every case so that CREATE_NEW, OPEN_ALWAYS and TRUNCATE_EXISTING meet an
    // existing file with known content.
    WriteHost("SDMMC/Existing.bin", "old");
    const CreateCase& c = GetParam();
    // Pre-set so that a case expecting ERROR_SUCCESS proves the call wrote that value rather than
    // keeping an earlier one.
    SetLastError(12345);
    HANDLE hFile = CreateFileW(c.pszPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.dwDisposition,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(hFile != INVALID_HANDLE_VALUE, c.bOpens);
    EXPECT_EQ(GetLastError(), c.dwLastError);
    if (hFile != INVALID_HANDLE_VALUE) {
        EXPECT_TRUE(CloseHandle(hFile));
    }
    const std::string strHost = ResolvePath(c.pszPath);
    if (c.pszAfter == nullptr) {
        EXPECT_FALSE(fs::exists(strHost));
    } else {
        // Read back by the same terminal path given to CreateFileW, so the content check also goes
        // through the case-insensitive lookup.
        EXPECT_EQ(ReadDeviceFile(WideToUtf8(c.pszPath)).value_or("<missing>"), c.pszAfter);
    }
}

// Succeeding on an existing file still sets ERROR_ALREADY_EXISTS for CREATE_ALWAYS and
// OPEN_ALWAYS; CREATE_ALWAYS and TRUNCATE_EXISTING empty the file while OPEN_ALWAYS keeps "old";
// CREATE_NEW fails with ERROR_FILE_EXISTS.
INSTANTIATE_TEST_SUITE_P(
    Modes, CreateFileTest,
    ::testing::Values(
        CreateCase{"NewOverExisting", u"\\SDMMC\\existing.BIN", CREATE_NEW, false, ERROR_FILE_EXISTS, "old"},
        CreateCase{"NewFile", u"\\SDMMC\\New.bin", CREATE_NEW, true, ERROR_SUCCESS, ""},
        CreateCase{"AlwaysOverExisting", u"\\SDMMC\\Existing.bin", CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
        CreateCase{"AlwaysNew", u"\\SDMMC\\New.bin", CREATE_ALWAYS, true, ERROR_SUCCESS, ""},
        CreateCase{"OpenExisting", u"\\SDMMC\\Existing.bin", OPEN_EXISTING, true, ERROR_SUCCESS, "old"},
        CreateCase{"OpenMissing", u"\\SDMMC\\New.bin", OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
        CreateCase{"OpenInMissingFolder", u"\\NoCard\\New.bin", OPEN_EXISTING, false, ERROR_PATH_NOT_FOUND, nullptr},
        CreateCase{"CreateInMissingFolder", u"\\NoCard\\New.bin", CREATE_ALWAYS, false, ERROR_PATH_NOT_FOUND, nullptr},
        CreateCase{"OpenAlwaysExisting", u"\\SDMMC\\Existing.bin", OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old"},
        CreateCase{"OpenAlwaysNew", u"\\SDMMC\\New.bin", OPEN_ALWAYS, true, ERROR_SUCCESS, ""},
        CreateCase{"TruncateExisting", u"\\SDMMC\\Existing.bin", TRUNCATE_EXISTING, true, ERROR_SUCCESS, ""},
        CreateCase{"TruncateMissing", u"\\SDMMC\\New.bin", TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr}),
    [](const auto& info) { return std::string(info.param.pszName); });

TEST_F(FilesTest, WriteAtTheStartKeepsTheRestOfTheFile)
{
    WriteHost("SDMMC/state.dat", "123456789ABC");
    HANDLE hFile =
        CreateFileW(u"\\SDMMC\\state.dat", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hFile, INVALID_HANDLE_VALUE);
    DWORD cbDone = 0;
    // Writing three bytes at offset 0 replaces "123" without truncating the file.
    EXPECT_TRUE(WriteFile(hFile, "abc", 3, &cbDone, nullptr));
    EXPECT_EQ(cbDone, 3u);
    char buf[16] = {};
    // The read continues from where the write stopped, offset 3, so it returns the nine remaining
    // bytes.
    EXPECT_TRUE(ReadFile(hFile, buf, sizeof buf, &cbDone, nullptr));
    EXPECT_EQ(std::string(buf, cbDone), "456789ABC");
    EXPECT_TRUE(CloseHandle(hFile));
    EXPECT_EQ(ReadHost("SDMMC/state.dat"), "abc456789ABC");
}

TEST_F(FilesTest, FoldersAreNotOpenedAsFiles)
{
    // Refused with ERROR_ACCESS_DENIED even for a read-only OPEN_EXISTING.
    EXPECT_EQ(CreateFileW(u"\\SDMMC\\GNX", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

} // namespace
