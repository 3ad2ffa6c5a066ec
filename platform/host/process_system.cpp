/*
 * Implements the process family on Linux. Started programs go into a child set guarded by one
 * mutex. ReapChildren runs at the start of StartProcess and ListProcessNames, collects ended
 * children without blocking and keeps their status in a bounded map, and HostProcessObject::Wait
 * takes the status from there or else blocks in waitpid. Device paths go through FindOnDevice and
 * ResolvePath before posix_spawn or dlopen, and named mutexes are bound abstract sockets whose
 * address hashes the device root and the name.
 */
#include "platform/host/process_system.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <set>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/services.h"
#include "platform/text.h"

// Started programs receive this process's environment through environ.
extern char** environ;

namespace {

// The programs this process started and has not yet reaped, and the exit
// status of those reaped before anybody waited for them (a few only: a
// launcher that starts a program every minute must not collect them forever).
std::mutex g_childMutex;
// Pids started here and not yet reaped; Wait gives -1 for a pid found neither here nor in
// g_exitStatus.
std::set<pid_t> g_children;
std::map<pid_t, int> g_exitStatus;
constexpr size_t kKeptStatus = 64;

void KeepStatus(pid_t nPid, int nStatus)
{
    // When the map is full, the entry with the lowest pid is dropped, because the map is ordered
    // by pid and not by age.
    if (g_exitStatus.size() >= kKeptStatus) g_exitStatus.erase(g_exitStatus.begin());
    g_exitStatus[nPid] = nStatus;
}

// Collects the children that ended, without waiting: no zombies pile up and
// no other code's children are touched.
void ReapChildren()
{
    std::lock_guard<std::mutex> lock(g_childMutex);
    for (auto it = g_children.begin(); it != g_children.end();) {
        int nStatus = 0;
        // With WNOHANG, a child still running gives 0 and stays in the set; ECHILD means it is
        // already gone, so it is dropped without a status.
        const pid_t nDone = ::waitpid(*it, &nStatus, WNOHANG);
        if (nDone == *it) {
            KeepStatus(*it, nStatus);
            it = g_children.erase(it);
        } else if (nDone < 0 && errno == ECHILD) {
            it = g_children.erase(it);
        } else {
            ++it;
        }
    }
}

// Writes through the installed debug channel and does nothing when none is installed.
void Log(const std::string& strLine)
{
    if (IDebugChannel* pDebug = Platform().pDebug) pDebug->Write(Utf8ToWide(strLine));
}

// Either kind of slash counts, so "a/b" and "a\b" both name a folder.
bool HasFolder(const std::u16string& strPath) { return strPath.find_first_of(u"\\/") != std::u16string::npos; }

bool Exists(const std::string& strHost)
{
    struct stat st;
    return !strHost.empty() && ::stat(strHost.c_str(), &st) == 0;
}

// A bare file name is looked for in "\Windows" first, then in the root, as
// the terminal does; any other path is resolved as written.
std::string FindOnDevice(const std::u16string& strPath)
{
    if (HasFolder(strPath)) return ResolvePath(strPath);
    // For "app.exe", "\Windows\app.exe" is tried first, then "\app.exe", and the first one that
    // exists on the host is returned.
    for (const std::u16string& strCandidate : {u"\\Windows\\" + strPath, u"\\" + strPath}) {
        std::string strHost = ResolvePath(strCandidate);
        if (Exists(strHost)) return strHost;
    }
    // When neither exists, the root candidate is still returned, so the caller's own check reports
    // that the file is not found.
    return ResolvePath(u"\\" + strPath);
}

// posix_spawn error numbers are mapped to the terminal's codes; any number not listed goes through
// ErrorFromErrno.
DWORD SpawnError(int nErrno)
{
    switch (nErrno) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case ENOEXEC:
    case ELIBBAD:
        return ERROR_BAD_EXE_FORMAT;
    default:
        return ErrorFromErrno(nErrno);
    }
}

// Reads a whole file and returns an empty string when it cannot be opened; reading stops once more
// than 65536 bytes are gathered, so the result can reach at most one 4096-byte read past that.
std::string ReadSmallFile(const std::string& strPath)
{
    std::string strData;
    const int fd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return strData;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        strData.append(buf, static_cast<size_t>(n));
        if (strData.size() > 65536) break;
    }
    ::close(fd);
    return strData;
}

