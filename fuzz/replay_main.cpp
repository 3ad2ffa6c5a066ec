// Runs a fuzz target over the files (or every file of the folders) it is given,
// so that a corpus is checked in the normal build without libFuzzer.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Supplied by whichever fuzz target this file is linked with.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, size_t nSize);

namespace {

// Reads the whole file and runs the target on it once; returns 1 only when the file cannot be
// opened. A target that finds a fault aborts the process instead of returning.
int RunFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // No arguments is a usage error with exit code 2; --help as the first argument prints the same
    // text and exits with 0.
    if (argc < 2 || std::string(argv[1]) == "--help") {
        std::printf("usage: %s FILE_OR_FOLDER...\n"
                    "Runs the fuzz target once over each file (folders: every file inside).\n",
                    argv[0]);
        return argc < 2 ? 2 : 0;
    }
    int nFailures = 0;
    int nRuns = 0;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path path(argv[i]);
        if (std::filesystem::is_directory(path)) {
            // Folders are walked recursively and only regular files are run, so an empty folder
            // adds no runs.
            for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
                if (entry.is_regular_file()) {
                    nFailures += RunFile(entry.path());
                    ++nRuns;
                }
            }
        } else {
            nFailures += RunFile(path);
            ++nRuns;
        }
    }
    std::printf("%d inputs run\n", nRuns);
    // Nonzero when any file could not be read; such files are still counted in the runs printed
    // above.
    return nFailures == 0 ? 0 : 1;
}
