// tavo-reg: reads and writes the terminal's shared registry (registry.db in
// the device root) for integrators and tests.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/host/debug_channel.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/text.h"

namespace {

// Exit statuses as the usage text lists them: kExitFailed when a registry call fails or the item
// is missing, kExitUsage for bad arguments, and 0 when the command succeeds.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Printed unchanged by --help, so it must stay in step with what Get, Set, List, Delete and the
// option loop in main accept.
const char* const kUsage = "usage: tavo-reg [--root DIR] COMMAND\n"
                           "\n"
                           "Reads and writes the terminal's registry, registry.db in the device root\n"
                           "(--root DIR, else $TAVO_ROOT, else the sample device).\n"
                           "\n"
                           "commands:\n"
                           "  get HIVE\\KEY NAME                  print a value (dword as decimal and hex,\n"
                           "                                     sz as UTF-8 text, other types as hex bytes)\n"
                           "  set HIVE\\KEY NAME dword N          store a REG_DWORD (N decimal or 0x hex)\n"
                           "  set HIVE\\KEY NAME sz TEXT [--bytes N]\n"
                           "                                     store a REG_SZ: TEXT as UTF-16LE with its\n"
                           "                                     terminating NUL, zero-padded to N bytes\n"
                           "  list [HIVE[\\KEY]]                  one line per value: key, name, type, value\n"
                           "  delete HIVE\\KEY [NAME]             delete a value, or a key with all below it\n"
                           "\n"
                           "HIVE is HKLM, HKCU, HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER (HKCR, HKU too).\n"
                           "NAME \"\" is the key's default value. Keys are created by set as needed.\n"
                           "Arguments after -- are never options (a TEXT that starts with --).\n"
                           "Reading (get, list) never writes: a missing registry.db reads as empty\n"
                           "and is not created, and a read-only device root can be read.\n"
                           "Key names: at most 255 characters a component, 512 levels deep.\n"
                           "Exit status: 0 done, 1 missing or failed, 2 wrong usage.\n";

// The parsed command line. args holds the command and its operands in order, with --root and
// --bytes and their values taken out. nBytes stays -1 unless --bytes was given, which lets Set
// tell "no padding asked for" apart from a requested size of 0.
struct Options {
    std::vector<std::string> args;
    long nBytes = -1;
};

// Reports a wrong-usage problem on stderr and yields kExitUsage, so callers can simply write
// "return Usage(...)".
int Usage(const std::string& strProblem)
{
    std::fprintf(stderr, "tavo-reg: %s\n(see tavo-reg --help)\n", strProblem.c_str());
    return kExitUsage;
}

// Everything printed must have arrived: a full disk or a closed pipe turns a
// success into a failure.
int FinishOutput(int nStatus)
{
    // fflush pushes buffered output out now, so a write error shows up here rather than unnoticed
    // at exit; ferror also catches errors left by earlier printf calls.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return nStatus;
    std::fprintf(stderr, "tavo-reg: cannot write the output: %s\n", std::strerror(errno));
    // A failed write turns status 0 into kExitFailed but keeps an existing failure or usage status
    // as it was.
    return nStatus == 0 ? kExitFailed : nStatus;
}

// Maps the registry error numbers this tool expects to short words for messages. Any other number
// reads "failed", and Failed still prints the number itself.
const char* ErrorText(LONG nError)
{
    switch (nError) {
    case 2:
        return "not found";
    case 5:
        return "access denied";
    case 87:
        return "a key name component longer than 255 characters or keys nested deeper than 512";
    case 112:
        return "the disk is full";
    case 1011:
        return "the registry cannot be opened";
    case 1012:
        return "the registry cannot be read";
    case 1013:
        return "the registry cannot be written";
    case 1018:
        return "the key was deleted";
    default:
        return "failed";
    }
}

// Prints what was attempted, the numeric error and its text, then yields kExitFailed.
int Failed(const std::string& strWhat, LONG nError)
{
    std::fprintf(stderr, "tavo-reg: %s: error %ld (%s)\n", strWhat.c_str(), static_cast<long>(nError),
                 ErrorText(nError));
    return kExitFailed;
}

// "HKLM\SOFTWARE\KELVAR\PRODUCT" into its hive and key; false for an unknown hive.
bool SplitHive(const std::string& strPath, HKEY* phHive, std::u16string* pstrKey)
{
    // Only the first backslash splits. For example "HKLM\SOFTWARE\A" gives hive text "HKLM" and
    // key "SOFTWARE\A". With no backslash, substr(0, npos) is the whole argument and the key is
    // empty, which names the hive itself.
    const size_t nSlash = strPath.find('\\');
    *phHive = RegistryHiveByName(strPath.substr(0, nSlash));
    *pstrKey = nSlash == std::string::npos ? std::u16string() : Utf8ToWide(strPath.substr(nSlash + 1));
    // The key is filled in even for an unknown hive; every caller checks this result before using
    // either output.
    return *phHive != nullptr;
}

// Accepts decimal, 0x or 0X hex, or a negative decimal down to -2147483648, which is stored as its
// 32-bit two's-complement pattern. Returns false for empty text, trailing characters, or anything
// outside 32 bits.
bool ParseNumber(const std::string& strText, DWORD* pdwValue)
{
    if (strText.empty()) return false;
    // The prefix counts only when a digit follows it. "0x" alone stays decimal, so strtoull stops
    // at the 'x' and the end check rejects it.
    const bool bHex = strText.size() > 2 && strText[0] == '0' && (strText[1] == 'x' || strText[1] == 'X');
    const char* pszDigits = strText.c_str() + (bHex ? 2 : 0);
    // For example "-1" is stored as 0xFFFFFFFF, and "-2147483649" falls below the bound and is
    // rejected. A lone "-" leaves pszEnd at the start, so the end check fails.
    if (!bHex && *pszDigits == '-') {
        char* pszEnd = nullptr;
        errno = 0;
        const long long nValue = std::strtoll(pszDigits, &pszEnd, 10);
        if (errno != 0 || *pszEnd != 0 || nValue < -2147483648LL) return false;
        *pdwValue = static_cast<DWORD>(static_cast<std::int32_t>(nValue));
        return true;
    }
    // strtoull would skip leading spaces and take a '+' or '-' sign; requiring a hex digit first
    // rules those out. A letter in decimal text, such as "1a", still fails the end check below.
    if (!std::isxdigit(static_cast<unsigned char>(*pszDigits))) return false; // no sign, no space
    char* pszEnd = nullptr;
    errno = 0;
    const unsigned long long nValue = std::strtoull(pszDigits, &pszEnd, bHex ? 16 : 10);
    // strtoull sets ERANGE beyond its own range, and anything past 32 bits is refused as well,
    // e.g. "0x100000000".
    if (errno != 0 || *pszEnd != 0 || nValue > 0xFFFFFFFFull) return false;
    *pdwValue = static_cast<DWORD>(nValue);
    return true;
}

// Decodes REG_SZ data as UTF-16LE units, low byte first, stopping at the first NUL unit, so zero
// padding written by set --bytes never shows. A trailing odd byte is ignored.
std::string SzText(const std::string& bytes)
{
    std::u16string strText;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t ch = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                  (static_cast<unsigned char>(bytes[i + 1]) << 8));
        if (ch == 0) break;
        strText.push_back(ch);
    }
    return WideToUtf8(strText);
}

