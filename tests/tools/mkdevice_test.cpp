// tavo-mkdevice: the sample device it writes (every picture at the size of the
// rectangle the launcher draws it into and in the format its name says, the
// click sound, the font, the stand-in peers), and how it handles an output it
// cannot or must not write.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "platform/bmp_decoder.h"
#include "platform/host/sound_system.h"
#include "platform/jpeg_decoder.h"
#include "platform/png_decoder.h"
#include "tests/tools/tool_runner.h"

namespace fs = std::filesystem;

namespace {

const fs::path kDevice = TAVO_BINARY_DIR "/device";
// The system font that the device's screen font must match byte for byte; the link case in
// kRunCases also points a link at it.
const char* const kSystemFont = "/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf";

// Reads the whole file as raw bytes. A missing or unreadable file gives an empty string, not an
// error, and IsPicture reports that as missing or empty.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The size test comes first so compare never gets a negative start; for example, "a.bmp" against
// ".bmp" compares from index 1.
bool EndsWith(const std::string& str, const std::string& strTail)
{
    return str.size() >= strTail.size() && str.compare(str.size() - strTail.size(), strTail.size(), strTail) == 0;
}

// The file decodes as the format its extension names, with this size, and is
// not one flat colour (which is what a drawing that failed leaves).
testing::AssertionResult IsPicture(const fs::path& file, int nWidth, int nHeight)
{
    const std::string bytes = ReadFile(file);
    if (bytes.empty()) return testing::AssertionFailure() << file << " is missing or empty";
    const auto* pData = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::string strName = file.filename().string();
    DecodedPicture picture;
    bool bDecoded = false;
    // The extension alone picks the decoder, and each decoder runs only after its signature check
    // passes, so PNG bytes named .bmp fail. A name with none of the three extensions leaves
    // bDecoded false.
    if (EndsWith(strName, ".bmp"))
        bDecoded = IsBmpData(pData, bytes.size()) && DecodeBmp(pData, bytes.size(), &picture);
    else if (EndsWith(strName, ".jpg"))
        bDecoded = IsJpegData(pData, bytes.size()) && DecodeJpeg(pData, bytes.size(), &picture);
    else if (EndsWith(strName, ".png"))
        bDecoded = IsPngData(pData, bytes.size()) && DecodePng(pData, bytes.size(), &picture);
    if (!bDecoded) return testing::AssertionFailure() << file << " is not a picture in the format its name says";
    if (picture.nWidth != nWidth || picture.nHeight != nHeight)
        return testing::AssertionFailure()
               << file << " is " << picture.nWidth << "x" << picture.nHeight << ", not " << nWidth << "x" << nHeight;
    // Counts distinct pixel values. Two are enough to pass, so this catches a blank fill but not a
    // wrong drawing.
    const std::set<std::uint32_t> colours(picture.pixels.begin(), picture.pixels.end());
    if (colours.size() < 2) return testing::AssertionFailure() << file << " is one flat colour";
    return testing::AssertionSuccess();
}

// One picture at a fixed path, with the width and height it must decode to.
struct FixedPicture {
    const char* pszPath; // below the device root
    int nWidth, nHeight;
};

// The screens' own pictures and the rectangles they are drawn into.
const FixedPicture kFixedPictures[] = {
    {"Residentflash/TavoCall/Launcher/res/Img/launcher_bg.bmp", 800, 480},
    {"Residentflash/TavoCall/Launcher/res/Img/tavo_logo.bmp", 800, 310},
    {"Residentflash/TavoCall/Launcher/res/Img/la_clock_gpsoff.bmp", 129, 80},
    {"Residentflash/TavoCall/Launcher/res/Img/la_clock_gpson.bmp", 129, 80},
    {"Residentflash/TavoCall/Launcher/res/Img/la_indicator_blue.bmp", 93, 36},
    {"Residentflash/TavoCall/Launcher/res/Img/la_indicator_red.bmp", 93, 36},
    {"Residentflash/TavoCall/Launcher/res/Img/la_indicator_brown.bmp", 93, 36},
    {"Residentflash/TavoCall/Launcher/res/Img/la_indicator_green.bmp", 93, 36},
    {"Residentflash/TavoCall/Launcher/res/Img/la_indicator_blue2.bmp", 93, 36},
    {"Residentflash/TavoCall/Launcher/res/Img/la_indicator_gray.bmp", 93, 36},
    {"Residentflash/TavoCall/Launcher/res/Img/antenna_lv0.bmp", 54, 25},
    {"Residentflash/TavoCall/Launcher/res/Img/antenna_lv1.bmp", 54, 25},
    {"Residentflash/TavoCall/Launcher/res/Img/antenna_lv2.bmp", 54, 25},
    {"Residentflash/TavoCall/Launcher/res/Img/antenna_lv3.bmp", 54, 25},
    {"Residentflash/TavoCall/Launcher/res/Img/antenna_lv4.bmp", 54, 25},
    {"Residentflash/TavoCall/Launcher/res/Img/antenna_lv5.bmp", 54, 25},
    {"Residentflash/TavoCall/Launcher/res/Img/antenna_lv6.bmp", 54, 25},
    {"Residentflash/TavoCall/Launcher/res/Img/launcher_vol.bmp", 139, 88},
    {"Residentflash/TavoCall/Launcher/res/Img/launcher_vol_mute.bmp", 139, 88},
    {"Residentflash/TavoCall/IMAGE/ridecall_nor.jpg", 167, 40},
    {"Residentflash/TavoCall/IMAGE/ridecall_sel.jpg", 167, 40},
    {"Residentflash/TavoCall/IMAGE/infoview_small_but_nor.jpg", 167, 40},
    {"Residentflash/TavoCall/IMAGE/infoview_small_but_sel.jpg", 167, 40},
    {"Residentflash/TavoCall/IMAGE/req_turn_small_but_nor.jpg", 167, 40},
    {"Residentflash/TavoCall/IMAGE/req_turn_small_but_sel.jpg", 167, 40},
    {"Residentflash/TavoCall/Launcher/res/Img/popup_bg.bmp", 678, 356},
    {"Residentflash/TavoCall/Launcher/res/Img/popup_icon.bmp", 114, 145},
    {"Residentflash/TavoCall/Launcher/res/Img/popup_ok_nor.bmp", 174, 75},
    {"Residentflash/TavoCall/Launcher/res/Img/popup_ok_sel.bmp", 174, 75},
    {"Residentflash/TavoCall/Launcher/res/Img/popup_no_nor.bmp", 174, 75},
    {"Residentflash/TavoCall/Launcher/res/Img/popup_no_sel.bmp", 174, 75},
};

TEST(MkDevicePictures, EveryScreenPictureHasItsRectanglesSizeAndNamedFormat)
{
    // EXPECT rather than ASSERT, so one bad picture does not hide the ones after it.
    for (const FixedPicture& picture : kFixedPictures)
        EXPECT_TRUE(IsPicture(kDevice / picture.pszPath, picture.nWidth, picture.nHeight));
}

// launcher.dat as sections of key=value lines (the keys and paths are ASCII).
std::map<std::string, std::map<std::string, std::string>> ReadSections(const fs::path& file)
{
    std::map<std::string, std::map<std::string, std::string>> sections;
    std::istringstream in(ReadFile(file));
    std::string strLine, strSection;
    while (std::getline(in, strLine)) {
        // Strips a trailing carriage return so CRLF and LF files parse the same way.
        if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
        // A header needs at least one character between the brackets, so "[]" is not taken as a
        // section.
        if (strLine.size() > 2 && strLine.front() == '[' && strLine.back() == ']') {
            strSection = strLine.substr(1, strLine.size() - 2);
        } else if (const size_t nEq = strLine.find('='); nEq != std::string::npos && !strSection.empty()) {
            // Splits only at the first '=', so a value may contain '='. A repeated key overwrites
            // the earlier one. Lines before the first header are dropped because strSection is
            // still empty.
            sections[strSection][strLine.substr(0, nEq)] = strLine.substr(nEq + 1);
        }
    }
    return sections;
}

// "\Residentflash\a\b.bmp" as a path below the device root.
fs::path HostPath(std::string strTerminal)
{
    for (char& ch : strTerminal)
        if (ch == '\\') ch = '/';
    // After the backslashes are turned into slashes, the leading slashes are cut off so the path
    // joins below kDevice. For example, "\Residentflash\a\b.bmp" becomes
    // kDevice/"Residentflash/a/b.bmp".
    return kDevice / strTerminal.substr(strTerminal.find_first_not_of('/'));
}

TEST(MkDevicePictures, EveryLaunchItemFaceHasItsItemsSizeAndBothFormatsAreUsed)
{
    const auto sections = ReadSections(kDevice / "Residentflash/TavoCall/Launcher/launcher.dat");
    // The sample launcher.dat must hold at least five item sections.
    ASSERT_GE(sections.size(), 5u);
    std::set<std::string> extensions;
    for (const auto& [strSection, keys] : sections) {
        // at() throws if a section lacks w, h or a respath key, and the thrown exception fails the
        // test. atoi turns text that is not a number into 0, which then fails the size check.
        const int nWidth = std::atoi(keys.at("w").c_str()), nHeight = std::atoi(keys.at("h").c_str());
        for (const char* pszKey : {"respath1", "respath2", "respath3"}) {
            const fs::path file = HostPath(keys.at(pszKey));
            EXPECT_TRUE(IsPicture(file, nWidth, nHeight)) << "item " << strSection << " " << pszKey;
            extensions.insert(file.extension().string());
        }
    }
    // Set equality: the faces must use both .bmp and .png and nothing else, so one .jpg face would
    // also fail.
    EXPECT_EQ(extensions, (std::set<std::string>{".bmp", ".png"}));
}

// The launcher looks for the click in the call program's SOUND folder, then in
// its own resources.
TEST(MkDeviceSound, ClickIsAShortAudiblePcmWaveWithoutAPop)
{
    for (const char* pszPath :
         {"Residentflash/TavoCall/SOUND/CALL_55.WAV", "Residentflash/TavoCall/Launcher/res/Sound/CALL_55.WAV"}) {
        SCOPED_TRACE(pszPath);
        const std::string bytes = ReadFile(kDevice / pszPath);
        WaveFormat format;
        // ASSERT inside the loop ends the whole test at the first file that is not a parsable
        // wave.
        ASSERT_TRUE(ParseWave(bytes, &format));
        ASSERT_EQ(format.nBitsPerSample, 16u);
        ASSERT_EQ(format.nChannels, 1u);
        // With 16-bit mono, each sample is two bytes. For example, 8820 data bytes at 22050 Hz
        // give 4410 samples, which is 200 ms and inside the 20 to 250 ms window.
        const size_t nSamples = format.nDataBytes / 2;
        const double dMillis = 1000.0 * static_cast<double>(nSamples) / format.nSampleRate;
        EXPECT_GE(dMillis, 20.0);
        EXPECT_LE(dMillis, 250.0); // a click, not a tune: it plays on every touch
        auto sample = [&](size_t i) {
            // Reads a little-endian signed 16-bit sample at nDataOffset plus two bytes per sample
            // index.
            const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + format.nDataOffset + 2 * i);
            return static_cast<std::int16_t>(p[0] | (p[1] << 8));
        };
        int nPeak = 0;
        for (size_t i = 0; i < nSamples; ++i) nPeak = std::max(nPeak, std::abs(static_cast<int>(sample(i))));
        // A fifth of full scale: the peak must exceed 6553.
        EXPECT_GT(nPeak, 32767 / 5) << "too quiet to hear";
        // A peak of 32767 or more fails, and that includes a sample of -32768, whose absolute
        // value is 32768.
        EXPECT_LT(nPeak, 32767) << "clipped";
        // Starting or ending far from zero clicks twice: once more at the edge.
        EXPECT_LT(std::abs(static_cast<int>(sample(0))), 32767 / 20);
        EXPECT_LT(std::abs(static_cast<int>(sample(nSamples - 1))), 32767 / 20);
    }
}

