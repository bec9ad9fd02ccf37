#include "installation/loader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/failure.h"
#include "installation/kestran_db.h"
#include "installation_fixture.h"

namespace kestran::installation {
namespace {

using testing::ArchiveBuilder;

class Loader : public testing::TempFolder {
protected:
    // An empty rootPath stands for the fixture's temporary folder, so a test passes its own root
    // only when it needs a variant such as a trailing backslash.
    std::shared_ptr<KestranDB> load(std::int32_t versionCode, const std::string& rootPath = "") {
        return loadInstallation(rootPath.empty() ? root.string() : rootPath, versionCode, "\\ARNA\\");
    }

    // The archives' paths relative to the temporary folder, in priority order.
    std::vector<std::string> archiveNames(const KestranDB& set) {
        std::vector<std::string> names;
        // Stored archive paths are lower-cased, so the base must be lowered too or the prefix
        // compare would never match; base.size() + 1 also skips the separator after the root. For
        // example, base "/tmp/x" and path "/tmp/x\a.db0" give "a.db0".
        const std::string base = lowered(root.string());
        for (const ArchiveFile& a : set.archives()) {
            const std::string& name = a.path;
            // A path that does not start with the root is kept whole rather than cut.
            names.push_back(name.compare(0, base.size(), base) == 0 ? name.substr(base.size() + 1) : name);
        }
        return names;
    }

    // Only ASCII A to Z are changed; bytes above 0x7F pass through as they are.
    static std::string lowered(std::string text) {
        for (char& c : text)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return text;
    }

    // Returns the failure's message, or "(loaded)" when nothing is thrown; exceptions other than
    // kestran::Failure propagate and fail the test.
    std::string failureOf(std::int32_t versionCode) {
        try {
            load(versionCode);
        } catch (const kestran::Failure& f) {
            return f.what();
        }
        return "(loaded)";
    }

    static ArchiveBuilder holding(const std::string& name, const std::string& contents, std::uint32_t versionCode) {
        ArchiveBuilder builder(versionCode);
        builder.storedFile(name, bytes(contents));
        return builder;
    }

