/*
 * Tests how KestranDBBuilder completes entered paths into a tree, the lookups on the finished
 * KestranDB, and LoadedSets. MergedTree enters paths with offset 100 and equal real and packed
 * sizes against three default ArchiveFile records. It calls completeTree, then reads the tree
 * through findNode, children, child and parent. Completion adds missing ancestors as directories
 * with a zeroed placeholder in the first archive. A file with children becomes such a directory,
 * children are ordered by the unsigned bytes of their paths, and occurrences keep the order
 * entered.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "installation/kestran_db.h"
#include "installation/kestran_db_builder.h"
#include "installation/loaded_sets.h"
#include "support/tree_in_path_order.h"

namespace kestran::installation {
namespace {

using kestran::testing::inPathOrder;
using kestran::testing::nodeOf;

// A set with three archives; entries are made the way the file table parser makes them.
class MergedTree : public ::testing::Test {
protected:
    MergedTree() : builder("C:\\Game", std::vector<ArchiveFile>(3)) {}

    void enter(const std::string& path, bool isDir, std::size_t archive, std::uint32_t size = 7) {
        FileLocation location;
        location.offset = 100;
        location.sizeReal = size;
        location.sizeCompressed = size;
        // Points into the builder's own archive list; the tests then expect the same addresses in
        // db->archives(), so completion keeps the archives in place.
        location.archive = &builder.archives()[archive];
        builder.enter(path, isDir, location);
    }

    // The builder is moved from and not used again; every check reads db.
    void complete() { db = std::move(builder).completeTree(); }

    std::vector<std::string> childNames(const std::string& path) {
        std::vector<std::string> names;
        for (const FileNode* child : db->findNode(path)->children()) names.emplace_back(child->name());
        return names;
    }

    // The placeholder is one zeroed location in the first archive, which the tests expect on every
    // directory that completion makes.
    void expectPlaceholder(const FileNode& node) {
        ASSERT_EQ(node.locations().size(), 1u);
        const FileLocation& l = node.locations()[0];
        EXPECT_EQ(l.offset, 0u);
        EXPECT_FALSE(l.isCompressed);
        EXPECT_EQ(l.sizeCompressed, 0u);
        EXPECT_EQ(l.sizeReal, 0u);
        EXPECT_EQ(l.crc, 0u);
        EXPECT_EQ(l.archive, &db->archives().front());
    }

    KestranDBBuilder builder;
    std::shared_ptr<const KestranDB> db;
};

TEST_F(MergedTree, ImpliedDirectoriesAreAddedWithPlaceholderAndLinked) {
    enter("\\ARNA\\textures\\wall.dds", false, 2);
    complete();

    std::vector<std::string> paths;
    for (const auto& entry : inPathOrder(*db)) paths.push_back(entry.first);
    // inPathOrder lists the root as the empty path first.
    EXPECT_EQ(paths, (std::vector<std::string>{"", "\\ARNA", "\\ARNA\\textures", "\\ARNA\\textures\\wall.dds"}));

    const FileNode& top = nodeOf(*db, "\\ARNA");
    const FileNode& textures = nodeOf(*db, "\\ARNA\\textures");
    const FileNode& wall = nodeOf(*db, "\\ARNA\\textures\\wall.dds");
    const FileNode& root = nodeOf(*db, "");
    EXPECT_TRUE(top.isDir());
    EXPECT_EQ(top.name(), "ARNA");
    expectPlaceholder(top);
    EXPECT_TRUE(textures.isDir());
    EXPECT_EQ(textures.name(), "textures");
    expectPlaceholder(textures);
    EXPECT_FALSE(wall.isDir());
    EXPECT_EQ(wall.locations().back().archive, &db->archives()[2]);

    // The root is neither a directory nor a holder of any location; it only links the top-level
    // children.
    EXPECT_FALSE(root.isDir());
    EXPECT_TRUE(root.locations().empty());
    ASSERT_EQ(root.children().size(), 1u);
    EXPECT_EQ(root.children()[0], &top);
    ASSERT_EQ(top.children().size(), 1u);
    EXPECT_EQ(top.children()[0], &textures);
    ASSERT_EQ(textures.children().size(), 1u);
    EXPECT_EQ(textures.children()[0], &wall);
    EXPECT_TRUE(wall.children().empty());
}

TEST_F(MergedTree, NamedDirectoryKeepsItsOwnLocation) {
    // A directory entered with its own record keeps that location (archive 1, offset 100) rather
    // than a placeholder.
    enter("\\ARNA\\sounds", true, 1, 0);
    enter("\\ARNA\\sounds\\a.ogg", false, 2);
    complete();

    const FileNode& sounds = nodeOf(*db, "\\ARNA\\sounds");
    ASSERT_EQ(sounds.locations().size(), 1u);
    EXPECT_EQ(sounds.locations()[0].archive, &db->archives()[1]);
    EXPECT_EQ(sounds.locations()[0].offset, 100u);
    EXPECT_EQ(childNames("\\ARNA\\sounds"), std::vector<std::string>{"a.ogg"});
}

TEST_F(MergedTree, FileThatIsAlsoAnAncestorBecomesADirectory) {
    // maps is entered twice as a file, then as a parent. Its two occurrences are dropped, so
    // expectPlaceholder finds exactly one location.
    enter("\\ARNA\\maps", false, 0);
    enter("\\ARNA\\maps", false, 1);
    enter("\\ARNA\\maps\\start.txt", false, 2);
    complete();

    const FileNode& maps = nodeOf(*db, "\\ARNA\\maps");
    EXPECT_TRUE(maps.isDir());
    EXPECT_EQ(maps.name(), "maps");
    expectPlaceholder(maps);
    EXPECT_EQ(childNames("\\ARNA\\maps"), std::vector<std::string>{"start.txt"});
}

TEST_F(MergedTree, ChildrenFollowUnsignedByteOrderOfTheirPaths) {
    for (const char* name : {"levels", "config", "a.txt", "\xE9t\xE9", "a"})
        enter(std::string("\\ARNA\\") + name, false, 0);
    enter("\\ARNA\\config\\user.ltx", false, 0);
    complete();

    // A proper prefix first ("a" before "a.txt"), bytes above 0x7F after ASCII.
    EXPECT_EQ(childNames("\\ARNA"), (std::vector<std::string>{"a", "a.txt", "config", "levels", "\xE9t\xE9"}));
    EXPECT_EQ(childNames("\\ARNA\\config"), std::vector<std::string>{"user.ltx"});
}

TEST_F(MergedTree, OccurrencesStayInReadingOrder) {
    // Sizes 1 and 3 tell the two occurrences apart, so the order is checked as well as the
    // archives.
    enter("\\ARNA\\a.txt", false, 0, 1);
    enter("\\ARNA\\a.txt", false, 2, 3);
    complete();
    const FileNode& node = nodeOf(*db, "\\ARNA\\a.txt");
    ASSERT_EQ(node.locations().size(), 2u);
    EXPECT_EQ(node.locations().front().archive, &db->archives()[0]);
    EXPECT_EQ(node.locations().back().archive, &db->archives()[2]);
    EXPECT_EQ(node.locations().back().sizeReal, 3u);
}

TEST(KestranDBLookup, FindNodeTakesExactPaths) {
    KestranDBBuilder builder("root", {});
    builder.enter("\\ARNA\\config", true, FileLocation{});
    const std::shared_ptr<const KestranDB> db = std::move(builder).completeTree();
    EXPECT_EQ(db->rootPath(), "root");
    const FileNode* config = db->findNode("\\ARNA\\config");
    ASSERT_NE(config, nullptr);
    EXPECT_TRUE(config->isDir());

    // Case and a trailing backslash are significant.
    EXPECT_EQ(db->findNode("\\ARNA\\Config"), nullptr);
    EXPECT_EQ(db->findNode("\\ARNA\\config\\"), nullptr);
    // Three nodes: the root, \\ARNA and \\ARNA\\config.
    EXPECT_EQ(db->nodeCount(), 3u);
}

// A child by its name, one level down (the step findNode and the shown names take),
// and its parent one level up.
TEST_F(MergedTree, ChildIsFoundByItsNameOneLevelDown) {
    enter("\\ARNA\\b.txt", false, 0);
    enter("\\ARNA\\a\\c.txt", false, 1);
    // This root child is also named ARNA; the case below expects child("ARNA") to give the \\ARNA
    // node.
    enter("ARNA", false, 2);  // a root child without a backslash, of the same name
    complete();
    const FileNode& root = nodeOf(*db, "");
    const FileNode& arna = nodeOf(*db, "\\ARNA");
    struct Case {
        const FileNode* parent;
        std::string name;
        const FileNode* found;
    };
    const Case cases[] = {
        {&root, "ARNA", &arna},
        {&root, "arna", nullptr},
        {&arna, "b.txt", &nodeOf(*db, "\\ARNA\\b.txt")},
        {&arna, "a", &nodeOf(*db, "\\ARNA\\a")},
        {&arna, "c.txt", nullptr},
        {&arna, "", nullptr},
        {&nodeOf(*db, "\\ARNA\\a"), "c.txt", &nodeOf(*db, "\\ARNA\\a\\c.txt")},
        {&nodeOf(*db, "\\ARNA\\b.txt"), "x", nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(c.parent->child(c.name), c.found) << c.parent->path() << " " << c.name;
    // The shared empty directory has no children and no parent.
    EXPECT_EQ(FileNode::emptyDirectory().child("x"), nullptr);
    // And back up.
    for (const Case& c : cases) {
        if (c.found != nullptr) {
            EXPECT_EQ(c.found->parent(), c.parent) << c.parent->path() << " " << c.name;
        }
    }
    EXPECT_EQ(root.parent(), nullptr);
    EXPECT_EQ(FileNode::emptyDirectory().parent(), nullptr);
}

TEST(KestranDBLookup, EmptySetCompletesToNothing) {
    const std::shared_ptr<const KestranDB> db = KestranDBBuilder("root", {}).completeTree();
    EXPECT_TRUE(inPathOrder(*db).empty());
    // With nothing entered there is not even a root, so findNode("") gives null.
    EXPECT_EQ(db->nodeCount(), 0u);
    EXPECT_EQ(db->findNode(""), nullptr);
}

TEST_F(MergedTree, PathsWithoutLeadingBackslashCompleteWithoutSelfLinks) {
    // Not made by the loader, but completion must still end and keep the tree a tree.
    enter("plain", false, 0);
    enter("a\\b", false, 0);
    // Two leading backslashes give a node named with a single backslash, which becomes a directory
    // holding x.
    enter("\\\\x", false, 0);
    complete();

    const FileNode& root = nodeOf(*db, "");
    for (const auto& entry : inPathOrder(*db)) {
        for (const FileNode* child : entry.second->children()) EXPECT_NE(child, entry.second) << entry.first;
    }
    EXPECT_TRUE(nodeOf(*db, "a").isDir());
    EXPECT_TRUE(nodeOf(*db, "\\").isDir());
    EXPECT_EQ(childNames("a"), std::vector<std::string>{"b"});
    EXPECT_EQ(childNames("\\"), std::vector<std::string>{"x"});
    std::vector<const FileNode*> expected = {&nodeOf(*db, "\\"), &nodeOf(*db, "a"), &nodeOf(*db, "plain")};
    EXPECT_EQ(root.children().size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), root.children().begin()));
}

TEST(LoadedSetsMap, StoresOnceAndNeverReplaces) {
    LoadedSets sets;
    EXPECT_EQ(sets.count("ARNA"), 0u);
    EXPECT_EQ(sets.find("ARNA"), nullptr);
    auto first = std::make_shared<KestranDB>("a");
    // store returns the set kept under the key; a second store under the same key keeps and
    // returns the first. Keys are case sensitive.
    EXPECT_EQ(sets.store("ARNA", first), first);
    EXPECT_EQ(sets.store("ARNA", std::make_shared<KestranDB>("b")), first);
    EXPECT_EQ(sets.count("ARNA"), 1u);
    EXPECT_EQ(sets.count("arna"), 0u);
    EXPECT_EQ(sets.find("ARNA")->rootPath(), "a");
}

}  // namespace
}  // namespace kestran::installation