TEST(MkDeviceFont, TheScreenFontIsACopyOfTheSystemsNotALink)
{
    const fs::path font = kDevice / "Residentflash/TavoCall/NanumGothicBold.ttf";
    // The link check comes first because is_regular_file follows links and would pass for a link
    // to the system font.
    EXPECT_FALSE(fs::is_symlink(font));
    ASSERT_TRUE(fs::is_regular_file(font));
    EXPECT_EQ(ReadFile(font), ReadFile(kSystemFont));
}

TEST(MkDeviceStandIns, RunThePeerInDemoModeUnderTheirOwnName)
{
    for (const char* pszPath : {"Residentflash/TavoCall/TavoCall.exe", "Residentflash/programs/DMBPlayer.exe",
                                "SDMMC/SpeedNavi_GiNi/Bin/GiNi_CKVR.exe", "Windows/explorer.exe"}) {
        SCOPED_TRACE(pszPath);
        const std::string strScript = ReadFile(kDevice / pszPath);
        EXPECT_NE(strScript.find("exec -a \"$0\""), std::string::npos);
        EXPECT_NE(strScript.find("/tavo-peer\" --demo --title "), std::string::npos) << strScript;
        struct stat st;
        ASSERT_EQ(::stat((kDevice / pszPath).c_str(), &st), 0);
        // Only the owner's execute bit is checked.
        EXPECT_TRUE(st.st_mode & S_IXUSR);
    }
}

