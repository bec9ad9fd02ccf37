/*
 * Checks GuardedSets, which keeps one loaded set per installation name and calls the loader given
 * to its constructor the first time findOrLoad meets that name. Counting loader calls, the tests
 * show several things. Simultaneous first lookups share one load, and find and findOrLoad can run
 * on many threads at once. A throwing loader leaves nothing stored. When the two change-check
 * functions are also passed, a failed load is remembered and its failure returned again until the
 * archives or the installation's settings change.
 */
#include "plugin/guarded_sets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "common/failure.h"
#include "installation/loader.h"
#include "memory_set.h"
#include "support/archive_builder.h"
#include "support/file_times.h"
#include "support/temp_folder.h"

namespace kestran::plugin {
namespace {

using testing::MemorySet;

TEST(GuardedSets, ThreadsThatListOneInstallationAtOnceLoadItOnce) {
    std::atomic<int> loads{0};
    // The loader only counts its calls and builds its set in memory, so no files are touched.
    GuardedSets sets([&](const std::string&, std::int32_t, const std::string&) {
        ++loads;
        return MemorySet().archive("/a.db0", 1).record(0, "\\ARNA\\x.txt", 1).build();
    });
    std::vector<std::thread> threads;
    std::vector<std::shared_ptr<const kestran::installation::KestranDB>> seen(8);
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = sets.findOrLoad("ARNA", Installation{"/a", 2}); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(loads.load(), 1);
    for (const auto& set : seen) EXPECT_EQ(set, seen[0]);
}

// Loads of new installations while other threads look sets up. The loader builds in
// memory and opens no stream, so nothing but the sets' own locking orders the threads:
// under ThreadSanitizer an unguarded lookup shows up as a race.
TEST(GuardedSets, LookupsWhileOtherThreadsLoad) {
    constexpr int kLoaders = 3;
    constexpr int kReaders = 3;
    constexpr int kSetsPerLoader = 40;
    GuardedSets sets([](const std::string&, std::int32_t, const std::string& prefix) {
        return MemorySet().archive("/a.db0", 1).record(0, prefix + "x.txt", 1).build();
    });
    // SHARED is loaded before any thread starts, so every reader's find of it must succeed.
    sets.findOrLoad("SHARED", Installation{"/s", 2});
    auto nameOf = [](int loader, int index) { return "L" + std::to_string(loader) + "-" + std::to_string(index); };

    std::vector<int> misses(kReaders, 0);
    std::vector<std::thread> threads;
    for (int l = 0; l < kLoaders; ++l)
        threads.emplace_back([&, l] {
            for (int i = 0; i < kSetsPerLoader; ++i) sets.findOrLoad(nameOf(l, i), Installation{"/l", 2});
        });
    for (int r = 0; r < kReaders; ++r)
        threads.emplace_back([&, r] {
            for (int i = 0; i < kSetsPerLoader * 4; ++i) {
                if (!sets.find("SHARED")) ++misses[static_cast<std::size_t>(r)];
                // The loader thread may not have reached this name yet, so a null result is
                // allowed, but any set that is returned must already be complete.
                const auto set = sets.find(nameOf(i % kLoaders, i / 4));
                if (set && set->findNode("\\" + nameOf(i % kLoaders, i / 4) + "\\x.txt") == nullptr)
                    ++misses[static_cast<std::size_t>(r)];
            }
        });
    for (auto& t : threads) t.join();
    // One set for SHARED plus 40 for each of the 3 loader threads, 121 in all, with no name stored
    // twice.
    EXPECT_EQ(sets.size(), 1u + kLoaders * kSetsPerLoader);
    EXPECT_EQ(misses, std::vector<int>(kReaders, 0));
}

TEST(GuardedSets, FailedLoadIsPassedOnAndStoresNothing) {
    GuardedSets sets(
        [](const std::string&, std::int32_t, const std::string&) -> std::shared_ptr<kestran::installation::KestranDB> {
            throw Failure(FailureKind::Damaged, "error");
        });
    EXPECT_THROW(sets.findOrLoad("ARNA", Installation{"/a", 2}), Failure);
    // Nothing is cached after the throw, so the name stays unknown and the count stays zero.
    EXPECT_EQ(sets.find("ARNA"), nullptr);
    EXPECT_EQ(sets.size(), 0u);
}

// A damaged archive can take seconds to refuse: its load is not repeated on every
// listing while the same archives lie there unchanged, and is as soon as they change
// (rewritten, another added) or are mended.
TEST(GuardedSets, AFailedLoadIsTriedAgainOnceItsArchivesChange) {
    kestran::testing::TempFolder temp;
    const std::string root = temp.path().string();
    const std::string bad = (temp.path() / "bad.db0").string();
    // Each write also sets the modification time, so a rewrite with the same bytes differs from
    // the earlier file only by its time.
    auto write = [&](const std::string& path, const kestran::testing::Bytes& bytes, std::int64_t time) {
        kestran::testing::writeFile(path, bytes);
        kestran::testing::setLastWriteTime(path, time);
    };
    const kestran::testing::Bytes garbage(64, 0xEE);
    write(bad, garbage, 1700000000);
    int loads = 0;
    GuardedSets sets(
        [&](const std::string& rootPath, std::int32_t versionCode, const std::string& prefix) {
            ++loads;
            return kestran::installation::loadInstallation(rootPath, versionCode, prefix);
        },
        kestran::installation::archivesChanged, kestran::installation::currentArchives);
    const Installation installation{root, 0};
    const Installation elsewhere{root + "/", 0};
    auto fails = [&](const Installation& which) {
        try {
            sets.findOrLoad("ARNA", which);
        } catch (const Failure& failure) {
            return std::string(failure.what());
        }
        return std::string("loaded");
    };
    kestran::testing::ArchiveBuilder good(0);
    good.storedFile("fixed.txt", {'f'});

    const std::string first = fails(installation);
    EXPECT_NE(first, "loaded");
    // Three more lookups with the archives unchanged return the same message without calling the
    // loader.
    for (int again = 0; again < 3; ++again) EXPECT_EQ(fails(installation), first);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(fails(elsewhere), first);  // the settings name it anew
    EXPECT_EQ(loads, 2);

    const struct {
        const char* change;
        std::function<void()> make;
    } changes[] = {
        {"rewritten", [&] { write(bad, garbage, 1700000100); }},
        {"another added", [&] { write((temp.path() / "more.db1").string(), garbage, 1700000000); }},
        {"one removed", [&] { std::filesystem::remove(temp.path() / "more.db1"); }},
    };
    // Each change must cause exactly one new load: the first lookup after it loads and fails, and
    // the second returns that remembered failure.
    for (const auto& c : changes) {
        SCOPED_TRACE(c.change);
        const int before = loads;
        c.make();
        EXPECT_EQ(fails(elsewhere), first);
        EXPECT_EQ(fails(elsewhere), first);
        EXPECT_EQ(loads, before + 1);
    }
    // With the damaged archive gone and a readable one written, the next lookup loads successfully
    // and the set is stored under ARNA.
    std::filesystem::remove(bad);
    good.write((temp.path() / "good.db0").string());
    EXPECT_EQ(fails(elsewhere), "loaded");
    EXPECT_NE(sets.find("ARNA")->findNode("\\ARNA\\fixed.txt"), nullptr);
}

}  // namespace
}  // namespace kestran::plugin
