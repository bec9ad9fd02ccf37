// kestran-db mount MOUNTPOINT: the merged tree as a read-only file system (FUSE).
#include <boost/program_options.hpp>
#include <iostream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/installation_options.h"
#include "cli/terminal_text.h"
#include "commands/commands.h"
#include "mount/fuse_mount.h"
#include "mount/mount_options.h"

namespace kestran::cli {

namespace {

namespace po = boost::program_options;

// Usage line for the help text; -o may be given more than once.
constexpr const char* kUsage =
    "usage: kestran-db mount [-f] [-o OPTIONS] MOUNTPOINT (--root DIR [--build B | --version-code N] | "
    "--config FILE --installation NAME)";

// Writes its own help rather than going through answeredHelpOrVersion: the text includes
// kDefaultCacheMiB's value and, on builds without FUSE, a closing note.
void printHelp(const po::options_description& options) {
    std::cout << kUsage << "\n\n"
              << "Loads the installation once and serves its merged tree read-only at MOUNTPOINT (an\n"
              << "empty directory outside the installation's folders; any other is refused) until it\n"
              << "is unmounted with 'fusermount3 -u MOUNTPOINT' (or the process gets SIGINT or\n"
              << "SIGTERM). Without -f the command returns as soon as the mount is ready and serves\n"
              << "it in the background.\n\n"
              << "Directories show as mode 0755 and files as 0644, owned by the user who mounted;\n"
              << "sizes, and all three times, are those of the winning copy (its archive's last-write\n"
              << "time). Every entry has the extended attributes user.kestran.archive (the file of the\n"
              << "archive whose copy wins) and user.kestran.archives (every archive that holds it, one\n"
              << "a line, from the highest priority down): 'getfattr -d FILE' shows them.\n\n"
              << "Names: a name that is not UTF-8 is shown converted from a Windows code page (by\n"
              << "default CP1251, the game's own; with --config, the file's main.name_encoding;\n"
              << "--name-encoding or -o name_encoding overrides both). A \"/\" inside an archive's\n"
              << "name is shown as U+FF0F FULLWIDTH SOLIDUS (\xEF\xBC\x8F). Names a directory cannot\n"
              << "hold (empty, \".\", \"..\", a NUL byte, longer than 255 bytes) are left out, and\n"
              << "named on standard error.\n\n"
              << "-o takes a comma-separated list; these are kestran-db's own:\n"
              << "  versions           a file that several archives hold also has NAME.versions/,\n"
              << "                     not listed but there to open, with 1, 2, ... N: every copy,\n"
              << "                     from the lowest priority up (N is the one that wins), each\n"
              << "                     with its own archive's time\n"
              << "  cache_size=MIB     memory for unpacked compressed members (default " << kDefaultCacheMiB << ");\n"
              << "                     the least recently used go first\n"
              << "  name_encoding=CP   CP874, CP1250 to CP1258, or none (names as their bytes)\n"
              << "Everything else goes to FUSE (allow_other, allow_root, auto_unmount, ...; see\n"
              << "mount.fuse3(8)); ro is implied and rw refused.\n\n"
              << "A member that cannot be read (damaged, or its archive changed or gone since the\n"
              << "mount began) fails its reads with EIO; the rest is served on. When the archives\n"
              << "change (one rebuilt, added or removed), the mount loads the installation again\n"
              << "within a second or two and serves the new tree; files opened before go on failing\n"
              << "where their archive changed, and directories held from before are stale (ESTALE).\n"
              << "A load that fails leaves the mount as it was (with -f, the reason on standard\n"
              << "error) until the archives change again.\n\n"
              << options;
    // The full help is still printed on builds without FUSE; only this closing line says that
    // mounting is not possible.
    if (!mountAvailable()) std::cout << "\nThis kestran-db was built without FUSE: it cannot mount.\n";
}

}  // namespace

// Returns whatever serveMount returns; per the help text, without -f that happens once the mount
// is ready and serving goes on in the background.
int runMount(const Arguments& args) {
    po::options_description options = commandOptions();
    // composing() collects every -o into one vector, e.g. "-o versions -o cache_size=64" gives two
    // strings, each of which may still hold commas for parseMountOptions to split.
    options.add_options()("foreground,f", "stay in the foreground")(
        "options,o", po::value<std::vector<std::string>>()->composing()->value_name("OPTIONS"),
        "mount options, comma-separated (see above)");
    addInstallationOptions(options);
    // MOUNTPOINT has no default, so its absence is caught explicitly below rather than by the
    // parser.
    const po::variables_map vm = parseCommandLine(args, options, "mountpoint", po::value<std::string>(), 1);
    // --version is checked first, so giving both --version and --help prints only the version.
    if (vm.count("version")) {
        printVersion(std::cout);
        finishStandardOutput();
        return kExitOk;
    }
    if (vm.count("help")) {
        printHelp(options);
        finishStandardOutput();
        return kExitOk;
    }
    // Checked only after help and version, so those two work without a mountpoint.
    if (!vm.count("mountpoint")) throw UsageError("no MOUNTPOINT given");
    // The -o list is parsed before the installation options are resolved, so a malformed mount
    // option is reported first.
    MountOptions mount = parseMountOptions(
        vm.count("options") ? vm["options"].as<std::vector<std::string>>() : std::vector<std::string>(),
        vm.count("foreground") != 0);
    const InstallationChoice choice = chooseInstallation(vm);
    // -o name_encoding, else what the installation options chose (--name-encoding, the
    // --config file's main.name_encoding, CP1251).
    if (!mount.nameCodec) mount.nameCodec = choice.codec;
    // Passes the installation choice rather than a loaded installation; per the help text, the
    // mount loads it itself and loads it again when the archives change.
    return serveMount(choice, mount, vm["mountpoint"].as<std::string>());
}

}  // namespace kestran::cli
