// Load of arbitrary bytes: the engine reads any file without crashing, and
// reads and writes what it loaded.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/config.h"
#include "fuzz/fuzz_root.h"
#include "platform/files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, size_t nSize)
{
    SetDeviceRoot(FuzzRoot().string());
    std::FILE* pFile = std::fopen((FuzzRoot() / "input.ini").c_str(), "wb");
    if (pFile == nullptr) std::abort();
    std::fwrite(pData, 1, nSize, pFile);
    std::fclose(pFile);

    CConfigFile file;
    if (!file.Load("\\input.ini")) std::abort();
    for (const auto& pSection : file.GetSections()) {
        for (const auto& pKey : pSection->m_aKeys) {
            file.QueryString(pSection->m_strName.c_str(), pKey->m_strKey.c_str(), "");
            file.QueryInt(pSection->m_strName.c_str(), pKey->m_strKey.c_str(), 0);
        }
    }
    const std::string strText = file.ComposeText();
    (void)strText;
    file.RemoveAll(); // the write-back itself is the round-trip target's business
    return 0;
}
