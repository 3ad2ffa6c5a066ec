// The shared registry on a temporary device root: values, keys, the size
// protocol, two processes at once and a database that cannot be used.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "tests/support/test_platform.h"

namespace {

namespace fs = std::filesystem;

// Encodes each UTF-16 code unit as two bytes, low byte first, so tests can build the exact bytes a
// REG_SZ value holds. For example, u"A" (0x0041) gives "\x41\x00". A surrogate pair comes out as
// two separate units.
std::string Utf16Bytes(std::u16string_view str)
{
    std::string bytes;
    for (char16_t ch : str) {
        bytes.push_back(static_cast<char>(ch & 0xFF));
        bytes.push_back(static_cast<char>(ch >> 8));
    }
    return bytes;
}

// The device identity value as start-up writes it: the text, its NUL, zeros up to 64 bytes.
std::string ModelIdBytes()
{
    std::string bytes = Utf16Bytes(u"XR4417B52KP9");
    // The 12 characters take 24 bytes, so resizing to 64 appends 40 zero bytes, and the first two
    // of them form the terminating NUL.
    bytes.resize(64, '\0');
    return bytes;
}

// Every handle opened through Create or Open is recorded in m_keys so TearDown can close it. Tests
// that call the registry directly and keep a handle push it onto m_keys themselves.
class RegistryTest : public TestPlatform {
protected:
    void TearDown() override
    {
        // Handles are closed even when an assertion ended the test early. The busy timeout is set
        // back to 5000 ms because one test lowers it to 200.
        for (HKEY hKey : m_keys) RegCloseKey(hKey);
        RegistrySetBusyTimeout(5000);
    }

    // Opens with KEY_WRITE and records a failure through EXPECT_EQ instead of aborting, so on
    // failure the caller gets nullptr and the test goes on. pdwDisposition may be null.
    HKEY Create(HKEY hRoot, const char16_t* pszKey, DWORD* pdwDisposition = nullptr)
    {
        HKEY hKey = nullptr;
        EXPECT_EQ(RegCreateKeyExW(hRoot, pszKey, 0, nullptr, 0, KEY_WRITE, nullptr, &hKey, pdwDisposition),
                  ERROR_SUCCESS);
        // Only non-null handles are recorded, so TearDown never closes a null handle.
        if (hKey != nullptr) m_keys.push_back(hKey);
        return hKey;
    }

    // Unlike Create, this returns the result so a test can expect a failure. The handle is
    // recorded only on success, because *phKey means nothing otherwise.
    LONG Open(HKEY hRoot, const char16_t* pszKey, HKEY* phKey)
    {
        const LONG nResult = RegOpenKeyExW(hRoot, pszKey, 0, KEY_ALL_ACCESS, phKey);
        if (nResult == ERROR_SUCCESS) m_keys.push_back(*phKey);
        return nResult;
    }

    // Sends the DWORD's own four bytes as a REG_DWORD value.
    static LONG SetDword(HKEY hKey, const char16_t* pszName, DWORD dwValue)
    {
        return RegSetValueExW(hKey, pszName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue), sizeof dwValue);
    }
    // The size is the string's length, so embedded NULs and an empty string are stored as given.
    static LONG SetBytes(HKEY hKey, const char16_t* pszName, DWORD dwType, const std::string& bytes)
    {
        return RegSetValueExW(hKey, pszName, 0, dwType, reinterpret_cast<const BYTE*>(bytes.data()),
                              static_cast<DWORD>(bytes.size()));
    }
    // The value's type and exact bytes; an empty optional when the read fails.
    static std::optional<std::pair<DWORD, std::string>> Read(HKEY hKey, const char16_t* pszName)
    {
        DWORD dwType = REG_NONE, cbData = 0;
        // The first call passes a null buffer and only asks for the size, which comes back in
        // cbData along with the type.
        if (RegQueryValueExW(hKey, pszName, nullptr, &dwType, nullptr, &cbData) != ERROR_SUCCESS) return std::nullopt;
        std::string bytes(cbData, '\0');
        if (RegQueryValueExW(hKey, pszName, nullptr, &dwType, reinterpret_cast<BYTE*>(bytes.data()), &cbData) !=
            ERROR_SUCCESS)
            return std::nullopt;
        // The second call reports how many bytes it wrote, and trimming to that count keeps the
        // result exact if the value shrank between the two calls.
        bytes.resize(cbData);
        return std::make_pair(dwType, bytes);
    }

    std::vector<HKEY> m_keys;
};

