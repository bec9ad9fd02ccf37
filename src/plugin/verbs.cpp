/*
 * Decides FsExecuteFile's result from the verb and the path, and shows properties only for an
 * installation whose set is already loaded.
 */
#include "plugin/verbs.h"

#include <optional>

#include "config/editions.h"
#include "plugin/host_types.h"
#include "plugin/virtual_path.h"

namespace kestran::plugin {

namespace {

constexpr const char* kOpenVerb = "open";
constexpr const char* kPropertiesVerb = "properties";

}  // namespace

int executeVerb(const std::string& path, const std::string& verb, const GuardedSets& sets,
                const kestran::installation::ShownNames& names, const PropertiesPresenter& present) {
    if (verb == kOpenVerb) return FS_EXEC_YOURSELF;
    // An edition's top directory returns here, before the path is split, so it is handed back for
    // any verb.
    if (isEditionTop(path)) return FS_EXEC_YOURSELF;

    const std::optional<std::string> name = splitVirtualPath(path);
    if (!name) return FS_EXEC_ERROR;
    const std::shared_ptr<const kestran::installation::KestranDB> set = sets.find(*name);
    if (!set) return FS_EXEC_ERROR;
    // The verb is checked only after the set is found, so an unloaded installation gives
    // FS_EXEC_ERROR whatever the verb.
    if (verb != kPropertiesVerb) return FS_EXEC_ERROR;
    if (!present) return FS_EXEC_ERROR;
    // names.find maps the host's path onto a node, which may be null. propertiesOf then gives a
    // view with only the path.
    return present(propertiesOf(names.find(*set, path), path));
}

}  // namespace kestran::plugin
