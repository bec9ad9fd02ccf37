#pragma once
// LoadedSets made safe for the host's threads. A set is built completely before it is
// published and never changed afterwards; every reader gets it as const and looks
// nodes up with findNode, so trees need no lock of their own. The map has a
// reader-writer lock that is held only for a lookup or an insert, never during a load:
// loading one installation does not hold up listings or copies in another. Two
// threads that list the same unloaded installation at once load it once: the second
// waits for the first on that installation's own load lock.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "common/failure.h"
#include "config/installation_table.h"
#include "installation/archive_file.h"
#include "installation/kestran_db.h"
#include "installation/loaded_sets.h"

namespace kestran::plugin {

class GuardedSets {
public:
    using Loader = std::function<std::shared_ptr<kestran::installation::KestranDB>(
        const std::string& rootPath, std::int32_t versionCode, const std::string& prefix)>;
    // Whether a loaded set's archives changed since it was loaded (see archivesChanged).
    using ChangeCheck = std::function<bool(const kestran::installation::KestranDB& set, std::int32_t versionCode)>;
    // The archives a load would read now, with their identities (see currentArchives).
    using Survey = std::function<std::vector<kestran::installation::ArchiveFile>(const std::string& rootPath,
                                                                                 std::int32_t versionCode)>;

    // Loads with loadInstallation, and again once the archives changed; tests put their
    // own loader in (and a change check, or none: then a set is never loaded again; and
    // a survey, or none: then a failed load is tried again on every call).
    GuardedSets();
    explicit GuardedSets(Loader loader, ChangeCheck changed = nullptr, Survey survey = nullptr);

    GuardedSets(const GuardedSets&) = delete;
    GuardedSets& operator=(const GuardedSets&) = delete;

    // The set loaded under a name, or null. Never loads.
    std::shared_ptr<const kestran::installation::KestranDB> find(const std::string& name) const;

    // The set of an installation, loaded first (with the prefix "\NAME\") when the name
    // has none, or again when its archives changed since (a modder rebuilt one while the
    // file manager is open): the new set takes the old one's place, and callers that
    // still hold the old one keep it until they let go. A load that throws stores no set
    // (the old one stays), and the loader's exception goes on to the caller. The next
    // call tries again, except after a failure that lies in the archives' own bytes
    // (damaged, or past a bound): as long as the same archives are there, unchanged,
    // that failure is given again without loading, since loading them again can only
    // fail the same way, and a damaged archive can take seconds to refuse. A failure
    // to open or read a file (one locked for a moment, say) is always tried again.
    std::shared_ptr<const kestran::installation::KestranDB> findOrLoad(const std::string& name,
                                                                       const Installation& installation);

    std::size_t size() const;

private:
    std::shared_ptr<std::mutex> loadLockFor(const std::string& name);

    // A load that failed in the archives' bytes, with the archives it found.
    struct FailedLoad {
        std::string rootPath;
        std::int32_t versionCode = 0;
        std::vector<kestran::installation::ArchiveFile> archives;
        Failure failure;
    };

    // The failure remembered for an installation whose archives are still as they were
    // when its load failed; null otherwise. Called with the installation's load lock held.
    const Failure* unchangedFailure(const std::string& name, const Installation& installation);

    Loader loader_;
    ChangeCheck changed_;
    Survey survey_;
    mutable std::shared_mutex setsMutex_;
    kestran::installation::LoadedSets sets_;
    std::mutex loadLocksMutex_;
    std::map<std::string, std::shared_ptr<std::mutex>> loadLocks_;
    std::mutex failedMutex_;
    std::map<std::string, FailedLoad> failed_;
};

}  // namespace kestran::plugin