TEST_F(RegistryTest, DwordRoundTrip)
{
    HKEY hKey = Create(HKEY_CURRENT_USER, u"ControlPanel\\Volume");
    // 0xEBEBEBEB is 3958107115 in decimal. The value is written as "Volume" and read back as
    // "volume", so value names match without regard to case.
    ASSERT_EQ(SetDword(hKey, u"Volume", 0xEBEBEBEBu), ERROR_SUCCESS);
    DWORD dwType = 0, dwValue = 0, cbData = sizeof dwValue;
    ASSERT_EQ(RegQueryValueExW(hKey, u"volume", nullptr, &dwType, reinterpret_cast<BYTE*>(&dwValue), &cbData),
              ERROR_SUCCESS);
    EXPECT_EQ(dwType, REG_DWORD);
    EXPECT_EQ(cbData, 4u);
    EXPECT_EQ(dwValue, 3958107115u);
    // Stored little-endian, whatever reads it.
    EXPECT_EQ(Read(hKey, u"Volume")->second, std::string("\xEB\xEB\xEB\xEB", 4));
    // "VOLUME" replaces the same value rather than adding a new one, so the read under "Volume"
    // gives four zero bytes.
    ASSERT_EQ(SetDword(hKey, u"VOLUME", 0), ERROR_SUCCESS);
    EXPECT_EQ(Read(hKey, u"Volume")->second, std::string(4, '\0'));
}

TEST_F(RegistryTest, SzKeepsItsExactBytes)
{
    HKEY hKey = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\KELVAR\\PRODUCT");
    // REG_SZ data is neither re-encoded nor cut at its first NUL: all 64 bytes, including the 40
    // trailing zeros, must come back.
    ASSERT_EQ(SetBytes(hKey, u"MODELID", REG_SZ, ModelIdBytes()), ERROR_SUCCESS);
    auto value = Read(hKey, u"MODELID");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->first, REG_SZ);
    EXPECT_EQ(value->second.size(), 64u);
    EXPECT_EQ(value->second, ModelIdBytes());

    // Bytes that are not text at all, an empty value and a NUL inside survive too.
    const std::string odd("\x00\xFF\x00\xD8\x41", 5);
    ASSERT_EQ(SetBytes(hKey, u"Odd", REG_BINARY, odd), ERROR_SUCCESS);
    EXPECT_EQ(Read(hKey, u"Odd")->second, odd);
    // An empty REG_SZ reads back as zero bytes, not as a lone terminator.
    ASSERT_EQ(SetBytes(hKey, u"Empty", REG_SZ, ""), ERROR_SUCCESS);
    EXPECT_EQ(Read(hKey, u"Empty")->second, "");
}

TEST_F(RegistryTest, QueryFollowsTheSizeProtocol)
{
    HKEY hKey = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\KELVAR\\PRODUCT");
    ASSERT_EQ(SetBytes(hKey, u"MODELID", REG_SZ, ModelIdBytes()), ERROR_SUCCESS);

    DWORD dwType = 0, cbData = 0;
    // A null data pointer with a size pointer succeeds and reports the full 64-byte size and the
    // type.
    EXPECT_EQ(RegQueryValueExW(hKey, u"MODELID", nullptr, &dwType, nullptr, &cbData), ERROR_SUCCESS);
    EXPECT_EQ(cbData, 64u);
    EXPECT_EQ(dwType, REG_SZ);

    // A buffer one byte short gives ERROR_MORE_DATA and sets cbData to the 64 bytes needed, so a
    // caller can resize and retry.
    std::string buffer(63, '#');
    cbData = 63;
    EXPECT_EQ(RegQueryValueExW(hKey, u"MODELID", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()), &cbData),
              static_cast<LONG>(ERROR_MORE_DATA));
    EXPECT_EQ(cbData, 64u);

    // An 80-byte buffer receives 64 bytes and cbData drops to 64. The 16 '#' after the value must
    // stay untouched.
    buffer.assign(80, '#');
    cbData = 80;
    EXPECT_EQ(RegQueryValueExW(hKey, u"MODELID", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()), &cbData),
              ERROR_SUCCESS);
    EXPECT_EQ(cbData, 64u);
    EXPECT_EQ(buffer.substr(0, 64), ModelIdBytes());
    EXPECT_EQ(buffer.substr(64), std::string(16, '#')); // nothing written past the value

    // A data buffer without a size pointer is refused with ERROR_INVALID_PARAMETER.
    EXPECT_EQ(RegQueryValueExW(hKey, u"MODELID", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()), nullptr),
              static_cast<LONG>(ERROR_INVALID_PARAMETER));
    // A missing name gives ERROR_FILE_NOT_FOUND even when only the size is asked for.
    EXPECT_EQ(RegQueryValueExW(hKey, u"Missing", nullptr, &dwType, nullptr, &cbData),
              static_cast<LONG>(ERROR_FILE_NOT_FOUND));
}

