#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/device_path.h"
#include "platform/errors.h"
#include "platform/kernel_object.h"
#include "platform/text.h"

namespace {

bool Fail(int nErrno)
{
    SetLastError(ErrorFromErrno(nErrno));
    errno = nErrno;
    return false;
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t nWritten = ::write(fd, bytes.data(), bytes.size());
        if (nWritten < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(nWritten));
    }
    return true;
}

// The rename is durable only once the folder's entry is on the disk.
void SyncFolder(int fdFolder)
{
    const int fd = ::openat(fdFolder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The temporary names of one target: ".~" and a hash of the target's name,
// then the writer's process number.
std::string TemporaryPrefix(std::string_view strName)
{
    std::uint32_t nHash = 2166136261u; // FNV-1a
    for (char ch : strName) nHash = (nHash ^ static_cast<unsigned char>(ch)) * 16777619u;
    char szPrefix[16];
    std::snprintf(szPrefix, sizeof szPrefix, ".~%08x.", nHash);
    return szPrefix;
}

// The process number in a temporary name of the target ("<prefix><pid>.tmp",
// or the longer ".<name>.<pid>.tmp" of older writers); 0 when it is none.
pid_t WriterOf(std::string_view strEntry, std::string_view strName)
{
    constexpr std::string_view kSuffix = ".tmp";
    const std::string strPrefix = TemporaryPrefix(strName);
    const std::string strOldPrefix = "." + std::string(strName) + ".";
    std::string_view strRest = strEntry;
    if (strRest.substr(0, strPrefix.size()) == strPrefix)
        strRest.remove_prefix(strPrefix.size());
    else if (strRest.substr(0, strOldPrefix.size()) == strOldPrefix)
        strRest.remove_prefix(strOldPrefix.size());
    else
        return 0;
    if (strRest.size() <= kSuffix.size() || strRest.substr(strRest.size() - kSuffix.size()) != kSuffix) return 0;
    strRest.remove_suffix(kSuffix.size());
    long nPid = 0;
    for (char ch : strRest) {
        if (ch < '0' || ch > '9' || nPid > 0x3FFFFFFF) return 0;
        nPid = nPid * 10 + (ch - '0');
    }
    return static_cast<pid_t>(nPid);
}

// A killed writer leaves its temporary file behind; the next write of the
// same file removes those whose writer is gone (a live writer keeps its own).
void RemoveStaleTemporaries(int fdFolder, std::string_view strName)
{
    const int fdList = ::openat(fdFolder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* pDir = fdList < 0 ? nullptr : ::fdopendir(fdList);
    if (pDir == nullptr) {
        if (fdList >= 0) ::close(fdList);
        return;
    }
    std::vector<std::string> stale;
    while (dirent* pEntry = ::readdir(pDir)) {
        const pid_t nPid = WriterOf(pEntry->d_name, strName);
        if (nPid > 0 && nPid != ::getpid() && ::kill(nPid, 0) != 0 && errno == ESRCH) stale.push_back(pEntry->d_name);
    }
    ::closedir(pDir);
    for (const std::string& strEntry : stale) ::unlinkat(fdFolder, strEntry.c_str(), 0);
}

// An existing file must be a regular file that may be written, as creating it
// anew would demand; *pst receives it. ENOENT: there is none.
int CheckExisting(int fdFolder, const std::string& strName, struct stat* pst)
{
    if (::fstatat(fdFolder, strName.c_str(), pst, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (S_ISDIR(pst->st_mode)) return EISDIR;
    if (!S_ISREG(pst->st_mode)) return kNotRegularFile;
    const int fdOld = ::openat(fdFolder, strName.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (fdOld < 0) return errno;
    ::close(fdOld);
    return 0;
}

bool ReplaceInFolder(int fdFolder, const std::string& strName, std::string_view bytes)
{
    struct stat stOld;
    const int nExisting = CheckExisting(fdFolder, strName, &stOld);
    if (nExisting != 0 && nExisting != ENOENT) return Fail(nExisting);
    const bool bExisted = nExisting == 0;

    const std::string strTemporary = TemporaryFileName(strName);
    const int fd =
        ::openat(fdFolder, strTemporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int nErrno = errno;
        RemoveStaleTemporaries(fdFolder, strName); // they may be what fills the disk
        return Fail(nErrno);
    }
    if (bExisted) {
        ::fchmod(fd, stOld.st_mode & 07777);
        if (::fchown(fd, stOld.st_uid, stOld.st_gid) != 0) {
            // Only the owner's privileges allow it; the file is still written.
        }
    }
    bool bWritten = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    int nErrno = errno;
    if (::close(fd) != 0 && bWritten) {
        bWritten = false;
        nErrno = errno;
    }
    if (!bWritten || ::renameat(fdFolder, strTemporary.c_str(), fdFolder, strName.c_str()) != 0) {
        if (bWritten) nErrno = errno;
        ::unlinkat(fdFolder, strTemporary.c_str(), 0);
        RemoveStaleTemporaries(fdFolder, strName); // they may be what fills the disk
        return Fail(nErrno);
    }
    SyncFolder(fdFolder);
    // Leftovers go once the file is safe: they never delay its replacement.
    RemoveStaleTemporaries(fdFolder, strName);
    return true;
}

} // namespace

std::string TemporaryFileName(std::string_view strName)
{
    // One name per process: two live writers never share a temporary file.
    return TemporaryPrefix(strName) + std::to_string(::getpid()) + ".tmp";
}

bool ReplaceFile949(const std::string& strPath949, std::string_view bytes)
{
    const DevicePath path = ResolveDevicePath(AnsiToWide(strPath949));
    if (!path.IsValid()) {
        SetLastError(path.nErrno == ELOOP ? ErrorFromErrno(ELOOP) : ERROR_INVALID_NAME);
        errno = path.nErrno;
        return false;
    }
    if (path.names.empty()) return Fail(EISDIR);
    const int fdFolder = OpenParentFolder(path);
    if (fdFolder < 0) return Fail(errno);
    const bool bDone = ReplaceInFolder(fdFolder, path.names.back(), bytes);
    const int nErrno = errno;
    ::close(fdFolder);
    errno = nErrno;
    return bDone;
}