// Names the four types this tool meets; any other prints as "type" plus its decimal number, e.g. 7
// gives "type7".
std::string TypeName(DWORD dwType)
{
    switch (dwType) {
    case REG_SZ:
        return "REG_SZ";
    case REG_DWORD:
        return "REG_DWORD";
    case REG_BINARY:
        return "REG_BINARY";
    case REG_NONE:
        return "REG_NONE";
    default:
        return "type" + std::to_string(dwType);
    }
}

// Each byte becomes two uppercase hex digits, separated by single spaces: bytes 0x01 0xAB give "01
// AB". Empty data gives an empty string.
std::string HexBytes(const std::string& bytes)
{
    std::string str;
    for (unsigned char ch : bytes) {
        char sz[4];
        std::snprintf(sz, sizeof sz, "%s%02X", str.empty() ? "" : " ", ch);
        str += sz;
    }
    return str;
}

// A text on one line of the listing: control characters (line ends, tabs
// that would split the columns, escape sequences a terminal would obey) are
// shown escaped.
std::string OneLine(const std::string& strText)
{
    std::string strLine;
    for (char ch : strText) {
        // The byte is compared as unsigned, so UTF-8 bytes of 0x80 and above pass through
        // unchanged and multibyte text stays whole.
        const auto by = static_cast<unsigned char>(ch);
        if (ch == '\n')
            strLine += "\\n";
        else if (ch == '\r')
            strLine += "\\r";
        else if (ch == '\t')
            strLine += "\\t";
        else if (by < 0x20 || by == 0x7F) {
            char sz[8];
            // Other control characters and DEL appear as \xNN, e.g. ESC becomes "\x1B".
            std::snprintf(sz, sizeof sz, "\\x%02X", by);
            strLine += sz;
        } else {
            strLine += ch;
        }
    }
    return strLine;
}