// One run of tavo-mkdevice on a fresh temporary folder T: the case prepares T
// and gives the arguments, then checks what the run left behind.
struct RunCase {
    // The label shown by SCOPED_TRACE when the case fails.
    const char* pszName;
    // Prepares the fresh folder and returns the argument string for the run.
    std::function<std::string(const fs::path& tmp)> prepare;
    // The expected exit status: 0 for success, 1 for output it cannot or must not write, 2 for
    // argument errors.
    int nStatus;
    const char* pszError; // expected in the error output; nullptr: nothing expected
    // Checks the folder after the run; it may be empty and is then skipped.
    std::function<void(const fs::path& tmp)> check;
};

std::string RootArg(const fs::path& path) { return "--root " + Quote(path.string()); }

void WriteText(const fs::path& path, const std::string& strText)
{
    fs::create_directories(path.parent_path());
    // The folder is created first because an ofstream does not create missing parent folders.
    std::ofstream(path, std::ios::binary) << strText;
}

// Two known files are enough to show that a full tree was written at root.
void ExpectTreeMade(const fs::path& root)
{
    EXPECT_TRUE(fs::is_regular_file(root / "Residentflash/TavoCall/Launcher/config.ini"));
    EXPECT_TRUE(fs::is_regular_file(root / "Residentflash/TavoCall/Launcher/res/Img/launcher_bg.bmp"));
}

