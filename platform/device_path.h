// Paths beneath the device root, resolved as if the root were '/': '..' stops
// at the root and a symbolic link is followed inside the root (an absolute
// target starts again at the root), so no path, link or race leads outside.
// Files are then opened by a walk from the root, one folder at a time, that
// refuses any link met on the way (a link put in place after the resolution).
// Platform code only; the layers above see terminal paths.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

struct DevicePath {
    std::vector<std::string> names; // host names of the components below the root
    int nErrno = 0;                 // ELOOP (a link cycle), EINVAL (no path); 0: resolved

    bool IsValid() const { return nErrno == 0; }
    // The host path: the root followed by the names.
    std::string Host() const;
};

// The resolution of a terminal path; bFollowLast false leaves a link in the
// last component as it is (to delete or replace the link itself).
DevicePath ResolveDevicePath(std::u16string_view strPath, bool bFollowLast = true);

// A descriptor (O_PATH) of the folder that holds the last component, reached
// without following any link; -1 with errno set.
int OpenParentFolder(const DevicePath& path);

// Opens the path with these open(2) flags (O_NOFOLLOW and O_CLOEXEC are
// added); -1 with errno set. The root itself opens as a folder.
int OpenDevicePath(const DevicePath& path, int nFlags, mode_t nMode = 0);

// The errno-like value for "exists, but is not a regular file" (above every
// errno value of the host).
constexpr int kNotRegularFile = 4096;

// Opens an existing regular file with these flags (O_RDONLY or O_RDWR)
// without ever blocking on it: a FIFO, a device, a socket or a folder is
// refused with kNotRegularFile (O_NONBLOCK stays: a regular file ignores
// it); -1 with errno set.
int OpenRegularFile(const DevicePath& path, int nFlags);

// A reader's text for an errno value of the file functions (strerror's, or
// "not a regular file").
std::string FileProblemText(int nErrno);