// Formats a value for get (bOneLine false, raw text) or for list (bOneLine true, escaped and with
// its size).
std::string ValueText(DWORD dwType, const std::string& bytes, bool bOneLine)
{
    // Data is shown as a number only when it is exactly 4 bytes; a REG_DWORD of any other size
    // falls through to hex bytes.
    if (dwType == REG_DWORD && bytes.size() == 4) {
        DWORD dw = 0;
        // Assembled little-endian from the last byte down. For example bytes 2A 00 00 00 give 42,
        // printed "42 (0x0000002A)".
        for (int i = 3; i >= 0; --i) dw = (dw << 8) | static_cast<unsigned char>(bytes[i]);
        char sz[40];
        std::snprintf(sz, sizeof sz, "%u (0x%08X)", dw, dw);
        return sz;
    }
    if (dwType == REG_SZ) {
        std::string strText = SzText(bytes);
        if (!bOneLine) return strText;
        // The listing adds the stored size so padding is visible: "abc" written with --bytes 16
        // lists as "abc (16 bytes)".
        return OneLine(strText) + " (" + std::to_string(bytes.size()) + " bytes)";
    }
    return HexBytes(bytes);
}

// Queries the value twice, first for its type and size, then into a buffer of that size.
int Get(const Options& options)
{
    if (options.args.size() != 3) return Usage("get takes HIVE\\KEY NAME");
    HKEY hHive;
    std::u16string strKey;
    if (!SplitHive(options.args[1], &hHive, &strKey)) return Usage("unknown hive in " + options.args[1]);
    HKEY hKey = nullptr;
    LONG nError = RegOpenKeyExW(hHive, strKey.c_str(), 0, KEY_READ, &hKey);
    if (nError != ERROR_SUCCESS) return Failed("cannot open " + options.args[1], nError);
    const std::u16string strName = Utf8ToWide(options.args[2]);
    DWORD dwType = REG_NONE, cbData = 0;
    // This first call passes no buffer, so only dwType and cbData are filled in.
    nError = RegQueryValueExW(hKey, strName.c_str(), nullptr, &dwType, nullptr, &cbData);
    std::string bytes(cbData, '\0');
    // A zero-length value skips the second query and prints as an empty line.
    if (nError == ERROR_SUCCESS && cbData > 0)
        nError =
            RegQueryValueExW(hKey, strName.c_str(), nullptr, &dwType, reinterpret_cast<BYTE*>(bytes.data()), &cbData);
    // Closed before the error check, so the handle is released on both paths.
    RegCloseKey(hKey);
    if (nError != ERROR_SUCCESS)
        return Failed("cannot read " + options.args[1] + " \"" + options.args[2] + "\"", nError);
    // Keeps only the byte count the second query reported, which may be smaller than the first.
    bytes.resize(cbData);
    std::printf("%s\n", ValueText(dwType, bytes, false).c_str());
    return 0;
}