// Relative to the temporary folder; each case that uses it writes its tree under "dev".
const fs::path kConfig = "dev/Residentflash/TavoCall/Launcher/config.ini";

const RunCase kRunCases[] = {
    {"--root names the tree", [](const fs::path& t) { return RootArg(t / "dev"); }, 0, nullptr,
     [](const fs::path& t) { ExpectTreeMade(t / "dev"); }},
    {"--out is kept as an alias", [](const fs::path& t) { return "--out " + Quote((t / "dev").string()); }, 0, nullptr,
     [](const fs::path& t) { ExpectTreeMade(t / "dev"); }},
    {"a file as the root",
     [](const fs::path& t) {
         // A regular file stands where the root folder should be; its contents must come through
         // unchanged.
         WriteText(t / "file", "x");
         return RootArg(t / "file");
     },
     1, "not a folder", [](const fs::path& t) { EXPECT_EQ(ReadFile(t / "file"), "x"); }},
    {"a root that cannot be created", [](const fs::path&) { return RootArg("/proc/tavo-mkdevice-test/dev"); }, 1,
     "/proc/tavo-mkdevice-test", nullptr},
    {"a link in place of a file is replaced, its target kept",
     [](const fs::path& t) {
         // The link target outside the tree must keep "keep", while config.ini becomes a regular
         // file that holds a [path] section.
         WriteText(t / "outside.ini", "keep");
         fs::create_directories((t / kConfig).parent_path());
         fs::create_symlink(t / "outside.ini", t / kConfig);
         return RootArg(t / "dev");
     },
     0, nullptr,
     [](const fs::path& t) {
         EXPECT_EQ(ReadFile(t / "outside.ini"), "keep");
         EXPECT_FALSE(fs::is_symlink(t / kConfig));
         EXPECT_NE(ReadFile(t / kConfig).find("[path]"), std::string::npos);
     }},
    {"a link in place of a folder is refused",
     [](const fs::path& t) {
         fs::create_directories(t / "elsewhere");
         fs::create_directories(t / "dev");
         // Residentflash is a link to a folder outside the tree; refusing it must leave that
         // folder empty.
         fs::create_directory_symlink(t / "elsewhere", t / "dev/Residentflash");
         return RootArg(t / "dev");
     },
     1, "symbolic link", [](const fs::path& t) { EXPECT_TRUE(fs::is_empty(t / "elsewhere")); }},
    {"an older tree's font link becomes a copy",
     [](const fs::path& t) {
         fs::create_directories(t / "dev/Residentflash/TavoCall");
         // A link to the system font; after the run it must be a regular file of the same size.
         fs::create_symlink(kSystemFont, t / "dev/Residentflash/TavoCall/NanumGothicBold.ttf");
         return RootArg(t / "dev");
     },
     0, nullptr,
     [](const fs::path& t) {
         EXPECT_FALSE(fs::is_symlink(t / "dev/Residentflash/TavoCall/NanumGothicBold.ttf"));
         EXPECT_EQ(fs::file_size(t / "dev/Residentflash/TavoCall/NanumGothicBold.ttf"), fs::file_size(kSystemFont));
     }},
    {"the settings record the launcher wrote is kept",
     [](const fs::path& t) {
         // A record made before the run must be byte-identical afterwards, so the tool must not
         // overwrite it.
         WriteText(t / "dev/Residentflash/TavoCall/Launcher/setting.dat", std::string("\x01\x07\0\0\0\x03\0\0\0", 9));
         return RootArg(t / "dev");
     },
     0, nullptr,
     [](const fs::path& t) {
         EXPECT_EQ(ReadFile(t / "dev/Residentflash/TavoCall/Launcher/setting.dat"),
                   std::string("\x01\x07\0\0\0\x03\0\0\0", 9));
     }},
    {"a folder where a file goes",
     [](const fs::path& t) {
         // A folder stands at config.ini's own path, and the error must name config.ini.
         fs::create_directories(t / kConfig);
         return RootArg(t / "dev");
     },
     1, "config.ini", nullptr},
    {"a missing device-services library",
     [](const fs::path& t) { return RootArg(t / "dev") + " --middleware " + Quote((t / "none.so").string()); }, 1,
     "none.so", nullptr},
    {"an unknown argument", [](const fs::path& t) { return RootArg(t / "dev") + " --bogus"; }, 2, "--bogus",
     [](const fs::path& t) { EXPECT_FALSE(fs::exists(t / "dev")); }},
    {"--root without its folder", [](const fs::path&) { return std::string("--root"); }, 2, "--root", nullptr},
    {"--preview composes mock screens from the written pictures",
     [](const fs::path& t) { return RootArg(t / "dev") + " --preview " + Quote((t / "preview").string()); }, 0, nullptr,
     [](const fs::path& t) {
         // Both composed previews must be full 800x480 PNGs, not one flat colour.
         for (const char* pszName : {"home_start.png", "popup_ok.png"})
             EXPECT_TRUE(IsPicture(t / "preview" / pszName, 800, 480)) << pszName;
     }},
};

