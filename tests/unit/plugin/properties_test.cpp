/*
 * Checks the properties view built for a tree path, the two texts made from it, and how verbs
 * reach it. An in-memory set of three archives supplies a file with four records, a directory with
 * no record of its own, and a directory named by a record in the last archive. propertiesOf takes
 * whatever findNode returned, possibly null, together with the path. propertiesFormText and
 * propertiesMessageText render the resulting view. executeVerb finds the set through GuardedSets
 * and passes the view to a host callback whose result it returns.
 */
#include "plugin/properties.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_set.h"
#include "plugin/host_types.h"
#include "plugin/verbs.h"

namespace kestran::plugin {
namespace {

using testing::MemorySet;

// Names handed over as their bytes (names that are not UTF-8 have cases in the host suite).
const kestran::installation::ShownNames kAsBytes{};

// wall.dds lies in P, Q and R (read in that order), twice in Q.
std::shared_ptr<kestran::installation::KestranDB> threeArchiveSet() {
    // record() indexes count archives in the order they were added, so 0 is p, 1 is q and 2 is r.
    // The two records in q, of sizes 20 and 21, check that every occurrence is listed, not just
    // one per archive.
    return MemorySet()
        .archive("/g/p.db0", 1)
        .archive("/g/q.db1", 2)
        .archive("/g/r.db2", 3)
        .record(0, "\\ARNA\\textures\\wall.dds", 10)
        .record(1, "\\ARNA\\textures\\wall.dds", 20)
        .record(1, "\\ARNA\\textures\\wall.dds", 21)
        .record(2, "\\ARNA\\textures\\wall.dds", 30)
        .record(2, "\\ARNA\\docs\\")
        .record(1, "\\ARNA\\docs\\it's.txt", 5)
        .build();
}

TEST(Properties, ListsEveryOccurrenceFromTheHighestPriorityDown) {
    const auto set = threeArchiveSet();
    const PropertiesView wall = propertiesOf(set->findNode("\\ARNA\\textures\\wall.dds"), "\\ARNA\\textures\\wall.dds");
    EXPECT_EQ(wall.path, "\\ARNA\\textures\\wall.dds");
    // 30 is r's record, the highest-priority one. The list below runs r, q, q, p, the reverse of
    // reading order, with both records in q kept.
    EXPECT_EQ(wall.size, 30u);
    EXPECT_EQ(wall.archives, (std::vector<std::string>{"/g/r.db2", "/g/q.db1", "/g/q.db1", "/g/p.db0"}));

    // A directory no record names shows its placeholder: size 0, the first archive.
    const PropertiesView textures = propertiesOf(set->findNode("\\ARNA\\textures"), "\\ARNA\\textures");
    EXPECT_EQ(textures.size, 0u);
    EXPECT_EQ(textures.archives, (std::vector<std::string>{"/g/p.db0"}));

    const PropertiesView docs = propertiesOf(set->findNode("\\ARNA\\docs"), "\\ARNA\\docs");
    // Only r's record names docs; the trailing backslash makes it a directory. So r is its only
    // archive, even though its child it's.txt lies in q.
    EXPECT_EQ(docs.archives, (std::vector<std::string>{"/g/r.db2"}));
}

TEST(Properties, PathTheTreeDoesNotHoldHasNothingToShowAndIsNotAdded) {
    const auto set = threeArchiveSet();
    // findNode gives null for a path the tree lacks, yet the view still carries the given path.
    // The lookup after it checks that asking did not add the node.
    const PropertiesView missing = propertiesOf(set->findNode("\\ARNA\\missing.txt"), "\\ARNA\\missing.txt");
    EXPECT_EQ(missing.path, "\\ARNA\\missing.txt");
    EXPECT_FALSE(missing.size);
    EXPECT_TRUE(missing.archives.empty());
    EXPECT_EQ(set->findNode("\\ARNA\\missing.txt"), nullptr);
}

TEST(Properties, FormTextCarriesCaptionLabelsValuesAndArchivesInOrder) {
    // The path holds a single quote and an archive name holds byte 0x01, so both quoting cases of
    // the form text are exercised.
    PropertiesView view{"\\ARNA\\docs\\it's.txt", 5u, {"/g/r.db2", "/g/q\x01.db1"}};
    const std::string form = propertiesFormText(view);
    // rfind from position 0 matches only at the start, so this checks that the form begins with
    // the dialog object header.
    EXPECT_EQ(form.rfind("object DialogBox: TDialogBox\n", 0), 0u);
    std::size_t at = 0;
    for (const std::string piece :
         {"Caption = 'File Properties'", "Caption = 'Close'", "Caption = 'File name:'", "Caption = 'File size:'",
          "Caption = 'Archive files (descending priority order):'", "'/g/r.db2'", "'/g/q'#1'.db1'",
          "Caption = '\\ARNA\\docs\\it''s.txt'", "Caption = '5'"}) {
        // Each search starts just past the previous match, so order is checked as well as
        // presence. The quote is written doubled, and 0x01 is written as #1 between closed quoted
        // pieces.
        const std::size_t found = form.find(piece, at);
        ASSERT_NE(found, std::string::npos) << piece << "\n" << form;
        at = found + piece.size();
    }

    // The message text keeps the path and names unchanged, one archive per line, with no newline
    // after the last.
    const std::string text = propertiesMessageText(view);
    EXPECT_EQ(text,
              "File name: \\ARNA\\docs\\it's.txt\nFile size: 5\n"
              "Archive files (descending priority order):\n/g/r.db2\n/g/q\x01.db1");
}

class VerbsTest : public ::testing::Test {
protected:
    // The loader ignores its arguments and returns a fresh three-archive set on every call. Only
    // ARNA is registered, so other top names are never loaded.
    VerbsTest() : sets([](const std::string&, std::int32_t, const std::string&) { return threeArchiveSet(); }) {
        sets.findOrLoad("ARNA", Installation{"/g", 2});
    }
    // Names are passed as bytes. The host callback records each view it is asked to show and
    // reports success.
    int execute(const std::string& path, const std::string& verb) {
        return executeVerb(path, verb, sets, kAsBytes, [this](const PropertiesView& view) {
            shown.push_back(view);
            return FS_EXEC_OK;
        });
    }
    GuardedSets sets;
    std::vector<PropertiesView> shown;
};

TEST_F(VerbsTest, ResultsForEachVerbAndPath) {
    struct Case {
        const char* path;
        const char* verb;
        int result;
    };
    // Top-level paths and a path with no backslash return FS_EXEC_YOURSELF. Inside a loaded set,
    // any verb but lowercase "properties" returns FS_EXEC_ERROR, so the match is case-sensitive. A
    // path missing its leading backslash also returns FS_EXEC_ERROR.
    const Case cases[] = {
        {"\\nowhere\\at\\all", "open", FS_EXEC_YOURSELF},
        {"no backslash", "open", FS_EXEC_YOURSELF},
        {"\\ARNA", "properties", FS_EXEC_YOURSELF},
        {"\\VESK", "properties", FS_EXEC_YOURSELF},
        {"\\TOLM", "chmod 644", FS_EXEC_YOURSELF},
        {"\\ARNA\\textures\\wall.dds", "Properties", FS_EXEC_ERROR},
        {"\\ARNA\\textures\\wall.dds", "chmod 644", FS_EXEC_ERROR},
        {"\\ARNA\\textures\\wall.dds", "quote dir", FS_EXEC_ERROR},
        {"ARNA\\textures\\wall.dds", "properties", FS_EXEC_ERROR},
        {"\\OTHER\\x", "properties", FS_EXEC_ERROR},  // never listed, so not loaded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " / " + c.verb);
        EXPECT_EQ(execute(c.path, c.verb), c.result);
    }
    // No case here reaches the host callback.
    EXPECT_TRUE(shown.empty());
}

TEST_F(VerbsTest, PropertiesShowsTheEntryOnceAndTheHostResultComesBack) {
    // The callback's FS_EXEC_OK is what executeVerb returns. Size 30 and r first show that the
    // shown view matches what propertiesOf gives.
    EXPECT_EQ(execute("\\ARNA\\textures\\wall.dds", "properties"), FS_EXEC_OK);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].path, "\\ARNA\\textures\\wall.dds");
    EXPECT_EQ(shown[0].size, 30u);
    EXPECT_EQ(shown[0].archives.front(), "/g/r.db2");

    // A host that cannot show it reports the failure.
    EXPECT_EQ(
        executeVerb("\\ARNA\\docs", "properties", sets, kAsBytes, [](const PropertiesView&) { return FS_EXEC_ERROR; }),
        FS_EXEC_ERROR);
}

}  // namespace
}  // namespace kestran::plugin