// A zombie (or a process being torn down) no longer runs, whatever its name.
bool IsEnded(const std::string& strStat)
{
    // The state letter comes two characters after the last ')' because the command name in
    // parentheses may itself hold ')' or spaces: in "42 (a) b) Z 1", rfind finds the second ')'
    // and the state is 'Z'.
    const size_t nClose = strStat.rfind(')');
    if (nClose == std::string::npos || nClose + 2 >= strStat.size()) return false;
    const char chState = strStat[nClose + 2];
    return chState == 'Z' || chState == 'X' || chState == 'x';
}

std::uint64_t Hash(const std::string& str)
{
    std::uint64_t nHash = 14695981039346656037ull; // FNV-1a
    // Bytes are taken as unsigned, so characters above 0x7F hash the same whatever the signedness
    // of char.
    for (unsigned char ch : str) {
        nHash ^= ch;
        nHash *= 1099511628211ull;
    }
    return nHash;
}

// A named mutex: the bound abstract socket reserves the name, and the kernel
// frees it when the socket closes, at the latest when its process ends.
class HostMutex : public KernelObject {
public:
    // An fd of -1 is a handle that reserves no name, used for an empty name and for a mutex
    // already held elsewhere; its destructor then closes nothing.
    explicit HostMutex(int fd) : m_fd(fd) {}
    ~HostMutex() override
    {
        if (m_fd >= 0) ::close(m_fd);
    }

private:
    int m_fd;
};

// The socket name: the real path of the device root and the mutex name, hashed
// so that two device roots on one machine never share a mutex.
std::string MutexAddress(const std::u16string& strName)
{
    // realpath makes different spellings of one root, relative or through symbolic links, hash the
    // same; when it fails, the root is hashed as given.
    std::string strRoot = GetDeviceRoot();
    if (char* pszReal = ::realpath(strRoot.c_str(), nullptr)) {
        strRoot = pszReal;
        std::free(pszReal);
    }
    // The address is 11 + 16 + 1 + 16 = 44 characters, inside the 64-byte buffer and the socket
    // path field.
    char szAddress[64];
    std::snprintf(szAddress, sizeof szAddress, "tavo-mutex/%016llx/%016llx",
                  static_cast<unsigned long long>(Hash(strRoot)),
                  static_cast<unsigned long long>(Hash(WideToUtf8(strName))));
    return szAddress;
}

} // namespace

// The kept status is checked first, so a child already collected by ReapChildren is reported and
// its entry is used up; otherwise the call blocks in waitpid outside the lock, so other threads
// can start and reap programs in the meantime.
int HostProcessObject::Wait()
{
    int nStatus = 0;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(g_childMutex);
            auto it = g_exitStatus.find(m_nPid);
            if (it != g_exitStatus.end()) {
                nStatus = it->second;
                g_exitStatus.erase(it);
                return nStatus;
            }
            // A pid with no kept status that is no longer recorded was already waited for or was
            // never started here.
            if (g_children.count(m_nPid) == 0) return -1;
        }
        const pid_t nDone = ::waitpid(m_nPid, &nStatus, 0);
        if (nDone == m_nPid) {
            std::lock_guard<std::mutex> lock(g_childMutex);
            g_children.erase(m_nPid);
            return nStatus;
        }
        if (nDone < 0 && errno == EINTR) continue;
        // Reaped by another thread meanwhile: its status is kept, look again.
        if (nDone < 0 && errno == ECHILD) {
            std::lock_guard<std::mutex> lock(g_childMutex);
            auto it = g_exitStatus.find(m_nPid);
            if (it == g_exitStatus.end()) return -1;
            nStatus = it->second;
            g_exitStatus.erase(it);
            return nStatus;
        }
        return -1;
    }
}

