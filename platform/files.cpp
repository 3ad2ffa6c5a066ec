/*
 * Maps the terminal's file paths onto a host folder, the device root, and carries out the
 * terminal's file calls there: opening, reading, writing, copying, deleting, attributes, folder
 * searches and stdio streams. Each call first turns the path into a DevicePath with
 * ResolveDevicePath. That step matches each component case-insensitively against the host and
 * follows links itself, restarting an absolute target at the root and never letting '..' go above
 * it. Files are then opened by walking descriptors down from the root with O_NOFOLLOW. Failures
 * set the terminal's last error, and ENOENT becomes file-not-found or path-not-found depending on
 * whether the folder exists. The root is process-wide: it is read once from TAVO_ROOT or the
 * built-in default and replaced by SetDeviceRoot.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/device_path.h"
#include "platform/errors.h"
#include "platform/services.h"
#include "platform/text.h"

namespace {

// The terminal's error for a path it cannot resolve (a cycle of links).
constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 1921;

// The environment value wins unless it is unset or empty; otherwise the compiled-in
// TAVO_DEFAULT_ROOT is used.
std::string InitialRoot()
{
    const char* pszRoot = std::getenv("TAVO_ROOT");
    if (pszRoot != nullptr && *pszRoot != 0) return pszRoot;
    return TAVO_DEFAULT_ROOT;
}

// Initialized on first use, so the environment is read only once; SetDeviceRoot assigns through
// this reference.
std::string& Root()
{
    static std::string strRoot = InitialRoot();
    return strRoot;
}

// A null path becomes empty, which ResolveDevicePath rejects with EINVAL.
std::u16string FromPsz(const WCHAR* psz) { return psz ? std::u16string(psz) : std::u16string(); }

// The components of a terminal path or of a link's target, '.' and empty
// ones dropped; '..' is kept for the walk, which applies it where it meets it.
std::deque<std::string> RawComponents(std::string_view strUtf8)
{
    std::deque<std::string> parts;
    std::string part;
    auto flush = [&]() {
        if (!part.empty() && part != ".") parts.push_back(part);
        part.clear();
    };
    // Both separators split: "a\\.\\/b\\..\\c" gives a, b, .., c.
    for (char ch : strUtf8) {
        if (ch == '\\' || ch == '/')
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

// The entry of a host folder that matches a component case-insensitively,
// with its lstat in *pst.
std::string MatchEntry(const std::string& strFolder, const std::string& strName, struct stat* pst)
{
    // The exact spelling is tried first so that the folder is read only on a miss. The scan
    // compares in UTF-16 without case and returns the host's own spelling of the first match in
    // readdir order, or an empty string when nothing matches or the folder cannot be opened.
    if (::lstat((strFolder + "/" + strName).c_str(), pst) == 0) return strName;
    DIR* pDir = ::opendir(strFolder.c_str());
    if (pDir == nullptr) return std::string();
    std::string strFound;
    const std::u16string wideName = Utf8ToWide(strName);
    while (dirent* pEntry = ::readdir(pDir)) {
        if (WideEqualsNoCase(Utf8ToWide(pEntry->d_name), wideName)) {
            if (::lstat((strFolder + "/" + pEntry->d_name).c_str(), pst) != 0) continue;
            strFound = pEntry->d_name;
            break;
        }
    }
    ::closedir(pDir);
    return strFound;
}

// As many links as the host follows in one path before it gives up.
constexpr int kMaxLinks = 40;

// Root plus "/name" for each name; with no names it is the root itself.
std::string JoinHost(const std::vector<std::string>& names)
{
    std::string strHost = Root();
    for (const std::string& strName : names) strHost += "/" + strName;
    return strHost;
}

// The folder of the first nCount names, reached from the root without
// following a link; -1 with errno set.
int WalkToFolder(const DevicePath& path, size_t nCount)
{
    // Each step opens with O_DIRECTORY | O_NOFOLLOW, so a link or a non-folder on the way fails
    // instead of being followed. errno is kept across the close of the previous descriptor. With
    // nCount 0 the result is the root. The descriptors are O_PATH and serve only as bases for the
    // *at calls.
    int fd = ::open(Root().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (size_t i = 0; fd >= 0 && i < nCount; ++i) {
        const int fdNext = ::openat(fd, path.names[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int nErrno = errno;
        ::close(fd);
        fd = fdNext;
        errno = nErrno;
    }
    return fd;
}

// The descriptor, or -1 with errno kNotRegularFile (closed) when it is no
// regular file; *pst receives its status. O_NONBLOCK, with which it was
// opened so that a FIFO or a device could not block the open, has no effect
// on a regular file and stays.
int KeepRegular(int fd, struct stat* pst = nullptr)
{
    // A failed open passes through with its errno untouched.
    if (fd < 0) return fd;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = kNotRegularFile;
        return -1;
    }
    if (pst) *pst = st;
    return fd;
}

// For ENOENT: if the folder of the last name exists, the file is missing; otherwise the path is.
// "/r/a/b" checks "/r/a".
DWORD MissingError(const std::string& strHost)
{
    std::string strFolder = strHost.substr(0, strHost.find_last_of('/'));
    struct stat st;
    return (::stat(strFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// Sets the last error and returns it as well.
DWORD FailWith(const std::string& strHost, int nErrno)
{
    DWORD dwError = (nErrno == ENOENT) ? MissingError(strHost) : ErrorFromErrno(nErrno);
    SetLastError(dwError);
    return dwError;
}

// Owns the descriptor and closes it when destroyed.
class FileObject : public KernelObject {
public:
    explicit FileObject(int fd) : m_fd(fd) {}
    ~FileObject() override { ::close(m_fd); }
    int m_fd;
};

// Every match is collected when the search starts; m_nNext is the index of the next entry to hand
// out.
class FindObject : public KernelObject {
public:
    std::vector<WIN32_FIND_DATAW> m_entries;
    size_t m_nNext = 0;
};

// An entry of a searched folder; a link is described by what it leads to
// inside the root.
WIN32_FIND_DATAW MakeFindData(const DevicePath& folder, const std::string& strName)
{
    // Zeroed, so attributes and size stay 0 when the entry or the target of its link cannot be
    // examined.
    WIN32_FIND_DATAW data{};
    DevicePath entry = folder;
    entry.names.push_back(strName);
    std::string strHost = entry.Host();
    struct stat st;
    // A link is resolved again through its terminal spelling, so the target is found with the same
    // case-insensitive walk and root limits as any path. An invalid result leaves the host empty.
    if (::lstat(strHost.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        std::string strTerminal;
        for (const std::string& strPart : entry.names) strTerminal += "\\" + strPart;
        const DevicePath target = ResolveDevicePath(Utf8ToWide(strTerminal));
        strHost = target.IsValid() ? target.Host() : std::string();
    }
    if (!strHost.empty() && ::lstat(strHost.c_str(), &st) == 0) {
        data.dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
        data.nFileSizeLow = static_cast<DWORD>(st.st_size & 0xFFFFFFFFu);
        data.nFileSizeHigh = static_cast<DWORD>(static_cast<std::uint64_t>(st.st_size) >> 32);
    }
    std::u16string wide = Utf8ToWide(strName);
    // The name is cut to fit, and the final character of the zeroed array stays the terminator.
    std::copy_n(wide.begin(), std::min(wide.size(), std::size(data.cFileName) - 1), data.cFileName);
    return data;
}

// Folds ASCII letters only; other bytes are unchanged, so searches ignore case only for ASCII,
// unlike MatchEntry.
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
        // Example: "a[1]*" becomes "a\\[1\\]*"; a backslash is escaped too, so only * and ? stay
        // special.
        if (ch == '[' || ch == ']' || ch == '\\') out += '\\';
        out += ch;
    }
    return out;
}

} // namespace

DWORD ErrorFromErrno(int nErrno)
{
    // Any errno not listed becomes ERROR_INVALID_DATA. ENOENT maps to file-not-found here;
    // FailWith refines it.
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
    case ELOOP:
        return ERROR_CANT_RESOLVE_FILENAME;
    case kNotRegularFile:
        return ERROR_ACCESS_DENIED; // as for a folder
    default:
        return ERROR_INVALID_DATA;
    }
}

void SetDeviceRoot(const std::string& strHostFolder)
{
    // Trailing slashes are dropped but a lone "/" is kept: "/data//" becomes "/data".
    std::string strRoot = strHostFolder;
    while (strRoot.size() > 1 && strRoot.back() == '/') strRoot.pop_back();
    Root() = strRoot;
}

const std::string& GetDeviceRoot() { return Root(); }

std::string DevicePath::Host() const { return JoinHost(names); }

DevicePath ResolveDevicePath(std::u16string_view strPath, bool bFollowLast)
{
    DevicePath path;
    // An empty path or a device name is not a file path; EINVAL marks the result invalid.
    if (strPath.empty() || IsDeviceName(strPath)) {
        path.nErrno = EINVAL;
        return path;
    }
    std::deque<std::string> pending = RawComponents(WideToUtf8(strPath));
    // Invariant: the first nExisting names are real host entries in their host spelling. Once a
    // component matches nothing, every later name is appended as written, with no lookup.
    size_t nExisting = 0; // the first nExisting names exist on the host
    int nLinks = 0;
    while (!pending.empty()) {
        std::string strName = std::move(pending.front());
        pending.pop_front();
        if (strName == "..") {
            // At the root '..' stays at the root. nExisting is clamped because the names it
            // counted may have been popped.
            if (!path.names.empty()) path.names.pop_back();
            nExisting = std::min(nExisting, path.names.size());
            continue;
        }
        if (nExisting == path.names.size()) {
            const std::string strFolder = path.Host();
            struct stat st;
            const std::string strMatch = MatchEntry(strFolder, strName, &st);
            if (!strMatch.empty()) {
                // A link is followed when more names remain, or when it is the last name and
                // bFollowLast is set; otherwise it is kept as its own name, so the result holds no
                // link except possibly that last one.
                if (S_ISLNK(st.st_mode) && (bFollowLast || !pending.empty())) {
                    // Each link followed counts toward the limit, so a cycle ends with ELOOP.
                    if (++nLinks > kMaxLinks) {
                        path.nErrno = ELOOP;
                        return path;
                    }
                    // The buffer has 256 bytes beyond the size lstat reported, which for some
                    // links is 0.
                    std::string strTarget(static_cast<size_t>(st.st_size) + 256, '\0');
                    const ssize_t n =
                        ::readlink((strFolder + "/" + strMatch).c_str(), strTarget.data(), strTarget.size());
                    if (n < 0) {
                        path.nErrno = errno;
                        return path;
                    }
                    strTarget.resize(static_cast<size_t>(n));
                    // An absolute target starts again at the root.
                    if (!strTarget.empty() && strTarget[0] == '/') path.names.clear(), nExisting = 0;
                    // The target's components go ahead of the remaining ones and resolve from the
                    // link's folder. Example: root/Data/cur -> v2 turns "\\data\\CUR\\x" into
                    // Data, v2, x.
                    std::deque<std::string> target = RawComponents(strTarget);
                    pending.insert(pending.begin(), target.begin(), target.end());
                    continue;
                }
                path.names.push_back(strMatch);
                ++nExisting;
                continue;
            }
        }
        path.names.push_back(std::move(strName));
    }
    return path;
}

int OpenParentFolder(const DevicePath& path)
{
    // The root itself has no parent: EISDIR. An invalid path reports its own errno.
    if (!path.IsValid() || path.names.empty()) {
        errno = path.IsValid() ? EISDIR : path.nErrno;
        return -1;
    }
    return WalkToFolder(path, path.names.size() - 1);
}

int OpenDevicePath(const DevicePath& path, int nFlags, mode_t nMode)
{
    if (!path.IsValid()) {
        errno = path.nErrno;
        return -1;
    }
    // Only the root is opened by host path; any other file is opened relative to its walked
    // parent.
    if (path.names.empty()) return ::open(Root().c_str(), nFlags | O_CLOEXEC, nMode);
    const int fdFolder = OpenParentFolder(path);
    if (fdFolder < 0) return -1;
    // O_NOFOLLOW on the last name: a link kept unresolved there fails with ELOOP rather than
    // opening its target.
    const int fd = ::openat(fdFolder, path.names.back().c_str(), nFlags | O_NOFOLLOW | O_CLOEXEC, nMode);
    const int nErrno = errno;
    ::close(fdFolder);
    errno = nErrno;
    return fd;
}

int OpenRegularFile(const DevicePath& path, int nFlags)
{
    // O_NONBLOCK keeps a FIFO from blocking the open, and O_NOCTTY keeps a terminal device from
    // becoming the controlling one; KeepRegular then refuses both.
    return KeepRegular(OpenDevicePath(path, nFlags | O_NONBLOCK | O_NOCTTY));
}

std::string FileProblemText(int nErrno)
{
    // kNotRegularFile is this program's own errno value, which strerror does not know.
    if (nErrno == kNotRegularFile) return "not a regular file";
    if (nErrno == ELOOP) return "too many levels of symbolic links";
    return std::strerror(nErrno);
}

std::string ResolvePath(const std::u16string& strPath)
{
    const DevicePath path = ResolveDevicePath(strPath);
    // An empty string for a path that cannot be resolved.
    return path.IsValid() ? path.Host() : std::string();
}

std::string ResolvePath949(const std::string& strPath) { return ResolvePath(AnsiToWide(strPath)); }

namespace {

// open(2) flags of an fopen mode ("r", "r+", "w", "w+", "a", "a+"; 'b' and
// 't' are one on this system); -1 for a mode fopen refuses.
int ModeFlags(const char* pszMode)
{
    // Only the first letter and a '+' anywhere decide the flags: "rb+" gives O_RDWR.
    const bool bPlus = std::strchr(pszMode, '+') != nullptr;
    switch (pszMode[0]) {
    case 'r':
        return bPlus ? O_RDWR : O_RDONLY;
    case 'w':
        return (bPlus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a':
        return (bPlus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default:
        return -1;
    }
}

} // namespace

std::FILE* OpenStream(const std::string& strPath949, const char* pszMode)
{
    const DevicePath path = ResolveDevicePath(AnsiToWide(strPath949));
    const int nFlags = pszMode ? ModeFlags(pszMode) : -1;
    if (!path.IsValid() || nFlags < 0) {
        // A bad path or mode is reported as an invalid name, except a link cycle.
        SetLastError(path.nErrno == ELOOP ? ErrorFromErrno(ELOOP) : ERROR_INVALID_NAME);
        errno = path.IsValid() ? EINVAL : path.nErrno;
        return nullptr;
    }
    std::string strMode;
    for (const char* p = pszMode; *p; ++p) {
        if (*p != 't') strMode += *p; // text and binary are one on this system
    }
    // Streams carry files only: a FIFO or a device would block or never end.
    const int fd = KeepRegular(OpenDevicePath(path, nFlags | O_NONBLOCK | O_NOCTTY, 0644));
    // fdopen needs the same access as the descriptor; files it creates get 0644, less the umask.
    std::FILE* pFile = fd < 0 ? nullptr : ::fdopen(fd, strMode.c_str());
    if (pFile == nullptr) {
        // errno is saved before close can change it.
        const int nErrno = errno;
        if (fd >= 0) ::close(fd);
        FailWith(path.Host(), nErrno);
        errno = nErrno;
    }
    return pFile;
}

ReadableFile OpenReadableFile(const std::string& strPath949)
{
    ReadableFile file;
    const DevicePath path = ResolveDevicePath(AnsiToWide(strPath949));
    struct stat st;
    const int fd = KeepRegular(OpenDevicePath(path, O_RDONLY | O_NONBLOCK | O_NOCTTY), &st);
    if (fd < 0) {
        const int nErrno = errno;
        file.strProblem = FileProblemText(nErrno);
        // The host string matters only for ENOENT; for an invalid path the errno is the path's
        // own.
        FailWith(path.IsValid() ? path.Host() : std::string(), nErrno);
        return file;
    }
    // The size is taken at open and does not follow later growth of the file.
    file.nSize = static_cast<std::uint64_t>(st.st_size);
    file.pFile = ::fdopen(fd, "r");
    // Readers take large blocks: the stream's own buffer would only add a
    // copy (and the fstat that sizes it).
    if (file.pFile != nullptr) std::setvbuf(file.pFile, nullptr, _IONBF, 0);
    if (file.pFile == nullptr) {
        file.strProblem = FileProblemText(errno);
        ::close(fd);
    }
    return file;
}

bool CanReplaceFile949(const std::string& strPath949)
{
    const DevicePath path = ResolveDevicePath(AnsiToWide(strPath949));
    const int fdFolder = OpenParentFolder(path);
    if (fdFolder < 0) return false;
    // Both the file and its folder must be writable for the effective ids; a missing file or the
    // root gives false.
    const bool bWritable = ::faccessat(fdFolder, path.names.back().c_str(), W_OK, AT_EACCESS) == 0 &&
                           ::faccessat(fdFolder, ".", W_OK, AT_EACCESS) == 0;
    ::close(fdFolder);
    return bWritable;
}

std::FILE* _wfopen(const WCHAR* pszPath, const WCHAR* pszMode)
{
    // Null arguments return null without setting an error.
    if (pszPath == nullptr || pszMode == nullptr) return nullptr;
    return OpenStream(WideToAnsi(pszPath), WideToUtf8(pszMode).c_str());
}

HANDLE CreateFileW(const WCHAR* pszPath, DWORD dwAccess, DWORD, void*, DWORD dwDisposition, DWORD, HANDLE)
{
    std::u16string strPath = FromPsz(pszPath);
    if (IsDeviceName(strPath)) {
        DWORD dwError = ERROR_FILE_NOT_FOUND;
        // A device name goes to the sound service; with no service the error is
        // ERROR_FILE_NOT_FOUND.
        auto pDevice = Platform().pSound ? Platform().pSound->OpenDevice(strPath, &dwError) : nullptr;
        if (!pDevice) {
            SetLastError(dwError);
            return INVALID_HANDLE_VALUE;
        }
        return ToHandle(pDevice.release());
    }
    const DevicePath path = ResolveDevicePath(strPath);
    if (!path.IsValid()) {
        SetLastError(path.nErrno == ELOOP ? ErrorFromErrno(ELOOP) : ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    const std::string strHost = path.Host();
    const bool bRead = (dwAccess & GENERIC_READ) != 0;
    const bool bWrite = (dwAccess & GENERIC_WRITE) != 0;
    // Access with neither read nor write opens read-only.
    int nFlags = (bRead && bWrite) ? O_RDWR : bWrite ? O_WRONLY : O_RDONLY;
    struct stat st;
    // Looked up before the open, which may create the file, to know whether it existed already.
    const bool bExisted = ::lstat(strHost.c_str(), &st) == 0;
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
    // Folders are refused before opening, whatever the disposition.
    if (bExisted && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // Files only: a FIFO or a device on the device root would block the
    // caller or never end.
    int fd = KeepRegular(OpenDevicePath(path, nFlags | O_NONBLOCK | O_NOCTTY, 0644));
    if (fd < 0) {
        FailWith(strHost, errno);
        return INVALID_HANDLE_VALUE;
    }
    // Like the terminal: opening over an existing file succeeds and says so.
    const bool bReportsExisting = dwDisposition == CREATE_ALWAYS || dwDisposition == OPEN_ALWAYS;
    // Example: OPEN_ALWAYS on an existing file returns a handle and sets ERROR_ALREADY_EXISTS.
    SetLastError(bReportsExisting && bExisted ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return ToHandle(new FileObject(fd));
}

BOOL ReadFile(HANDLE hFile, void* pBuffer, DWORD cbToRead, DWORD* pcbRead, void*)
{
    // The count is set only on success; a failed read reports 0 even after partial bytes.
    if (pcbRead) *pcbRead = 0;
    auto* pFile = dynamic_cast<FileObject*>(FromHandle(hFile));
    if (pFile == nullptr || (pBuffer == nullptr && cbToRead > 0)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    DWORD cbDone = 0;
    // Reads until the request is filled or end of file; a short count at end of file still returns
    // TRUE. EINTR is retried.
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
            // Unlike ReadFile, a failed write reports the bytes written before the failure.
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
    const DevicePath from = ResolveDevicePath(FromPsz(pszFrom));
    const DevicePath to = ResolveDevicePath(FromPsz(pszTo));
    if (!from.IsValid() || !to.IsValid()) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    int fdIn = OpenRegularFile(from, O_RDONLY);
    if (fdIn < 0) {
        FailWith(from.Host(), errno);
        return FALSE;
    }
    struct stat st;
    ::fstat(fdIn, &st);
    // Copying a file onto itself (the same file under another spelling) would
    // truncate the source before reading it: refuse, as the terminal does.
    struct stat stTo;
    // host stat follows links, so the same file reached through a link or another spelling is
    // caught by device and inode. A destination that does not exist yet fails the stat and the
    // copy goes on.
    if (::stat(to.Host().c_str(), &stTo) == 0 && stTo.st_dev == st.st_dev && stTo.st_ino == st.st_ino) {
        ::close(fdIn);
        SetLastError(bFailIfExists ? ERROR_FILE_EXISTS : ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    // With bFailIfExists, O_EXCL makes an existing destination fail with EEXIST, that is
    // ERROR_FILE_EXISTS.
    int nFlags = O_WRONLY | O_CREAT | O_TRUNC | (bFailIfExists ? O_EXCL : 0);
    int fdOut = KeepRegular(OpenDevicePath(to, nFlags | O_NONBLOCK | O_NOCTTY, 0644));
    if (fdOut < 0) {
        FailWith(to.Host(), errno);
        ::close(fdIn);
        return FALSE;
    }
    // Copies in 64 KiB blocks, writing each block completely before reading on; whatever was
    // written stays in the destination when the copy fails.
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
    // errno still holds the failing read's or write's error here.
    if (!bOk) SetLastError(ErrorFromErrno(errno));
    ::close(fdIn);
    // A failure on closing the output is reported only when the copy itself succeeded.
    if (::close(fdOut) != 0 && bOk) {
        SetLastError(ErrorFromErrno(errno));
        bOk = FALSE;
    }
    return bOk;
}

BOOL DeleteFileW(const WCHAR* pszPath)
{
    // A link is deleted itself, never the file it leads to.
    const DevicePath path = ResolveDevicePath(FromPsz(pszPath), false);
    // The root itself cannot be deleted.
    if (!path.IsValid() || path.names.empty()) {
        SetLastError(path.IsValid() ? ERROR_ACCESS_DENIED : ERROR_INVALID_NAME);
        return FALSE;
    }
    const std::string strHost = path.Host();
    struct stat st;
    // lstat sees a link as itself, so a link to a folder is deleted, not refused.
    if (::lstat(strHost.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const int fdFolder = OpenParentFolder(path);
    if (fdFolder < 0 || ::unlinkat(fdFolder, path.names.back().c_str(), 0) != 0) {
        const int nErrno = errno;
        if (fdFolder >= 0) ::close(fdFolder);
        FailWith(strHost, nErrno);
        return FALSE;
    }
    ::close(fdFolder);
    return TRUE;
}

DWORD GetFileAttributesW(const WCHAR* pszPath)
{
    std::u16string strPath = FromPsz(pszPath);
    // Wildcards are for searches; here they make the name invalid.
    if (strPath.find_first_of(u"*?") != std::u16string::npos) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_FILE_ATTRIBUTES;
    }
    const DevicePath path = ResolveDevicePath(strPath);
    if (!path.IsValid()) {
        SetLastError(path.nErrno == ELOOP ? ErrorFromErrno(ELOOP) : ERROR_INVALID_NAME);
        return INVALID_FILE_ATTRIBUTES;
    }
    // The resolved path holds no link: lstat sees what the walk saw.
    const std::string strHost = path.Host();
    struct stat st;
    if (::lstat(strHost.c_str(), &st) != 0) {
        FailWith(strHost, errno);
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD dwAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    // The read-only bit reflects the real ids' write access; folders never get it.
    if (::access(strHost.c_str(), W_OK) != 0 && !S_ISDIR(st.st_mode)) dwAttributes |= FILE_ATTRIBUTE_READONLY;
    return dwAttributes;
}

HANDLE FindFirstFileW(const WCHAR* pszPattern, WIN32_FIND_DATAW* pData)
{
    std::u16string strPattern = FromPsz(pszPattern);
    while (strPattern.size() > 1 && (strPattern.back() == u'\\' || strPattern.back() == u'/')) strPattern.pop_back();
    const size_t nSlash = strPattern.find_last_of(u"\\/");
    const std::u16string strLast = nSlash == std::u16string::npos ? strPattern : strPattern.substr(nSlash + 1);
    // Example: "SAVE\\*.DAT" searches folder "SAVE\\" for "*.dat"; a pattern with no separator
    // searches the root.
    const std::u16string strFolderPath = nSlash == std::u16string::npos ? u"\\" : strPattern.substr(0, nSlash + 1);
    const DevicePath folder = ResolveDevicePath(strFolderPath);
    if (strLast.empty() || strLast == u"." || strLast == u".." || !folder.IsValid() || pData == nullptr) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto pFind = std::make_unique<FindObject>();
    const std::string strMatch = FnmatchPattern(FoldCase(WideToUtf8(strLast)));
    // fdopendir takes over the descriptor and closedir closes it; if fdopendir fails the
    // descriptor is closed separately.
    const int fdFolder = OpenDevicePath(folder, O_RDONLY | O_DIRECTORY);
    if (DIR* pDir = fdFolder >= 0 ? ::fdopendir(fdFolder) : nullptr) {
        while (dirent* pEntry = ::readdir(pDir)) {
            std::string strName = pEntry->d_name;
            if (strName == "." || strName == "..") continue;
            // Every entry but "." and ".." is tested, including names starting with a dot; the
            // order is readdir's.
            if (::fnmatch(strMatch.c_str(), FoldCase(strName).c_str(), 0) == 0) {
                pFind->m_entries.push_back(MakeFindData(folder, strName));
            }
        }
        ::closedir(pDir);
    } else if (fdFolder >= 0) {
        ::close(fdFolder);
    }
    // No match means no handle at all, only ERROR_FILE_NOT_FOUND.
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
    // After the last entry each call fails with ERROR_NO_MORE_FILES.
    if (pFind->m_nNext >= pFind->m_entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *pData = pFind->m_entries[pFind->m_nNext++];
    return TRUE;
}

BOOL FindClose(HANDLE hFind) { return CloseHandle(hFind); }
