// The registry over one SQLite database in the device root. Every program of
// the terminal opens the same file at the same time, so the database runs in
// WAL mode (readers never wait for a writer), with full syncs (a value that a
// call reported as written survives a power cut) and a busy timeout (a writer
// waits for another writer instead of failing at once). Every write is one
// IMMEDIATE transaction: it either commits or the call reports failure.
//
// Layout: regkeys(id, parent, name, spelled) holds one row per key, named by
// its own component under its parent's id (a hive's root is a key under
// parent 0 named after the hive), so a key costs the same space at any depth;
// vals(key, name, spelled, type, data) holds the values by their key's id.
// "name" is folded (ASCII letters in lower case) for the case-insensitive
// compare; "spelled" keeps the spelling of the first creation; "data" holds
// the exact bytes the writer gave. Values are only ever bound as parameters,
// never written into the SQL text.
//
// Reading never writes: a missing database reads as an empty registry and is
// not created, and a device root that may not be written (a read-only file
// system) is read through a read-only connection.
#include "platform/registry.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>

#include "platform/files.h"
#include "platform/kernel_object.h"
#include "platform/services.h"
#include "platform/text.h"

namespace {

constexpr const char* kDatabaseName = "/registry.db";

// The terminal's limits: a key name component of at most 255 characters and
// keys nested at most 512 deep; past them a call fails with error 87.
constexpr size_t kMaxComponent = 255;
constexpr size_t kMaxDepth = 512;

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS regkeys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL, name TEXT NOT "
    "NULL,"
    " spelled TEXT NOT NULL, UNIQUE(parent, name));"
    "CREATE TABLE IF NOT EXISTS vals(key INTEGER NOT NULL, name TEXT NOT NULL, spelled TEXT NOT NULL,"
    " type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(key, name));";

// A key as a handle names it: its hive, its id (0 for a hive's root, looked
// up when used), its spelled path below the hive and its depth.
struct KeyPath {
    std::string strHive;
    sqlite3_int64 nId = 0;
    std::string strSpelled;
    size_t nDepth = 0;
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
bool g_bDatabaseReadOnly = false;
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
// same key: empty components are dropped. False when a component is longer
// than the terminal allows.
bool SplitKey(const WCHAR* pszSubKey, std::vector<std::string>* pParts)
{
    pParts->clear();
    if (pszSubKey == nullptr) return true;
    std::u16string part;
    for (const WCHAR* p = pszSubKey;; ++p) {
        if (*p == u'\\' || *p == 0) {
            if (part.size() > kMaxComponent) return false;
            if (!part.empty()) pParts->push_back(WideToUtf8(part));
            part.clear();
            if (*p == 0) break;
        } else {
            part.push_back(*p);
        }
    }
    return true;
}

std::string Join(const std::string& strBase, const std::string& strPart)
{
    return strBase.empty() ? strPart : strBase + "\\" + strPart;
}

// The key a handle stands for; nullopt for a handle that is not one of ours.
std::optional<KeyPath> BaseOf(HKEY hKey)
{
    if (const char* pszHive = HiveName(hKey)) return KeyPath{pszHive, 0, "", 0};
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
    g_bDatabaseReadOnly = false;
}

// Databases written before keys were stored by component held each key's
// full path; their keys and values move to the present layout once.
int MigrateOldLayout(sqlite3* pDatabase);

enum class Access { Read, Write };

int OpenReadOnly(const std::string& strPath, bool bImmutable, sqlite3** ppDatabase)
{
    // The path as a URI: the characters a URI gives a meaning are escaped.
    std::string strUri = "file:";
    for (char ch : strPath) {
        if (ch == '%' || ch == '?' || ch == '#') {
            char szEscape[4];
            std::snprintf(szEscape, sizeof szEscape, "%%%02X", static_cast<unsigned char>(ch));
            strUri += szEscape;
        } else {
            strUri += ch;
        }
    }
    if (bImmutable) strUri += "?immutable=1";
    int nResult = sqlite3_open_v2(strUri.c_str(), ppDatabase,
                                  SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    if (nResult == SQLITE_OK)
        nResult = sqlite3_exec(*ppDatabase, "SELECT count(*) FROM regkeys", nullptr, nullptr, nullptr);
    return nResult;
}

// A program that ends closes its connection, so that its write-ahead log is
// folded into the database and removed (a root made read-only later then
// holds the whole registry in one file).
void CloseAtExit()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_pDatabase != nullptr && g_nDatabasePid == ::getpid()) CloseDatabase();
}

// The connection for the current device root, opened on first use. A child
// made by fork must never use its parent's connection (SQLite's locks belong
// to the process): it drops it unclosed and opens its own. For reading, a
// missing database is no error (null, *pError ERROR_FILE_NOT_FOUND) and a
// root that may not be written is read through a read-only connection.
sqlite3* Database(LONG* pError, Access access)
{
    const std::string strPath = GetDeviceRoot() + kDatabaseName;
    if (g_pDatabase != nullptr && g_nDatabasePid != ::getpid()) {
        g_pDatabase = nullptr;
        g_strDatabasePath.clear();
    }
    const bool bReuse = g_pDatabase != nullptr && g_strDatabasePath == strPath && !g_bDatabaseSuspect;
    if (bReuse && (access == Access::Read || !g_bDatabaseReadOnly)) return g_pDatabase;
    CloseDatabase();

    struct stat st;
    const bool bExists = ::lstat(strPath.c_str(), &st) == 0;
    if (access == Access::Read && !bExists) {
        *pError = static_cast<LONG>(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    const std::string strFolder = GetDeviceRoot();
    const bool bWritable = ::access(strFolder.c_str(), W_OK) == 0 && (!bExists || ::access(strPath.c_str(), W_OK) == 0);
    const bool bReadOnly = access == Access::Read && !bWritable;

    sqlite3* pDatabase = nullptr;
    int nResult;
    if (bReadOnly) {
        // A WAL left beside the database is read through its shared-memory
        // file when both exist; else nothing can change a database on a
        // read-only root: no locks or shared memory are needed (nor could
        // they be made).
        nResult = OpenReadOnly(strPath, false, &pDatabase);
        if (nResult != SQLITE_OK) {
            sqlite3_close_v2(pDatabase);
            pDatabase = nullptr;
            nResult = OpenReadOnly(strPath, true, &pDatabase);
        }
    } else {
        nResult = sqlite3_open_v2(strPath.c_str(), &pDatabase,
                                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (nResult == SQLITE_OK) {
            sqlite3_busy_timeout(pDatabase, g_nBusyTimeout);
            nResult =
                sqlite3_exec(pDatabase, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
        }
        if (nResult == SQLITE_OK) nResult = MigrateOldLayout(pDatabase);
        if (nResult == SQLITE_OK) nResult = sqlite3_exec(pDatabase, kSchema, nullptr, nullptr, nullptr);
    }
    if (nResult != SQLITE_OK) {
        Report("cannot open " + strPath, pDatabase);
        sqlite3_close_v2(pDatabase);
        *pError = ErrorFor(nResult, ERROR_CANTOPEN);
        return nullptr;
    }
    g_pDatabase = pDatabase;
    g_strDatabasePath = strPath;
    g_nDatabasePid = ::getpid();
    g_bDatabaseReadOnly = bReadOnly;
    static const bool s_bCloseAtExit = std::atexit(CloseAtExit) == 0;
    (void)s_bCloseAtExit;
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

// A child key by its folded name: its id and spelling, nullopt when it is
// missing (or *pnResult holds the failing step).
std::optional<std::pair<sqlite3_int64, std::string>> FindChild(sqlite3* pDatabase, sqlite3_int64 nParent,
                                                               const std::string& strFolded, int* pnResult)
{
    *pnResult = SQLITE_OK;
    Statement select(pDatabase, "SELECT id, spelled FROM regkeys WHERE parent = ?1 AND name = ?2");
    select.BindInt(1, nParent).Bind(2, strFolded);
    const int nResult = select.Step();
    if (nResult == SQLITE_ROW) return std::make_pair(select.Int(0), select.Text(1));
    if (nResult != SQLITE_DONE) *pnResult = nResult;
    return std::nullopt;
}

// A new key under nParent; 0 when the insert failed (*pnResult holds why).
sqlite3_int64 InsertKey(sqlite3* pDatabase, sqlite3_int64 nParent, const std::string& strSpelled, int* pnResult)
{
    Statement insert(pDatabase, "INSERT INTO regkeys(parent, name, spelled) VALUES(?1, ?2, ?3)");
    insert.BindInt(1, nParent).Bind(2, Fold(strSpelled)).Bind(3, strSpelled);
    *pnResult = insert.Step();
    if (*pnResult != SQLITE_DONE) return 0;
    *pnResult = SQLITE_OK;
    return sqlite3_last_insert_rowid(pDatabase);
}

// The id of a key, a hive's root included (looked up, or created when
// bCreate); 0 when it is missing.
sqlite3_int64 KeyId(sqlite3* pDatabase, const KeyPath& key, bool bCreate, int* pnResult)
{
    *pnResult = SQLITE_OK;
    if (key.nId != 0) return key.nId;
    const auto hive = FindChild(pDatabase, 0, Fold(key.strHive), pnResult);
    if (hive) return hive->first;
    if (*pnResult != SQLITE_OK || !bCreate) return 0;
    return InsertKey(pDatabase, 0, key.strHive, pnResult);
}

// Whether a key still exists (another program may have deleted it).
bool KeyExists(sqlite3* pDatabase, sqlite3_int64 nId, int* pnResult)
{
    *pnResult = SQLITE_OK;
    Statement select(pDatabase, "SELECT 1 FROM regkeys WHERE id = ?1");
    select.BindInt(1, nId);
    const int nResult = select.Step();
    if (nResult != SQLITE_ROW && nResult != SQLITE_DONE) *pnResult = nResult;
    return nResult == SQLITE_ROW;
}

// Follows the components below a key; false when one is missing (or
// *pnResult holds the failing step). The key receives the last one found.
bool Descend(sqlite3* pDatabase, const std::vector<std::string>& parts, KeyPath* pKey, int* pnResult)
{
    *pnResult = SQLITE_OK;
    if (parts.empty()) return true;
    sqlite3_int64 nId = KeyId(pDatabase, *pKey, false, pnResult);
    if (nId == 0) return false;
    for (const std::string& strPart : parts) {
        const auto child = FindChild(pDatabase, nId, Fold(strPart), pnResult);
        if (!child) return false;
        nId = child->first;
        pKey->strSpelled = Join(pKey->strSpelled, child->second);
        ++pKey->nDepth;
    }
    pKey->nId = nId;
    return true;
}

int MigrateOldLayout(sqlite3* pDatabase)
{
    bool bOld = false;
    {
        Statement probe(pDatabase, "SELECT 1 FROM pragma_table_info('keys') WHERE name = 'hive'");
        bOld = probe.Step() == SQLITE_ROW;
    }
    if (!bOld) return SQLITE_OK;
    WriteTransaction transaction(pDatabase);
    if (!transaction.Begun()) return transaction.Result();
    int nResult = sqlite3_exec(pDatabase, "ALTER TABLE keys RENAME TO old_keys; ALTER TABLE vals RENAME TO old_vals;",
                               nullptr, nullptr, nullptr);
    if (nResult == SQLITE_OK) nResult = sqlite3_exec(pDatabase, kSchema, nullptr, nullptr, nullptr);
    if (nResult != SQLITE_OK) return nResult;
    // Every old key by its spelled path, parents before children; then the
    // values under the ids of their keys.
    std::vector<std::pair<std::string, std::string>> keys; // hive, spelled path
    {
        Statement select(pDatabase, "SELECT hive, spelled FROM old_keys ORDER BY hive, length(key)");
        while ((nResult = select.Step()) == SQLITE_ROW) keys.emplace_back(select.Text(0), select.Text(1));
        if (nResult != SQLITE_DONE) return nResult;
    }
    for (const auto& [strHive, strPath] : keys) {
        KeyPath key{strHive, 0, "", 0};
        sqlite3_int64 nId = KeyId(pDatabase, key, true, &nResult);
        std::vector<std::string> parts;
        SplitKey(Utf8ToWide(strPath).c_str(), &parts);
        for (const std::string& strPart : parts) {
            if (nId == 0) return nResult;
            const auto child = FindChild(pDatabase, nId, Fold(strPart), &nResult);
            nId = child ? child->first : InsertKey(pDatabase, nId, strPart, &nResult);
        }
        if (nId == 0) return nResult;
        Statement copy(pDatabase, "INSERT INTO vals(key, name, spelled, type, data) SELECT ?1, name, spelled, type,"
                                  " data FROM old_vals WHERE hive = ?2 AND key = ?3");
        copy.BindInt(1, nId).Bind(2, strHive).Bind(3, Fold(strPath));
        if ((nResult = copy.Step()) != SQLITE_DONE) return nResult;
    }
    nResult = sqlite3_exec(pDatabase, "DROP TABLE old_keys; DROP TABLE old_vals;", nullptr, nullptr, nullptr);
    return nResult == SQLITE_OK ? transaction.Commit() : nResult;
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
    std::vector<std::string> parts;
    if (!SplitKey(pszSubKey, &parts) || base->nDepth + parts.size() > kMaxDepth)
        return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    KeyPath key = *base;
    if (!parts.empty()) {
        LONG nError = ERROR_SUCCESS;
        sqlite3* pDatabase = Database(&nError, Access::Read);
        if (pDatabase == nullptr) return nError;
        int nResult = SQLITE_OK;
        const bool bFound = Descend(pDatabase, parts, &key, &nResult);
        if (nResult != SQLITE_OK) return Fail("cannot read " + Describe(key), nResult, ERROR_CANTREAD);
        if (!bFound) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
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
    std::vector<std::string> parts;
    if (!SplitKey(pszSubKey, &parts) || base->nDepth + parts.size() > kMaxDepth)
        return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    KeyPath key = *base;
    DWORD dwDisposition = REG_OPENED_EXISTING_KEY;
    if (!parts.empty()) {
        LONG nError = ERROR_SUCCESS;
        sqlite3* pDatabase = Database(&nError, Access::Write);
        if (pDatabase == nullptr) return nError;
        WriteTransaction transaction(pDatabase);
        if (!transaction.Begun()) return Fail("cannot write " + Describe(key), transaction.Result(), ERROR_CANTWRITE);
        int nResult = SQLITE_OK;
        sqlite3_int64 nId = KeyId(pDatabase, key, true, &nResult);
        if (nId == 0 || (key.nId != 0 && !KeyExists(pDatabase, nId, &nResult))) {
            if (nResult != SQLITE_OK) return Fail("cannot write " + Describe(key), nResult, ERROR_CANTWRITE);
            return static_cast<LONG>(ERROR_KEY_DELETED);
        }
        // Each missing key on the way is created, spelled as this call spells it.
        for (const std::string& strPart : parts) {
            const auto child = FindChild(pDatabase, nId, Fold(strPart), &nResult);
            if (nResult != SQLITE_OK) return Fail("cannot read " + Describe(key), nResult, ERROR_CANTREAD);
            if (child) {
                nId = child->first;
                key.strSpelled = Join(key.strSpelled, child->second);
                dwDisposition = REG_OPENED_EXISTING_KEY;
            } else {
                key.strSpelled = Join(key.strSpelled, strPart);
                nId = InsertKey(pDatabase, nId, strPart, &nResult);
                if (nId == 0) return Fail("cannot write " + Describe(key), nResult, ERROR_CANTWRITE);
                dwDisposition = REG_CREATED_NEW_KEY;
            }
            ++key.nDepth;
        }
        key.nId = nId;
        nResult = transaction.Commit();
        if (nResult != SQLITE_OK) return Fail("cannot write " + Describe(key), nResult, ERROR_CANTWRITE);
    }
    if (pdwDisposition != nullptr) *pdwDisposition = dwDisposition;
    *phKey = NewHandle(key);
    return ERROR_SUCCESS;
}

// The key a handle names and the open database, for the value operations.
LONG OpenValueKey(HKEY hKey, KeyPath* pKey, sqlite3** ppDatabase, Access access)
{
    std::optional<KeyPath> key = BaseOf(hKey);
    if (!key) return static_cast<LONG>(ERROR_INVALID_HANDLE);
    LONG nError = ERROR_SUCCESS;
    *ppDatabase = Database(&nError, access);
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
    if (const LONG nError = OpenValueKey(hKey, &key, &pDatabase, Access::Read); nError != ERROR_SUCCESS) return nError;
    const std::string strName = ValueName(pszValue);
    int nResult = SQLITE_OK;
    const sqlite3_int64 nId = KeyId(pDatabase, key, false, &nResult);
    if (nResult != SQLITE_OK) return Fail("cannot read " + Describe(key, strName), nResult, ERROR_CANTREAD);
    Statement select(pDatabase, "SELECT type, data FROM vals WHERE key = ?1 AND name = ?2");
    select.BindInt(1, nId).Bind(2, Fold(strName));
    nResult = select.Step();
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
    if (const LONG nError = OpenValueKey(hKey, &key, &pDatabase, Access::Write); nError != ERROR_SUCCESS) return nError;
    const std::string strName = ValueName(pszValue);
    const std::string strWhat = "cannot write " + Describe(key, strName);
    WriteTransaction transaction(pDatabase);
    if (!transaction.Begun()) return Fail(strWhat, transaction.Result(), ERROR_CANTWRITE);
    int nResult = SQLITE_OK;
    const sqlite3_int64 nId = KeyId(pDatabase, key, true, &nResult);
    const bool bKeyExists = nId != 0 && (key.nId == 0 || KeyExists(pDatabase, nId, &nResult));
    if (nResult != SQLITE_OK) return Fail(strWhat, nResult, ERROR_CANTWRITE);
    if (!bKeyExists) return static_cast<LONG>(ERROR_KEY_DELETED);
    Statement upsert(pDatabase, "INSERT INTO vals(key, name, spelled, type, data) VALUES(?1, ?2, ?3, ?4, ?5)"
                                " ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data");
    upsert.BindInt(1, nId).Bind(2, Fold(strName)).Bind(3, strName);
    upsert.BindInt(4, dwType).BindBlob(5, pData, cbData);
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
    if (const LONG nError = OpenValueKey(hKey, &key, &pDatabase, Access::Write); nError != ERROR_SUCCESS) return nError;
    const std::string strName = ValueName(pszValue);
    int nResult = SQLITE_OK;
    const sqlite3_int64 nId = KeyId(pDatabase, key, false, &nResult);
    Statement remove(pDatabase, "DELETE FROM vals WHERE key = ?1 AND name = ?2");
    remove.BindInt(1, nId).Bind(2, Fold(strName));
    if (nResult == SQLITE_OK) nResult = remove.Step();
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

// The keys of a subtree with their hive, spelled and folded paths: every key
// below the start ids (a hive's root gives its paths without the hive).
constexpr const char* kSubtree =
    "WITH RECURSIVE tree(id, hive, spelled, folded) AS ("
    " SELECT k.id, r.spelled, ?2, ?3 FROM regkeys k JOIN regkeys r ON r.id = ?4 WHERE k.id = ?1"
    " UNION ALL SELECT c.id, t.hive, CASE WHEN t.spelled = '' THEN c.spelled ELSE t.spelled || '\\' || c.spelled END,"
    " CASE WHEN t.folded = '' THEN c.name ELSE t.folded || '\\' || c.name END"
    " FROM regkeys c JOIN tree t ON c.parent = t.id)";

std::vector<RegistryValue> RegistryListValues(HKEY hRoot, const std::u16string& strKeyPrefix, LONG* pnError)
{
    LONG nUnused = ERROR_SUCCESS;
    LONG& nError = pnError ? *pnError : nUnused;
    nError = ERROR_SUCCESS;
    std::vector<RegistryValue> values;
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<KeyPath> starts;
    std::vector<std::string> parts;
    if (!SplitKey(strKeyPrefix.c_str(), &parts) || parts.size() > kMaxDepth) {
        nError = static_cast<LONG>(ERROR_INVALID_PARAMETER);
        return values;
    }
    if (hRoot != nullptr) {
        std::optional<KeyPath> base = BaseOf(hRoot);
        if (!base) {
            nError = static_cast<LONG>(ERROR_INVALID_HANDLE);
            return values;
        }
        starts.push_back(*base);
    } else {
        for (HKEY hHive : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS})
            starts.push_back(*BaseOf(hHive));
    }
    sqlite3* pDatabase = Database(&nError, Access::Read);
    if (pDatabase == nullptr) {
        if (nError == static_cast<LONG>(ERROR_FILE_NOT_FOUND)) nError = ERROR_SUCCESS; // an empty registry
        return values;
    }
    std::sort(starts.begin(), starts.end(), [](const KeyPath& a, const KeyPath& b) { return a.strHive < b.strHive; });
    for (KeyPath key : starts) {
        int nResult = SQLITE_OK;
        const sqlite3_int64 nHive = KeyId(pDatabase, KeyPath{key.strHive, 0, "", 0}, false, &nResult);
        const bool bFound = nResult == SQLITE_OK && nHive != 0 && Descend(pDatabase, parts, &key, &nResult);
        if (bFound && key.nId == 0) key.nId = nHive;
        if (nResult == SQLITE_OK && bFound) {
            Statement select(pDatabase,
                             (std::string(kSubtree) + " SELECT t.hive, t.spelled, v.spelled, v.type, v.data FROM tree t"
                                                      " JOIN vals v ON v.key = t.id ORDER BY t.folded, v.name")
                                 .c_str());
            select.BindInt(1, key.nId).Bind(2, key.strSpelled).Bind(3, Fold(key.strSpelled)).BindInt(4, nHive);
            while ((nResult = select.Step()) == SQLITE_ROW) {
                RegistryValue value;
                value.strHive = select.Text(0);
                value.strKey = Utf8ToWide(select.Text(1));
                value.strName = Utf8ToWide(select.Text(2));
                value.dwType = static_cast<DWORD>(select.Int(3));
                value.bytes = select.Blob(4);
                values.push_back(std::move(value));
            }
            if (nResult == SQLITE_DONE) nResult = SQLITE_OK;
        }
        if (nResult != SQLITE_OK) {
            nError = Fail("cannot list the values", nResult, ERROR_CANTREAD);
            values.clear();
            return values;
        }
    }
    return values;
}

LONG RegistryDeleteKey(HKEY hRoot, const std::u16string& strKey)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::optional<KeyPath> key = BaseOf(hRoot);
    if (!key) return static_cast<LONG>(ERROR_INVALID_HANDLE);
    std::vector<std::string> parts;
    if (!SplitKey(strKey.c_str(), &parts) || key->nDepth + parts.size() > kMaxDepth)
        return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    // A hive itself is never deleted.
    if (parts.empty() && key->nId == 0) return static_cast<LONG>(ERROR_ACCESS_DENIED);
    LONG nError = ERROR_SUCCESS;
    sqlite3* pDatabase = Database(&nError, Access::Write);
    if (pDatabase == nullptr) return nError;
    const std::string strWhat = "cannot delete " + Describe(*key);
    WriteTransaction transaction(pDatabase);
    if (!transaction.Begun()) return Fail(strWhat, transaction.Result(), ERROR_CANTWRITE);
    int nResult = SQLITE_OK;
    const bool bExists = Descend(pDatabase, parts, &*key, &nResult) && KeyExists(pDatabase, key->nId, &nResult);
    if (nResult != SQLITE_OK) return Fail(strWhat, nResult, ERROR_CANTWRITE);
    if (!bExists) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    constexpr const char* kBelow = "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL"
                                   " SELECT k.id FROM regkeys k JOIN sub ON k.parent = sub.id) ";
    for (const char* pszSql : {"DELETE FROM vals WHERE key IN sub", "DELETE FROM regkeys WHERE id IN sub"}) {
        Statement remove(pDatabase, (std::string(kBelow) + pszSql).c_str());
        remove.BindInt(1, key->nId);
        nResult = remove.Step();
        if (nResult != SQLITE_DONE) return Fail(strWhat, nResult, ERROR_CANTWRITE);
    }
    nResult = transaction.Commit();
    if (nResult != SQLITE_OK) return Fail(strWhat, nResult, ERROR_CANTWRITE);
    return ERROR_SUCCESS;
}
