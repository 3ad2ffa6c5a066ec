// The registry over one SQLite database in the device root. Every program of
// the terminal opens the same file at the same time, so the database runs in
// WAL mode (readers never wait for a writer), with full syncs (a value that a
// call reported as written survives a power cut) and a busy timeout (a writer
// waits for another writer instead of failing at once). Every write is one
// IMMEDIATE transaction: it either commits or the call reports failure.
//
// Layout: keys(hive, key, spelled) and vals(hive, key, name, spelled, type,
// data). "key" and "name" are folded (ASCII letters in lower case) for the
// case-insensitive compare; "spelled" keeps the spelling of the first
// creation; "data" holds the exact bytes the writer gave. Values are only ever
// bound as parameters, never written into the SQL text.
#include "platform/registry.h"

#include <sqlite3.h>
#include <unistd.h>

#include <mutex>
#include <optional>
#include <set>

#include "platform/files.h"
#include "platform/kernel_object.h"
#include "platform/services.h"
#include "platform/text.h"

namespace {

constexpr const char* kDatabaseName = "/registry.db";

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS keys(hive TEXT NOT NULL, key TEXT NOT NULL, spelled TEXT NOT NULL,"
    " PRIMARY KEY(hive, key));"
    "CREATE TABLE IF NOT EXISTS vals(hive TEXT NOT NULL, key TEXT NOT NULL, name TEXT NOT NULL,"
    " spelled TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(hive, key, name));";

// A key as a handle names it: its hive, its folded path and its spelling.
// The path of a hive's own root is empty.
struct KeyPath {
    std::string strHive;
    std::string strFolded;
    std::string strSpelled;
};

struct OpenKey : KeyPath {};

// One connection per process, shared by its threads under this lock; the
// handles handed out are remembered so that a stale or foreign handle is
// refused instead of being followed.
std::mutex g_mutex;
sqlite3* g_pDatabase = nullptr;
std::string g_strDatabasePath;
pid_t g_nDatabasePid = 0;
bool g_bDatabaseSuspect = false;
int g_nBusyTimeout = 5000;
std::set<const OpenKey*> g_openKeys;

const char* HiveName(HKEY hKey)
{
    if (hKey == HKEY_CLASSES_ROOT) return "HKCR";
    if (hKey == HKEY_CURRENT_USER) return "HKCU";
    if (hKey == HKEY_LOCAL_MACHINE) return "HKLM";
    if (hKey == HKEY_USERS) return "HKU";
    return nullptr;
}

std::string Fold(std::string str)
{
    for (char& ch : str) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + ('a' - 'A'));
    }
    return str;
}

// "\SOFTWARE\MMS\GiNi", "SOFTWARE\MMS\GiNi\" and "SOFTWARE\\MMS\GiNi" name the
// same key: empty components are dropped.
std::vector<std::string> SplitKey(const WCHAR* pszSubKey)
{
    std::vector<std::string> parts;
    if (pszSubKey == nullptr) return parts;
    std::u16string part;
    for (const WCHAR* p = pszSubKey;; ++p) {
        if (*p == u'\\' || *p == 0) {
            if (!part.empty()) parts.push_back(WideToUtf8(part));
            part.clear();
            if (*p == 0) break;
        } else {
            part.push_back(*p);
        }
    }
    return parts;
}

std::string Join(const std::string& strBase, const std::string& strPart)
{
    return strBase.empty() ? strPart : strBase + "\\" + strPart;
}

// The key a handle stands for; nullopt for a handle that is not one of ours.
std::optional<KeyPath> BaseOf(HKEY hKey)
{
    if (const char* pszHive = HiveName(hKey)) return KeyPath{pszHive, "", ""};
    auto* pKey = reinterpret_cast<const OpenKey*>(hKey);
    if (g_openKeys.count(pKey) == 0) return std::nullopt;
    return *pKey;
}

void Report(const std::string& strWhat, sqlite3* pDatabase)
{
    std::string strLine = "Registry: " + strWhat;
    if (pDatabase != nullptr) strLine += std::string(" (") + sqlite3_errmsg(pDatabase) + ")";
    if (IDebugChannel* pDebug = Platform().pDebug) pDebug->Write(Utf8ToWide(strLine + "\r\n"));
}