TEST_F(RegistryTest, OpenFindsOnlyExistingKeysWhateverTheirSpelling)
{
    HKEY hKey = nullptr;
    // Before the key exists, the open fails and the out handle stays null.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"\\SOFTWARE\\MMS\\GiNi", 0, 0, &hKey),
              static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(hKey, nullptr);

    HKEY hGini = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\MMS\\GiNi");
    ASSERT_EQ(SetDword(hGini, u"VolumeType", 4), ERROR_SUCCESS);
    // A leading backslash, a different case, a doubled backslash and a trailing backslash must all
    // reach the key created above.
    for (const char16_t* pszSpelling : {u"\\SOFTWARE\\MMS\\GiNi", u"software\\mms\\GINI", u"SOFTWARE\\\\MMS\\GiNi\\"}) {
        HKEY hOpened = nullptr;
        // The spelling is streamed as UTF-8 into the failure message, so a failing case names
        // itself.
        ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, pszSpelling, &hOpened), ERROR_SUCCESS) << WideToUtf8(pszSpelling);
        // \x04 followed by three zeros is the little-endian DWORD 4 written above.
        EXPECT_EQ(Read(hOpened, u"VolumeType")->second, std::string("\x04\0\0\0", 4));
    }
    // Parents exist once a child was created; a sibling hive does not share keys.
    HKEY hParent = nullptr;
    // The parent was never created on its own; it exists only because its child was created.
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\MMS", &hParent), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\MMS\\GiNi", 0, 0, &hKey),
              static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    // A subkey opened relative to an open key.
    HKEY hRelative = nullptr;
    // A relative path is looked up below the open key's path, with the same case rule as a lookup
    // from a hive.
    ASSERT_EQ(Open(hParent, u"gini", &hRelative), ERROR_SUCCESS);
    EXPECT_TRUE(Read(hRelative, u"VolumeType"));
}

TEST_F(RegistryTest, CreateReportsItsDispositionAndKeepsTheFirstSpelling)
{
    DWORD dwDisposition = 0;
    HKEY hKey = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\KELVAR\\PRODUCT", &dwDisposition);
    EXPECT_EQ(dwDisposition, REG_CREATED_NEW_KEY);
    ASSERT_EQ(SetDword(hKey, u"Build", 1), ERROR_SUCCESS);
    // Another spelling opens the existing key and reports REG_OPENED_EXISTING_KEY. The key keeps
    // the spelling it was first created with, as the listing below shows.
    Create(HKEY_LOCAL_MACHINE, u"\\software\\kelvar\\product", &dwDisposition);
    EXPECT_EQ(dwDisposition, REG_OPENED_EXISTING_KEY);
    // Only the new child is created here; the differently spelled parents keep their first
    // spelling.
    Create(HKEY_LOCAL_MACHINE, u"software\\kelvar\\Product\\Extra", &dwDisposition);
    EXPECT_EQ(dwDisposition, REG_CREATED_NEW_KEY);

    // The prefix "software" takes in keys below it. Only Build is a value, so the key Extra, which
    // has none, adds no entry. strHive carries the short name "HKLM".
    const std::vector<RegistryValue> values = RegistryListValues(HKEY_LOCAL_MACHINE, u"software");
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].strHive, "HKLM");
    EXPECT_EQ(values[0].strKey, u"SOFTWARE\\KELVAR\\PRODUCT");
    EXPECT_EQ(values[0].strName, u"Build");
}

TEST_F(RegistryTest, NamesAreDataNeverSql)
{
    // The key path holds quotes, a statement separator, a comment marker, the LIKE wildcards % and
    // _, and double quotes. If any of these reached SQL text, the create or one of the lookups
    // would fail or match the wrong row.
    const char16_t* pszKey = u"SOFTWARE\\x'); DROP TABLE vals; --\\%_\\\"q\"";
    HKEY hKey = Create(HKEY_LOCAL_MACHINE, pszKey);
    const char16_t* pszName = u"name' OR '1'='1";
    ASSERT_EQ(SetDword(hKey, pszName, 7), ERROR_SUCCESS);
    HKEY hOpened = nullptr;
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, pszKey, &hOpened), ERROR_SUCCESS);
    EXPECT_TRUE(Read(hOpened, pszName));
    // Only the exact stored name matches; the quote in it does not turn the lookup into a
    // condition.
    EXPECT_FALSE(Read(hOpened, u"name"));
    // A null hive with an empty prefix lists every hive, and exactly one value exists, so nothing
    // was dropped or doubled.
    EXPECT_EQ(RegistryListValues(nullptr, u"").size(), 1u);
}