    // Dereferences findNode's result without a check, so callers must name a path that is in the
    // tree and has a winner.
    static const FileLocation& winner(const KestranDB& set, const std::string& path) {
        return *set.findNode(path)->winner();
    }
};

// Root archives sort by lower-cased path, so A.DB1 comes first, then b.db0, then patch.db5. The
// winning copy of shared.txt is the last one, archives()[2]. notes.txt does not match the archive
// pattern and adds no records.
TEST_F(Loader, RootArchivesAreReadInLowerCasedPathOrder) {
    writeArchive("b.db0", holding("shared.txt", "from b", 0));
    writeArchive("A.DB1", holding("shared.txt", "from a", 0));
    writeArchive("patch.db5", holding("shared.txt", "from patch", 0));
    writeArchive("notes.txt", holding("ignored.txt", "not an archive", 0));

    const auto set = load(0);
    EXPECT_EQ(archiveNames(*set), (std::vector<std::string>{"a.db1", "b.db0", "patch.db5"}));
    const FileNode* node = set->findNode("\\ARNA\\shared.txt");
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->locations().size(), 3u);
    EXPECT_EQ(winner(*set, "\\ARNA\\shared.txt").archive, &set->archives()[2]);
    EXPECT_EQ(set->findNode("\\ARNA\\ignored.txt"), nullptr);
    // Completed: the top directory lists the file.
    ASSERT_EQ(set->findNode("\\ARNA")->children().size(), 1u);
}

TEST_F(Loader, TrailingBackslashOfTheRootGivesTheSamePaths) {
    writeArchive("a.db0", holding("x.txt", "x", 0));
    // The root is given with a trailing backslash: archive paths still get exactly one separator,
    // while rootPath() keeps the string as it was passed.
    const auto set = load(0, root.string() + "\\");
    EXPECT_EQ(archiveNames(*set), (std::vector<std::string>{"a.db0"}));
    EXPECT_EQ(set->archives()[0].path, lowered(root.string()) + "\\a.db0");
    EXPECT_EQ(set->rootPath(), root.string() + "\\");
}

// a.db0 can be read only with key variant 1, though version 0 is asked for. The loader switches
// variant for it and must go back to the first variant for b.db0, or two.txt would be lost.
TEST_F(Loader, OtherKeyVariantIsTriedAndTheNextArchiveStartsAgain) {
    writeArchive("a.db0", holding("one.txt", "1", 1));  // only key variant 1 reads it
    writeArchive("b.db0", holding("two.txt", "2", 0));
    const auto set = load(0);
    EXPECT_NE(set->findNode("\\ARNA\\one.txt"), nullptr);
    EXPECT_NE(set->findNode("\\ARNA\\two.txt"), nullptr);
    EXPECT_EQ(set->nodeCount(), 4u);  // root, top directory and the two files: nothing stray
}

// Versions 2 and 3 both read data/ through the fsgame.ltx line and fail on broken.db0. Version 0
// reads only the root, where c.db0 is the garbage archive, and so it fails with a different
// message.
TEST_F(Loader, UnreadableArchivesFailTheLoad) {
    writeArchive("a.db0", holding("x.txt", "x", 2));
    writeText("data/broken.db0", "not an archive at all");
    writeText("fsgame.ltx", "$data$=true|false|$fs_root$|data\\\n");
    EXPECT_EQ(failureOf(2), "error");
    EXPECT_EQ(failureOf(3), "error");
    // Scrambled layouts report the second attempt's message.
    writeArchive("a.db0", holding("x.txt", "x", 0));
    writeText("c.db0", "xxxxxx");
    EXPECT_EQ(failureOf(0), "error reading offset field");

    // A folder whose name matches is taken for an archive and cannot be read.
    boost::filesystem::remove(root / "c.db0");
    boost::filesystem::create_directories(root / "folder.db");
    // folder.db matches the name pattern although it is a directory, so the load tries to read it
    // and fails at the flag field.
    EXPECT_EQ(failureOf(0), "error reading flag field");
}

TEST_F(Loader, FsgameDirectoriesAreSearchedInLineOrder) {
    writeArchive("root.db0", holding("x.txt", "root", 3));
    writeArchive("data/z.db0", holding("x.txt", "data z", 3));
    writeArchive("data/a.db0", holding("x.txt", "data a", 3));
    writeText("fsgame.ltx",
              "; comment\r\n"
              "$base$ = false | false | $fs_root$\r\n"
              "$packs$ = true | false | $base$ | data\\\r\n");
    const auto set = load(3);
    EXPECT_EQ(archiveNames(*set), (std::vector<std::string>{"root.db0", "data\\a.db0", "data\\z.db0"}));
    EXPECT_EQ(winner(*set, "\\ARNA\\x.txt").archive, &set->archives()[2]);
}

TEST_F(Loader, DirectoryNamedTwiceIsReadTwice) {
    writeArchive("data/a.db0", holding("x.txt", "x", 2));
    // Both lines name the same directory, one of them without a trailing backslash. Neither line
    // is merged away, so a.db0 is entered twice and x.txt gets two locations.
    writeText("fsgame.ltx", "$a$=true|true|$fs_root$|data\n$b$=false|false|$fs_root$|data\\\n");
    const auto set = load(2);
    ASSERT_EQ(set->archives().size(), 2u);
    EXPECT_EQ(set->findNode("\\ARNA\\x.txt")->locations().size(), 2u);
}

// fsgame.ltx may name one directory up to 1,024 times, and each line reads its
// archives again: the records of one installation are bounded in all.
TEST_F(Loader, RecordsMultipliedPastTheBudgetFailTheLoad) {
    // 100 records read once per line across 1024 lines far exceed the 10000-record budget passed
    // as the fourth argument.
    ArchiveBuilder many(2);
    for (int i = 0; i < 100; ++i) many.storedFile("f" + std::to_string(i) + ".txt", testing::TempFolder::bytes("x"));
    writeArchive("data/a.db0", many);
    std::string lines;
    for (int i = 0; i < 1024; ++i) lines += "$d" + std::to_string(i) + "$=true|false|$fs_root$|data\n";
    writeText("fsgame.ltx", lines);
    try {
        loadInstallation(root.string(), 2, "\\ARNA\\", 10000);
        ADD_FAILURE() << "loaded past the budget";
    } catch (const kestran::Failure& f) {
        EXPECT_EQ(std::string(f.what()), "installation holds more than 10000 records in all its archives");
    }
    // Exactly the budget still loads.
    writeText("fsgame.ltx", lines.substr(0, lines.size() / 1024 * 100));
    const auto set = loadInstallation(root.string(), 2, "\\ARNA\\", 10000);
    EXPECT_EQ(set->findNode("\\ARNA\\f7.txt")->locations().size(), 100u);
}

// Long names make few records but much memory: the tables' bytes are bounded as well.
TEST_F(Loader, TablesPastTheByteBudgetFailTheLoad) {
    ArchiveBuilder longNames(2);
    for (int i = 0; i < 100; ++i)
        longNames.storedFile(std::string(200, 'n') + std::to_string(i), testing::TempFolder::bytes("x"));
    writeArchive("data/a.db0", longNames);
    writeText("fsgame.ltx", "$a$=true|false|$fs_root$|data\n$b$=true|false|$fs_root$|data\n");
    // Two lines read the same table, so 2 * tableBytes is the total. One byte less fails with
    // FailureKind::TooLarge, and the exact total loads.
    const std::size_t tableBytes = longNames.table().size();
    try {
        // The record budget stays at kMaxEntries so that only the byte budget is tested.
        loadInstallation(root.string(), 2, "\\ARNA\\", kMaxEntries, 2 * tableBytes - 1);
        ADD_FAILURE() << "loaded past the budget";
    } catch (const kestran::Failure& f) {
        EXPECT_EQ(f.kind(), kestran::FailureKind::TooLarge);
        EXPECT_EQ(std::string(f.what()), "installation's file tables come to more than " +
                                             std::to_string(2 * tableBytes - 1) + " bytes in all its archives");
    }
    const auto set = loadInstallation(root.string(), 2, "\\ARNA\\", kMaxEntries, 2 * tableBytes);
    EXPECT_EQ(set->findNode("\\ARNA\\" + std::string(200, 'n') + "7")->locations().size(), 2u);
}

TEST_F(Loader, PathsFromWindowsHabitsResolveWithoutRegardToCase) {
    // The folders on disk and the fsgame.ltx line spell the path in different cases; the loader
    // finds them anyway and reports the path lower-cased with backslashes.
    writeArchive("Data/Patches/A.db0", holding("x.txt", "x", 2));
    writeText("fsgame.ltx", "$p$=true|false|$fs_root$|DATA\\patches\\\n");
    const auto set = load(2);
    ASSERT_EQ(archiveNames(*set), (std::vector<std::string>{"data\\patches\\a.db0"}));
    EXPECT_NE(set->findNode("\\ARNA\\x.txt"), nullptr);
}

TEST_F(Loader, InstallationsWithoutArchivesLoadEmpty) {
    writeArchive("a.db0", holding("x.txt", "x", 0));
    // Versions -1 and 4 read no archives even with a.db0 in the root. An empty result has no nodes
    // at all, not even a root node.
    for (std::int32_t versionCode : {-1, 4, 2, 3}) {  // no fsgame.ltx for 2 and 3
        SCOPED_TRACE(versionCode);
        const auto set = load(versionCode);
        EXPECT_TRUE(set->archives().empty());
        EXPECT_EQ(set->nodeCount(), 0u);
    }
    writeText("fsgame.ltx", "$flags$=true|false\n");  // no accepted line
    EXPECT_TRUE(load(2)->archives().empty());
}

TEST_F(Loader, ArchivePathThatDoesNotFitIsRefused) {
    // Nothing is written past the 260-byte path field: the load fails instead.
    const std::string deep = "d" + std::string(200, 'x');
    // std::min keeps the length from going below zero when the root path is longer than 255 bytes;
    // the file name is then cut to at most 40 characters.
    const std::string name(255 - std::min<std::size_t>(255, root.string().size()), 'n');
    writeArchive(deep + "/" + name.substr(0, 40) + ".db0", holding("x.txt", "x", 2));
    writeText("fsgame.ltx", "$d$=true|false|$fs_root$|" + deep + "\n");
    const std::string message = failureOf(2);
    // Only checks that the message mentions the 260 limit, not its exact wording.
    EXPECT_NE(message.find("260"), std::string::npos) << message;
}

}  // namespace
}  // namespace kestran::installation
