// The output tree of tavo-mkdevice. Every file is written under the root
// without following a symbolic link found inside the tree: a link in place of a
// file is replaced by the new file, a link in place of a folder is refused.
// The first failure is kept as a message and every later write is skipped, so
// the caller reports one clear reason.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

class DeviceTree {
public:
    explicit DeviceTree(std::filesystem::path root) : m_root(std::move(root)) {}

    // The root exists (created if missing) and is a folder.
    bool Prepare();
    // strRelative is '/' separated, below the root.
    bool WriteFile(const std::string& strRelative, std::string_view bytes, unsigned nMode = 0644);
    bool MakeFolder(const std::string& strRelative);
    // Copies a host file into the tree (as a file, never as a link).
    bool CopyIn(const std::filesystem::path& source, const std::string& strRelative, unsigned nMode = 0644);

    // Records a failure of the caller's own (the first one is kept).
    bool Fail(const std::filesystem::path& path, const std::string& strWhy);
    bool Ok() const { return m_strError.empty(); }
    const std::string& Error() const { return m_strError; }
    const std::filesystem::path& Root() const { return m_root; }

private:
    bool EnsureFolder(const std::filesystem::path& relative);

    std::filesystem::path m_root;
    std::string m_strError;
    unsigned m_nTemp = 0;
};