TEST(MkDeviceRun, OutputsItMustNotOrCannotWriteEndInAClearError)
{
    // Each case gets its own TempTree, so no case sees another's leftovers.
    for (const RunCase& runCase : kRunCases) {
        SCOPED_TRACE(runCase.pszName);
        TempTree tmp;
        const ToolResult result = RunTool("tavo-mkdevice", runCase.prepare(tmp.Path()));
        EXPECT_EQ(result.nStatus, runCase.nStatus) << result.strErr;
        if (runCase.pszError != nullptr) {
            EXPECT_NE(result.strErr.find(runCase.pszError), std::string::npos) << result.strErr;
        }
        // An uncaught exception's message normally contains "terminate", so its absence means the
        // tool failed on its own terms.
        if (runCase.nStatus != 0) { // a message of ours, not an uncaught exception
            EXPECT_EQ(result.strErr.find("terminate"), std::string::npos) << result.strErr;
        }
        if (runCase.check) runCase.check(tmp.Path());
    }
}

TEST(MkDeviceRun, TavoRootNamesTheTreeWithoutAnArgument)
{
    // TAVO_ROOT is set only around this one run and removed right after, so later tests in the
    // same process do not inherit it.
    TempTree tmp;
    ::setenv("TAVO_ROOT", (tmp.Path() / "dev").c_str(), 1);
    // The empty argument string leaves the environment variable as the only source of the root.
    const ToolResult result = RunTool("tavo-mkdevice", "");
    ::unsetenv("TAVO_ROOT");
    EXPECT_EQ(result.nStatus, 0) << result.strErr;
    ExpectTreeMade(tmp.Path() / "dev");
}

