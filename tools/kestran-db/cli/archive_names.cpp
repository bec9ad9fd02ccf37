/*
 * Turns an archive's on-disk path into text for people, and finds the archives a command-line name
 * stands for. archiveBelowRoot strips the installation's resolved root when the path lies under
 * it. archivesNamed compares names through comparable, so separators, runs of them and ASCII case
 * do not matter.
 */
#include "cli/archive_names.h"

#include <algorithm>

#include "common/ascii.h"

namespace kestran::cli {

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Separators made one kind ("/"), runs collapsed, and ASCII lower-cased.
std::string comparable(const std::string& path) {
    std::string out;
    for (const char c : path) {
        if (isSeparator(c)) {
            if (!out.empty() && out.back() == '/') continue;
            out += '/';
        } else {
            out += asciiLower(c);
        }
    }
    return out;
}

}  // namespace

const std::string& archiveOnDisk(const kestran::installation::ArchiveFile& archive) { return archive.openPath; }

std::string archiveBelowRoot(const LoadedInstallation& installation,
                             const kestran::installation::ArchiveFile& archive) {
    // Trace: root "/g/x/" loses its trailing separators to "/g/x", and path "/g/x/data/base.db0"
    // has '/' right after that prefix, so "data/base.db0" comes back. The prefix test is
    // case-sensitive.
    const std::string& path = archive.openPath;
    std::string root = installation.rootOnDisk;
    while (!root.empty() && isSeparator(root.back())) root.pop_back();
    // An empty root, a path no longer than the root plus one separator, or a prefix that ends
    // mid-name (as "/g/xy/a") leaves the path as it is.
    if (root.empty() || path.size() <= root.size() + 1 || path.compare(0, root.size(), root) != 0 ||
        !isSeparator(path[root.size()]))
        return path;
    std::size_t start = root.size();
    while (start < path.size() && isSeparator(path[start])) ++start;
    return path.substr(start);
}

std::vector<const kestran::installation::ArchiveFile*> archivesNamed(const LoadedInstallation& installation,
                                                                     const std::string& name) {
    const std::string wanted = comparable(name);
    std::vector<const kestran::installation::ArchiveFile*> found;
    // An empty name, or one made only of separators that collapse to "/", matches no archive
    // rather than every one.
    if (wanted.empty()) return found;
    for (const kestran::installation::ArchiveFile& archive : installation.db->archives()) {
        const std::string path = comparable(archive.openPath);
        const bool whole = path == wanted;
        // The tail must start right after a '/', so "base.db0" matches "data/base.db0" but
        // "ase.db0" does not; a name starting with '/' can only match the whole path.
        const bool tail = path.size() > wanted.size() && wanted.front() != '/' &&
                          path.compare(path.size() - wanted.size(), wanted.size(), wanted) == 0 &&
                          path[path.size() - wanted.size() - 1] == '/';
        if (whole || tail) found.push_back(&archive);
    }
    return found;
}

}  // namespace kestran::cli
