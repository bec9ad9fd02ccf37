#include "installation/loader.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "archive/chunk_stream.h"
#include "common/ascii.h"
#include "common/failure.h"
#include "installation/fsgame_ltx.h"
#include "installation/kestran_db_builder.h"
#include "platform/file_stream.h"
#include "platform/platform.h"

namespace kestran::installation {

namespace {

using kestran::Failure;
using kestran::FailureKind;

constexpr char kSeparator = '\\';

// Every run of backslashes becomes a single one.
std::string collapseSeparators(const std::string& path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (c == kSeparator && !out.empty() && out.back() == kSeparator) continue;
        out.push_back(c);
    }
    return out;
}

bool usesArchivesInRoot(std::int32_t versionCode) { return versionCode == 0 || versionCode == 1; }
bool usesFsgame(std::int32_t versionCode) { return versionCode == 2 || versionCode == 3; }

void findFsgameArchives(const std::string& rootPath, std::vector<ArchiveFile>& archives) {
    kestran::platform::FileStream in(kestran::platform::resolvePath(fsgamePath(rootPath)));
    if (in.openFailure()) return;  // no fsgame.ltx: an installation without archives
    for (const std::string& directory : readFsgameDirectories(in, rootPath)) findArchives(directory, archives);
}

// What an installation may still take, of its records and of its file tables' bytes.
struct LoadBudget {
    std::uint64_t records;
    std::uint64_t tableBytes;
    std::uint64_t maxRecords;
    std::uint64_t maxTableBytes;

    Failure overRecords() const {
        return Failure(FailureKind::TooLarge,
                       "installation holds more than " + std::to_string(maxRecords) + " records in all its archives");
    }
    Failure overBytes() const {
        const std::string amount = maxTableBytes % (1 << 20) == 0 ? std::to_string(maxTableBytes >> 20) + " MiB"
                                                                  : std::to_string(maxTableBytes) + " bytes";
        return Failure(FailureKind::TooLarge,
                       "installation's file tables come to more than " + amount + " in all its archives");
    }
};

// Reads one archive's records (for the scrambled layouts, with the other key variant
// tried once). The failure names the archive; for the plain layouts its message is the
// summing-up "error", with the archive's own message as its cause.
kestran::ArchiveTable readArchive(ArchiveFile& archive, std::int32_t versionCode, const LoadBudget& left) {
    // An archive that cannot be opened, or is not a regular file, gives a failed
    // stream: its first read fails ("error reading flag field").
    kestran::platform::FileStream stream(archive.openPath);
    const std::optional<kestran::platform::FileIdentity> before = stream.identity();
    kestran::ArchiveTable table;
    try {
        table = kestran::readArchiveRecords(stream, versionCode, {left.records, left.tableBytes});
    } catch (const Failure& failure) {
        // Past what the installation may hold in all: the installation's failure.
        if (failure.what() == std::string_view(kestran::kTableOverRecords)) throw left.overRecords();
        if (failure.what() == std::string_view(kestran::kTableOverBytes)) throw left.overBytes();
        if (kestran::hasScrambledHeaders(static_cast<std::uint32_t>(versionCode)))
            throw failure.about(archive.openPath);
        throw Failure(failure.kind(), kLoadFailed, archive.openPath, failure.what());
    }
    // The offsets just read hold for this file as it was: its members' bytes are read
    // later only from the same file, unchanged (see openLoadedArchive). A file that
    // changed while its header was read holds no table to trust.
    if (before && stream.identity() != before)
        throw Failure(FailureKind::Unreadable, archive.openPath + " changed while it was read");
    archive.identity = before;
    return table;
}

}  // namespace

