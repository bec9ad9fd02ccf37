/*
 * End-to-end tests of the kestran-db tool through the KestranDbTool fixture: onGame runs a command
 * against the fixture's two-archive installation, tool takes a command and separate installation
 * options, and invoke passes bare arguments. They pin the exact text of ls, which, records and
 * extract, the exit status (0 on success, 1 when the run fails, 2 for a wrong command line) and
 * the single error line prefixed by the command's name. Other tests cover how the installation and
 * its layout are chosen from --root, --build, --version-code or a settings file. Archives of their
 * own are built with ArchiveBuilder in the scratch directory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/filesystem.hpp>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "cli/installation_options.h"
#include "tool_fixture.h"

#include "support/file_times.h"

namespace kestran::cli {
namespace {

using namespace kestran::testing;

// One tab-separated line per entry, sorted by name: "-" for a file or "d" for a directory, the
// winning size, the winning time and the name; several tests compare against this text.
const char* const kTopListing =
    "-\t5\t2024-05-01T12:00:00Z\ta.txt\n"
    "d\t0\t2024-05-01T12:00:00Z\tconfig\n"
    "d\t0\t2024-06-01T12:00:00Z\tlevels\n"
    "d\t0\t2024-05-01T12:00:00Z\ttextures\n";

// Each spelling of the top (empty, "/" or "\\") gives the same listing, and leading or trailing
// separators of either kind are dropped; levels carries b.db1's time because it has a directory
// record there, while the implied l01 carries a.db0's.
TEST_F(KestranDbTool, LsListsOneDirectoryInTreeOrderWithTheWinningSizeAndTime) {
    const struct {
        std::string path;
        std::string expected;
    } cases[] = {
        {"", kTopListing},
        {"/", kTopListing},
        {"\\", kTopListing},
        {"textures", "-\t4000\t2024-06-01T12:00:00Z\twall.dds\n"},
        {"/textures/", "-\t4000\t2024-06-01T12:00:00Z\twall.dds\n"},
        {"\\textures\\", "-\t4000\t2024-06-01T12:00:00Z\twall.dds\n"},
        {"levels", "d\t0\t2024-05-01T12:00:00Z\tl01\n"},
        {"levels\\l01", "-\t2500\t2024-06-01T12:00:00Z\tlevel.dat\n"},
    };
    for (const auto& c : cases) {
        const ToolRun run = onGame({"ls", c.path});
        // The path goes into each message, so a failing spelling is named while the other cases
        // keep running.
        EXPECT_EQ(run.status, 0) << c.path << ": " << run.err;
        EXPECT_EQ(run.out, c.expected) << c.path;
    }
}

// In -R output each directory line comes before its contents, and names are joined with "/"
// relative to the listed directory, so listing /levels drops the "levels/" prefix.
TEST_F(KestranDbTool, LsRecursiveListsDepthFirstWithPathsRelativeToVpath) {
    ToolRun run = onGame({"ls", "-R"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "-\t5\t2024-05-01T12:00:00Z\ta.txt\n"
              "d\t0\t2024-05-01T12:00:00Z\tconfig\n"
              "-\t12\t2024-05-01T12:00:00Z\tconfig/system.ltx\n"
              "d\t0\t2024-06-01T12:00:00Z\tlevels\n"
              "d\t0\t2024-05-01T12:00:00Z\tlevels/l01\n"
              "-\t2500\t2024-06-01T12:00:00Z\tlevels/l01/level.dat\n"
              "d\t0\t2024-05-01T12:00:00Z\ttextures\n"
              "-\t4000\t2024-06-01T12:00:00Z\ttextures/wall.dds\n");

    run = onGame({"ls", "-R", "/levels"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "d\t0\t2024-05-01T12:00:00Z\tl01\n"
              "-\t2500\t2024-06-01T12:00:00Z\tl01/level.dat\n");
}

// (A file is listed as its own line: see PathsCommandsAndCountsAsPeopleTypeThem.)
TEST_F(KestranDbTool, LsAndWhichFailClearlyOnAPathThatIsMissing) {
    // Lookups are case-sensitive: "Textures" and "Config/system.ltx" are missing although the
    // lower-case forms exist.
    const std::vector<std::string> commands[] = {
        {"ls", "nothing"},
        {"ls", "Textures"},
        {"which", "textures/floor.dds"},
        {"which", "Config/system.ltx"},
    };
    for (const std::vector<std::string>& command : commands) {
        const ToolRun run = onGame(command);
        // A missing path means status 1, nothing on standard output and a message on standard
        // error.
        EXPECT_EQ(run.status, 1) << command.back();
        EXPECT_EQ(run.out, "") << command.back();
        EXPECT_NE(run.err, "") << command.back();
    }
    // For a wrongly cased path the message names the lower-case form that does exist.
    EXPECT_NE(onGame({"ls", "Textures"}).err.find("textures"), std::string::npos);  // the lower-case hint
}

TEST_F(KestranDbTool, WhichShowsTheWinningSizeAndTheArchivesHighestPriorityFirst) {
    ToolRun run = onGame({"which", "textures/wall.dds"});
    EXPECT_EQ(run.status, 0) << run.err;
    // which prints the winning size (b.db1's 4000, not a.db0's 3000) and then each holding archive
    // on its own line, highest priority first.
    EXPECT_EQ(run.out, "4000\n" + archivePath("b.db1") + "\n" + archivePath("a.db0") + "\n");

    run = onGame({"which", "\\levels"});  // a directory record of its own
    EXPECT_EQ(run.out, "0\n" + archivePath("b.db1") + "\n");
    run = onGame({"which", "levels/l01"});  // an implied directory: the first archive
    EXPECT_EQ(run.out, "0\n" + archivePath("a.db0") + "\n");
}

// Extraction works like cp -R: a directory argument keeps its own name below -o, while a file
// argument lands directly in the target, so no config directory is made.
TEST_F(KestranDbTool, ExtractCopiesLikeCpRWithTheWinningBytesAndArchiveTimes) {
    const fs::path out = scratch / "out";
    fs::create_directories(out);
    // A file already in the target is overwritten with the archive's bytes.
    std::ofstream(out / "system.ltx") << "an older copy that is replaced";

    ToolRun run = onGame({"extract", "textures", "config/system.ltx", "-o", out.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");  // no bar: standard error is no terminal
    EXPECT_EQ(readFileText(out / "textures" / "wall.dds"), std::string(wallB.begin(), wallB.end()));
    // The modification time of each written file is the record time of the winning copy: kTimeB
    // for b.db1's wall.dds, kTimeA for system.ltx.
    EXPECT_EQ(kestran::testing::lastWriteTime((out / "textures" / "wall.dds").string()), kTimeB);
    EXPECT_EQ(readFileText(out / "system.ltx"), "width=1024\r\n");
    EXPECT_EQ(kestran::testing::lastWriteTime((out / "system.ltx").string()), kTimeA);
    EXPECT_FALSE(fs::exists(out / "config"));

    // The whole installation, into a directory that does not exist yet.
    const fs::path all = scratch / "all" / "below";
    // "/" extracts the whole tree and creates the missing parent directories of the target.
    run = onGame({"extract", "/", "-o", all.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    std::set<std::string> files;
    // Only regular files are collected, so the directories extract creates do not count.
    for (fs::recursive_directory_iterator i(all), end; i != end; ++i) {
        if (fs::is_regular_file(i->path())) files.insert(i->path().lexically_relative(all).generic_string());
    }
    EXPECT_EQ(files,
              (std::set<std::string>{"a.txt", "config/system.ltx", "levels/l01/level.dat", "textures/wall.dds"}));
    EXPECT_EQ(readFileText(all / "levels" / "l01" / "level.dat"), std::string(level.begin(), level.end()));
    EXPECT_EQ(kestran::testing::lastWriteTime((all / "levels" / "l01" / "level.dat").string()), kTimeB);
    EXPECT_EQ(readFileText(all / "a.txt"), "alpha");
}

// A single extraction meets names that would leave the target and a record pointing past the
// archive's end; each of these is named on standard error, the status is 1, and the other files
// are still written.
TEST_F(KestranDbTool, ExtractRefusesNamesThatLeaveTheTargetAndReportsDamagedMembersButCopiesTheRest) {
    // Archives directly in the root (VersionCode 0 and 1, scrambled headers).
    const fs::path hostile = scratch / "hostile";
    fs::create_directories(hostile);
    ArchiveBuilder archive(0);
    archive.storedFile("good.txt", bytesOf("good"))
        .storedFile("..\\evil.txt", bytesOf("evil"))
        .storedFile("C:\\drive.txt", bytesOf("drive"))
        .storedFile("a/b.txt", bytesOf("slash"))
        .storedFile("\\rooted.txt", bytesOf("rooted"))
        .record({"broken.dat", 10, 10, 0, 1000000})  // stored bytes far past the archive's end
        .storedFile("sub\\ok.txt", bytesOf("ok"));
    archive.write((hostile / "x.db0").string());

    const fs::path out = scratch / "out";
    // An empty path extracts everything, from an archive read directly in the root chosen by
    // --build.
    const ToolRun run = tool({"extract", "", "-o", out.string()}, {"--root", hostile.string(), "--build", "3312en"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readFileText(out / "good.txt"), "good");
    EXPECT_EQ(readFileText(out / "sub" / "ok.txt"), "ok");
    // The drive name is searched for as "c:" because names are reported lower-cased.
    for (const char* mentioned : {"..", "c:", "a/b.txt", "rooted.txt", "broken.dat"}) {
        EXPECT_NE(run.err.find(mentioned), std::string::npos) << mentioned << " in:\n" << run.err;
    }
    std::set<std::string> written;
    // Walking all of scratch shows what was written anywhere: files lying directly in scratch are
    // left out, and the rest must be exactly the fixture's installation, the archive and the two
    // good extractions.
    for (fs::recursive_directory_iterator i(scratch), end; i != end; ++i) {
        if (fs::is_regular_file(i->path()) && i->path().parent_path() != scratch) {
            written.insert(i->path().lexically_relative(scratch).generic_string());
        }
    }
    EXPECT_EQ(written, (std::set<std::string>{"game/fsgame.ltx", "game/data/a.db0", "game/data/b.db1", "hostile/x.db0",
                                              "out/good.txt", "out/sub/ok.txt"}));
}

// Names are bytes from the archive: control bytes must not reach a terminal raw.
TEST_F(KestranDbTool, ControlBytesInNamesAreEscapedInListings) {
    const fs::path odd = scratch / "odd";
    fs::create_directories(odd);
    ArchiveBuilder archive(0);
    // Two names with control bytes in them; the archive sits directly in odd, hence --version-code
    // 0 in select.
    archive.storedFile("\x1b]0;pwned\x07.txt", bytesOf("!")).storedFile("tab\there.txt", bytesOf("t"));
    archive.write((odd / "a.db0").string());
    const std::vector<std::string> select{"--root", odd.string(), "--version-code", "0"};

    const ToolRun ls = tool({"ls"}, select);
    EXPECT_EQ(ls.status, 0) << ls.err;
    // No raw escape byte reaches standard output; the expected text shows the control bytes
    // C-escaped, as \e, \a and \t.
    EXPECT_EQ(ls.out.find('\x1b'), std::string::npos);
    EXPECT_NE(ls.out.find("\\e]0;pwned\\a.txt\n"), std::string::npos) << ls.out;
    EXPECT_NE(ls.out.find("\ttab\\there.txt\n"), std::string::npos) << ls.out;
    // records escapes names the same way, with a tab after the name as the field separator.
    const ToolRun records = tool({"records", (odd / "a.db0").string(), "--version-code", "0"}, {});
    EXPECT_EQ(records.out.find('\x1b'), std::string::npos);
    EXPECT_NE(records.out.find("\\e]0;pwned\\a.txt\t"), std::string::npos) << records.out;
}

// Four selections of the same installation give the same top listing: two builds, a version code,
// and the settings file's "Game" entry, written as build|root.
TEST_F(KestranDbTool, TheInstallationIsChosenByRootWithBuildOrVersionCodeOrByASettingsFile) {
    const fs::path ini = scratch / "kestran.ini";
    std::ofstream(ini.string()) << "[main]\nuse_registry = false\n[installations]\nOther = 3312|/nowhere\nGame = 3795|"
                                << game.string() << "\n";
    const std::vector<std::string> selections[] = {
        {"--root", game.string(), "--build", "3967"},
        {"--root", game.string(), "--build", "3795"},
        {"--root", game.string(), "--version-code", "2"},
        {"--config", ini.string(), "--installation", "Game"},
    };
    for (const std::vector<std::string>& selection : selections) {
        const ToolRun run = tool({"ls"}, selection);
        // selection[1] is the root or settings path and selection[2] the option that chose the
        // layout, so a failing case names both.
        EXPECT_EQ(run.status, 0) << selection[1] << ": " << run.err;
        EXPECT_EQ(run.out, kTopListing) << selection[2];
    }
    // VersionCode 0 looks for archives in the root itself and finds none here: a wrong
    // build, which says where it looked rather than list nothing and succeed.
    const ToolRun empty = tool({"ls", "-R"}, {"--root", game.string(), "--build", "3312ru"});
    EXPECT_EQ(empty.status, 1) << empty.err;
    EXPECT_EQ(empty.out, "");
    // The whole message is pinned: the command's name, the root, and the folders searched, which
    // here is only the root itself.
    EXPECT_EQ(empty.err, "kestran-db ls: no archives in " + game.string() + " (searched: " + game.string() + ")\n");

    std::ofstream((scratch / "broken.ini").string()) << "[installations]\nthis line is no option\n";
    // Installation names must match case, the settings file must exist and be well formed, and the
    // root must exist; each failure gives status 1 and a message.
    const std::vector<std::string> failing[] = {
        {"--config", ini.string(), "--installation", "game"},  // names are case-sensitive
        {"--config", (scratch / "missing.ini").string(), "--installation", "Game"},
        {"--config", (scratch / "broken.ini").string(), "--installation", "Game"},
        {"--root", (scratch / "missing").string(), "--build", "3967"},
    };
    for (const std::vector<std::string>& selection : failing) {
        const ToolRun run = tool({"ls"}, selection);
        EXPECT_EQ(run.status, 1) << selection[1];
        EXPECT_NE(run.err, "") << selection[1];
    }
}

// The root alone is enough: fsgame.ltx there means its directories and plain headers;
// without it the archives lie in the root with scrambled headers, either key variant.
TEST_F(KestranDbTool, TheLayoutIsSeenFromTheRootAndToldWithVerbose) {
    // With only a root, the layout is taken from the fsgame.ltx found there, and standard error
    // stays empty.
    ToolRun result = tool({"ls"}, {"--root", game.string()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, kTopListing);
    EXPECT_EQ(result.err, "");

    // -v reports on standard error how the layout was seen, while standard output stays the same
    // listing.
    result = tool({"ls", "-v"}, {"--root", game.string()});
    EXPECT_EQ(result.out, kTopListing);
    EXPECT_NE(result.err.find("fsgame.ltx found"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("VersionCode 3"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("2 archives"), std::string::npos) << result.err;

    // ArchiveBuilder's argument is the VersionCode: the root old holds an archive scrambled with
    // key variant 0 and one with variant 1, and one detection has to read both.
    ArchiveBuilder key0(0);
    key0.storedFile("first.txt", bytesOf("1"));
    ArchiveBuilder key1(1);
    key1.storedFile("second.txt", bytesOf("2"));
    const fs::path old = installationOf("old", key0, "a.db0");
    key1.write((old / "b.db1").string());
    for (const char* verbose : {"--verbose", "-v"}) {
        result = tool({"ls", verbose}, {"--root", old.string()});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(linesOf(result.out).size(), 2u) << result.out;
        EXPECT_NE(result.out.find("\tfirst.txt\n"), std::string::npos) << result.out;
        EXPECT_NE(result.out.find("\tsecond.txt\n"), std::string::npos) << result.out;
        EXPECT_NE(result.err.find("no fsgame.ltx"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("VersionCode 0"), std::string::npos) << result.err;
    }
    // --build and --version-code still choose: VersionCode 2 reads the root's fsgame.ltx,
    // which is missing here, so nothing is found, and the tool says where it looked.
    result = tool({"ls", "-v"}, {"--root", old.string(), "--version-code", "2"});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.out, "");
    // The error names the option that chose the layout, so it is clear the layout was not
    // detected.
    EXPECT_NE(result.err.find("--version-code 2"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("no archives in " + old.string() +
                              " (searched: nothing: the root holds no fsgame.ltx that names an archive folder)"),
              std::string::npos)
        << result.err;
}

// Every failure names the file or path it is about.
TEST_F(KestranDbTool, FailuresNameTheFileOrPathTheyAreAbout) {
    // An empty c.db2 in data is read after the others, and reading it fails; which fails the same
    // way even for a.txt, so every archive is read before a path is looked up.
    std::ofstream((game / "data" / "c.db2").string()).close();  // read last, and empty
    const std::string damaged = (game / "data" / "c.db2").string();
    ToolRun result = tool({"ls"}, {"--root", game.string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "kestran-db ls: " + damaged + ": error reading flag field\n");
    result = onGame({"which", "a.txt"});
    EXPECT_EQ(result.err, "kestran-db which: " + damaged + ": error reading flag field\n");

    // A layout that was only seen from the root says what it took the archive for.
    const fs::path old = scratch / "old";
    fs::create_directories(old);
    // A plain archive in a root without fsgame.ltx is taken for a scrambled one, so the message
    // starts with the archive's path and says that no fsgame.ltx was found.
    ArchiveBuilder plain(3);
    plain.storedFile("x.txt", bytesOf("x"));
    plain.write((old / "plain.db0").string());
    result = tool({"ls"}, {"--root", old.string()});
    EXPECT_EQ(result.status, 1);
    // rfind with position 0 can only match at the start, so comparing it with 0 tests that err
    // begins with the prefix.
    EXPECT_EQ(result.err.rfind("kestran-db ls: " + (old / "plain.db0").string() + ": ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find("no fsgame.ltx"), std::string::npos) << result.err;

    const std::string missing = (scratch / "missing.db0").string();
    // A missing file and a directory given to records are both named by their path.
    EXPECT_EQ(invoke({"records", missing}).err.rfind("kestran-db records: " + missing + ": ", 0), 0u);
    EXPECT_EQ(invoke({"records", scratch.string()}).err.rfind("kestran-db records: " + scratch.string() + ": ", 0), 0u);
    const std::string nowhere = (scratch / "nowhere").string();
    EXPECT_EQ(tool({"ls"}, {"--root", nowhere}).err.rfind("kestran-db ls: " + nowhere + ": ", 0), 0u);
    // Removing c.db2 restores the healthy installation, so the next check sees the plain
    // missing-entry message.
    fs::remove(game / "data" / "c.db2");
    EXPECT_EQ(onGame({"ls", "nothing/here"}).err, "kestran-db ls: nothing/here: no such entry\n");
}

// Archive paths are printed as they are on disk: case kept, the system's separators.
TEST_F(KestranDbTool, ArchivePathsArePrintedAsTheyAreOnDisk) {
    ArchiveBuilder patch(3);
    patch.storedFile("a.txt", bytesOf("patched"));
    // Patch.DB9 is written into data with mixed case in its name; the answer below puts it before
    // a.db0, and its 7 is the size of "patched".
    writeArchive(patch, game / "data" / "Patch.DB9", kTimeB);
    // The root with "/" between names is the same root (on Windows too).
    for (const std::string& root : {game.string(), game.generic_string()}) {
        const ToolRun result = tool({"which", "a.txt"}, {"--root", root});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "7\n" + archivePath("Patch.DB9") + "\n" + archivePath("a.db0") + "\n");
    }
}

TEST_F(KestranDbTool, TheToolAndEveryCommandTellTheirVersion) {
    std::vector<std::vector<std::string>> calls{{"--version"}, {"ls", "--version", "--root", game.string()}};
    // Each command listed in the overview must accept --version, and so must the tool alone and ls
    // with a root.
    for (const std::string& command : commandsOfTheOverview()) calls.push_back({command, "--version"});
    // This keeps the loop from passing when commandsOfTheOverview returns nothing.
    ASSERT_GT(calls.size(), 2u);
    for (const std::vector<std::string>& call : calls) {
        const ToolRun result = invoke(call);
        EXPECT_EQ(result.status, 0) << call[0];
        EXPECT_EQ(result.out, "kestran-db 0.0.4.0\n") << call[0];
        EXPECT_EQ(result.err, "") << call[0];
    }
}

// A settings file that cannot be used names the line and the reason.
TEST_F(KestranDbTool, ABadSettingsFileNamesItsLine) {
    const fs::path ini = scratch / "bad.ini";
    std::ofstream(ini.string()) << "[main]\nuse_registry = false\n# a comment\n[installations]\nGAME = 3967|"
                                << game.string() << "\nthis line is wrong\n";
    const ToolRun result = tool({"ls"}, {"--config", ini.string(), "--installation", "GAME"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "kestran-db ls: " + ini.string() +
                              ": the settings file cannot be used: line 6: the options configuration file contains an "
                              "invalid line 'this line is wrong'\n");
}

// A root whose layout was guessed and whose archive does not read that way says what it
// took the root for and what to try, not only the reader's own words.
TEST_F(KestranDbTool, AWrongRootSaysWhatToTry) {
    // data holds plain archives but no fsgame.ltx, so the layout is taken to have scrambled
    // headers and reading fails; the message adds a hint, and all of it stays on one line.
    const fs::path data = game / "data";  // plain archives, and no fsgame.ltx here
    const ToolRun result = tool({"ls"}, {"--root", data.string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("not an archive with scrambled headers"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("is the root the installation's folder? (--version-code 0 to 3 names the layout)"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(linesOf(result.err).size(), 1u) << result.err;
}

// A failure is printed once, with the command's name once in front.
TEST_F(KestranDbTool, AMountThatCannotStartSaysWhyInOneLine) {
    const std::string point = (scratch / "missing").string();
    // Whether mounting can work is read from the mount help text, and the expected message follows
    // from that: a missing mount point, or the build lacking FUSE.
    const bool canMount = invoke({"mount", "--help"}).out.find("built without FUSE") == std::string::npos;
    const ToolRun result = onGame({"mount", point});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, canMount ? "kestran-db mount: the mount point " + point + " does not exist\n"
                                   : "kestran-db mount: this kestran-db was built without FUSE (libfuse 3), so it "
                                     "cannot mount\n");
}

// Paths, commands and counts as people type them: the forms a shell gives a path name
// the same entries, a file is listed as its own line, help COMMAND, a near miss gets a
// suggestion, -C is -o, and --jobs takes positive numbers only.
TEST_F(KestranDbTool, PathsCommandsAndCountsAsPeopleTypeThem) {
    const std::string textures = onGame({"ls", "textures"}).out;
    const std::string top = onGame({"ls"}).out;
    // A non-empty baseline keeps the comparisons below from passing on two empty outputs.
    ASSERT_NE(textures, "");
    for (const char* same : {"./textures", "textures/", "textures//", "/textures", ".\\textures\\"})
        EXPECT_EQ(onGame({"ls", same}).out, textures) << same;
    for (const char* same : {".", "./", "/", ""}) EXPECT_EQ(onGame({"ls", same}).out, top) << same;
    EXPECT_EQ(onGame({"which", "textures//wall.dds"}).out, onGame({"which", "textures/wall.dds"}).out);

    const ToolRun file = onGame({"ls", "./a.txt"});
    EXPECT_EQ(file.status, 0) << file.err;
    const std::vector<std::string> topLines = linesOf(top);
    // The line whose name is a.txt is picked from the top listing; size > 6 makes sure a field
    // comes before the name.
    const auto line = std::find_if(topLines.begin(), topLines.end(), [](const std::string& l) {
        return l.size() > 6 && l.compare(l.size() - 6, 6, "\ta.txt") == 0;
    });
    ASSERT_NE(line, topLines.end()) << top;
    // ls of a file prints just that file's own line from its directory's listing.
    EXPECT_EQ(file.out, *line + "\n");

    EXPECT_EQ(invoke({"help", "ls"}).out, invoke({"ls", "--help"}).out);
    // An unknown command is a usage error, status 2, and its first line suggests the nearest
    // command.
    const ToolRun typo = invoke({"lss"});
    EXPECT_EQ(typo.status, 2);
    EXPECT_EQ(linesOf(typo.err).front(), "kestran-db: unknown command 'lss'; did you mean 'ls'?");

    const fs::path byC = scratch / "by-c";
    const ToolRun extracted = onGame({"extract", "a.txt", "-C", byC.string()});
    EXPECT_EQ(extracted.status, 0) << extracted.err;
    EXPECT_EQ(readFileText(byC / "a.txt"), "alpha");
    // -j must be a whole number from 1 to 1024: a negative, a zero, a non-number, one too many and
    // trailing text after the digits are all refused with status 2.
    for (const char* jobs : {"-1", "0", "abc", "1025", "2x"}) {
        const ToolRun refused = onGame({"extract", "a.txt", "-o", (scratch / "jobs").string(), "-j", jobs});
        EXPECT_EQ(refused.status, 2) << jobs;
        EXPECT_EQ(
            linesOf(refused.err).front(),
            std::string("kestran-db extract: --jobs takes a number of threads from 1 to 1024, not '") + jobs + "'")
            << jobs;
    }
    // A refused -j value stops the command before anything is extracted.
    EXPECT_FALSE(fs::exists(scratch / "jobs" / "a.txt"));
}

// which takes several paths, and "-" reads them from standard input, one a line: each
// answer after its path, a missing one reported and the rest answered.
TEST_F(KestranDbTool, WhichAnswersSeveralPathsInTurn) {
    const std::string wall = onGame({"which", "textures/wall.dds"}).out;
    const std::string alpha = onGame({"which", "a.txt"}).out;
    // Several answers: each is preceded by its path and a colon, and a blank line separates them,
    // since each answer ends with a newline before the extra "\n".
    const std::string both = "textures/wall.dds:\n" + wall + "\na.txt:\n" + alpha;
    EXPECT_EQ(onGame({"which", "textures/wall.dds", "a.txt"}).out, both);
    // With "-" the paths come from standard input, one per line, and the "\r" of a CRLF ending is
    // stripped.
    const ToolRun fromInput =
        runTool({"which", "-", "--root", game.string(), "--build", "3967"}, scratch, "textures/wall.dds\r\na.txt\n");
    EXPECT_EQ(fromInput.status, 0) << fromInput.err;
    EXPECT_EQ(fromInput.out, both);

    const ToolRun missing = onGame({"which", "nothing.txt", "a.txt"});
    EXPECT_EQ(missing.status, 1);
    // A missing path prints no header and no answer, the others are still answered, and the status
    // is 1.
    EXPECT_EQ(missing.out, "a.txt:\n" + alpha);
    EXPECT_EQ(missing.err, "kestran-db which: nothing.txt: no such entry\n");

    const ToolRun json = onGame({"which", "--json", "a.txt", "textures/wall.dds"});
    EXPECT_EQ(json.status, 0) << json.err;
    // With several paths, --json prints one array, not one document per path.
    EXPECT_EQ(json.out.front(), '[');
}

TEST_F(KestranDbTool, RecordsPrintsTheFileTableInTableOrder) {
    // The fields of TableRecord show up in the same order as the record's output columns below.
    kestran::testing::TableRecord odd{"Odd\\Name.BIN", 7, 7, 0xABCDEF01u, 99};
    ArchiveBuilder builder(1);  // scrambled with key variant 1
    builder.directory("Maps").storedFile("Maps\\Start.TXT", bytesOf("go")).compressedFile("big.dat", level).record(odd);
    const fs::path archive = scratch / "old.db0";
    builder.write(archive.string());

    const ToolRun byKey1 = invoke({"records", archive.string(), "--version-code", "1"});
    // VersionCode 0 reads it too: the other key variant is tried after the first fails.
    const ToolRun byKey0 = invoke({"records", archive.string(), "--version-code", "0"});
    ASSERT_EQ(byKey1.status, 0) << byKey1.err;
    EXPECT_EQ(byKey0.out, byKey1.out);
    // The output is split at each "\n", so four records give exactly four lines.
    const std::vector<std::string> lines = [&] {
        std::vector<std::string> out;
        std::size_t start = 0;
        for (std::size_t end; (end = byKey1.out.find('\n', start)) != std::string::npos; start = end + 1)
            out.push_back(byKey1.out.substr(start, end - start));
        return out;
    }();
    ASSERT_EQ(lines.size(), 4u);
    // A directory record is printed with a trailing backslash, zero numbers, a CRC of eight zeros
    // and the kind D.
    EXPECT_EQ(lines[0], "maps\\\t0\t0\t00000000\t0\tD");
    EXPECT_EQ(lines[1].substr(0, 19), "maps\\start.txt\t2\t2\t");
    EXPECT_EQ(lines[1].back(), 'S');
    EXPECT_EQ(lines[2].substr(0, 13), "big.dat\t2500\t");
    EXPECT_EQ(lines[2].back(), 'C');
    // The CRC is printed as eight lower-case hex digits, and the name is lower-cased like the
    // others.
    EXPECT_EQ(lines[3], "odd\\name.bin\t7\t7\tabcdef01\t99\tS");

    // Without --version-code the layout is seen from the archive, as the other commands
    // see it from the root; a plain reading asked for fails, and so does an empty file.
    EXPECT_EQ(invoke({"records", archive.string()}).out, byKey1.out);
    const ToolRun plain = invoke({"records", archive.string(), "--version-code", "2"});
    EXPECT_EQ(plain.status, 1);
    EXPECT_NE(plain.err, "");
    const fs::path garbage = scratch / "garbage.db0";
    // 64 bytes of 0x5a cannot be read in either layout, and the message says that both were tried.
    std::ofstream(garbage.string(), std::ios::binary) << std::string(64, '\x5a');
    const ToolRun neither = invoke({"records", garbage.string()});
    EXPECT_EQ(neither.status, 1);
    EXPECT_EQ(
        neither.err.rfind("kestran-db records: " + garbage.string() + ": no file table in either layout (plain: ", 0),
        0u)
        << neither.err;
    const fs::path empty = scratch / "empty.db0";
    std::ofstream(empty.string()).close();
    // An empty file fails at its first field, and the message names the file.
    const ToolRun none = invoke({"records", empty.string(), "--version-code", "3"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "kestran-db records: " + empty.string() + ": error reading flag field\n");
    // A VersionCode above 3 and a missing archive argument are usage errors, status 2.
    EXPECT_EQ(invoke({"records", archive.string(), "--version-code", "4"}).status, 2);
    EXPECT_EQ(invoke({"records"}).status, 2);
}

TEST_F(KestranDbTool, AWrongCommandLineIsAUsageErrorAndEveryCommandHasHelp) {
    const std::string root = game.string();
    const std::string ini = (scratch / "kestran.ini").string();
    // Each of these must be rejected as a usage error: no installation chosen, abbreviated
    // options, conflicting selections, a build in upper case, two paths for ls, extract without a
    // path or without -o, which without a path, an unknown command, and no arguments.
    const std::vector<std::string> usageErrors[] = {
        {"ls"},
        {"ls", "--root", root, "--ver", "3"},  // abbreviations are no options
        {"ls", "--root", root, "--recurs"},
        {"ls", "--root", root, "--build", "3967", "--version-code", "3"},
        {"ls", "--root", root, "--build", "3312RU"},
        {"ls", "--root", root, "--version-code", "4"},
        {"ls", "--root", root, "--build", "3967", "--config", ini, "--installation", "Game"},
        {"ls", "--config", ini},
        {"ls", "--config", ini, "--installation", "Game", "--build", "3967"},
        {"ls", "--root", root, "--build", "3967", "a", "b"},
        {"ls", "--root", root, "--build", "3967", "--bogus"},
        {"extract", "/", "--root", root, "--build", "3967"},
        {"extract", "-o", (scratch / "out").string(), "--root", root, "--build", "3967"},
        {"which", "--root", root, "--build", "3967"},
        {"frobnicate"},
        {},
    };
    for (const std::vector<std::string>& args : usageErrors) {
        const ToolRun result = invoke(args);
        EXPECT_EQ(result.status, 2) << (args.empty() ? "(nothing)" : args.back());
        EXPECT_NE(result.err, "");
    }
    const std::vector<std::string> commands = commandsOfTheOverview();
    // These seven commands must be among the ones the overview lists.
    for (const char* command : {"ls", "extract", "which", "records", "archives", "conflicts", "mount"})
        EXPECT_NE(std::find(commands.begin(), commands.end(), command), commands.end()) << command;
    for (const std::string& command : commands) {
        const ToolRun result = invoke({command, "--help"});
        EXPECT_EQ(result.status, 0) << command;
        // Help for each command goes to standard output and starts with its usage line.
        EXPECT_EQ(result.out.rfind("usage: kestran-db " + command, 0), 0u) << command;
    }
}

// FileTime{} is the zero of the tick count, fromUnixTime adds seconds and nanoseconds, and the
// fraction is dropped rather than rounded, so 999999999 ns stays in the same second; the largest
// tick count gives a five-digit year.
TEST(IsoTime, FormatsFileTimesAsUtcToTheSecond) {
    const struct {
        FileTime time;
        const char* expected;
    } cases[] = {
        {FileTime{}, "1601-01-01T00:00:00Z"},
        {fromUnixTime(0), "1970-01-01T00:00:00Z"},
        {fromUnixTime(-2203891200), "1900-03-01T00:00:00Z"},  // 1900 is no leap year
        {fromUnixTime(951782400), "2000-02-29T00:00:00Z"},    // 2000 is one
        {fromUnixTime(1714564799, 999999999), "2024-05-01T11:59:59Z"},
        {fromTicks(~std::uint64_t{0}), "60056-05-28T05:36:10Z"},
    };
    for (const auto& c : cases) EXPECT_EQ(isoTime(c.time), c.expected);
}

}  // namespace
}  // namespace kestran::cli
