/*
 * Gives each test its own device root in a fresh temporary folder, removed again afterwards, plus
 * helpers that write, read and load files under it, and Describe, which flattens a CConfigFile
 * into one text line per record so a whole model compares as one string. SetUp must run first:
 * HostPath joins names onto m_root, and SetDeviceRoot is handed that folder so that device names
 * such as "\config.ini" given to Load reach the files written here.
 */
#include "config_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/files.h"

void TempDevice::SetUp()
{
    std::string strTemplate = (std::filesystem::temp_directory_path() / "tavo-config-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place and returns null on failure; the fatal
    // assertion then ends SetUp with m_root still empty.
    ASSERT_NE(::mkdtemp(strTemplate.data()), nullptr);
    m_root = strTemplate;
    SetDeviceRoot(m_root.string());
}

void TempDevice::TearDown()
{
    std::error_code error;
    // Owner rights are added to the root folder first because tests remove them from files and
    // folders; the error_code overloads keep TearDown from throwing.
    std::filesystem::permissions(m_root, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(m_root, error);
}

void TempDevice::WriteFile(const std::string& strName, const std::string& bytes) const
{
    std::filesystem::create_directories(HostPath(strName).parent_path());
    std::ofstream out(HostPath(strName), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A fatal assertion inside this helper only returns from the helper; the calling test goes on.
    ASSERT_TRUE(out.good());
}

std::string TempDevice::ReadFile(const std::string& strName) const
{
    std::ifstream in(HostPath(strName), std::ios::binary);
    // A missing file leaves the stream failed, so the iterator range is empty and the result is
    // "".
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void TempDevice::LoadText(CConfigFile& file, const std::string& bytes, const std::string& strName) const
{
    WriteFile(strName, bytes);
    ASSERT_TRUE(file.Load("\\" + strName));
}

namespace {

std::string ShowComment(const std::string& strComment)
{
    std::string strOut = "{";
    // Keeps each record on one output line, e.g. "\n; note" shows as "{|; note}".
    for (char ch : strComment) strOut += ch == '\n' ? '|' : ch;
    return strOut + "}";
}

} // namespace

std::string Describe(const CConfigFile& file)
{
    std::string strOut;
    for (const auto& pSection : file.GetSections()) {
        strOut += "[" + pSection->m_strName + "]" + ShowComment(pSection->m_strComment) + "\n";
        for (const auto& pKey : pSection->m_aKeys) {
            strOut += pKey->m_strKey + "=" + pKey->m_strValue + ShowComment(pKey->m_strComment) + "\n";
        }
    }
    return strOut;
}
