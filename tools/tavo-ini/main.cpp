// tavo-ini: shows what the INI engine reads from a file, as JSON, and rewrites
// a file in the engine's layout the way the launcher does after reading it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "config/config.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

// Printed to standard output for --help or -h, and to standard error, with status 2, when the
// options cannot be parsed.
constexpr const char* kUsage =
    "usage: tavo-ini [--root DIR] dump FILE\n"
    "       tavo-ini [--root DIR] rewrite FILE\n"
    "\n"
    "  dump     print what the INI engine reads from FILE as one JSON object:\n"
    "           {\"sections\": [{\"name\", \"comment\", \"keys\": [{\"key\", \"value\", \"comment\"}]}]},\n"
    "           sections and keys in the engine's order, the unnamed section first,\n"
    "           texts converted from code page 949 to UTF-8 and otherwise as stored.\n"
    "           The file is not written.\n"
    "  rewrite  load FILE and let the engine write it back in its canonical layout\n"
    "           (crash-safely), as the launcher does after reading its configuration.\n"
    "           A file that the engine does not read as it is (a line longer than\n"
    "           511 bytes, a NUL byte, a byte-order mark, lines ended by CR alone) or\n"
    "           that may not be written is left as it is, with exit status 1.\n"
    "\n"
    "  --root DIR  FILE is a terminal path (\\Residentflash\\TavoCall\\Launcher\\config.ini)\n"
    "              under the device root DIR. Without --root, FILE is a host path; a\n"
    "              FILE that begins with a backslash is a terminal path under TAVO_ROOT\n"
    "              (or the sample device tree).\n"
    "\n"
    "Only regular files of at most 4 MB are loaded; a FIFO or a device is refused.\n"
    "\n"
    "Exit status: 0 done, 1 the file cannot be loaded or written (or the output\n"
    "cannot be written), 2 bad usage.\n";

// An empty strRoot means no --root was given, so TerminalPath treats FILE as a host path or a
// backslash path.
struct Options {
    std::string strRoot;
    std::string strCommand;
    std::string strFile;
};

// "--root DIR" takes the next argument only if there is one. A trailing "--root" falls through to
// the dash check and fails. Any other argument starting with '-' fails, except "-" alone. The
// first plain argument is the command and the second is the file, so "dump a.ini --root /d" gives
// root "/d". A third plain argument fails.
bool ParseOptions(int argc, char** argv, Options* pOptions)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--root" && i + 1 < argc)
            pOptions->strRoot = argv[++i];
        else if (arg.substr(0, 7) == "--root=")
            pOptions->strRoot = std::string(arg.substr(7));
        else if (!arg.empty() && arg[0] == '-' && arg != "-")
            return false;
        else if (pOptions->strCommand.empty())
            pOptions->strCommand = arg;
        else if (pOptions->strFile.empty())
            pOptions->strFile = arg;
        else
            return false;
    }
    // An unknown command or a missing file makes main print the usage and return 2.
    return (pOptions->strCommand == "dump" || pOptions->strCommand == "rewrite") && !pOptions->strFile.empty();
}

// The terminal path (code page 949) that the engine is given for FILE; a host
// path makes its folder the device root.
std::string TerminalPath(const Options& options)
{
    // With --root, FILE is passed on as given, only converted to code page 949, and DIR becomes
    // the device root.
    if (!options.strRoot.empty()) {
        SetDeviceRoot(options.strRoot);
        return Utf8ToAnsi(options.strFile);
    }
    // ParseOptions guarantees that strFile is not empty, so reading index 0 is in range. A
    // backslash path leaves the device root unset here.
    if (options.strFile[0] == '\\') return Utf8ToAnsi(options.strFile);
    // Only '/' separates folders. "conf/x.ini" gives root "conf" and "\x.ini"; "/x.ini" gives root
    // "/" and "\x.ini"; "x.ini" gives root "." and "\x.ini".
    const size_t nSlash = options.strFile.find_last_of('/');
    if (nSlash == std::string::npos) {
        SetDeviceRoot(".");
        return "\\" + Utf8ToAnsi(options.strFile);
    }
    SetDeviceRoot(nSlash == 0 ? "/" : options.strFile.substr(0, nSlash));
    return "\\" + Utf8ToAnsi(options.strFile.substr(nSlash + 1));
}

