#include "tools/tavo-mkdevice/device_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t nWritten = ::write(fd, bytes.data(), bytes.size());
        if (nWritten < 0 && errno == EINTR) continue;
        if (nWritten <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(nWritten));
    }
    return true;
}

} // namespace

bool DeviceTree::Fail(const fs::path& path, const std::string& strWhy)
{
    if (m_strError.empty()) m_strError = path.string() + ": " + strWhy;
    return false;
}

bool DeviceTree::Prepare()
{
    std::error_code ec;
    const fs::file_status status = fs::status(m_root, ec);
    if (fs::exists(status)) {
        if (!fs::is_directory(status)) return Fail(m_root, "not a folder");
        return true;
    }
    fs::create_directories(m_root, ec);
    if (ec) return Fail(m_root, ec.message());
    return true;
}

// Walks the folders below the root one by one, creating the missing ones, so
// that a link planted anywhere inside the tree is seen before it is used.
bool DeviceTree::EnsureFolder(const fs::path& relative)
{
    fs::path path = m_root;
    for (const fs::path& part : relative) {
        path /= part;
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(path, ec);
        if (fs::is_symlink(status)) return Fail(path, "is a symbolic link; refusing to write through it");
        if (fs::is_directory(status)) continue;
        if (fs::exists(status)) return Fail(path, "not a folder");
        if (!fs::create_directory(path, ec) && ec) return Fail(path, ec.message());
    }
    return true;
}

bool DeviceTree::MakeFolder(const std::string& strRelative) { return Ok() && EnsureFolder(strRelative); }

// The bytes go to a new file beside the target, which is then renamed over
// it: the rename replaces a link itself, never the file the link points to.
bool DeviceTree::WriteFile(const std::string& strRelative, std::string_view bytes, unsigned nMode)
{
    if (!Ok()) return false;
    const fs::path relative(strRelative);
    if (!EnsureFolder(relative.parent_path())) return false;
    const fs::path target = m_root / relative;
    const fs::path temp =
        target.parent_path() / (".mkdevice-" + std::to_string(::getpid()) + "-" + std::to_string(m_nTemp++) + ".tmp");
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, nMode);
    if (fd < 0) return Fail(target, std::strerror(errno));
    bool bOk = WriteAll(fd, bytes);
    int nError = errno;
    if (bOk && ::fchmod(fd, nMode) != 0) { // the umask must not take the stand-ins' execute bits
        bOk = false;
        nError = errno;
    }
    if (::close(fd) != 0 && bOk) {
        bOk = false;
        nError = errno;
    }
    if (bOk && ::rename(temp.c_str(), target.c_str()) != 0) {
        bOk = false;
        nError = errno;
    }
    if (!bOk) {
        ::unlink(temp.c_str());
        return Fail(target, std::strerror(nError));
    }
    return true;
}

bool DeviceTree::CopyIn(const fs::path& source, const std::string& strRelative, unsigned nMode)
{
    if (!Ok()) return false;
    std::ifstream in(source, std::ios::binary);
    if (!in) return Fail(source, "cannot be read");
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return Fail(source, "cannot be read");
    return WriteFile(strRelative, bytes, nMode);
}
