// tavo-soak-flood: the real launcher on a private copy of the sample device,
// flooded with command posts and copied-data records by peer processes while
// its screen is tapped. Prints the figures; exit code 1 on a lost, extra or
// reordered post, an unanswered record, a tap that never showed its face,
// memory that did not come back, or a launcher that died, hung or did not end
// cleanly.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "soak/flood.h"

namespace {

// The full counts take over three minutes on two cores; the default run is
// shorter and still fills the launcher's queue of posted messages.
constexpr long DEFAULT_POSTS = 30000;
constexpr long DEFAULT_RECORDS = 3000;
constexpr long FULL_POSTS = 100000;
constexpr long FULL_RECORDS = 10000;

void PrintUsage(std::FILE* pOut)
{
    std::fputs("usage: tavo-soak-flood [--full | --posts N --records N] [--seed N] [--bin DIR] [--device DIR]\n"
               "Runs the launcher (DIR/tavo-launcher, default the folder of this program) on a private copy of the\n"
               "device tree (default: the build's sample device) under the X server in DISPLAY. Three peer\n"
               "processes post volume (401) and front (106) commands to it, one sends copied-data records (call\n"
               "button, modem, every size up to 64 KiB, unknown kinds), and a counter owning \"SETUP\" and the SK\n"
               "navigation window checks that every command's message arrives once and in order. Taps on a launch\n"
               "item measure the time to its pressed face before, during and after the flood; the launcher's memory\n"
               "is read before, at its peak and after. Default 30000 posts and 3000 records, --full 100000 and 10000.\n"
               "Exit code 0 when nothing was lost and the launcher stayed alive and ended cleanly, 1 otherwise.\n",
               pOut);
}

std::string Folder(const char* pszProgram)
{
    std::string str = pszProgram;
    const size_t nSlash = str.rfind('/');
    return nSlash == std::string::npos ? "." : str.substr(0, nSlash);
}

bool ParseOptions(int argc, char** argv, FloodPlan* pPlan, int* pExit)
{
    for (int i = 1; i < argc; ++i) {
        const std::string s = argv[i];
        const bool bValue = i + 1 < argc;
        if (s == "--help" || s == "-h") {
            PrintUsage(stdout);
            *pExit = 0;
            return false;
        } else if (s == "--full") {
            pPlan->nPosts = FULL_POSTS;
            pPlan->nRecords = FULL_RECORDS;
        } else if (s == "--posts" && bValue) {
            pPlan->nPosts = std::atol(argv[++i]);
        } else if (s == "--records" && bValue) {
            pPlan->nRecords = std::atol(argv[++i]);
        } else if (s == "--seed" && bValue) {
            pPlan->nSeed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 0));
        } else if (s == "--bin" && bValue) {
            pPlan->strBinDir = argv[++i];
        } else if (s == "--device" && bValue) {
            pPlan->strDeviceDir = argv[++i];
        } else {
            PrintUsage(stderr);
            *pExit = 2;
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    FloodPlan plan;
    plan.nPosts = DEFAULT_POSTS;
    plan.nRecords = DEFAULT_RECORDS;
    plan.strBinDir = Folder(argv[0]);
    plan.strDeviceDir = plan.strBinDir + "/../device";
    int nExit = 0;
    if (!ParseOptions(argc, argv, &plan, &nExit)) return nExit;
    std::printf("flood plan    %ld posts, %ld records, seed %u\n", plan.nPosts, plan.nRecords, plan.nSeed);
    std::fflush(stdout);
    const FloodFigures figures = RunFlood(plan);
    PrintFloodFigures(figures);
    const bool bPassed = FloodPassed(figures);
    std::printf("flood %s\n", bPassed ? "no loss" : "LOSS OR FAULT");
    return bPassed ? 0 : 1;
}
