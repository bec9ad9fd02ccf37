/*
 * Copies one virtual file to a local path for the host. It rejects unsupported flags, resolves the
 * path to an already-loaded set and node, and extracts the node's data. It then writes that data
 * with the file's time and maps each outcome to an FS_FILE code. Progress is reported at 0 before
 * any lookup and at 100 after the write.
 */
#include "plugin/copy_out.h"

#include <optional>

#include "common/failure.h"
#include "installation/extract_file.h"
#include "installation/kestran_db.h"
#include "platform/platform.h"
#include "plugin/host_types.h"
#include "plugin/virtual_path.h"

namespace kestran::plugin {

namespace {

// The fetch failures that mean "not there" rather than "there but unreadable".
bool meansNotFound(const Failure& failure) {
    // CannotOpen counts as not found, so an archive that cannot be opened reports
    // FS_FILE_NOTFOUND, while any other failure becomes a read error.
    return failure.kind() == FailureKind::NotFound || failure.kind() == FailureKind::CannotOpen;
}

}  // namespace

int copyOut(const std::string& virtualPath, const std::string& localPath, int copyFlags, const GuardedSets& sets,
            const kestran::installation::ShownNames& names, const ProgressReport& progress) {
    // Refused before progress is ever called.
    if ((copyFlags & (FS_COPYFLAGS_RESUME | FS_COPYFLAGS_MOVE)) != 0) return FS_FILE_NOTSUPPORTED;
    if (progress && progress(0)) return FS_FILE_USERABORT;
    const bool overwrite = (copyFlags & FS_COPYFLAGS_OVERWRITE) != 0;

    const std::optional<std::string> name = splitVirtualPath(virtualPath);
    if (!name) return FS_FILE_NOTFOUND;
    const std::shared_ptr<const kestran::installation::KestranDB> set = sets.find(*name);
    if (!set) return FS_FILE_NOTFOUND;

    const kestran::installation::FileNode* node = names.find(*set, virtualPath);
    if (node == nullptr) return FS_FILE_NOTFOUND;
    // The optional lets the extracted file be built inside the try and used after it.
    std::optional<kestran::installation::ExtractedFile> file;
    try {
        file.emplace(kestran::installation::extractFile(*node));
    } catch (const Failure& failure) {
        return meansNotFound(failure) ? FS_FILE_NOTFOUND : FS_FILE_READERROR;
    }

    switch (platform::writeLocalFile(localPath, file->data(), file->sizeReal(), overwrite, file->time())) {
        case platform::WriteResult::Written:
            break;
        case platform::WriteResult::AlreadyExists:
            return FS_FILE_EXISTS;
        case platform::WriteResult::Failed:
            return FS_FILE_WRITEERROR;
    }
    // The extracted data is released before the final progress call.
    file.reset();

    // An abort here leaves the complete written file in place.
    if (progress && progress(100)) return FS_FILE_USERABORT;
    return FS_FILE_OK;
}

}  // namespace kestran::plugin
