#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/kernel_object.h"

namespace {

bool Fail(int nErrno)
{
    SetLastError(ErrorFromErrno(nErrno));
    return false;
}

// Writing goes to the file a link names, as opening the link for writing does.
std::string FollowLink(const std::string& strPath)
{
    struct stat st;
    if (::lstat(strPath.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return strPath;
    char* pszTarget = ::realpath(strPath.c_str(), nullptr);
    if (pszTarget == nullptr) return strPath;
    std::string strTarget(pszTarget);
    std::free(pszTarget);
    return strTarget;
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
void SyncFolder(const std::string& strFolder)
{
    const int fd = ::open(strFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// One name per process: two live writers never share a temporary file, and a
// file left by a killed writer is reused by the next process of that number
// instead of piling up.
std::string TemporaryName(const std::string& strFolder, const std::string& strName)
{
    return strFolder + "/." + strName + "." + std::to_string(::getpid()) + ".tmp";
}

} // namespace

bool ReplaceFileContents(const std::string& strHostPath, std::string_view bytes)
{
    const std::string strPath = FollowLink(strHostPath);
    const size_t nSlash = strPath.find_last_of('/');
    const std::string strFolder = nSlash == std::string::npos ? "." : nSlash == 0 ? "/" : strPath.substr(0, nSlash);
    const std::string strName = nSlash == std::string::npos ? strPath : strPath.substr(nSlash + 1);
    if (strName.empty()) return Fail(EISDIR);

    // An existing file must be writable, as creating it anew would demand.
    struct stat stOld;
    const bool bExisted = ::stat(strPath.c_str(), &stOld) == 0;
    if (bExisted) {
        const int fdOld = ::open(strPath.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fdOld < 0) return Fail(errno);
        ::close(fdOld);
    }

    const std::string strTemporary = TemporaryName(strFolder, strName);
    const int fd = ::open(strTemporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return Fail(errno);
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
    if (!bWritten || ::rename(strTemporary.c_str(), strPath.c_str()) != 0) {
        if (bWritten) nErrno = errno;
        ::unlink(strTemporary.c_str());
        return Fail(nErrno);
    }
    SyncFolder(strFolder);
    return true;
}

bool ReplaceFile949(const std::string& strPath949, std::string_view bytes)
{
    const std::string strHost = ResolvePath949(strPath949);
    if (strHost.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    return ReplaceFileContents(strHost, bytes);
}