TEST_F(RegistryTest, ListingTakesAKeyAndWhatIsBelowIt)
{
    // Five keys in HKCU, each with one value: A, its child A\B, and AB, A_ and A%, which share the
    // text "A" as a prefix.
    for (const char16_t* pszKey : {u"A", u"A\\B", u"AB", u"A_", u"A%"}) {
        ASSERT_EQ(SetDword(Create(HKEY_CURRENT_USER, pszKey), u"v", 1), ERROR_SUCCESS);
    }
    ASSERT_EQ(SetDword(Create(HKEY_LOCAL_MACHINE, u"A"), u"v", 1), ERROR_SUCCESS);
    std::vector<std::u16string> keys;
    // The prefix "a" matches A and A\B but not AB, A_ or A%. A key matches only when its path
    // equals the prefix or continues it with a backslash, compared without regard to case.
    for (const RegistryValue& value : RegistryListValues(HKEY_CURRENT_USER, u"a")) keys.push_back(value.strKey);
    EXPECT_EQ(keys, (std::vector<std::u16string>{u"A", u"A\\B"}));
    // "A_" finds only the literal key A_, so "_" is not treated as a wildcard.
    EXPECT_EQ(RegistryListValues(HKEY_CURRENT_USER, u"A_").size(), 1u);
    // An empty prefix lists the whole hive, which gives five values. A null hive adds HKLM\A, for
    // six in total.
    EXPECT_EQ(RegistryListValues(HKEY_CURRENT_USER, u"").size(), 5u);
    EXPECT_EQ(RegistryListValues(nullptr, u"").size(), 6u);
}

TEST_F(RegistryTest, DeletingValuesAndKeys)
{
    HKEY hKey = Create(HKEY_CURRENT_USER, u"ControlPanel\\Volume");
    ASSERT_EQ(SetDword(hKey, u"BakVol", 8), ERROR_SUCCESS);
    // Deletion matches the name without regard to case. A second delete of the same value reports
    // ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(RegDeleteValueW(hKey, u"bakvol"), ERROR_SUCCESS);
    EXPECT_FALSE(Read(hKey, u"BakVol"));
    EXPECT_EQ(RegDeleteValueW(hKey, u"BakVol"), static_cast<LONG>(ERROR_FILE_NOT_FOUND));

    // Adds a subkey, and a sibling whose name begins with the same text as the key that is deleted
    // next.
    ASSERT_EQ(SetDword(Create(HKEY_CURRENT_USER, u"ControlPanel\\Volume\\Deeper"), u"x", 1), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(Create(HKEY_CURRENT_USER, u"ControlPanelOther"), u"x", 1), ERROR_SUCCESS);
    // The key goes with all its subkeys and values. ControlPanelOther survives because only whole
    // path components count.
    EXPECT_EQ(RegistryDeleteKey(HKEY_CURRENT_USER, u"controlpanel"), ERROR_SUCCESS);
    HKEY hGone = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Volume", 0, 0, &hGone),
              static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(RegistryListValues(HKEY_CURRENT_USER, u"").size(), 1u); // ControlPanelOther stays
    // Deleting a key that is already gone reports not found. An empty path, meaning the hive
    // itself, is refused with some error.
    EXPECT_EQ(RegistryDeleteKey(HKEY_CURRENT_USER, u"ControlPanel"), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    EXPECT_NE(RegistryDeleteKey(HKEY_CURRENT_USER, u""), ERROR_SUCCESS);

    // A handle to the deleted key cannot bring it back with a write.
    EXPECT_EQ(SetDword(hKey, u"Volume", 1), static_cast<LONG>(ERROR_KEY_DELETED));
    // The refused write did not re-create the key either.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Volume", 0, 0, &hGone),
              static_cast<LONG>(ERROR_FILE_NOT_FOUND));
}

