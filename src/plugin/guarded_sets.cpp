/*
 * Keeps the loaded sets behind locks so the host's threads can look them up, load each
 * installation one thread at a time, and reload a set when its archives change. findOrLoad checks
 * for a current set, takes the per-name lock from loadLockFor and checks again, then asks
 * unchangedFailure before surveying and loading. A load that fails in the archives' bytes is
 * remembered with the survey taken before it, so a later identical survey rethrows that failure
 * without loading. setsMutex_, failedMutex_ and loadLocksMutex_ each guard their own map, and none
 * is held across a load or a survey.
 */
#include "plugin/guarded_sets.h"

#include <optional>
#include <utility>

#include "common/failure.h"
#include "installation/loader.h"
#include "plugin/virtual_path.h"

namespace kestran::plugin {

GuardedSets::GuardedSets()
    : loader_([](const std::string& rootPath, std::int32_t versionCode, const std::string& prefix) {
          return kestran::installation::loadInstallation(rootPath, versionCode, prefix);
      }),
      changed_(kestran::installation::archivesChanged),
      survey_(kestran::installation::currentArchives) {}

GuardedSets::GuardedSets(Loader loader, ChangeCheck changed, Survey survey)
    : loader_(std::move(loader)), changed_(std::move(changed)), survey_(std::move(survey)) {}

std::shared_ptr<const kestran::installation::KestranDB> GuardedSets::find(const std::string& name) const {
    std::shared_lock<std::shared_mutex> lock(setsMutex_);
    return sets_.find(name);
}

std::shared_ptr<const kestran::installation::KestranDB> GuardedSets::findOrLoad(const std::string& name,
                                                                                const Installation& installation) {
    auto current = [&] {
        std::shared_ptr<const kestran::installation::KestranDB> set = find(name);
        // A found set whose archives changed counts as absent and is loaded again; with no change
        // check, a found set is always current.
        return set && !(changed_ && changed_(*set, installation.versionCode)) ? set : nullptr;
    };
    if (auto set = current()) return set;

    // One mutex per name serialises loads of that installation only, while loads under other names
    // go ahead.
    const std::shared_ptr<std::mutex> loadLock = loadLockFor(name);
    std::lock_guard<std::mutex> loading(*loadLock);
    // Another thread may have loaded it while this one waited.
    if (auto set = current()) return set;

    // Rethrows a copy of the remembered failure without surveying for a load or calling the
    // loader.
    if (const Failure* failure = unchangedFailure(name, installation)) throw *failure;

    // What the load is about to read, taken before it reads: a change while it reads
    // then shows as a change next time.
    std::optional<std::vector<kestran::installation::ArchiveFile>> before;
    if (survey_) {
        try {
            // A survey that throws leaves before empty, so a failing load is then not remembered
            // and is tried again on the next call.
            before = survey_(installation.rootPath, installation.versionCode);
        } catch (const Failure&) {
        }
    }
    std::shared_ptr<kestran::installation::KestranDB> loaded;
    try {
        loaded = loader_(installation.rootPath, installation.versionCode, installationPrefix(name));
    } catch (const Failure& failure) {
        // Only Damaged and TooLarge failures that have a survey are remembered; any other failure
        // erases the entry, so the next call loads again.
        const bool inTheBytes = failure.kind() == FailureKind::Damaged || failure.kind() == FailureKind::TooLarge;
        std::lock_guard<std::mutex> lock(failedMutex_);
        if (before && inTheBytes) {
            failed_.insert_or_assign(
                name, FailedLoad{installation.rootPath, installation.versionCode, std::move(*before), failure});
        } else {
            failed_.erase(name);
        }
        throw;
    }
    // A loader that returns null is reported as an Invalid failure and stores no set.
    if (!loaded) throw Failure(FailureKind::Invalid, kestran::installation::kLoadFailed);
    {
        std::lock_guard<std::mutex> lock(failedMutex_);
        failed_.erase(name);
    }

    std::unique_lock<std::shared_mutex> lock(setsMutex_);
    // Only publishing takes the exclusive lock; readers that hold the old set keep their
    // shared_ptr to it.
    return sets_.replace(name, std::move(loaded));
}

const Failure* GuardedSets::unchangedFailure(const std::string& name, const Installation& installation) {
    if (!survey_) return nullptr;
    {
        std::lock_guard<std::mutex> lock(failedMutex_);
        const auto found = failed_.find(name);
        if (found == failed_.end()) return nullptr;
        // Settings may name the installation anew.
        if (found->second.rootPath != installation.rootPath || found->second.versionCode != installation.versionCode)
            return nullptr;
    }
    std::vector<kestran::installation::ArchiveFile> now;
    try {
        // The survey runs without failedMutex_, so the entry is looked up again afterwards.
        now = survey_(installation.rootPath, installation.versionCode);
    } catch (const Failure&) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(failedMutex_);
    const auto found = failed_.find(name);
    // The failure applies only when the archives now match those surveyed before the failed load.
    if (found == failed_.end() || !kestran::installation::sameArchives(found->second.archives, now)) return nullptr;
    // Entries are only replaced or erased under this installation's load lock, which the
    // caller holds: the failure stays where it is while the caller throws it.
    return &found->second.failure;
}

std::size_t GuardedSets::size() const {
    std::shared_lock<std::shared_mutex> lock(setsMutex_);
    return sets_.size();
}

std::shared_ptr<std::mutex> GuardedSets::loadLockFor(const std::string& name) {
    std::lock_guard<std::mutex> lock(loadLocksMutex_);
    // operator[] creates an empty entry for a new name, which is then filled. Entries are never
    // erased, so each name keeps one mutex for the object's lifetime.
    std::shared_ptr<std::mutex>& entry = loadLocks_[name];
    if (!entry) entry = std::make_shared<std::mutex>();
    return entry;
}

}  // namespace kestran::plugin
