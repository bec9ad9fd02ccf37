/*
 * Reopens an archive that a load has already read, and refuses it when the file's identity no
 * longer matches the one recorded then.
 */
#include "installation/archive_file.h"

#include "common/failure.h"

namespace kestran::installation {

kestran::platform::ReadOnlyFile openLoadedArchive(const ArchiveFile& archive) {
    kestran::platform::ReadOnlyFile file(kestran::platform::resolvePath(archive.openPath));
    // An archive with no recorded identity is opened without this check.
    if (archive.identity && file.identity() != *archive.identity)
        throw kestran::Failure(kestran::FailureKind::Unreadable, archive.openPath + " changed since it was loaded");
    return file;
}

}  // namespace kestran::installation