// Builds the value bytes before creating the key. A bad number, type or --bytes therefore exits
// with status 2 without touching the registry.
int Set(const Options& options)
{
    if (options.args.size() != 5) return Usage("set takes HIVE\\KEY NAME dword|sz VALUE");
    HKEY hHive;
    std::u16string strKey;
    if (!SplitHive(options.args[1], &hHive, &strKey)) return Usage("unknown hive in " + options.args[1]);
    const std::string& strType = options.args[3];
    const std::string& strValue = options.args[4];
    DWORD dwType;
    std::string bytes;
    if (strType == "dword") {
        DWORD dw = 0;
        if (!ParseNumber(strValue, &dw)) return Usage("not a 32-bit number: " + strValue);
        // Checked after parsing, so a bad number is reported ahead of a misplaced --bytes.
        if (options.nBytes >= 0) return Usage("--bytes is for sz values");
        dwType = REG_DWORD;
        // Stored little-endian: 0x12345678 becomes bytes 78 56 34 12.
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((dw >> (8 * i)) & 0xFF));
    } else if (strType == "sz") {
        dwType = REG_SZ;
        // The terminating NUL unit is appended before encoding, so "ab" becomes 61 00 62 00 00 00,
        // six bytes.
        for (char16_t ch : Utf8ToWide(strValue) + u'\0') {
            bytes.push_back(static_cast<char>(ch & 0xFF));
            bytes.push_back(static_cast<char>(ch >> 8));
        }
        if (options.nBytes >= 0) {
            // --bytes may only grow the data, with zeros after the NUL. For example "ab" with
            // --bytes 10 gets four extra zero bytes, while --bytes 4 is a usage error.
            if (static_cast<size_t>(options.nBytes) < bytes.size())
                return Usage("--bytes " + std::to_string(options.nBytes) + " is less than the text's " +
                             std::to_string(bytes.size()) + " bytes");
            bytes.resize(static_cast<size_t>(options.nBytes), '\0');
        }
    } else {
        return Usage("unknown type " + strType + " (dword or sz)");
    }
    HKEY hKey = nullptr;
    // Creates any missing keys along the path, or opens the key if it already exists.
    LONG nError = RegCreateKeyExW(hHive, strKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &hKey, nullptr);
    if (nError != ERROR_SUCCESS) return Failed("cannot create " + options.args[1], nError);
    const std::u16string strName = Utf8ToWide(options.args[2]);
    nError = RegSetValueExW(hKey, strName.c_str(), 0, dwType, reinterpret_cast<const BYTE*>(bytes.data()),
                            static_cast<DWORD>(bytes.size()));
    RegCloseKey(hKey);
    if (nError != ERROR_SUCCESS)
        return Failed("cannot write " + options.args[1] + " \"" + options.args[2] + "\"", nError);
    return 0;
}

int List(const Options& options)
{
    if (options.args.size() > 2) return Usage("list takes at most HIVE[\\KEY]");
    HKEY hHive = nullptr;
    std::u16string strKey;
    // With no operand, hHive stays null and strKey empty, and both are passed unchanged to
    // RegistryListValues.
    if (options.args.size() == 2 && !SplitHive(options.args[1], &hHive, &strKey))
        return Usage("unknown hive in " + options.args[1]);
    LONG nError = ERROR_SUCCESS;
    const std::vector<RegistryValue> values = RegistryListValues(hHive, strKey, &nError);
    if (nError != ERROR_SUCCESS) return Failed("cannot list the registry", nError);
    for (const RegistryValue& value : values) {
        std::string strPath = value.strHive;
        // The path is the hive name, then a backslash and the key, or the hive alone for values
        // stored on it directly.
        if (!value.strKey.empty()) strPath += "\\" + WideToUtf8(value.strKey);
        // Columns are tab-separated. OneLine escapes tabs and line ends in the path and the name,
        // so each value keeps to one line with four columns.
        std::printf("%s\t%s\t%s\t%s\n", OneLine(strPath).c_str(), OneLine(WideToUtf8(value.strName)).c_str(),
                    TypeName(value.dwType).c_str(), ValueText(value.dwType, value.bytes, true).c_str());
    }
    return 0;
}

