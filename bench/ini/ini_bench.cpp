// Loading generated INI files of 200, 2,000 and 100,000 keys with CConfigFile,
// SimpleIni (CSimpleIniA::LoadFile) and inih (ini_parse into a hash map). All
// three read the same file from the disk (page cache), as the launcher does.
// The second argument is the number of keys per section; the last case puts
// every key into one section, where a list scan per key would be quadratic.
// BM_ConfigFileNames loads 80,000 keys named at random or crafted to collide
// under the engine's fast hash: the two must cost about the same.
//
// With glibc's default heap settings each iteration frees what the last one
// touched and the next one faults it in again, so the figures include the
// kernel's page faults, which grow with each library's memory footprint (the
// "faults" counter: minor page faults per load). To compare the parsing
// alone, run with the heap kept between iterations:
//   MALLOC_TRIM_THRESHOLD_=1000000000 MALLOC_MMAP_THRESHOLD_=1000000000 bench-ini
#include <benchmark/benchmark.h>
#include <ini.h>
#include <sys/resource.h>
#include <unistd.h>

// Bytes as they are, like CConfigFile: no code conversion or validation
// (the char instance of the library does none either).
#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "config/config.h"
#include "platform/files.h"
#include "tests/config/colliding_names.h"

namespace {

// Shaped like launcher.dat: numbered sections of picture paths, programs and
// numbers, a comment before every section.
std::string GenerateIni(int nKeys, int nKeysPerSection)
{
    static const char* const kNames[] = {"x",        "y",        "w",       "h",        "title",  "respath1",
                                         "respath2", "respath3", "exepath", "exetitle", "action", "enable",
                                         "message",  "wparam",   "lparam",  "error"};
    std::string strText;
    for (int i = 0; i < nKeys; ++i) {
        if (i % nKeysPerSection == 0) {
            strText += "; entry " + std::to_string(i / nKeysPerSection) + "\r\n";
            strText += "[" + std::to_string(i / nKeysPerSection) + "]\r\n";
        }
        const std::string strNumber = std::to_string(i);
        const char* pszName = kNames[i % 16];
        if (i % 16 < 4 || i % 16 > 10)
            strText += std::string(pszName) + strNumber + "=" + strNumber + "\r\n";
        else
            strText +=
                std::string(pszName) + strNumber + " = \\Residentflash\\TavoCall\\res\\item" + strNumber + ".png\r\n";
    }
    return strText;
}

// The generated file for the arguments, under a temporary device root.
class BenchFile {
public:
    explicit BenchFile(const benchmark::State& state)
        : BenchFile(GenerateIni(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))))
    {
    }
    explicit BenchFile(const std::string& strText)
    {
        std::string strTemplate = (std::filesystem::temp_directory_path() / "tavo-bench-ini-XXXXXX").string();
        if (::mkdtemp(strTemplate.data()) == nullptr) std::abort();
        m_root = strTemplate;
        SetDeviceRoot(m_root.string());
        std::ofstream(HostPath(), std::ios::binary) << strText;
    }
    ~BenchFile() { std::filesystem::remove_all(m_root); }
    std::string HostPath() const { return (m_root / "bench.ini").string(); }

private:
    std::filesystem::path m_root;
};

long MinorFaults()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The page faults of the measured loop, per load: the figure that tells how
// much fresh memory each library touches with the default heap settings.
class FaultCount {
public:
    FaultCount() : m_nStart(MinorFaults()) {}
    long Elapsed() const { return MinorFaults() - m_nStart; }

private:
    long m_nStart;
};

void SetCounters(benchmark::State& state, const FaultCount& faults)
{
    const long nFaults = faults.Elapsed();
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["per_key"] =
        benchmark::Counter(static_cast<double>(state.range(0)),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["faults"] = benchmark::Counter(static_cast<double>(nFaults), benchmark::Counter::kAvgIterations);
}

// The measured loop of the engine; the "keyed" counter tells whether the
// last section's key index moved to the keyed hash.
void LoadEveryIteration(benchmark::State& state)
{
    bool bKeyed = false;
    for (auto _ : state) {
        CConfigFile config;
        if (!config.Load("\\bench.ini")) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(config.CountKeys());
        bKeyed = config.GetSections().back()->m_indexKeys.IsKeyed();
        config.RemoveAll(); // no write-back: only loading is measured
    }
    state.counters["keyed"] = bKeyed ? 1 : 0;
}

void BM_ConfigFile(benchmark::State& state)
{
    BenchFile file(state);
    const FaultCount faults;
    LoadEveryIteration(state);
    SetCounters(state, faults);
}

// One section of keys named as the second argument says: 0 random eight-byte
// names, 1 names crafted to collide under the fast hash.
void BM_ConfigFileNames(benchmark::State& state)
{
    const size_t nKeys = static_cast<size_t>(state.range(0));
    std::vector<std::string> names;
    if (state.range(1) == 1) {
        names = CollidingNames(nKeys);
    } else {
        std::mt19937_64 random(7);
        while (names.size() < nKeys) {
            std::string strName(8, 'a');
            for (char& ch : strName) ch = static_cast<char>('a' + random() % 26);
            names.push_back(strName);
        }
    }
    std::string strText = "[0]\n";
    for (const std::string& strName : names) strText += strName + "=1\n";
    BenchFile file(strText);
    LoadEveryIteration(state);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SimpleIni(benchmark::State& state)
{
    BenchFile file(state);
    const std::string strPath = file.HostPath();
    const FaultCount faults;
    for (auto _ : state) {
        CSimpleIniA ini;
        if (ini.LoadFile(strPath.c_str()) < 0) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(ini.GetSectionSize("0"));
    }
    SetCounters(state, faults);
}

using IniMap = std::unordered_map<std::string, std::string>;

int StoreInih(void* pUser, const char* pszSection, const char* pszName, const char* pszValue)
{
    std::string strKey(pszSection);
    strKey += '\0';
    strKey += pszName;
    static_cast<IniMap*>(pUser)->insert_or_assign(std::move(strKey), pszValue);
    return 1;
}

void BM_Inih(benchmark::State& state)
{
    BenchFile file(state);
    const std::string strPath = file.HostPath();
    const FaultCount faults;
    for (auto _ : state) {
        IniMap map;
        if (ini_parse(strPath.c_str(), StoreInih, &map) != 0) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(map.size());
    }
    SetCounters(state, faults);
}

void Sizes(benchmark::internal::Benchmark* pBench)
{
    pBench->Args({200, 16})->Args({2000, 16})->Args({100000, 16})->Args({100000, 100000});
    pBench->ArgNames({"keys", "per_section"})->Unit(benchmark::kMicrosecond);
}

} // namespace

BENCHMARK(BM_ConfigFile)->Apply(Sizes);
BENCHMARK(BM_ConfigFileNames)
    ->Args({80000, 0})
    ->Args({80000, 1})
    ->ArgNames({"keys", "crafted"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimpleIni)->Apply(Sizes);
BENCHMARK(BM_Inih)->Apply(Sizes);

BENCHMARK_MAIN();