TEST_F(RegistryTest, ForeignAndClosedHandlesAreRefused)
{
    HKEY hKey = nullptr;
    // An access mask of 0 is accepted when creating.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"X", 0, nullptr, 0, 0, nullptr, &hKey, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(hKey), ERROR_SUCCESS);
    // A second close of the same handle reports ERROR_INVALID_HANDLE.
    EXPECT_EQ(RegCloseKey(hKey), static_cast<LONG>(ERROR_INVALID_HANDLE));
    int nNotAKey = 0;
    // The address of a local int is a handle the registry never issued. Both a write and an open
    // through it give ERROR_INVALID_HANDLE.
    HKEY hForeign = reinterpret_cast<HKEY>(&nNotAKey);
    EXPECT_EQ(SetDword(hForeign, u"v", 1), static_cast<LONG>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(RegOpenKeyExW(hForeign, u"X", 0, 0, &hKey), static_cast<LONG>(ERROR_INVALID_HANDLE));
    // Closing a predefined hive succeeds and the hive still works as a root; the next call fails
    // only because its out pointer is null.
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"X", 0, 0, nullptr), static_cast<LONG>(ERROR_INVALID_PARAMETER));
    // Null data with a nonzero size is refused as an invalid parameter.
    EXPECT_EQ(RegSetValueExW(HKEY_CURRENT_USER, u"v", 0, REG_DWORD, nullptr, 4),
              static_cast<LONG>(ERROR_INVALID_PARAMETER));
}

TEST_F(RegistryTest, EachDeviceRootHasItsOwnRegistry)
{
    ASSERT_EQ(SetDword(Create(HKEY_CURRENT_USER, u"ControlPanel\\Volume"), u"Volume", 1), ERROR_SUCCESS);
    // The database is the file registry.db under the device root, made by the first write.
    EXPECT_TRUE(fs::exists(RootFolder() + "/registry.db"));
    {
        // While the other device is alive, registry calls see its root, which has none of these
        // keys. Once it goes out of scope, the key is found again.
        TestDevice other;
        HKEY hKey = nullptr;
        EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Volume", 0, 0, &hKey),
                  static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    }
    HKEY hKey = nullptr;
    EXPECT_EQ(Open(HKEY_CURRENT_USER, u"ControlPanel\\Volume", &hKey), ERROR_SUCCESS);
}

// A child process: writes its own values and reads the parent's while the
// parent does the same. Returns the number of failures as its exit code.
int RunChildWriter(int nCount)
{
    HKEY hKey = nullptr;
    // 100 marks that the key could not even be made, which keeps it apart from a count of
    // failures; that count is capped at 99.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Shared", 0, nullptr, 0, 0, nullptr, &hKey, nullptr) != ERROR_SUCCESS)
        return 100;
    int nFailures = 0;
    for (int i = 0; i < nCount; ++i) {
        const std::u16string strName = u"child" + Utf8ToWide(std::to_string(i));
        // Child values start at 1000000, so they cannot be mistaken for the parent's values 0 to
        // 149.
        const DWORD dwValue = 1000000u + static_cast<DWORD>(i);
        if (RegSetValueExW(hKey, strName.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue), 4) !=
            ERROR_SUCCESS)
            ++nFailures;
        DWORD cbData = 0;
        // parent0 may not be written yet, so "not found" is expected. Any other error counts as a
        // failure.
        const LONG nRead = RegQueryValueExW(hKey, u"parent0", nullptr, nullptr, nullptr, &cbData);
        if (nRead != ERROR_SUCCESS && nRead != static_cast<LONG>(ERROR_FILE_NOT_FOUND)) ++nFailures;
    }
    RegCloseKey(hKey);
    // Capped so the count fits the exit status and stays below 100.
    return nFailures > 99 ? 99 : nFailures;
}

TEST_F(RegistryTest, TwoProcessesWriteAndReadAtOnce)
{
    constexpr int kCount = 150;
    HKEY hKey = Create(HKEY_CURRENT_USER, u"Shared"); // the parent's connection is open before the fork
    // The child inherits the open key. It leaves through _exit so it runs no exit handlers or
    // flushes that belong to the parent's copy of the process.
    const pid_t nChild = ::fork();
    ASSERT_GE(nChild, 0);
    if (nChild == 0) ::_exit(RunChildWriter(kCount));
    int nFailures = 0;
    for (int i = 0; i < kCount; ++i) {
        const std::u16string strName = u"parent" + Utf8ToWide(std::to_string(i));
        if (SetDword(hKey, strName.c_str(), static_cast<DWORD>(i)) != ERROR_SUCCESS) ++nFailures;
        DWORD cbData = 0;
        // child0 is read while the child may be writing at the same moment.
        const LONG nRead = RegQueryValueExW(hKey, u"child0", nullptr, nullptr, nullptr, &cbData);
        if (nRead != ERROR_SUCCESS && nRead != static_cast<LONG>(ERROR_FILE_NOT_FOUND)) ++nFailures;
    }
    int nStatus = 0;
    // Waits for the child, so all of its writes are finished before the checks.
    ASSERT_EQ(::waitpid(nChild, &nStatus, 0), nChild);
    ASSERT_TRUE(WIFEXITED(nStatus));
    EXPECT_EQ(WEXITSTATUS(nStatus), 0);
    EXPECT_EQ(nFailures, 0);
    // Every value of both writers is there, at once, with its own content.
    for (int i = 0; i < kCount; ++i) {
        const std::u16string strChild = u"child" + Utf8ToWide(std::to_string(i));
        auto value = Read(hKey, strChild.c_str());
        ASSERT_TRUE(value) << i;
        DWORD dwValue = 0;
        // The first four bytes hold the DWORD. memcpy copies them without reading the string's
        // buffer as a DWORD in place.
        std::memcpy(&dwValue, value->second.data(), 4);
        EXPECT_EQ(dwValue, 1000000u + static_cast<DWORD>(i));
        EXPECT_TRUE(Read(hKey, (u"parent" + Utf8ToWide(std::to_string(i))).c_str()));
    }
}

