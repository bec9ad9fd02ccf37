// The mount's cache of unpacked members, and one open file's reads.
#include "mount/member_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/filesystem.hpp>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "common/failure.h"
#include "installation/loader.h"
#include "mount/open_member.h"
#include "unit/installation/installation_fixture.h"

namespace kestran::cli {
namespace {

using kestran::testing::ArchiveBuilder;
using kestran::testing::Bytes;

// Each compressed member is 1000 bytes and the stored one is 100,000. The cache budgets below are
// multiples of kMemberSize.
constexpr std::size_t kMemberSize = 1000;
constexpr int kMembers = 4;
constexpr std::size_t kStoredSize = 100000;

// Each 50-byte run shares one value, and id * 16 gives each id its own range: id 0 uses 0..15, id
// 3 uses 48..63. So members differ from each other and from their neighbours.
Bytes memberBytes(int id) {
    Bytes bytes(kMemberSize);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(id * 16 + (i / 50) % 16);
    return bytes;
}

Bytes storedBytes() {
    Bytes bytes(kStoredSize);
    std::uint32_t x = 1;
    // A fixed pseudo-random sequence starting at x = 1, keeping the top byte of each 32-bit state.
    // The stored member is identical on every run, yet not uniform.
    for (auto& b : bytes) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    return bytes;
}

// Four compressed members of 1000 bytes each, and a stored one of 100,000.
class MemberCacheTest : public kestran::installation::testing::TempFolder {
protected:
    void SetUp() override {
        ArchiveBuilder builder(0);
        for (int id = 0; id < kMembers; ++id) builder.compressedFile("m" + std::to_string(id), memberBytes(id));
        builder.storedFile("stored", storedBytes());
        writeArchive("a.db0", builder);
        db = kestran::installation::loadInstallation(root.string(), 0, "\\ARNA\\");
        ASSERT_TRUE(db);
        for (int id = 0; id < kMembers; ++id) {
            const kestran::installation::FileNode* node = db->findNode("\\ARNA\\m" + std::to_string(id));
            ASSERT_NE(node, nullptr);
            // Each mN must be compressed, so reads of it go through the cache's unpacking. The
            // stored member is taken without this check.
            ASSERT_TRUE(node->winner()->isCompressed);
            members.push_back(node->winner());
        }
        stored = db->findNode("\\ARNA\\stored")->winner();
    }

    // Gets member id through cache, counting the unpackings.
    std::shared_ptr<const MemberCache::Member> get(MemberCache& cache, int id) {
        const kestran::installation::FileLocation* location = members[static_cast<std::size_t>(id)];
        // The cache calls the lambda only when it must unpack. The per-id counts then show whether
        // a get reused a kept member or unpacked again.
        return cache.get(location, [this, location, id] {
            ++unpacked[static_cast<std::size_t>(id)];
            return MemberCache::Member(*location->archive, *location);
        });
    }

