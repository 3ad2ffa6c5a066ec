// Runs the build's programs as an integrator would, on a copy of a device tree.
#pragma once

#include <filesystem>
#include <map>
#include <string>

struct ToolResult {
    int nStatus = -1;
    std::string strOut;
    std::string strErr;
};

// Runs build/bin/PROGRAM with the arguments (one shell word each, quoted here).
ToolResult RunTool(const std::string& strProgram, const std::string& strArgs);
std::string Quote(const std::string& strWord);

// A temporary folder, removed with the object.
class TempTree {
public:
    TempTree();
    ~TempTree();
    const std::filesystem::path& Path() const { return m_path; }
    // Copies the build's sample device tree (links stay links).
    void CopySampleDevice();

private:
    std::filesystem::path m_path;
};

// Every file under a folder with its bytes and modification time.
std::map<std::string, std::string> SnapshotTree(const std::filesystem::path& root);
