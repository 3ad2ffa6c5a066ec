// A temporary device root for a fuzz run, removed at exit.
#pragma once

#include <stdlib.h> // mkdtemp

#include <cstdlib>
#include <filesystem>
#include <string>

inline const std::filesystem::path& FuzzRoot()
{
    static const std::filesystem::path root = [] {
        std::string strTemplate = (std::filesystem::temp_directory_path() / "tavo-fuzz-ini-XXXXXX").string();
        if (::mkdtemp(strTemplate.data()) == nullptr) std::abort();
        std::atexit([] {
            std::error_code error;
            std::filesystem::remove_all(FuzzRoot(), error);
        });
        return std::filesystem::path(strTemplate);
    }();
    return root;
}