TEST_F(RegistryTest, AWriterHeldTooLongGivesAnErrorAndLosesNothing)
{
    HKEY hKey = Create(HKEY_CURRENT_USER, u"ControlPanel\\Volume");
    ASSERT_EQ(SetDword(hKey, u"Volume", 1), ERROR_SUCCESS);

    // Another program holds the write lock.
    sqlite3* pOther = nullptr;
    // A second SQLite connection on the same file. BEGIN IMMEDIATE takes the write lock at once
    // and holds it until the ROLLBACK below.
    ASSERT_EQ(sqlite3_open((RootFolder() + "/registry.db").c_str(), &pOther), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(pOther, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    // With 200 ms the write gives up quickly. Debug is cleared so the count below covers only the
    // failed write.
    RegistrySetBusyTimeout(200);
    Debug().Clear();

    // The write fails with ERROR_CANTWRITE and leaves exactly one debug line, which names the
    // hive, the key and the value.
    EXPECT_EQ(SetDword(hKey, u"Volume", 2), static_cast<LONG>(ERROR_CANTWRITE));
    EXPECT_EQ(Debug().Texts().size(), 1u);
    EXPECT_TRUE(Debug().Contains("Registry: cannot write HKCU\\ControlPanel\\Volume \"Volume\""));
    // Readers are not held up by a writer.
    EXPECT_EQ(Read(hKey, u"Volume")->second, std::string("\x01\0\0\0", 4));

    // After the rollback the lock is gone. Value 1 was readable throughout, and the next write
    // succeeds.
    ASSERT_EQ(sqlite3_exec(pOther, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(pOther);
    EXPECT_EQ(SetDword(hKey, u"Volume", 3), ERROR_SUCCESS);
    EXPECT_EQ(Read(hKey, u"Volume")->second, std::string("\x03\0\0\0", 4));
}

TEST_F(RegistryTest, ADatabaseThatCannotBeOpenedGivesAnError)
{
    fs::create_directories(RootFolder() + "/registry.db"); // a folder where the file should be
    Debug().Clear();
    HKEY hKey = nullptr;
    // Create and open both fail with ERROR_CANTOPEN and the handle stays null. Each logs one line,
    // for two in total.
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Volume", 0, nullptr, 0, 0, nullptr, &hKey, nullptr),
              static_cast<LONG>(ERROR_CANTOPEN));
    EXPECT_EQ(hKey, nullptr);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Volume", 0, 0, &hKey),
              static_cast<LONG>(ERROR_CANTOPEN));
    EXPECT_EQ(Debug().Texts().size(), 2u);
    EXPECT_TRUE(Debug().Contains("Registry: cannot open"));
    LONG nError = ERROR_SUCCESS;
    // The listing reports its error through the optional third parameter and returns an empty
    // list.
    EXPECT_TRUE(RegistryListValues(HKEY_CURRENT_USER, u"", &nError).empty());
    EXPECT_EQ(nError, static_cast<LONG>(ERROR_CANTOPEN));

    // Once the file can be made, the next call works.
    fs::remove(RootFolder() + "/registry.db");
    // Once the folder is gone, the next create makes the file and succeeds, so an earlier failed
    // open does not stop later calls.
    EXPECT_NE(Create(HKEY_CURRENT_USER, u"ControlPanel\\Volume"), nullptr);
}

TEST_F(RegistryTest, AFileThatIsNoDatabaseGivesAnErrorAndStaysUntouched)
{
    // 4096 'Z' bytes are no SQLite file. Only a non-success result is required, not a particular
    // code.
    const std::string strGarbage(4096, 'Z');
    std::ofstream(RootFolder() + "/registry.db", std::ios::binary) << strGarbage;
    HKEY hKey = nullptr;
    EXPECT_NE(RegCreateKeyExW(HKEY_CURRENT_USER, u"ControlPanel", 0, nullptr, 0, 0, nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, u"ControlPanel", 0, 0, &hKey), ERROR_SUCCESS);
    LONG nError = ERROR_SUCCESS;
    EXPECT_TRUE(RegistryListValues(nullptr, u"", &nError).empty());
    EXPECT_NE(nError, ERROR_SUCCESS);
    // Compared byte for byte after the failed calls, so the registry neither rewrote nor truncated
    // the file.
    std::ifstream in(RootFolder() + "/registry.db", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), strGarbage);
}

TEST_F(RegistryTest, AMissingDeviceRootGivesAnError)
{
    // The registry does not create a missing root folder, so the create fails with ERROR_CANTOPEN.
    SetDeviceRoot(RootFolder() + "/not-there");
    HKEY hKey = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"ControlPanel", 0, nullptr, 0, 0, nullptr, &hKey, nullptr),
              static_cast<LONG>(ERROR_CANTOPEN));
    // Restores the fixture's root for TearDown and for later tests.
    SetDeviceRoot(RootFolder());
}

