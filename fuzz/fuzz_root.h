// A temporary device root for a fuzz run, removed at exit.
#pragma once

#include <stdlib.h> // mkdtemp

#include <cstdlib>
#include <filesystem>
#include <string>

// The folder lives as long as this object: its destructor runs at exit like
// any static's, while the path is still whole.
class FuzzRootFolder {
public:
    FuzzRootFolder()
    {
        std::string strTemplate = (std::filesystem::temp_directory_path() / "tavo-fuzz-ini-XXXXXX").string();
        if (::mkdtemp(strTemplate.data()) == nullptr) std::abort();
        m_path = strTemplate;
    }
    ~FuzzRootFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    FuzzRootFolder(const FuzzRootFolder&) = delete;
    FuzzRootFolder& operator=(const FuzzRootFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

inline const std::filesystem::path& FuzzRoot()
{
    static const FuzzRootFolder folder;
    return folder.Path();
}