int Delete(const Options& options)
{
    // Two operands delete the whole key through RegistryDeleteKey; three delete only the named
    // value inside it.
    if (options.args.size() != 2 && options.args.size() != 3) return Usage("delete takes HIVE\\KEY [NAME]");
    HKEY hHive;
    std::u16string strKey;
    if (!SplitHive(options.args[1], &hHive, &strKey)) return Usage("unknown hive in " + options.args[1]);
    if (options.args.size() == 2) {
        const LONG nError = RegistryDeleteKey(hHive, strKey);
        return nError == ERROR_SUCCESS ? 0 : Failed("cannot delete " + options.args[1], nError);
    }
    HKEY hKey = nullptr;
    // The key must already exist; unlike set, delete never creates one.
    LONG nError = RegOpenKeyExW(hHive, strKey.c_str(), 0, KEY_WRITE, &hKey);
    if (nError != ERROR_SUCCESS) return Failed("cannot open " + options.args[1], nError);
    nError = RegDeleteValueW(hKey, Utf8ToWide(options.args[2]).c_str());
    RegCloseKey(hKey);
    if (nError != ERROR_SUCCESS)
        return Failed("cannot delete " + options.args[1] + " \"" + options.args[2] + "\"", nError);
    return 0;
}

} // namespace

// Takes options anywhere before "--", then installs the platform services and runs the command.
// --help and usage errors return before any services are installed.
int main(int argc, char** argv)
{
    Options options;
    bool bOptions = true;
    for (int i = 1; i < argc; ++i) {
        const std::string strArg = argv[i];
        // After "--", every argument is an operand, even "--help"; the "--" itself is dropped.
        if (!bOptions || strArg == "--") {
            if (!bOptions) options.args.push_back(strArg);
            bOptions = false;
            continue;
        }
        if (strArg == "--help" || strArg == "-h") {
            std::fputs(kUsage, stdout);
            return FinishOutput(0);
        }
        // Both options take the next argument as their value; a missing value is a usage error.
        if (strArg == "--root" || strArg == "--bytes") {
            if (i + 1 >= argc) return Usage(strArg + " needs a value");
            const std::string strValue = argv[++i];
            if (strArg == "--root") {
                // Applied at once, so with several --root options SetDeviceRoot is called for each
                // one in order.
                SetDeviceRoot(strValue);
                continue;
            }
            DWORD dwBytes = 0;
            // A leading '-' is refused here, because ParseNumber would turn it into a large
            // unsigned value. The size is capped at 1 MiB.
            if (!ParseNumber(strValue, &dwBytes) || strValue[0] == '-' || dwBytes > 1024 * 1024)
                return Usage("--bytes needs a size in bytes, not " + strValue);
            options.nBytes = static_cast<long>(dwBytes);
            continue;
        }
        options.args.push_back(strArg);
    }
    // Options alone, such as "--root DIR", leave no command.
    if (options.args.empty()) return Usage("no command");

    // debug and services live until main returns, so the pointer stored in services stays valid
    // for the whole command.
    HostDebugChannel debug;
    PlatformServices services;
    services.pDebug = &debug;
    InstallPlatform(services);

    const std::string& strCommand = options.args[0];
    int nStatus;
    if (strCommand == "get")
        nStatus = Get(options);
    else if (strCommand == "set")
        nStatus = Set(options);
    else if (strCommand == "list")
        nStatus = List(options);
    else if (strCommand == "delete")
        nStatus = Delete(options);
    else
        return Usage("unknown command " + strCommand);
    // Output is checked after every command, so a failed write in get or list still changes the
    // exit status.
    return FinishOutput(nStatus);
}