// The launcher only opens the volume key; the sample device carries it with
// the default step, and a second run keeps what the driver chose since.
TEST(MkDeviceRegistry, TheVolumeKeyIsThereAndADriversVolumeStays)
{
    TempTree tmp;
    const std::string strRoot = "--root " + Quote((tmp.Path() / "dev").string());
    // The first run makes the tree and its registry.
    ASSERT_EQ(RunTool("tavo-mkdevice", strRoot).nStatus, 0);
    const std::string strKey = Quote("HKCU\\ControlPanel\\Volume");
    ToolResult listed = RunTool("tavo-reg", strRoot + " list " + strKey);
    // tavo-reg prints each DWORD in decimal and then in hex; both values must be present.
    EXPECT_NE(listed.strOut.find("Volume\tREG_DWORD\t4126537205 (0xF5F5F5F5)"), std::string::npos) << listed.strOut;
    EXPECT_NE(listed.strOut.find("BakVol\tREG_DWORD\t8 (0x00000008)"), std::string::npos) << listed.strOut;

    // Changes BakVol to 3 between the runs, the way a driver would.
    ASSERT_EQ(RunTool("tavo-reg", strRoot + " set " + strKey + " BakVol dword 3").nStatus, 0);
    // The second run must leave that 3 in place.
    ASSERT_EQ(RunTool("tavo-mkdevice", strRoot).nStatus, 0);
    listed = RunTool("tavo-reg", strRoot + " list " + strKey);
    EXPECT_NE(listed.strOut.find("BakVol\tREG_DWORD\t3 (0x00000003)"), std::string::npos) << listed.strOut;
}

// Output that cannot be written is a failure, help text included.
TEST(MkDeviceRun, UnwritableStandardOutputFails)
{
    // The "{}" placeholder in the second entry is replaced below with the quoted temporary folder.
    for (const char* pszArgs : {"--help", "--root {}/dev"}) {
        SCOPED_TRACE(pszArgs);
        TempTree tmp;
        std::string strCommand = Quote(TAVO_BINARY_DIR "/bin/tavo-mkdevice") + " " + pszArgs;
        if (const size_t nAt = strCommand.find("{}"); nAt != std::string::npos)
            strCommand.replace(nAt, 2, Quote(tmp.Path().string()));
        // /dev/full fails every write, so the run must notice its failed output; stderr is
        // discarded. std::system returns a wait status, which is why WIFEXITED and WEXITSTATUS are
        // used.
        const int nRaw = std::system((strCommand + " >/dev/full 2>/dev/null").c_str());
        ASSERT_TRUE(WIFEXITED(nRaw));
        EXPECT_NE(WEXITSTATUS(nRaw), 0);
    }
    // The same --help succeeds when its output can be written, so the failure above comes from the
    // output alone.
    EXPECT_EQ(RunTool("tavo-mkdevice", "--help").nStatus, 0);
}

} // namespace