// The terminal's error number for a failed database step; dwDefault tells
// what was being done (opening, reading, writing).
LONG ErrorFor(int nResult, DWORD dwDefault)
{
    switch (nResult & 0xFF) {
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return static_cast<LONG>(ERROR_ACCESS_DENIED);
    case SQLITE_FULL:
        return static_cast<LONG>(ERROR_DISK_FULL);
    case SQLITE_NOMEM:
        return static_cast<LONG>(ERROR_NOT_ENOUGH_MEMORY);
    default:
        return static_cast<LONG>(dwDefault);
    }
}

class Statement {
public:
    Statement(sqlite3* pDatabase, const char* pszSql)
    {
        m_nResult = sqlite3_prepare_v2(pDatabase, pszSql, -1, &m_pStatement, nullptr);
        m_bPrepared = m_nResult == SQLITE_OK && m_pStatement != nullptr;
    }
    ~Statement() { sqlite3_finalize(m_pStatement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Prepared() const { return m_bPrepared; }

    Statement& Bind(int nIndex, const std::string& str)
    {
        if (Prepared())
            sqlite3_bind_text(m_pStatement, nIndex, str.data(), static_cast<int>(str.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& BindNull(int nIndex)
    {
        if (Prepared()) sqlite3_bind_null(m_pStatement, nIndex);
        return *this;
    }
    Statement& BindInt(int nIndex, std::int64_t nValue)
    {
        if (Prepared()) sqlite3_bind_int64(m_pStatement, nIndex, nValue);
        return *this;
    }
    Statement& BindBlob(int nIndex, const void* pData, DWORD cbData)
    {
        // A zero-length blob must still be a blob, not NULL.
        if (Prepared())
            sqlite3_bind_blob(m_pStatement, nIndex, cbData ? pData : "", static_cast<int>(cbData), SQLITE_TRANSIENT);
        return *this;
    }

    // SQLITE_ROW, SQLITE_DONE or an error.
    int Step()
    {
        if (Prepared()) m_nResult = sqlite3_step(m_pStatement);
        return m_nResult;
    }

    std::string Text(int nColumn) const
    {
        const auto* p = sqlite3_column_text(m_pStatement, nColumn);
        return p ? std::string(reinterpret_cast<const char*>(p),
                               static_cast<size_t>(sqlite3_column_bytes(m_pStatement, nColumn)))
                 : std::string();
    }
    std::int64_t Int(int nColumn) const { return sqlite3_column_int64(m_pStatement, nColumn); }
    std::string Blob(int nColumn) const
    {
        const void* p = sqlite3_column_blob(m_pStatement, nColumn);
        const int nBytes = sqlite3_column_bytes(m_pStatement, nColumn);
        return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(nBytes)) : std::string();
    }

private:
    sqlite3_stmt* m_pStatement = nullptr;
    int m_nResult = SQLITE_OK;
    bool m_bPrepared = false;
};

void CloseDatabase()
{
    if (g_pDatabase != nullptr) sqlite3_close_v2(g_pDatabase);
    g_pDatabase = nullptr;
    g_strDatabasePath.clear();
    g_bDatabaseSuspect = false;
}

// The connection for the current device root, opened on first use. A child
// made by fork must never use its parent's connection (SQLite's locks belong
// to the process): it drops it unclosed and opens its own.
sqlite3* Database(LONG* pError)
{
    const std::string strPath = GetDeviceRoot() + kDatabaseName;
    if (g_pDatabase != nullptr && g_nDatabasePid != ::getpid()) {
        g_pDatabase = nullptr;
        g_strDatabasePath.clear();
    }
    if (g_pDatabase != nullptr && g_strDatabasePath == strPath && !g_bDatabaseSuspect) return g_pDatabase;
    CloseDatabase();

    sqlite3* pDatabase = nullptr;
    int nResult = sqlite3_open_v2(strPath.c_str(), &pDatabase,
                                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (nResult == SQLITE_OK) {
        sqlite3_busy_timeout(pDatabase, g_nBusyTimeout);
        nResult =
            sqlite3_exec(pDatabase, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
    }
    if (nResult == SQLITE_OK) nResult = sqlite3_exec(pDatabase, kSchema, nullptr, nullptr, nullptr);
    if (nResult != SQLITE_OK) {
        Report("cannot open " + strPath, pDatabase);
        sqlite3_close_v2(pDatabase);
        *pError = ErrorFor(nResult, ERROR_CANTOPEN);
        return nullptr;
    }
    g_pDatabase = pDatabase;
    g_strDatabasePath = strPath;
    g_nDatabasePid = ::getpid();
    return pDatabase;
}

// A failed step: one debug line, and a connection that may be broken (a
// corrupt or replaced file) is dropped at the next call, which opens afresh;
// not here, where statements of the failed call still use it.
LONG Fail(const std::string& strWhat, int nResult, DWORD dwDefault)
{
    Report(strWhat, g_pDatabase);
    const int nPrimary = nResult & 0xFF;
    if (nPrimary != SQLITE_BUSY && nPrimary != SQLITE_LOCKED) g_bDatabaseSuspect = true;
    return ErrorFor(nResult, dwDefault);
}

// An IMMEDIATE transaction takes the write lock at its start, so a writer
// waits in the busy handler instead of failing when it upgrades a read.
class WriteTransaction {
public:
    explicit WriteTransaction(sqlite3* pDatabase) : m_pDatabase(pDatabase)
    {
        m_nResult = sqlite3_exec(pDatabase, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        m_bOpen = m_nResult == SQLITE_OK;
    }
    ~WriteTransaction()
    {
        if (m_bOpen) sqlite3_exec(m_pDatabase, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    bool Begun() const { return m_bOpen; }
    int Result() const { return m_nResult; }
    int Commit()
    {
        m_nResult = sqlite3_exec(m_pDatabase, "COMMIT", nullptr, nullptr, nullptr);
        if (m_nResult == SQLITE_OK) m_bOpen = false;
        return m_nResult;
    }

private:
    sqlite3* m_pDatabase;
    int m_nResult;
    bool m_bOpen;
};

std::string Describe(const KeyPath& key, const std::string& strName = std::string())
{
    std::string str = key.strHive;
    if (!key.strSpelled.empty()) str += "\\" + key.strSpelled;
    if (!strName.empty()) str += " \"" + strName + "\"";
    return str;
}

// The spelling of an existing key; nullopt when it is missing, or *pnResult
// holds the failing step. A hive's root always exists.
std::optional<std::string> FindKey(sqlite3* pDatabase, const std::string& strHive, const std::string& strFolded,
                                   int* pnResult)
{
    *pnResult = SQLITE_OK;
    if (strFolded.empty()) return std::string();
    Statement select(pDatabase, "SELECT spelled FROM keys WHERE hive = ?1 AND key = ?2");
    select.Bind(1, strHive).Bind(2, strFolded);
    const int nResult = select.Step();
    if (nResult == SQLITE_ROW) return select.Text(0);
    if (nResult != SQLITE_DONE) *pnResult = nResult;
    return std::nullopt;
}

HKEY NewHandle(const KeyPath& key)
{
    auto* pKey = new OpenKey{key};
    g_openKeys.insert(pKey);
    return reinterpret_cast<HKEY>(pKey);
}

std::string ValueName(const WCHAR* pszValue) { return pszValue ? WideToUtf8(pszValue) : std::string(); }

} // namespace

void RegistrySetBusyTimeout(int nMilliseconds)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_nBusyTimeout = nMilliseconds;
    if (g_pDatabase != nullptr) sqlite3_busy_timeout(g_pDatabase, nMilliseconds);
}

HKEY RegistryHiveByName(const std::string& strName)
{
    const std::string strFolded = Fold(strName);
    if (strFolded == "hklm" || strFolded == "hkey_local_machine") return HKEY_LOCAL_MACHINE;
    if (strFolded == "hkcu" || strFolded == "hkey_current_user") return HKEY_CURRENT_USER;
    if (strFolded == "hkcr" || strFolded == "hkey_classes_root") return HKEY_CLASSES_ROOT;
    if (strFolded == "hku" || strFolded == "hkey_users") return HKEY_USERS;
    return nullptr;
}

LONG RegOpenKeyExW(HKEY hRoot, const WCHAR* pszSubKey, DWORD, DWORD, HKEY* phKey)
{
    if (phKey == nullptr) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    *phKey = nullptr;
    std::lock_guard<std::mutex> lock(g_mutex);
    std::optional<KeyPath> base = BaseOf(hRoot);
    if (!base) return static_cast<LONG>(ERROR_INVALID_HANDLE);
    KeyPath key = *base;
    for (const std::string& strPart : SplitKey(pszSubKey)) {
        key.strFolded = Join(key.strFolded, Fold(strPart));
        key.strSpelled = Join(key.strSpelled, strPart);
    }
    if (!key.strFolded.empty()) {
        LONG nError = ERROR_SUCCESS;
        sqlite3* pDatabase = Database(&nError);
        if (pDatabase == nullptr) return nError;
        int nResult = SQLITE_OK;
        std::optional<std::string> strSpelled = FindKey(pDatabase, key.strHive, key.strFolded, &nResult);
        if (nResult != SQLITE_OK) return Fail("cannot read " + Describe(key), nResult, ERROR_CANTREAD);
        if (!strSpelled) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
        key.strSpelled = *strSpelled;
    }
    *phKey = NewHandle(key);
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExW(HKEY hRoot, const WCHAR* pszSubKey, DWORD, WCHAR*, DWORD, DWORD, void*, HKEY* phKey,
                     DWORD* pdwDisposition)
{
    if (phKey == nullptr) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    *phKey = nullptr;
    std::lock_guard<std::mutex> lock(g_mutex);
    std::optional<KeyPath> base = BaseOf(hRoot);
    if (!base) return static_cast<LONG>(ERROR_INVALID_HANDLE);
    const std::vector<std::string> parts = SplitKey(pszSubKey);
    KeyPath key = *base;
    DWORD dwDisposition = REG_OPENED_EXISTING_KEY;
    if (!parts.empty()) {
        LONG nError = ERROR_SUCCESS;
        sqlite3* pDatabase = Database(&nError);
        if (pDatabase == nullptr) return nError;
        WriteTransaction transaction(pDatabase);
        if (!transaction.Begun()) return Fail("cannot write " + Describe(key), transaction.Result(), ERROR_CANTWRITE);
        // Each missing key on the way is created, spelled as this call spells it.
        for (const std::string& strPart : parts) {
            key.strFolded = Join(key.strFolded, Fold(strPart));
            int nResult = SQLITE_OK;
            std::optional<std::string> strSpelled = FindKey(pDatabase, key.strHive, key.strFolded, &nResult);
            if (nResult != SQLITE_OK) return Fail("cannot read " + Describe(key), nResult, ERROR_CANTREAD);
            if (strSpelled) {
                key.strSpelled = *strSpelled;
                dwDisposition = REG_OPENED_EXISTING_KEY;
                continue;
            }
            key.strSpelled = Join(key.strSpelled, strPart);
            Statement insert(pDatabase, "INSERT INTO keys(hive, key, spelled) VALUES(?1, ?2, ?3)");
            insert.Bind(1, key.strHive).Bind(2, key.strFolded).Bind(3, key.strSpelled);
            nResult = insert.Step();
            if (nResult != SQLITE_DONE) return Fail("cannot write " + Describe(key), nResult, ERROR_CANTWRITE);
            dwDisposition = REG_CREATED_NEW_KEY;
        }
        const int nResult = transaction.Commit();
        if (nResult != SQLITE_OK) return Fail("cannot write " + Describe(key), nResult, ERROR_CANTWRITE);
    }
    if (pdwDisposition != nullptr) *pdwDisposition = dwDisposition;
    *phKey = NewHandle(key);
    return ERROR_SUCCESS;
}

// The key a handle names and the open database, for the value operations.
LONG OpenValueKey(HKEY hKey, KeyPath* pKey, sqlite3** ppDatabase)
{
    std::optional<KeyPath> key = BaseOf(hKey);
    if (!key) return static_cast<LONG>(ERROR_INVALID_HANDLE);
    LONG nError = ERROR_SUCCESS;
    *ppDatabase = Database(&nError);
    if (*ppDatabase == nullptr) return nError;
    *pKey = *key;
    return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY hKey, const WCHAR* pszValue, DWORD*, DWORD* pdwType, BYTE* pData, DWORD* pcbData)
{
    // A buffer without its size cannot be filled safely.
    if (pData != nullptr && pcbData == nullptr) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::mutex> lock(g_mutex);
    KeyPath key;
    sqlite3* pDatabase = nullptr;
    if (const LONG nError = OpenValueKey(hKey, &key, &pDatabase); nError != ERROR_SUCCESS) return nError;
    const std::string strName = ValueName(pszValue);
    Statement select(pDatabase, "SELECT type, data FROM vals WHERE hive = ?1 AND key = ?2 AND name = ?3");
    select.Bind(1, key.strHive).Bind(2, key.strFolded).Bind(3, Fold(strName));
    const int nResult = select.Step();
    if (nResult == SQLITE_DONE) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    if (nResult != SQLITE_ROW) return Fail("cannot read " + Describe(key, strName), nResult, ERROR_CANTREAD);
    const std::string data = select.Blob(1);
    if (pdwType != nullptr) *pdwType = static_cast<DWORD>(select.Int(0));
    const DWORD cbNeeded = static_cast<DWORD>(data.size());
    if (pData == nullptr) {
        if (pcbData != nullptr) *pcbData = cbNeeded;
        return ERROR_SUCCESS;
    }
    if (*pcbData < cbNeeded) {
        *pcbData = cbNeeded;
        return static_cast<LONG>(ERROR_MORE_DATA);
    }
    std::copy(data.begin(), data.end(), pData);
    *pcbData = cbNeeded;
    return ERROR_SUCCESS;
}

LONG RegSetValueExW(HKEY hKey, const WCHAR* pszValue, DWORD, DWORD dwType, const BYTE* pData, DWORD cbData)
{
    if (pData == nullptr && cbData > 0) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::mutex> lock(g_mutex);
    KeyPath key;
    sqlite3* pDatabase = nullptr;
    if (const LONG nError = OpenValueKey(hKey, &key, &pDatabase); nError != ERROR_SUCCESS) return nError;
    const std::string strName = ValueName(pszValue);
    const std::string strWhat = "cannot write " + Describe(key, strName);
    WriteTransaction transaction(pDatabase);
    if (!transaction.Begun()) return Fail(strWhat, transaction.Result(), ERROR_CANTWRITE);
    int nResult = SQLITE_OK;
    const bool bKeyExists = FindKey(pDatabase, key.strHive, key.strFolded, &nResult).has_value();
    if (nResult != SQLITE_OK) return Fail(strWhat, nResult, ERROR_CANTWRITE);
    if (!bKeyExists) return static_cast<LONG>(ERROR_KEY_DELETED);
    Statement upsert(pDatabase,
                     "INSERT INTO vals(hive, key, name, spelled, type, data) VALUES(?1, ?2, ?3, ?4, ?5, ?6)"
                     " ON CONFLICT(hive, key, name) DO UPDATE SET type = excluded.type, data = excluded.data");
    upsert.Bind(1, key.strHive).Bind(2, key.strFolded).Bind(3, Fold(strName)).Bind(4, strName);
    upsert.BindInt(5, dwType).BindBlob(6, pData, cbData);
    nResult = upsert.Step();
    if (nResult != SQLITE_DONE) return Fail(strWhat, nResult, ERROR_CANTWRITE);
    nResult = transaction.Commit();
    if (nResult != SQLITE_OK) return Fail(strWhat, nResult, ERROR_CANTWRITE);
    return ERROR_SUCCESS;
}

LONG RegDeleteValueW(HKEY hKey, const WCHAR* pszValue)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    KeyPath key;
    sqlite3* pDatabase = nullptr;
    if (const LONG nError = OpenValueKey(hKey, &key, &pDatabase); nError != ERROR_SUCCESS) return nError;
    const std::string strName = ValueName(pszValue);
    Statement remove(pDatabase, "DELETE FROM vals WHERE hive = ?1 AND key = ?2 AND name = ?3");
    remove.Bind(1, key.strHive).Bind(2, key.strFolded).Bind(3, Fold(strName));
    const int nResult = remove.Step();
    if (nResult != SQLITE_DONE) return Fail("cannot delete " + Describe(key, strName), nResult, ERROR_CANTWRITE);
    return sqlite3_changes(pDatabase) > 0 ? ERROR_SUCCESS : static_cast<LONG>(ERROR_FILE_NOT_FOUND);
}

LONG RegCloseKey(HKEY hKey)
{
    if (HiveName(hKey) != nullptr) return ERROR_SUCCESS;
    std::lock_guard<std::mutex> lock(g_mutex);
    auto* pKey = reinterpret_cast<const OpenKey*>(hKey);
    if (g_openKeys.erase(pKey) == 0) return static_cast<LONG>(ERROR_INVALID_HANDLE);
    delete pKey;
    return ERROR_SUCCESS;
}

std::vector<RegistryValue> RegistryListValues(HKEY hRoot, const std::u16string& strKeyPrefix, LONG* pnError)
{
    LONG nUnused = ERROR_SUCCESS;
    LONG& nError = pnError ? *pnError : nUnused;
    nError = ERROR_SUCCESS;
    std::vector<RegistryValue> values;
    std::lock_guard<std::mutex> lock(g_mutex);
    std::optional<KeyPath> base;
    if (hRoot != nullptr) {
        base = BaseOf(hRoot);
        if (!base) {
            nError = static_cast<LONG>(ERROR_INVALID_HANDLE);
            return values;
        }
    }
    std::string strFolded = base ? base->strFolded : std::string();
    for (const std::string& strPart : SplitKey(strKeyPrefix.c_str())) strFolded = Join(strFolded, Fold(strPart));
    sqlite3* pDatabase = Database(&nError);
    if (pDatabase == nullptr) return values;
    // The key itself and the keys below it ("a\b" is below "a", "ab" is not).
    Statement select(pDatabase, "SELECT v.hive, k.spelled, v.spelled, v.type, v.data FROM vals v"
                                " LEFT JOIN keys k ON k.hive = v.hive AND k.key = v.key"
                                " WHERE (?1 IS NULL OR v.hive = ?1)"
                                " AND (?2 = '' OR v.key = ?2 OR substr(v.key, 1, length(?2) + 1) = ?2 || '\\')"
                                " ORDER BY v.hive, v.key, v.name");
    if (base)
        select.Bind(1, base->strHive);
    else
        select.BindNull(1);
    select.Bind(2, strFolded);
    int nResult;
    while ((nResult = select.Step()) == SQLITE_ROW) {
        RegistryValue value;
        value.strHive = select.Text(0);
        value.strKey = Utf8ToWide(select.Text(1));
        value.strName = Utf8ToWide(select.Text(2));
        value.dwType = static_cast<DWORD>(select.Int(3));
        value.bytes = select.Blob(4);
        values.push_back(std::move(value));
    }
    if (nResult != SQLITE_DONE) {
        nError = Fail("cannot list the values", nResult, ERROR_CANTREAD);
        values.clear();
    }
    return values;
}

LONG RegistryDeleteKey(HKEY hRoot, const std::u16string& strKey)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::optional<KeyPath> key = BaseOf(hRoot);
    if (!key) return static_cast<LONG>(ERROR_INVALID_HANDLE);
    for (const std::string& strPart : SplitKey(strKey.c_str())) {
        key->strFolded = Join(key->strFolded, Fold(strPart));
        key->strSpelled = Join(key->strSpelled, strPart);
    }
    // A hive itself is never deleted.
    if (key->strFolded.empty()) return static_cast<LONG>(ERROR_ACCESS_DENIED);
    LONG nError = ERROR_SUCCESS;
    sqlite3* pDatabase = Database(&nError);
    if (pDatabase == nullptr) return nError;
    const std::string strWhat = "cannot delete " + Describe(*key);
    WriteTransaction transaction(pDatabase);
    if (!transaction.Begun()) return Fail(strWhat, transaction.Result(), ERROR_CANTWRITE);
    int nResult = SQLITE_OK;
    const bool bExists = FindKey(pDatabase, key->strHive, key->strFolded, &nResult).has_value();
    if (nResult != SQLITE_OK) return Fail(strWhat, nResult, ERROR_CANTWRITE);
    if (!bExists) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    for (const char* pszSql :
         {"DELETE FROM vals WHERE hive = ?1 AND (key = ?2 OR substr(key, 1, length(?2) + 1) = ?2 || '\\')",
          "DELETE FROM keys WHERE hive = ?1 AND (key = ?2 OR substr(key, 1, length(?2) + 1) = ?2 || '\\')"}) {
        Statement remove(pDatabase, pszSql);
        remove.Bind(1, key->strHive).Bind(2, key->strFolded);
        nResult = remove.Step();
        if (nResult != SQLITE_DONE) return Fail(strWhat, nResult, ERROR_CANTWRITE);
    }
    nResult = transaction.Commit();
    if (nResult != SQLITE_OK) return Fail(strWhat, nResult, ERROR_CANTWRITE);
    return ERROR_SUCCESS;
}