// Walks the text once, with bInArg tracked apart from the contents of arg so that a quoted empty
// run still gives an argument. Example: "a b"c d gives the arguments a bc and d, because the space
// inside quotes is kept and the closing quote does not end the argument.
std::vector<std::u16string> SplitParameters(const std::u16string& strParams)
{
    std::vector<std::u16string> args;
    std::u16string arg;
    bool bInArg = false;
    bool bQuoted = false;
    for (size_t i = 0; i < strParams.size(); ++i) {
        const char16_t ch = strParams[i];
        if (ch == u'\\') {
            size_t nSlashes = 0;
            while (i < strParams.size() && strParams[i] == u'\\') {
                ++nSlashes;
                ++i;
            }
            bInArg = true;
            // Here i rests on the quote, which the outer ++i then steps over, so this branch uses
            // up the quote.
            if (i < strParams.size() && strParams[i] == u'"') {
                arg.append(nSlashes / 2, u'\\');
                if (nSlashes % 2 == 1)
                    arg.push_back(u'"');
                else
                    bQuoted = !bQuoted;
            } else {
                arg.append(nSlashes, u'\\');
                --i; // the character after the backslashes is handled next
            }
        } else if (ch == u'"') {
            bQuoted = !bQuoted;
            bInArg = true;
        } else if (!bQuoted && (ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n')) {
            if (bInArg) args.push_back(arg);
            arg.clear();
            bInArg = false;
        } else {
            arg.push_back(ch);
            bInArg = true;
        }
    }
    // A last argument is kept even when empty if a quote started it, while trailing white space
    // adds none.
    if (bInArg) args.push_back(arg);
    return args;
}

// cmdline holds arguments separated by NUL bytes, so the text before the first NUL is argv[0], and
// everything up to its last slash of either kind is removed: "/usr/bin/app\0-x" gives "app". comm,
// without its trailing newline, is used when argv[0] is empty.
std::u16string ProcessNameFrom(const std::string& strCmdline, const std::string& strComm)
{
    std::string strName = strCmdline.substr(0, strCmdline.find('\0'));
    if (strName.empty()) {
        strName = strComm;
        while (!strName.empty() && (strName.back() == '\n' || strName.back() == '\r')) strName.pop_back();
        return Utf8ToWide(strName);
    }
    const size_t nSlash = strName.find_last_of("/\\");
    if (nSlash != std::string::npos) strName.erase(0, nSlash + 1);
    return Utf8ToWide(strName);
}

std::unique_ptr<KernelObject> HostProcessSystem::StartProcess(const std::u16string& strPath,
                                                              const std::u16string& strParams, DWORD* pError)
{
    // Reaping first keeps ended children from piling up as zombies between calls.
    ReapChildren();
    *pError = ERROR_SUCCESS;
    // An empty path skips the lookup and is reported as file not found.
    const std::string strHost = strPath.empty() ? std::string() : FindOnDevice(strPath);
    struct stat st;
    if (strHost.empty() || ::stat(strHost.c_str(), &st) != 0) {
        *pError = ERROR_FILE_NOT_FOUND;
        return nullptr;
    }
    // Folders and files without execute permission are refused here with access denied, before any
    // spawn.
    if (S_ISDIR(st.st_mode) || ::access(strHost.c_str(), X_OK) != 0) {
        *pError = ERROR_ACCESS_DENIED;
        return nullptr;
    }

    // argv[0] is the host path and the split parameters follow in UTF-8; argv points into args,
    // which must stay alive until posix_spawn returns.
    std::vector<std::string> args{strHost};
    for (const std::u16string& strArg : SplitParameters(strParams)) args.push_back(WideToUtf8(strArg));
    std::vector<char*> argv;
    for (std::string& strArg : args) argv.push_back(strArg.data());
    argv.push_back(nullptr);

    // The child starts with no blocked signals and the usual dispositions,
    // whatever this process changed for itself.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t mask;
    sigemptyset(&mask);
    posix_spawnattr_setsigmask(&attr, &mask);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int nSignal : {SIGPIPE, SIGCHLD, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM})
        sigaddset(&defaults, nSignal);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Without these flags, posix_spawn ignores the mask and the default set given above.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t nPid = 0;
    // No file actions are given, so the child inherits every descriptor not marked close-on-exec;
    // posix_spawn returns its error number instead of setting errno, which is why nResult goes to
    // SpawnError.
    const int nResult = ::posix_spawn(&nPid, strHost.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (nResult != 0) {
        *pError = SpawnError(nResult);
        Log("StartProcess: cannot start " + strHost + ": " + std::strerror(nResult) + "\r\n");
        return nullptr;
    }
    // Any status kept for an earlier process with the same pid is cleared, so Wait cannot return
    // it for the new one.
    std::lock_guard<std::mutex> lock(g_childMutex);
    g_children.insert(nPid);
    g_exitStatus.erase(nPid);
    return std::make_unique<HostProcessObject>(nPid);
}

std::vector<std::u16string> HostProcessSystem::ListProcessNames()
{
    ReapChildren();
    std::vector<std::u16string> names;
    DIR* pDir = ::opendir("/proc");
    if (pDir == nullptr) return names;
    while (dirent* pEntry = ::readdir(pDir)) {
        const char* pszPid = pEntry->d_name;
        // Only names made of digits that do not start with 0 are process folders; entries such as
        // "self" or "sys" are skipped.
        if (*pszPid < '1' || *pszPid > '9' || std::strspn(pszPid, "0123456789") != std::strlen(pszPid)) continue;
        const std::string strFolder = std::string("/proc/") + pszPid;
        const std::string strStat = ReadSmallFile(strFolder + "/stat");
        if (strStat.empty() || IsEnded(strStat)) continue; // gone meanwhile, or a zombie
        std::u16string strName =
            ProcessNameFrom(ReadSmallFile(strFolder + "/cmdline"), ReadSmallFile(strFolder + "/comm"));
        if (!strName.empty()) names.push_back(std::move(strName));
    }
    ::closedir(pDir);
    return names;
}

std::unique_ptr<KernelObject> HostProcessSystem::CreateNamedMutex(const std::u16string& strName, bool* pAlreadyExists,
                                                                  DWORD* pError)
{
    *pAlreadyExists = false;
    *pError = ERROR_SUCCESS;
    // An empty name gives a handle that reserves nothing and never reports another holder.
    if (strName.empty()) return std::make_unique<HostMutex>(-1);
    // Close-on-exec: a started program must not keep the launcher's mutex
    // alive after the launcher ends.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *pError = ErrorFromErrno(errno);
        return nullptr;
    }
    const std::string strAddress = MutexAddress(strName);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path[0] stays zero from the value-initialisation, which makes the name abstract, outside
    // the file system; the length given to bind counts only the bytes used, with no terminator.
    std::memcpy(address.sun_path + 1, strAddress.data(), strAddress.size()); // sun_path[0] = 0: abstract
    const auto nLength = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + strAddress.size());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), nLength) == 0) return std::make_unique<HostMutex>(fd);
    const int nErrno = errno;
    ::close(fd);
    if (nErrno == EADDRINUSE) {
        // Like the terminal, the caller still gets a handle and the news
        // that another holder has the mutex.
        *pAlreadyExists = true;
        return std::make_unique<HostMutex>(-1);
    }
    *pError = ErrorFromErrno(nErrno);
    return nullptr;
}

