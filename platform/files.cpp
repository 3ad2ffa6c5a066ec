#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/errors.h"
#include "platform/services.h"
#include "platform/text.h"

namespace {

std::string InitialRoot()
{
    const char* pszRoot = std::getenv("TAVO_ROOT");
    if (pszRoot != nullptr && *pszRoot != 0) return pszRoot;
    return TAVO_DEFAULT_ROOT;
}

std::string& Root()
{
    static std::string strRoot = InitialRoot();
    return strRoot;
}

std::u16string FromPsz(const WCHAR* psz) { return psz ? std::u16string(psz) : std::u16string(); }

// Splits a terminal path into components, applying "." and "..": ".." removes
// the component before it and is dropped at the top, so no path climbs above
// the root.
std::vector<std::u16string> SplitComponents(std::u16string_view strPath)
{
    std::vector<std::u16string> parts;
    std::u16string part;
    auto flush = [&]() {
        if (part == u"..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != u".") {
            parts.push_back(part);
        }
        part.clear();
    };
    for (char16_t ch : strPath) {
        if (ch == u'\\' || ch == u'/')
            flush();
        else
            part.push_back(ch);
    }
    flush();
    return parts;
}

// A device name: one component ending with ':' ("WAV1:").
bool IsDeviceName(std::u16string_view strPath)
{
    return !strPath.empty() && strPath.back() == u':' && strPath.find_first_of(u"\\/") == std::u16string_view::npos;
}

// The entry of a host folder that matches a component case-insensitively.
std::string MatchEntry(const std::string& strFolder, const std::string& strName)
{
    struct stat st;
    if (::lstat((strFolder + "/" + strName).c_str(), &st) == 0) return strName;
    DIR* pDir = ::opendir(strFolder.c_str());
    if (pDir == nullptr) return std::string();
    std::string strFound;
    const std::u16string wideName = Utf8ToWide(strName);
    while (dirent* pEntry = ::readdir(pDir)) {
        if (WideEqualsNoCase(Utf8ToWide(pEntry->d_name), wideName)) {
            strFound = pEntry->d_name;
            break;
        }
    }
    ::closedir(pDir);
    return strFound;
}

std::string ResolveParts(const std::vector<std::u16string>& parts)
{
    std::string strHost = Root();
    bool bExisting = true;
    for (const std::u16string& part : parts) {
        std::string strName = WideToUtf8(part);
        if (bExisting) {
            std::string strMatch = MatchEntry(strHost, strName);
            if (strMatch.empty())
                bExisting = false;
            else
                strName = strMatch;
        }
        strHost += "/" + strName;
    }
    return strHost;
}

std::string SplitFolder(const std::u16string& strPath, std::u16string* pLast)
{
    std::vector<std::u16string> parts = SplitComponents(strPath);
    if (parts.empty()) return std::string();
    *pLast = parts.back();
    parts.pop_back();
    return ResolveParts(parts);
}

DWORD MissingError(const std::string& strHost)
{
    std::string strFolder = strHost.substr(0, strHost.find_last_of('/'));
    struct stat st;
    return (::stat(strFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

DWORD FailWith(const std::string& strHost, int nErrno)
{
    DWORD dwError = (nErrno == ENOENT) ? MissingError(strHost) : ErrorFromErrno(nErrno);
    SetLastError(dwError);
    return dwError;
}

class FileObject : public KernelObject {
public:
    explicit FileObject(int fd) : m_fd(fd) {}
    ~FileObject() override { ::close(m_fd); }
    int m_fd;
};

class FindObject : public KernelObject {
public:
    std::vector<WIN32_FIND_DATAW> m_entries;
    size_t m_nNext = 0;
};

WIN32_FIND_DATAW MakeFindData(const std::string& strHost, const std::string& strName)
{
    WIN32_FIND_DATAW data{};
    struct stat st;
    if (::stat(strHost.c_str(), &st) == 0) {
        data.dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
        data.nFileSizeLow = static_cast<DWORD>(st.st_size & 0xFFFFFFFFu);
        data.nFileSizeHigh = static_cast<DWORD>(static_cast<std::uint64_t>(st.st_size) >> 32);
    }
    std::u16string wide = Utf8ToWide(strName);
    std::copy_n(wide.begin(), std::min(wide.size(), std::size(data.cFileName) - 1), data.cFileName);
    return data;
}

std::string FoldCase(const std::string& str)
{
    std::string out(str);
    for (char& ch : out) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
    }
    return out;
}

// The terminal's patterns know only * and ?: a '[' (legal in file names) is
// an ordinary character, escaped for fnmatch.
std::string FnmatchPattern(const std::string& strPattern)
{
    std::string out;
    for (char ch : strPattern) {
        if (ch == '[' || ch == ']' || ch == '\\') out += '\\';
        out += ch;
    }
    return out;
}

} // namespace

DWORD ErrorFromErrno(int nErrno)
{
    switch (nErrno) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case ENOSPC:
        return ERROR_DISK_FULL;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG:
        return ERROR_INVALID_NAME;
    case EBUSY:
    case ETXTBSY:
        return ERROR_SHARING_VIOLATION;
    case ENOEXEC:
        return ERROR_BAD_EXE_FORMAT;
    case ETIMEDOUT:
        return ERROR_TIMEOUT;
    default:
        return ERROR_INVALID_DATA;
    }
}

void SetDeviceRoot(const std::string& strHostFolder)
{
    std::string strRoot = strHostFolder;
    while (strRoot.size() > 1 && strRoot.back() == '/') strRoot.pop_back();
    Root() = strRoot;
}

const std::string& GetDeviceRoot() { return Root(); }

std::string ResolvePath(const std::u16string& strPath)
{
    if (strPath.empty() || IsDeviceName(strPath)) return std::string();
    return ResolveParts(SplitComponents(strPath));
}

std::string ResolvePath949(const std::string& strPath) { return ResolvePath(AnsiToWide(strPath)); }

std::FILE* OpenStream(const std::string& strPath949, const char* pszMode)
{
    std::string strHost = ResolvePath949(strPath949);
    if (strHost.empty() || pszMode == nullptr) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    std::string strMode;
    for (const char* p = pszMode; *p; ++p) {
        if (*p != 't') strMode += *p; // text and binary are one on this system
    }
    std::FILE* pFile = std::fopen(strHost.c_str(), strMode.c_str());
    if (pFile == nullptr) FailWith(strHost, errno);
    return pFile;
}

std::FILE* _wfopen(const WCHAR* pszPath, const WCHAR* pszMode)
{
    if (pszPath == nullptr || pszMode == nullptr) return nullptr;
    return OpenStream(WideToAnsi(pszPath), WideToUtf8(pszMode).c_str());
}

HANDLE CreateFileW(const WCHAR* pszPath, DWORD dwAccess, DWORD, void*, DWORD dwDisposition, DWORD, HANDLE)
{
    std::u16string strPath = FromPsz(pszPath);
    if (IsDeviceName(strPath)) {
        DWORD dwError = ERROR_FILE_NOT_FOUND;
        auto pDevice = Platform().pSound ? Platform().pSound->OpenDevice(strPath, &dwError) : nullptr;
        if (!pDevice) {
            SetLastError(dwError);
            return INVALID_HANDLE_VALUE;
        }
        return ToHandle(pDevice.release());
    }
    std::string strHost = ResolvePath(strPath);
    if (strHost.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    const bool bRead = (dwAccess & GENERIC_READ) != 0;
    const bool bWrite = (dwAccess & GENERIC_WRITE) != 0;
    int nFlags = (bRead && bWrite) ? O_RDWR : bWrite ? O_WRONLY : O_RDONLY;
    nFlags |= O_CLOEXEC;
    struct stat st;
    const bool bExisted = ::stat(strHost.c_str(), &st) == 0;
    switch (dwDisposition) {
    case CREATE_NEW:
        nFlags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        nFlags |= O_CREAT | O_TRUNC;
        break;
    case OPEN_EXISTING:
        break;
    case OPEN_ALWAYS:
        nFlags |= O_CREAT;
        break;
    case TRUNCATE_EXISTING:
        nFlags |= O_TRUNC;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (bExisted && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    int fd = ::open(strHost.c_str(), nFlags, 0644);
    if (fd < 0) {
        FailWith(strHost, errno);
        return INVALID_HANDLE_VALUE;
    }
    // Like the terminal: opening over an existing file succeeds and says so.
    const bool bReportsExisting = dwDisposition == CREATE_ALWAYS || dwDisposition == OPEN_ALWAYS;
    SetLastError(bReportsExisting && bExisted ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return ToHandle(new FileObject(fd));
}

BOOL ReadFile(HANDLE hFile, void* pBuffer, DWORD cbToRead, DWORD* pcbRead, void*)
{
    if (pcbRead) *pcbRead = 0;
    auto* pFile = dynamic_cast<FileObject*>(FromHandle(hFile));
    if (pFile == nullptr || (pBuffer == nullptr && cbToRead > 0)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    DWORD cbDone = 0;
    while (cbDone < cbToRead) {
        ssize_t n = ::read(pFile->m_fd, static_cast<char*>(pBuffer) + cbDone, cbToRead - cbDone);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            SetLastError(ErrorFromErrno(errno));
            return FALSE;
        }
        if (n == 0) break;
        cbDone += static_cast<DWORD>(n);
    }
    if (pcbRead) *pcbRead = cbDone;
    return TRUE;
}

BOOL WriteFile(HANDLE hFile, const void* pBuffer, DWORD cbToWrite, DWORD* pcbWritten, void*)
{
    if (pcbWritten) *pcbWritten = 0;
    auto* pFile = dynamic_cast<FileObject*>(FromHandle(hFile));
    if (pFile == nullptr || (pBuffer == nullptr && cbToWrite > 0)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    DWORD cbDone = 0;
    while (cbDone < cbToWrite) {
        ssize_t n = ::write(pFile->m_fd, static_cast<const char*>(pBuffer) + cbDone, cbToWrite - cbDone);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            SetLastError(ErrorFromErrno(errno));
            if (pcbWritten) *pcbWritten = cbDone;
            return FALSE;
        }
        cbDone += static_cast<DWORD>(n);
    }
    if (pcbWritten) *pcbWritten = cbDone;
    return TRUE;
}

BOOL CopyFileW(const WCHAR* pszFrom, const WCHAR* pszTo, BOOL bFailIfExists)
{
    std::string strFrom = ResolvePath(FromPsz(pszFrom));
    std::string strTo = ResolvePath(FromPsz(pszTo));
    if (strFrom.empty() || strTo.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    int fdIn = ::open(strFrom.c_str(), O_RDONLY | O_CLOEXEC);
    if (fdIn < 0) {
        FailWith(strFrom, errno);
        return FALSE;
    }
    struct stat st;
    if (::fstat(fdIn, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fdIn);
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Copying a file onto itself (the same file under another spelling) would
    // truncate the source before reading it: refuse, as the terminal does.
    struct stat stTo;
    if (::stat(strTo.c_str(), &stTo) == 0 && stTo.st_dev == st.st_dev && stTo.st_ino == st.st_ino) {
        ::close(fdIn);
        SetLastError(bFailIfExists ? ERROR_FILE_EXISTS : ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    int nFlags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (bFailIfExists ? O_EXCL : 0);
    int fdOut = ::open(strTo.c_str(), nFlags, 0644);
    if (fdOut < 0) {
        FailWith(strTo, errno);
        ::close(fdIn);
        return FALSE;
    }
    char buf[65536];
    BOOL bOk = TRUE;
    for (;;) {
        ssize_t n = ::read(fdIn, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n < 0) bOk = FALSE;
            break;
        }
        for (ssize_t nDone = 0; nDone < n;) {
            ssize_t w = ::write(fdOut, buf + nDone, static_cast<size_t>(n - nDone));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                bOk = FALSE;
                break;
            }
            nDone += w;
        }
        if (!bOk) break;
    }
    if (!bOk) SetLastError(ErrorFromErrno(errno));
    ::close(fdIn);
    if (::close(fdOut) != 0 && bOk) {
        SetLastError(ErrorFromErrno(errno));
        bOk = FALSE;
    }
    return bOk;
}

BOOL DeleteFileW(const WCHAR* pszPath)
{
    std::string strHost = ResolvePath(FromPsz(pszPath));
    if (strHost.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    struct stat st;
    if (::lstat(strHost.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (::unlink(strHost.c_str()) != 0) {
        FailWith(strHost, errno);
        return FALSE;
    }
    return TRUE;
}

DWORD GetFileAttributesW(const WCHAR* pszPath)
{
    std::u16string strPath = FromPsz(pszPath);
    if (strPath.find_first_of(u"*?") != std::u16string::npos) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_FILE_ATTRIBUTES;
    }
    std::string strHost = ResolvePath(strPath);
    if (strHost.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_FILE_ATTRIBUTES;
    }
    struct stat st;
    if (::stat(strHost.c_str(), &st) != 0) {
        FailWith(strHost, errno);
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD dwAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    if (::access(strHost.c_str(), W_OK) != 0 && !S_ISDIR(st.st_mode)) dwAttributes |= FILE_ATTRIBUTE_READONLY;
    return dwAttributes;
}

HANDLE FindFirstFileW(const WCHAR* pszPattern, WIN32_FIND_DATAW* pData)
{
    std::u16string strLast;
    std::string strFolder = SplitFolder(FromPsz(pszPattern), &strLast);
    if (strFolder.empty() || pData == nullptr) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto pFind = std::make_unique<FindObject>();
    const std::string strPattern = FnmatchPattern(FoldCase(WideToUtf8(strLast)));
    if (DIR* pDir = ::opendir(strFolder.c_str())) {
        while (dirent* pEntry = ::readdir(pDir)) {
            std::string strName = pEntry->d_name;
            if (strName == "." || strName == "..") continue;
            if (::fnmatch(strPattern.c_str(), FoldCase(strName).c_str(), 0) == 0) {
                pFind->m_entries.push_back(MakeFindData(strFolder + "/" + strName, strName));
            }
        }
        ::closedir(pDir);
    }
    if (pFind->m_entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *pData = pFind->m_entries[0];
    pFind->m_nNext = 1;
    return ToHandle(pFind.release());
}

BOOL FindNextFileW(HANDLE hFind, WIN32_FIND_DATAW* pData)
{
    auto* pFind = dynamic_cast<FindObject*>(FromHandle(hFind));
    if (pFind == nullptr || pData == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (pFind->m_nNext >= pFind->m_entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *pData = pFind->m_entries[pFind->m_nNext++];
    return TRUE;
}

BOOL FindClose(HANDLE hFind) { return CloseHandle(hFind); }
