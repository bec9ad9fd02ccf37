/*
 * Builds the host's directory listings. The root lists one directory for each configured
 * installation, and any other path lists the children of its node in the installation's set,
 * loading that set when needed. A Listing either holds a FindHandle of entries or has no handle;
 * it sets lastError when the installation is unknown or its load fails.
 */
#include "plugin/listing.h"

#include "common/failure.h"
#include "plugin/find_data.h"
#include "plugin/virtual_path.h"

namespace kestran::plugin {

Listing listPath(const std::string& path, const InstallationTable& installations, GuardedSets& sets,
                 const kestran::installation::ShownNames& names, FILETIME now) {
    const std::string trimmed = withoutTrailingSeparator(path);
    // The trailing separator is dropped first, and the trimmed path decides between root and
    // directory.
    if (trimmed == kRootPath) return listRoot(installations, now);
    return listDirectory(trimmed, installations, sets, names);
}

Listing listRoot(const InstallationTable& installations, FILETIME now) {
    Listing listing;
    // With no installations there is no handle and no error.
    if (installations.empty()) return listing;
    listing.handle = std::make_unique<FindHandle>();
    // Each installation appears as a directory of size 0, dated now.
    for (const auto& entry : installations) listing.handle->append(makeFindData(entry.first, true, 0, now));
    return listing;
}

Listing listDirectory(const std::string& path, const InstallationTable& installations, GuardedSets& sets,
                      const kestran::installation::ShownNames& names) {
    Listing listing;
    const std::optional<std::string> name = splitVirtualPath(path);
    // A path outside the scheme gives no handle and no error.
    if (!name) return listing;

    const auto installation = installations.find(*name);
    if (installation == installations.end()) {
        listing.lastError = ERROR_NO_MORE_FILES;
        return listing;
    }

    std::shared_ptr<const kestran::installation::KestranDB> set;
    try {
        // Unlike contentValue and copyOut, listing may load the installation, and any load failure
        // is reported as ERROR_NO_MORE_FILES.
        set = sets.findOrLoad(*name, installation->second);
    } catch (const Failure&) {
        listing.lastError = ERROR_NO_MORE_FILES;
        return listing;
    }

    const kestran::installation::FileNode* node = names.find(*set, path);
    // A missing node or an empty directory gives no handle and no error.
    if (node == nullptr || node->children().empty()) return listing;

    listing.handle = std::make_unique<FindHandle>();
    for (const kestran::installation::FileNode* child : node->children()) {
        std::uint32_t size = 0;
        kestran::FileTime time;
        // A linked node always has an occurrence; one without stays size 0, time 0.
        if (const kestran::installation::FileLocation* winner = child->winner()) {
            size = winner->sizeReal;
            if (winner->archive != nullptr) time = winner->archive->lastWriteTime;
        }
        // The entry's name comes from names.shownName rather than from the node itself, and its
        // size is the winner's 32-bit real size.
        listing.handle->append(makeFindData(names.shownName(*set, *child), child->isDir(), size, toHostTime(time)));
    }
    return listing;
}

}  // namespace kestran::plugin