// pszName names the test instance, strKey is the path tried, and nExpected is the result expected
// from create, open, list and delete.
struct LimitCase {
    const char* pszName;
    std::u16string strKey;
    LONG nExpected;
};

// Joins nLevels components of nLength 'k's with backslashes. For example, Nested(3, 2) gives
// kk\kk\kk.
std::u16string Nested(int nLevels, size_t nLength)
{
    std::u16string strKey;
    // The ternary leaves out the separator before the first component.
    for (int i = 0; i < nLevels; ++i) strKey += (i ? u"\\" : u"") + std::u16string(nLength, u'k');
    return strKey;
}

class RegistryLimits : public RegistryTest, public ::testing::WithParamInterface<LimitCase> {};

// The terminal's key limits, for creating, opening, deleting and listing.
TEST_P(RegistryLimits, AreThoseOfTheTerminal)
{
    const LimitCase& c = GetParam();
    HKEY hKey = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, c.strKey.c_str(), 0, nullptr, 0, 0, nullptr, &hKey, nullptr),
              c.nExpected);
    if (hKey != nullptr) m_keys.push_back(hKey);
    // A valid path was just created, so open, list and delete succeed. A path over a limit gets
    // the same error from every call.
    const LONG nMissing = c.nExpected == ERROR_SUCCESS ? ERROR_SUCCESS : c.nExpected;
    HKEY hOpened = nullptr;
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, c.strKey.c_str(), &hOpened), nMissing);
    LONG nError = ERROR_SUCCESS;
    // Listing a key that has no values still reports success through nError.
    RegistryListValues(HKEY_LOCAL_MACHINE, c.strKey, &nError);
    EXPECT_EQ(nError, nMissing);
    // Delete runs last so that the open and the listing still see the key.
    EXPECT_EQ(RegistryDeleteKey(HKEY_LOCAL_MACHINE, c.strKey), nMissing);
}

// A component may be 255 characters, and 256 is refused. A path may have 512 components, and 513
// is refused. Each instance is named after pszName.
INSTANTIATE_TEST_SUITE_P(
    Keys, RegistryLimits,
    ::testing::Values(LimitCase{"Component255", std::u16string(255, u'k'), ERROR_SUCCESS},
                      LimitCase{"Component256", std::u16string(256, u'k'), static_cast<LONG>(ERROR_INVALID_PARAMETER)},
                      LimitCase{"Depth512", Nested(512, 1), ERROR_SUCCESS},
                      LimitCase{"Depth513", Nested(513, 1), static_cast<LONG>(ERROR_INVALID_PARAMETER)}),
    [](const auto& info) { return std::string(info.param.pszName); });

// Depth counts from the hive also through a handle of a deep key.
TEST_F(RegistryTest, DepthCountsThroughHandles)
{
    // 500 levels of "kk" under the hive. Twelve more make 512 and are allowed; thirteen make 513
    // and are refused, so the limit counts from the hive, not from the handle.
    HKEY hDeep = Create(HKEY_CURRENT_USER, Nested(500, 2).c_str());
    ASSERT_NE(hDeep, nullptr);
    HKEY hKey = nullptr;
    EXPECT_EQ(RegCreateKeyExW(hDeep, Nested(12, 2).c_str(), 0, nullptr, 0, 0, nullptr, &hKey, nullptr), ERROR_SUCCESS);
    // The created handle is recorded so TearDown closes it.
    m_keys.push_back(hKey);
    EXPECT_EQ(RegCreateKeyExW(hDeep, Nested(13, 2).c_str(), 0, nullptr, 0, 0, nullptr, &hKey, nullptr),
              static_cast<LONG>(ERROR_INVALID_PARAMETER));
}

