// Files on the device root. The terminal's paths ("\Residentflash\TavoCall\...",
// "SDMMC\NAM_COMPLETE") are kept as written; the device root (a host folder)
// maps them: backslashes become '/', each component matches case-insensitively,
// paths without a leading backslash resolve from the root too, and no path
// ever leaves the root.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/kernel_object.h"
#include "platform/wintypes.h"

// The host folder that the terminal's root maps to.
void SetDeviceRoot(const std::string& strHostFolder);
const std::string& GetDeviceRoot();

// The host path of a terminal path (UTF-16 or code page 949 bytes). Existing
// components are matched case-insensitively; the missing tail keeps its
// spelling. Empty when the path cannot be mapped (an empty path, a device name).
std::string ResolvePath(const std::u16string& strPath);
std::string ResolvePath949(const std::string& strPath);

// stdio streams on terminal paths; the 8-bit path is in code page 949. Only
// regular files open: a FIFO or a device fails at once instead of blocking.
std::FILE* OpenStream(const std::string& strPath949, const char* pszMode);

// An existing regular file opened for reading only, never blocking on a FIFO
// or a device, with its size.
struct ReadableFile {
    std::FILE* pFile = nullptr;
    std::uint64_t nSize = 0;
    std::string strProblem; // why pFile is null: "No such file or directory", "not a regular file"
};
ReadableFile OpenReadableFile(const std::string& strPath949);

// Whether the file could be replaced by a writer (it and its folder may be
// written); false on a read-only file system. Nothing is written.
bool CanReplaceFile949(const std::string& strPath949);
std::FILE* _wfopen(const WCHAR* pszPath, const WCHAR* pszMode);

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD FILE_SHARE_READ = 0x00000001;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwOID;
    WCHAR cFileName[260];
};

// A device name ("WAV1:") opens the device through the sound family.
HANDLE CreateFileW(const WCHAR* pszPath, DWORD dwAccess, DWORD dwShare, void* pSecurity, DWORD dwDisposition,
                   DWORD dwFlags, HANDLE hTemplate);
BOOL ReadFile(HANDLE hFile, void* pBuffer, DWORD cbToRead, DWORD* pcbRead, void* pOverlapped);
BOOL WriteFile(HANDLE hFile, const void* pBuffer, DWORD cbToWrite, DWORD* pcbWritten, void* pOverlapped);
BOOL CopyFileW(const WCHAR* pszFrom, const WCHAR* pszTo, BOOL bFailIfExists);
BOOL DeleteFileW(const WCHAR* pszPath);
DWORD GetFileAttributesW(const WCHAR* pszPath);
// The last component may hold * and ?.
HANDLE FindFirstFileW(const WCHAR* pszPattern, WIN32_FIND_DATAW* pData);
BOOL FindNextFileW(HANDLE hFind, WIN32_FIND_DATAW* pData);
BOOL FindClose(HANDLE hFind);