HMODULE HostProcessSystem::LoadLibrary(const std::u16string& strName, DWORD* pError)
{
    *pError = ERROR_SUCCESS;
    // Library names are looked up like program names: a bare name in \Windows first, then in the
    // root.
    const std::string strHost = strName.empty() ? std::string() : FindOnDevice(strName);
    if (!Exists(strHost)) {
        *pError = ERROR_MOD_NOT_FOUND;
        return nullptr;
    }
    // RTLD_NOW resolves every symbol at load time, so a missing dependency fails here; RTLD_LOCAL
    // keeps the library's symbols out of the lookups of libraries loaded later.
    void* pLibrary = ::dlopen(strHost.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (pLibrary == nullptr) {
        const char* pszError = ::dlerror();
        Log("LoadLibrary: " + std::string(pszError ? pszError : strHost.c_str()) + "\r\n");
        *pError = ERROR_BAD_EXE_FORMAT;
        return nullptr;
    }
    return static_cast<HMODULE>(pLibrary);
}

void* HostProcessSystem::GetProcAddress(HMODULE hModule, const std::string& strName)
{
    // A null module gives null without calling dlsym; otherwise the name goes to dlsym as given.
    if (hModule == nullptr) return nullptr;
    return ::dlsym(static_cast<void*>(hModule), strName.c_str());
}

BOOL HostProcessSystem::FreeLibrary(HMODULE hModule)
{
    if (hModule == nullptr) return FALSE;
    // dlclose gives 0 on success, which becomes TRUE.
    return ::dlclose(static_cast<void*>(hModule)) == 0 ? TRUE : FALSE;
}

void HostProcessSystem::Sleep(DWORD dwMilliseconds)
{
    // The delay is split into seconds and nanoseconds: 2500 ms gives 2 s and 500000000 ns.
    // nanosleep writes the unslept part back, so after a signal only the rest is waited.
    timespec remaining{static_cast<time_t>(dwMilliseconds / 1000), static_cast<long>(dwMilliseconds % 1000) * 1000000L};
    while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}
