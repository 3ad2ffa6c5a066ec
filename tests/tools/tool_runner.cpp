/*
 * Runs the build's programs through the shell, captures their output, and manages throwaway
 * folders for them. RunTool builds a single command line from the program under
 * TAVO_BINARY_DIR/bin and the caller's already-quoted arguments. It sends stdout and stderr to
 * files in a TempTree of its own and reads them back before that tree is deleted on return. Quote
 * turns any text into one shell word for both the program path and the redirect targets.
 * SnapshotTree records each entry under a folder so a test can compare a tree before and after a
 * run.
 */
#include "tests/tools/tool_runner.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

// Wraps the word in single quotes. Each embedded quote becomes '\'', which closes the quote, adds
// an escaped quote and reopens it: it's becomes 'it'\''s'. Nothing else is special inside single
// quotes.
std::string Quote(const std::string& strWord)
{
    std::string strOut = "'";
    for (char ch : strWord) {
        if (ch == '\'')
            strOut += "'\\''";
        else
            strOut += ch;
    }
    return strOut + "'";
}

ToolResult RunTool(const std::string& strProgram, const std::string& strArgs)
{
    TempTree out;
    const fs::path outFile = out.Path() / "out", errFile = out.Path() / "err";
    // stdin comes from /dev/null, so a program that reads input gets end-of-file instead of
    // waiting on the test's terminal.
    const std::string strCommand = Quote(std::string(TAVO_BINARY_DIR "/bin/") + strProgram) + " " + strArgs + " >" +
                                   Quote(outFile) + " 2>" + Quote(errFile) + " </dev/null";
    ToolResult result;
    const int nRaw = std::system(strCommand.c_str());
    // A program that did not exit normally, for example one killed by a signal, reports -1, which
    // cannot be confused with an exit code from 0 to 255.
    result.nStatus = WIFEXITED(nRaw) ? WEXITSTATUS(nRaw) : -1;
    // Both files are read here, before the destructor of out deletes them when the function
    // returns.
    result.strOut = ReadAll(outFile);
    result.strErr = ReadAll(errFile);
    return result;
}

TempTree::TempTree()
{
    // The counter together with the pid gives each object its own path, both within this process
    // and across test processes running at once. Being atomic, it never hands the same number to
    // two threads.
    static std::atomic<int> s_nNext{0};
    m_path = fs::temp_directory_path() / ("tavo-tool-" + std::to_string(::getpid()) + "-" + std::to_string(s_nNext++));
    // Clears anything left at this path by an earlier process that had the same pid.
    fs::remove_all(m_path);
    fs::create_directories(m_path);
}

TempTree::~TempTree()
{
    // Uses the error_code overload so that a failed removal in the destructor does not throw.
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

void TempTree::CopySampleDevice()
{
    // copy_symlinks copies a link as a link instead of copying what it points to.
    fs::copy(TAVO_BINARY_DIR "/device", m_path, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

std::map<std::string, std::string> SnapshotTree(const fs::path& root)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string strRelative = fs::relative(entry.path(), root).string();
        // lstat reads the times of a link itself rather than of its target.
        struct stat st;
        ::lstat(entry.path().c_str(), &st);
        std::ostringstream mtime;
        // The modification-time prefix means a file rewritten with identical bytes still compares
        // as changed. Links and folders record no time.
        mtime << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec << " ";
        if (entry.is_symlink())
            files[strRelative] = "link " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            files[strRelative] = mtime.str() + ReadAll(entry.path());
        else
            files[strRelative] = "folder";
    }
    return files;
}
