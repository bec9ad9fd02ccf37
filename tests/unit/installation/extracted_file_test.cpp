#include "installation/extracted_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/failure.h"
#include "installation/extract_file.h"
#include "installation/kestran_db.h"
#include "installation/loader.h"
#include "installation_fixture.h"
#include "platform/platform.h"
#include "support/archive_builder.h"

namespace kestran::installation {
namespace {

using kestran::testing::TableRecord;
using testing::ArchiveBuilder;
using testing::Bytes;

class Extract : public testing::TempFolder {
protected:
    // Version code 2 reads fsgame.ltx to find archive folders, so tests using this either call
    // useDataFolder or write their own fsgame.ltx.
    std::shared_ptr<KestranDB> load() { return loadInstallation(root.string(), 2, "\\ARNA\\"); }

    // Names root\\data as an archive directory, which is why most archives here are written under
    // data/.
    void useDataFolder() { writeText("fsgame.ltx", "$data$=true|false|$fs_root$|data\n"); }

    static std::string contents(const ExtractedFile& file) {
        // Reads from data(), not view(): the window test shows data() can sit past the window
        // start, as in view()+1 for an offset one byte past the granularity.
        return std::string(reinterpret_cast<const char*>(file.data()), file.sizeReal());
    }

    // Only a kestran::Failure is caught; any other exception still fails the test.
    std::string failureOf(const KestranDB& set, const std::string& path) {
        try {
            extractFile(set, path);
        } catch (const kestran::Failure& f) {
            return f.what();
        }
        // Matches none of the expected messages, so a copy that wrongly succeeds fails the
        // comparison.
        return "(extracted)";
    }

