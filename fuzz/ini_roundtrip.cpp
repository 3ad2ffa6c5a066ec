// A file written by the engine loads back to the same model and is written
// to the same bytes again, whatever file the first model came from.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/config.h"
#include "fuzz/fuzz_root.h"
#include "platform/files.h"

namespace {

void WriteBytes(const char* pszName, const void* pData, size_t nSize)
{
    std::FILE* pFile = std::fopen((FuzzRoot() / pszName).c_str(), "wb");
    if (pFile == nullptr) std::abort();
    std::fwrite(pData, 1, nSize, pFile);
    std::fclose(pFile);
}

bool SameModel(const CConfigFile& a, const CConfigFile& b)
{
    const auto& sectionsA = a.GetSections();
    const auto& sectionsB = b.GetSections();
    if (sectionsA.size() != sectionsB.size()) return false;
    for (size_t i = 0; i < sectionsA.size(); ++i) {
        const ConfigSection& x = *sectionsA[i];
        const ConfigSection& y = *sectionsB[i];
        if (x.m_strName != y.m_strName || x.m_strComment != y.m_strComment || x.m_aKeys.size() != y.m_aKeys.size())
            return false;
        for (size_t k = 0; k < x.m_aKeys.size(); ++k) {
            const ConfigKey& p = *x.m_aKeys[k];
            const ConfigKey& q = *y.m_aKeys[k];
            if (p.m_strKey != q.m_strKey || p.m_strValue != q.m_strValue || p.m_strComment != q.m_strComment)
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, size_t nSize)
{
    SetDeviceRoot(FuzzRoot().string());
    WriteBytes("input.ini", pData, nSize);
    CConfigFile first;
    if (!first.Load("\\input.ini")) std::abort();
    // The bytes Save writes (the write itself, flushed to the disk, is too
    // slow to repeat for every input; the tests check that Save writes them).
    const std::string strFirst = first.ComposeText();

    WriteBytes("written.ini", strFirst.data(), strFirst.size());
    CConfigFile second;
    if (!second.Load("\\written.ini")) std::abort();
    if (!SameModel(first, second)) {
        std::fprintf(stderr, "the written file loads to another model\n");
        std::abort();
    }
    if (second.ComposeText() != strFirst) {
        std::fprintf(stderr, "the written file is written to other bytes\n");
        std::abort();
    }
    first.RemoveAll();
    second.RemoveAll();
    return 0;
}