TEST_F(RegistryTest, ReadingAMissingRegistryCreatesNothing)
{
    HKEY hKey = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Volume", 0, 0, &hKey),
              static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    DWORD cbData = 0;
    // Querying a value on the hive root before any database exists gives "not found".
    EXPECT_EQ(RegQueryValueExW(HKEY_CURRENT_USER, u"Volume", nullptr, nullptr, nullptr, &cbData),
              static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    // nError starts as ERROR_CANTOPEN, so the check below shows that the call wrote success into
    // it.
    LONG nError = ERROR_CANTOPEN;
    EXPECT_TRUE(RegistryListValues(nullptr, u"", &nError).empty());
    EXPECT_EQ(nError, ERROR_SUCCESS);
    // None of the reads above created the database file.
    EXPECT_FALSE(fs::exists(RootFolder() + "/registry.db"));
}

// A value on a hive's own root, and a handle to a key that another program
// deleted and made again: the handle stays on the deleted key.
TEST_F(RegistryTest, HiveRootsAndRecreatedKeys)
{
    // A value can sit on the hive itself. It is read back as "top" and listed with an empty key
    // path.
    ASSERT_EQ(SetDword(HKEY_CURRENT_USER, u"Top", 5), ERROR_SUCCESS);
    EXPECT_EQ(Read(HKEY_CURRENT_USER, u"top")->second, std::string("\x05\0\0\0", 4));
    const std::vector<RegistryValue> values = RegistryListValues(HKEY_CURRENT_USER, u"");
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].strKey, u"");
    // hOld refers to the first A\B. After A is deleted and A\B is made again, the old handle still
    // gets ERROR_KEY_DELETED.
    HKEY hOld = Create(HKEY_CURRENT_USER, u"A\\B");
    ASSERT_EQ(RegistryDeleteKey(HKEY_CURRENT_USER, u"A"), ERROR_SUCCESS);
    Create(HKEY_CURRENT_USER, u"A\\B");
    EXPECT_EQ(SetDword(hOld, u"v", 1), static_cast<LONG>(ERROR_KEY_DELETED));
}

// A database of the older layout (every key stored with its full path)
// moves to the present one on first use, values and spellings kept.
TEST_F(RegistryTest, OldLayoutIsCarriedOver)
{
    sqlite3* pOld = nullptr;
    ASSERT_EQ(sqlite3_open((RootFolder() + "/registry.db").c_str(), &pOld), SQLITE_OK);
    // Builds the older schema, where every key and value row holds its full lower-cased path and
    // its original spelling. Type 4 is REG_DWORD and type 1 is REG_SZ.
    ASSERT_EQ(sqlite3_exec(pOld,
                           "CREATE TABLE keys(hive TEXT NOT NULL, key TEXT NOT NULL, spelled TEXT NOT NULL,"
                           " PRIMARY KEY(hive, key));"
                           "CREATE TABLE vals(hive TEXT NOT NULL, key TEXT NOT NULL, name TEXT NOT NULL,"
                           " spelled TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL,"
                           " PRIMARY KEY(hive, key, name));"
                           "INSERT INTO keys VALUES('HKCU','controlpanel','ControlPanel'),"
                           " ('HKCU','controlpanel\\volume','ControlPanel\\Volume'),"
                           " ('HKLM','software\\kelvar\\product','SOFTWARE\\KELVAR\\PRODUCT');"
                           "INSERT INTO vals VALUES('HKCU','controlpanel\\volume','bakvol','BakVol',4,x'08000000'),"
                           " ('HKLM','software\\kelvar\\product','modelid','MODELID',1,x'58005200');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(pOld);
    HKEY hKey = nullptr;
    // The first call carries the data over. Yet another spelling then finds the moved key, with
    // its bytes kept.
    ASSERT_EQ(Open(HKEY_CURRENT_USER, u"controlpanel\\VOLUME", &hKey), ERROR_SUCCESS);
    EXPECT_EQ(Read(hKey, u"BakVol")->second, std::string("\x08\0\0\0", 4));
    // The keys without values add no entries. The HKCU value comes first and keeps the spelling
    // from the old spelled column.
    const std::vector<RegistryValue> values = RegistryListValues(nullptr, u"");
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].strKey, u"ControlPanel\\Volume");
    EXPECT_EQ(values[1].strKey, u"SOFTWARE\\KELVAR\\PRODUCT");
    EXPECT_EQ(values[1].strName, u"MODELID");
    // The blob x'58005200' comes back as the four bytes X, NUL, R, NUL.
    EXPECT_EQ(values[1].bytes, std::string("X\0R\0", 4));
}

} // namespace