    // An archive whose records point at hand-placed bytes: the archive itself, then
    // zeros up to byte `at`, then tail.
    void writePlaced(const std::string& relative, const ArchiveBuilder& builder, std::size_t at, const Bytes& tail) {
        Bytes bytes = builder.build();
        // The built archive must end at or before `at`; otherwise the resize below would cut into
        // its table instead of padding it.
        ASSERT_LE(bytes.size(), at);
        // Zero-fills the gap so that records given offset `at` point exactly at the first byte of
        // tail.
        bytes.resize(at, 0);
        kestran::testing::append(bytes, tail);
        boost::filesystem::create_directories((root / relative).parent_path());
        kestran::testing::writeFile(path(relative), bytes);
    }
};

// shared.txt is in both archives and the test expects the copy from 2.db0 with its 1700000000
// time. packed.txt is only in 1.db0, so it carries 1600000000.
TEST_F(Extract, HighestPriorityOccurrenceWithItsArchiveTime) {
    useDataFolder();
    ArchiveBuilder first, second;
    first.storedFile("shared.txt", bytes("older")).compressedFile("packed.txt", Bytes(5000, 'p'));
    second.storedFile("shared.txt", bytes("newer contents"));
    writeArchive("data/1.db0", first, 1600000000);
    writeArchive("data/2.db0", second, 1700000000);
    const auto set = load();

    ExtractedFile shared = extractFile(*set, "\\ARNA\\shared.txt");
    EXPECT_EQ(contents(shared), "newer contents");
    EXPECT_EQ(kestran::toUnixSeconds(shared.time()), 1700000000);
    EXPECT_FALSE(shared.isCompressed());

    ExtractedFile packed = extractFile(*set, "\\ARNA\\packed.txt");
    EXPECT_TRUE(packed.isCompressed());
    EXPECT_EQ(contents(packed), std::string(5000, 'p'));
    EXPECT_EQ(kestran::toUnixSeconds(packed.time()), 1600000000);

    // Once released, data() is null, and releasing again must be harmless.
    packed.release();
    EXPECT_EQ(packed.data(), nullptr);
    packed.release();  // a second release does nothing
}

// Another process may truncate the archive while a copy is under way (an updater
// replacing it, say): the bytes in hand must not fault (SIGBUS) then.
TEST_F(Extract, BytesStayReadableWhenTheArchiveShrinks) {
    useDataFolder();
    Bytes big(1 << 20);
    // A pattern that changes from byte to byte, so a zeroed or shifted page cannot compare equal
    // to the original.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 131 + i / 977);
    ArchiveBuilder builder;
    builder.storedFile("big.bin", big);
    writeArchive("data/a.db0", builder);
    const auto set = load();
    ExtractedFile file = extractFile(*set, "\\ARNA\\big.bin");
    // Windows refuses to shrink a file while a view of it is mapped: there the bytes
    // in hand are safe because the archive stays as it is.
    boost::system::error_code refused;
    // The error_code overload reports a refusal instead of throwing, so the test can go on to the
    // read below either way.
    boost::filesystem::resize_file(root / "data" / "a.db0", 4096, refused);
    // Read after the shrink: the extracted bytes must still equal the original megabyte even
    // though the file now ends at 4096.
    EXPECT_EQ(Bytes(file.data(), file.data() + file.sizeReal()), big);
    // Where the shrink was refused the archive is unchanged, so the changed-archive check below
    // does not apply.
    if (refused) return;
    // Taken again now, the copy is refused, not cut short: the archive is no longer
    // the file that was loaded.
    EXPECT_EQ(failureOf(*set, "\\ARNA\\big.bin"), set->archives()[0].openPath + " changed since it was loaded");
}

// An archive rebuilt after the load (in place, by another file renamed over it, or
// grown by a member in front) holds other bytes at the offsets the load recorded: a
// copy is a read failure that says so, never another member's bytes. For both layouts,
// stored and packed members alike.
TEST_F(Extract, AnArchiveChangedSinceTheLoadGivesAFailureNeverOtherBytes) {
    enum class Change { RebuiltInPlace, RenamedOver, GrownInFront };
    const Bytes first = bytes(std::string(3000, 'a') + "first");
    const Bytes second = bytes(std::string(3000, 'b') + "second");
    // Runs 12 combinations: version codes 0 and 2, stored and packed members, and three kinds of
    // change.
    for (const std::uint32_t versionCode : {0u, 2u}) {
        for (const bool packed : {false, true}) {
            for (const Change change : {Change::RebuiltInPlace, Change::RenamedOver, Change::GrownInFront}) {
                SCOPED_TRACE(std::to_string(versionCode) + (packed ? " packed " : " stored ") +
                             std::to_string(static_cast<int>(change)));
                // Each combination starts from an empty root, so no archive or fsgame.ltx from the
                // previous round is loaded.
                boost::filesystem::remove_all(root);
                boost::filesystem::create_directories(root);
                auto build = [&](const std::vector<std::pair<std::string, Bytes>>& members) {
                    ArchiveBuilder builder(versionCode);
                    for (const auto& [name, contents] : members)
                        packed ? builder.compressedFile(name, contents) : builder.storedFile(name, contents);
                    return builder;
                };
                writeArchive("a.db0", build({{"one.bin", first}, {"two.bin", second}}));
                // Version 2 needs an fsgame.ltx; this four-field line names the root itself, where
                // a.db0 sits. Version 0 is loaded without one.
                if (versionCode == 2) writeText("fsgame.ltx", "$root$=true|false|$fs_root$\n");
                const auto set = loadInstallation(root.string(), static_cast<std::int32_t>(versionCode), "\\ARNA\\");
                // A first extraction succeeds, so the failures below come from the change and not
                // from the setup.
                ASSERT_EQ(contents(extractFile(*set, "\\ARNA\\one.bin")), std::string(3000, 'a') + "first");

                // The new archive has another time, as a rebuild has.
                switch (change) {
                    case Change::RebuiltInPlace:
                        // The members are swapped, so both now sit at offsets other than the ones
                        // the load recorded.
                        writeArchive("a.db0", build({{"two.bin", second}, {"one.bin", first}}), 1700000100);
                        break;
                    case Change::RenamedOver:
                        writeArchive("new.tmp", build({{"two.bin", second}, {"one.bin", first}}), 1700000100);
                        // Replaces the archive with another file under the same name rather than
                        // rewriting the loaded one.
                        boost::filesystem::rename(root / "new.tmp", root / "a.db0");
                        break;
                    case Change::GrownInFront:
                        // The 4096-byte pad pushes one.bin and two.bin further into the file than
                        // their recorded offsets.
                        writeArchive("a.db0",
                                     build({{"pad.bin", Bytes(4096, 'p')}, {"one.bin", first}, {"two.bin", second}}),
                                     1700000100);
                        break;
                }
                // two.bin was never extracted before the change, yet it is refused as well, with
                // the same message.
                EXPECT_EQ(failureOf(*set, "\\ARNA\\one.bin"),
                          set->archives()[0].openPath + " changed since it was loaded");
                EXPECT_EQ(failureOf(*set, "\\ARNA\\two.bin"),
                          set->archives()[0].openPath + " changed since it was loaded");
            }
        }
    }
}

// With g bytes of archive padding, "abcd" lies at offset g. aligned.bin (offset g, length 4) maps
// from g. shifted.bin (offset g+1, length 3) maps from g too, so its window is 1 + 3 = 4 bytes
// long, data() is view()+1, and it reads "bcd".
TEST_F(Extract, WindowStartsAtTheGranularityBelowTheOffset) {
    useDataFolder();
    const std::uint32_t g = kestran::platform::windowGranularity();
    ArchiveBuilder builder;
    builder.record(TableRecord{"aligned.bin", 4, 4, 0, g}).record(TableRecord{"shifted.bin", 3, 3, 0, g + 1});
    // g must be at least the size of the built archive, or writePlaced's assertion stops the test.
    writePlaced("data/a.db0", builder, g, bytes("abcd"));
    const auto set = load();

    const ExtractedFile aligned = extractFile(*set, "\\ARNA\\aligned.bin");
    EXPECT_EQ(aligned.windowStart(), g);
    EXPECT_EQ(aligned.data(), aligned.view());
    EXPECT_EQ(contents(aligned), "abcd");

    const ExtractedFile shifted = extractFile(*set, "\\ARNA\\shifted.bin");
    EXPECT_EQ(shifted.windowStart(), g);
    EXPECT_EQ(shifted.data(), shifted.view() + 1);
    EXPECT_EQ(shifted.windowLength(), 4u);
    EXPECT_EQ(contents(shifted), "bcd");
}

TEST_F(Extract, DirectoriesAndEmptyFilesGiveNoBytes) {
    useDataFolder();
    ArchiveBuilder builder;
    builder.storedFile("maps\\empty.txt", {}).directory("named");
    writeArchive("data/a.db0", builder);
    const auto set = load();
    // Covers an implied directory (maps), a directory named by its own record, and a stored file
    // of length zero.
    for (const char* path : {"\\ARNA\\maps", "\\ARNA\\named", "\\ARNA\\maps\\empty.txt"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(extractFile(*set, path).sizeReal(), 0u);
    }
}

TEST_F(Extract, FailuresLeaveTheTreeAsItWas) {
    useDataFolder();
    // Damages a valid LZO stream twice: one middle byte is flipped and the last three bytes are
    // cut off.
    const Bytes packed = kestran::testing::compressLzo(Bytes(3000, 'z'));
    Bytes damaged = packed;
    damaged[damaged.size() / 2] ^= 0xFF;
    damaged.resize(damaged.size() - 3);

    ArchiveBuilder builder;
    // The records, in order: bytes placed past the end of the file; an offset of 0xFFFFFFF0 whose
    // 100 bytes run past 4 GiB; an unpacked size of 0xFFFFFFF0 from only 16 stored bytes; and a
    // name with a trailing backslash whose 2 stored bytes are fewer than its size of 50.
    builder.storedFile("fine.txt", bytes("fine"))
        .record(TableRecord{"past-end.bin", 10, 10, 0, 1000000})
        .record(TableRecord{"wraps.bin", 100, 100, 0, 0xFFFFFFF0u})
        .record(TableRecord{"bomb.bin", 0xFFFFFFF0u, 16, 0, 0})
        .record(TableRecord{"short-dir\\", 50, 2, 0, 0});
    // 8192 leaves room for the built archive before the damaged bytes.
    const std::size_t at = 8192;
    builder.record(TableRecord{"damaged.bin", 3000, static_cast<std::uint32_t>(damaged.size()), 0, at});
    writePlaced("data/a.db0", builder, at, damaged);
    const auto set = load();
    // The node count is taken here so that the check at the end shows failed lookups and reads
    // added no nodes.
    const std::size_t nodes = set->nodeCount();

    struct Case {
        const char* path;
        const char* message;
    };
    const Case cases[] = {
        {"\\ARNA\\missing.txt", "No such file in database!"},
        {"\\ARNA\\FINE.TXT", "No such file in database!"},
        {"\\ARNA\\past-end.bin", "Window reaches past the end of the file!"},
        {"\\ARNA\\wraps.bin", "entry's stored bytes lie beyond the 4 GiB an archive can address"},
        {"\\ARNA\\bomb.bin", "compressed entry claims a size its stored bytes cannot hold"},
        {"\\ARNA\\short-dir", "entry's stored bytes are fewer than its size"},
        {"\\ARNA\\damaged.bin", "compressed entry is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Messages are matched as substrings because a failure may carry more text. The second
        // failureOf call only prints the whole message when the check fails.
        EXPECT_NE(failureOf(*set, c.path).find(c.message), std::string::npos) << failureOf(*set, c.path);
    }
    EXPECT_EQ(set->nodeCount(), nodes);

    // The root has no occurrence to read.
    EXPECT_EQ(failureOf(*set, ""), "entry has no stored copy in any archive");

    // The archive disappears after the load, so opening it fails even for a member that was
    // extracted fine before.
    boost::filesystem::remove(root / "data" / "a.db0");
    EXPECT_EQ(failureOf(*set, "\\ARNA\\fine.txt"), "Can't open file!");
}

}  // namespace
}  // namespace kestran::installation
