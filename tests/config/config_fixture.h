// A device root in a fresh temporary folder, with helpers to write and read
// its files, and a compact description of what a CConfigFile holds.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/config.h"

class TempDevice : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path HostPath(const std::string& strName) const { return m_root / strName; }
    void WriteFile(const std::string& strName, const std::string& bytes) const;
    std::string ReadFile(const std::string& strName) const;
    bool Exists(const std::string& strName) const { return std::filesystem::exists(HostPath(strName)); }
    // Loads bytes written to "\<strName>" into a fresh object.
    void LoadText(CConfigFile& file, const std::string& bytes, const std::string& strName = "config.ini") const;

    std::filesystem::path m_root;
};

// One line a record: "[name]{comment}" for a section, "key=value{comment}"
// for a key; line feeds inside comments are shown as '|'.
std::string Describe(const CConfigFile& file);