void findArchives(const std::string& directory, std::vector<ArchiveFile>& archives) {
    std::vector<ArchiveFile> found;
    for (const kestran::platform::FoundEntry& entry : kestran::platform::findArchiveCandidates(directory)) {
        const std::string fullPath = collapseSeparators(directory + kSeparator + entry.name);
        // The Windows build opens archives with the ANSI file functions, which take no
        // longer path: such an archive fails the load rather than go unread.
        if (fullPath.size() >= kMaxPath) throw Failure(FailureKind::TooLarge, kPathTooLong + fullPath);

        ArchiveFile archive;
        archive.path = kestran::loweredAscii(fullPath);
        archive.openPath = entry.openPath;
        archive.lastWriteTime = entry.lastWriteTime;
        found.push_back(std::move(archive));
    }
    // std::string orders as unsigned bytes, a proper prefix first.
    std::stable_sort(found.begin(), found.end(),
                     [](const ArchiveFile& a, const ArchiveFile& b) { return a.path < b.path; });
    archives.insert(archives.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
}

namespace {

// The archives of an installation, in priority order.
void findInstallationArchives(const std::string& rootPath, std::int32_t versionCode,
                              std::vector<ArchiveFile>& archives) {
    if (usesArchivesInRoot(versionCode))
        findArchives(rootPath, archives);
    else if (usesFsgame(versionCode))
        findFsgameArchives(rootPath, archives);
}

}  // namespace

std::vector<std::string> archiveDirectories(const std::string& rootPath, std::int32_t versionCode) {
    if (usesArchivesInRoot(versionCode)) return {rootPath};
    if (!usesFsgame(versionCode)) return {};
    kestran::platform::FileStream in(kestran::platform::resolvePath(fsgamePath(rootPath)));
    if (in.openFailure()) return {};
    return readFsgameDirectories(in, rootPath);
}

std::vector<ArchiveFile> currentArchives(const std::string& rootPath, std::int32_t versionCode) {
    std::vector<ArchiveFile> now;
    findInstallationArchives(rootPath, versionCode, now);
    for (ArchiveFile& archive : now) {
        try {
            archive.identity = kestran::platform::ReadOnlyFile(archive.openPath).identity();
        } catch (const Failure&) {
            archive.identity.reset();
        }
    }
    return now;
}

bool sameArchives(const std::vector<ArchiveFile>& then, const std::vector<ArchiveFile>& now) {
    if (now.size() != then.size()) return false;
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (now[i].path != then[i].path || now[i].openPath != then[i].openPath) return false;
        if (!now[i].identity || !then[i].identity || *now[i].identity != *then[i].identity) return false;
    }
    return true;
}

bool archivesChanged(const KestranDB& set, std::int32_t versionCode) {
    std::vector<ArchiveFile> now;
    try {
        now = currentArchives(set.rootPath(), versionCode);
    } catch (const Failure&) {
        return true;
    }
    const std::vector<ArchiveFile>& loaded = set.archives();
    if (now.size() != loaded.size()) return true;
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (now[i].path != loaded[i].path || now[i].openPath != loaded[i].openPath) return true;
        if (loaded[i].identity && now[i].identity != loaded[i].identity) return true;
    }
    return false;
}

std::shared_ptr<KestranDB> loadInstallation(const std::string& rootPath, std::int32_t versionCode,
                                            const std::string& prefix, std::size_t maxEntries,
                                            std::size_t maxTableBytes) {
    // Every archive is found before the first is read: locations point into the list.
    std::vector<ArchiveFile> archives;
    findInstallationArchives(rootPath, versionCode, archives);
    KestranDBBuilder builder(rootPath, std::move(archives));

    LoadBudget left{maxEntries, maxTableBytes, maxEntries, maxTableBytes};
    for (ArchiveFile& archive : builder.archives()) {
        const kestran::ArchiveTable table = readArchive(archive, versionCode, left);
        const std::vector<kestran::FileTableRecord>& records = table.records;
        if (records.size() > left.records) throw left.overRecords();
        if (table.bytes.size() > left.tableBytes) throw left.overBytes();
        left.records -= records.size();
        left.tableBytes -= table.bytes.size();
        builder.enterRecords(records, archive, prefix);
    }
    return std::move(builder).completeTree();
}

}  // namespace kestran::installation