std::string JsonText(std::string_view strAnsi)
{
    const std::string strUtf8 = AnsiToUtf8(strAnsi);
    std::string strOut = "\"";
    // Bytes of 0x80 and above are copied as they are, so UTF-8 sequences stay whole.
    for (char ch : strUtf8) {
        switch (ch) {
        case '"':
            strOut += "\\\"";
            break;
        case '\\':
            strOut += "\\\\";
            break;
        case '\n':
            strOut += "\\n";
            break;
        case '\r':
            strOut += "\\r";
            break;
        case '\t':
            strOut += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) {
                char szEscape[8];
                std::snprintf(szEscape, sizeof(szEscape), "\\u%04x", static_cast<unsigned char>(ch));
                strOut += szEscape;
            } else {
                strOut += ch;
            }
        }
    }
    return strOut + "\"";
}

// The first section or key is preceded by only a newline and indent, and every later one by a
// comma first. A file with one unnamed, empty section gives {"sections": [, a newline, {"name":
// "", "comment": "", "keys": []}, a newline, and ]}.
std::string DumpJson(const CConfigFile& file)
{
    std::string strOut = "{\"sections\": [";
    const char* pszSectionSep = "\n  ";
    for (const auto& pSection : file.GetSections()) {
        strOut += pszSectionSep;
        strOut += "{\"name\": " + JsonText(pSection->m_strName) + ", \"comment\": " + JsonText(pSection->m_strComment) +
                  ", \"keys\": [";
        const char* pszKeySep = "\n    ";
        for (const auto& pKey : pSection->m_aKeys) {
            strOut += pszKeySep;
            strOut += "{\"key\": " + JsonText(pKey->m_strKey) + ", \"value\": " + JsonText(pKey->m_strValue) +
                      ", \"comment\": " + JsonText(pKey->m_strComment) + "}";
            pszKeySep = ",\n    ";
        }
        strOut += pSection->m_aKeys.empty() ? "]}" : "\n  ]}";
        pszSectionSep = ",\n  ";
    }
    return strOut + "\n]}\n";
}

// Everything written to standard output must have arrived: a full disk or a
// closed pipe is a failure, not a success.
bool FlushOutput() { return std::fflush(stdout) == 0 && !std::ferror(stdout); }

int Run(const Options& options)
{
    const std::string strPath = TerminalPath(options);
    const char* pszFile = options.strFile.c_str();
    CConfigFile file;
    // When loading fails, the engine's own reason is reported and the status is 1.
    if (!file.Load(strPath)) {
        std::fprintf(stderr, "tavo-ini: cannot load %s: %s\n", pszFile, file.GetLoadProblem().c_str());
        return 1;
    }
    if (options.strCommand == "dump") {
        // A dump still prints what was read even when write-back is blocked; the block only adds a
        // note on standard error.
        if (!file.GetWriteBackBlock().empty())
            std::fprintf(stderr, "tavo-ini: note: %s is not read as it is: %s\n", pszFile,
                         file.GetWriteBackBlock().c_str());
        const std::string strJson = DumpJson(file);
        std::fwrite(strJson.data(), 1, strJson.size(), stdout);
        file.RemoveAll(); // a dump never writes the file back
        // The flush comes after RemoveAll, so even a failed output leaves the file alone.
        if (!FlushOutput()) {
            std::fprintf(stderr, "tavo-ini: cannot write the output: %s\n", std::strerror(errno));
            return 1;
        }
        return 0;
    }
    // The launcher's write-back happens on destruction and only when loading
    // stored something; saving here first gives the result an exit status.
    if (file.IsModified() && !file.GetWriteBackBlock().empty()) {
        std::fprintf(stderr, "tavo-ini: not rewriting %s: %s\n", pszFile, file.GetWriteBackBlock().c_str());
        file.RemoveAll();
        return 1;
    }
    // If saving fails, errno explains why, and RemoveAll stops destruction from trying again.
    if (file.IsModified() && !file.Save()) {
        std::fprintf(stderr, "tavo-ini: cannot write %s: %s\n", pszFile, std::strerror(errno));
        file.RemoveAll();
        return 1;
    }
    // A file that loading left unmodified is not touched and gives status 0.
    return 0;
}

} // namespace

// --help or -h anywhere wins, even next to arguments that would otherwise be rejected. The status
// is 1 only if the usage text could not be written out.
int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return FlushOutput() ? 0 : 1;
        }
    }
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    return Run(options);
}