    std::shared_ptr<kestran::installation::KestranDB> db;
    std::vector<const kestran::installation::FileLocation*> members;
    const kestran::installation::FileLocation* stored = nullptr;
    // = {} starts every counter at zero.
    std::atomic<int> unpacked[kMembers] = {};
};

TEST_F(MemberCacheTest, KeepsMembersWithinItsBudgetAndDropsTheLeastRecentlyUsedFirst) {
    // 2500 bytes holds two 1000-byte members but not a third.
    MemberCache cache(2 * kMemberSize + 500);
    const auto m0 = get(cache, 0);
    EXPECT_EQ(Bytes(m0->data(), m0->data() + m0->sizeReal()), memberBytes(0));
    get(cache, 1);
    get(cache, 0);  // 0 is now the most recent
    EXPECT_EQ(cache.keptBytes(), 2 * kMemberSize);
    get(cache, 2);  // drops 1
    // Adding 2 drops 1, the least recently used, so 2000 bytes are still kept.
    EXPECT_EQ(cache.keptBytes(), 2 * kMemberSize);
    get(cache, 0);
    get(cache, 2);
    // 0 and 2 stayed kept, so each was unpacked once. 1 was dropped, so getting it again unpacks a
    // second time.
    EXPECT_EQ(unpacked[0], 1);
    EXPECT_EQ(unpacked[2], 1);
    get(cache, 1);
    EXPECT_EQ(unpacked[1], 2);
}

TEST_F(MemberCacheTest, ThreadsAskingAtOnceShareOneUnpacking) {
    // A budget that fits all four members, so no eviction interferes.
    MemberCache cache(kMemberSize * kMembers);
    std::vector<std::shared_ptr<const MemberCache::Member>> got(8);
    std::atomic<int> unpackings{0};
    // Every thread spins on go until all are started, so their calls overlap.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < got.size(); ++t) {
        threads.emplace_back([&, t] {
            while (!go) std::this_thread::yield();
            const kestran::installation::FileLocation* location = members[0];
            got[t] = cache.get(location, [&] {
                ++unpackings;
                // Slow enough that the other threads come while it runs.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                return MemberCache::Member(*location->archive, *location);
            });
        });
    }
    go = true;
    for (auto& thread : threads) thread.join();
    // Only one lambda ran. The other threads waited for its result and got the same shared
    // pointer.
    EXPECT_EQ(unpackings, 1);
    for (const auto& member : got) EXPECT_EQ(member, got[0]);
}

TEST_F(MemberCacheTest, AFailedUnpackingReachesEveryWaiterAndIsTriedAgainNextTime) {
    MemberCache cache(kMemberSize * kMembers);
    std::atomic<int> failures{0};
    std::atomic<int> attempts{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            try {
                cache.get(members[0], [&]() -> MemberCache::Member {
                    ++attempts;
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    // Every attempt sleeps, letting other threads arrive, then throws.
                    throw Failure(FailureKind::Damaged, "damaged");
                });
            } catch (const Failure&) {
                ++failures;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // All four threads see the failure, whether they ran an attempt or waited on one.
    EXPECT_EQ(failures, 4);
    // At least one attempt is required; the test does not fix whether waiters retry or share one
    // failure.
    EXPECT_GE(attempts, 1);
    EXPECT_EQ(cache.keptBytes(), 0u);
    // The failure is not remembered, so this get unpacks anew through the counting helper. The
    // second get in the same expression is served from the cache, which leaves the count at 1.
    EXPECT_EQ(Bytes(get(cache, 0)->data(), get(cache, 0)->data() + kMemberSize), memberBytes(0));
    EXPECT_EQ(unpacked[0], 1);
}

TEST_F(MemberCacheTest, AMemberLargerThanTheBudgetIsHandedOutAndTakenBackFromItsHolder) {
    // 500 bytes is below the 1000-byte member, so the cache keeps nothing.
    MemberCache cache(kMemberSize / 2);
    std::shared_ptr<const MemberCache::Member> held = get(cache, 0);
    EXPECT_EQ(cache.keptBytes(), 0u);
    // While someone still holds the member, get returns that same object without unpacking.
    EXPECT_EQ(get(cache, 0), held);  // from its holder, not unpacked again
    EXPECT_EQ(unpacked[0], 1);
    // Once the last holder lets go, nothing remains to hand out, and the next get unpacks again.
    held.reset();
    get(cache, 0);
    EXPECT_EQ(unpacked[0], 2);
}

TEST_F(MemberCacheTest, OpenFilesReadAnyRangeAndFailOnceTheArchiveEndsBeforeTheirBytes) {
    MemberCache cache(kMemberSize * kMembers);
    const Bytes expected = storedBytes();
    // optional, so this open can be closed before the archive is removed below.
    std::optional<OpenMember> file(std::in_place, *stored, cache);
    OpenMember packed(*members[3], cache);
    // Each case gives an offset, a requested length and the count expected back. A read running
    // past the end is cut short: 10 bytes before the end yields 10. A read at or beyond the end,
    // even at 2^40, yields 0.
    const struct {
        std::uint64_t offset;
        std::size_t length;
        std::size_t got;
    } cases[] = {
        {0, 4096, 4096},
        {12345, 777, 777},
        {kStoredSize - 10, 4096, 10},
        {kStoredSize, 10, 0},
        {std::uint64_t{1} << 40, 10, 0},
    };
    std::vector<std::uint8_t> buffer(4096);
    // Passed to every read. The last test shows it keeps a compressed member's bytes valid after
    // the open closes.
    std::shared_ptr<const MemberCache::Member> holder;
    for (const auto& c : cases) {
        const auto bytes = file->read(c.offset, c.length, buffer.data(), holder);
        ASSERT_EQ(bytes.size(), c.got) << c.offset;
        if (c.got != 0) {
            EXPECT_TRUE(
                std::equal(bytes.begin(), bytes.end(), expected.begin() + static_cast<std::ptrdiff_t>(c.offset)))
                << c.offset;
        }
    }
    // From offset 990 of the 1000-byte compressed member, only 10 bytes remain.
    const auto part = packed.read(990, 4096, buffer.data(), holder);
    ASSERT_EQ(part.size(), 10u);
    EXPECT_TRUE(std::equal(part.begin(), part.end(), memberBytes(3).begin() + 990));

    // The archive shrinks to half of the stored member: it is no longer the file that was
    // loaded, so every read fails, before the cut as well as beyond it.
    boost::filesystem::resize_file(root / "a.db0", stored->offset + kStoredSize / 2);
    EXPECT_THROW(file->read(0, 100, buffer.data(), holder), Failure);
    EXPECT_THROW(file->read(kStoredSize - 100, 100, buffer.data(), holder), Failure);
    // An archive that is gone cannot be opened. Windows keeps a removed file
    // that is still open until its last handle closes, so close ours first.
    file.reset();
    boost::filesystem::remove(root / "a.db0");
    // Opening the stored member throws. For compressed member 2, the failure may come from the
    // constructor or from the read; the expression accepts either.
    EXPECT_THROW(OpenMember(*stored, cache), Failure);
    EXPECT_THROW(OpenMember(*members[2], cache).read(0, 10, buffer.data(), holder), Failure);
}

// A compressed copy's bytes stay valid for whoever holds them after the open ends (a
// release on another thread while a read's reply is still being sent), even when the
// cache keeps nothing.
TEST_F(MemberCacheTest, ReadBytesOutliveTheirOpenWhileHeld) {
    // A budget of 0, so only holder keeps the unpacked member alive.
    MemberCache cache(0);
    std::vector<std::uint8_t> buffer(4096);
    std::shared_ptr<const MemberCache::Member> holder;
    std::optional<OpenMember> packed(std::in_place, *members[3], cache);
    const kestran::Span<const std::uint8_t> bytes = packed->read(100, 500, buffer.data(), holder);
    // Closing the open before the bytes are checked. They must still match because holder keeps
    // the member.
    packed.reset();
    ASSERT_EQ(bytes.size(), 500u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), memberBytes(3).begin() + 100));
}

}  // namespace
}  // namespace kestran::cli
