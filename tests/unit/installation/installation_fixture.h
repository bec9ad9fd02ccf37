/*
 * Gives each test a fresh temporary folder as root, with helpers that write archives (with a
 * chosen last-write time) and text files into it, creating parent folders first.
 */
#pragma once
// A fresh temporary folder per test, and archives written into it with the builder.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <ctime>
#include <string>

#include "support/archive_builder.h"
#include "support/file_times.h"
#include "support/temp_folder.h"

namespace kestran::installation::testing {

using kestran::testing::ArchiveBuilder;
using kestran::testing::Bytes;

class TempFolder : public ::testing::Test {
protected:
    // root is set from folder, which is declared first and so is built first; reordering the two
    // members would read an unbuilt folder.
    TempFolder() : root(folder.path().string()) {}

    std::string path(const std::string& relative) const { return (root / relative).string(); }

    // The default time is what the extraction tests expect for archives that are not given one.
    void writeArchive(const std::string& relative, const ArchiveBuilder& builder, std::time_t time = 1700000000) {
        boost::filesystem::create_directories((root / relative).parent_path());
        builder.write(path(relative));
        // The time is set after the write, which would otherwise replace it. The time an extracted
        // file reports comes from its archive.
        kestran::testing::setLastWriteTime(path(relative), time);
    }

    void writeText(const std::string& relative, const std::string& text) {
        boost::filesystem::create_directories((root / relative).parent_path());
        kestran::testing::writeFile(path(relative), Bytes(text.begin(), text.end()));
    }

    static Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

    kestran::testing::TempFolder folder;
    boost::filesystem::path root;
};

}  // namespace kestran::installation::testing
