// --json: one document per call, names as the archive holds them, and the bytes of a
// name that is no UTF-8 kept in a form that gives them back.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <boost/json.hpp>
#include <string>
#include <vector>

#include "cli/installation_options.h"
#include "cli/json_output.h"
#include "common/name_codec.h"
#include "tool_fixture.h"

namespace kestran::testing {
namespace {

namespace json = boost::json;
using kestran::cli::isoTime;

// The document a run printed; a test failure (and null) when it is none, or more.
json::value documentOf(const ToolRun& result) {
    // Parsing into an error code instead of letting parse throw keeps the test going, so a
    // malformed output or a second document is reported with the whole printed text, and a null
    // value comes back.
    boost::system::error_code error;
    json::value document = json::parse(result.out, error);
    EXPECT_FALSE(error) << error.message() << " in:\n" << result.out;
    // The status is checked after the parse so that a failed run still shows its standard error;
    // both checks are non-fatal, so the parsed value is returned either way.
    EXPECT_EQ(result.status, 0) << result.err;
    return document;
}

// as_object, at and as_string throw when the value is no object, the key is absent or the field is
// no string; gtest reports such an exception as a failure of the test that called this.
std::string textAt(const json::value& value, const char* key) {
    return std::string(value.as_object().at(key).as_string());
}

// Percent-decoding, as a reader of the _bytes keys does it.
std::string percentDecoded(const std::string& text) {
    // Only a "%" with at least two characters after it is decoded; a "%" in the last two places is
    // copied as it stands.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            // std::stoi in base 16 reads the two digits, so "caf%E9.txt" gives the byte 0xE9 at
            // index 3; the extra i += 2, with the loop's ++i, steps past both digits.
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Each case runs the same input through the validity test, the replacement of ill-formed bytes and
// a percent-encoding round trip; the overlong and surrogate cases get one replacement character
// per byte, not one per sequence.
TEST(JsonText, WellFormedUtf8IsToldFromEveryOtherByteSequence) {
    const struct {
        std::string text;
        bool wellFormed;
        std::string replaced;
    } cases[] = {
        {"", true, ""},
        {"plain.txt", true, "plain.txt"},
        {"caf\xC3\xA9", true, "caf\xC3\xA9"},
        {"\xE2\x82\xAC \xF0\x9F\x98\x80", true, "\xE2\x82\xAC \xF0\x9F\x98\x80"},         // U+20AC, U+1F600
        {"caf\xE9.txt", false, "caf\xEF\xBF\xBD.txt"},                                    // Latin-1
        {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},                                  // overlong '/'
        {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // a surrogate
        {"\xF4\x90\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
        {"end\xC3", false, "end\xEF\xBF\xBD"},                                            // cut short
        {"\x80x", false, "\xEF\xBF\xBDx"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kestran::isValidUtf8(c.text), c.wellFormed) << c.text;
        EXPECT_EQ(cli::withReplacementCharacters(c.text), c.replaced) << c.text;
        // The round trip covers well-formed names too, so percentEncoded must also encode a
        // literal "%", or percentDecoded would misread the digits after it.
        EXPECT_EQ(percentDecoded(cli::percentEncoded(c.text)), c.text);
    }
    // "%" and bytes outside printable ASCII become "%" and two upper-case hex digits, while the
    // space stays as it is: 0xE9 gives %E9, "%" gives %25 and the tab gives %09.
    EXPECT_EQ(cli::percentEncoded("caf\xE9 100%\t.txt"), "caf%E9 100%25%09.txt");
}

// Each --json command must print exactly one document, which documentOf parses; in the fixture
// installation b.db1 outranks a.db0 for textures/wall.dds.
TEST_F(KestranDbTool, JsonOutputIsOneDocumentPerCommand) {
    // The expected times are formatted by the tool's own isoTime, so these checks compare fields
    // rather than the formatting of times.
    const std::string timeA = isoTime(fromUnixTime(kTimeA));
    const std::string timeB = isoTime(fromUnixTime(kTimeB));

    json::value ls = documentOf(onGame({"ls", "--json", "textures"}));
    EXPECT_EQ(textAt(ls, "path"), "textures");
    ASSERT_EQ(ls.at("entries").as_array().size(), 1u);
    const json::value& wall = ls.at("entries").as_array()[0];
    EXPECT_EQ(textAt(wall, "name"), "wall.dds");
    EXPECT_EQ(textAt(wall, "type"), "file");
    EXPECT_EQ(wall.at("size").to_number<std::uint64_t>(), 4000u);
    EXPECT_EQ(textAt(wall, "time"), timeB);
    // In ls entries the archive is a path relative to the installation root, built with the
    // system's separator, while the holders of which are compared against archivePath.
    EXPECT_EQ(textAt(wall, "archive"), (fs::path("data") / "b.db1").string());
    // copies counts the archives that hold the entry, here two, matching the two holders that
    // which reports below.
    EXPECT_EQ(wall.at("copies").to_number<std::uint64_t>(), 2u);
    // With -R the entries are the whole tree in depth-first order, each named by its path from the
    // top: index 1 is the config directory and index 2 the file inside it.
    json::value all = documentOf(onGame({"ls", "-R", "--json"}));
    EXPECT_EQ(all.at("entries").as_array().size(), 8u);
    EXPECT_EQ(textAt(all.at("entries").as_array()[2], "name"), "config/system.ltx");
    EXPECT_EQ(textAt(all.at("entries").as_array()[1], "type"), "directory");

    json::value which = documentOf(onGame({"which", "--json", "textures/wall.dds"}));
    EXPECT_EQ(which.at("size").to_number<std::uint64_t>(), 4000u);
    // Holders come highest priority first: b.db1 holds a plain copy, a.db0 a compressed one whose
    // stored size is the length of compressLzo(wallA) while size stays the unpacked 3000.
    const json::array& holders = which.at("holders").as_array();
    ASSERT_EQ(holders.size(), 2u);
    EXPECT_EQ(textAt(holders[0], "archive"), archivePath("b.db1"));
    EXPECT_EQ(holders[0].at("compressed").as_bool(), false);
    EXPECT_EQ(textAt(holders[1], "archive"), archivePath("a.db0"));
    EXPECT_EQ(holders[1].at("size").to_number<std::uint64_t>(), 3000u);
    EXPECT_EQ(holders[1].at("stored").to_number<std::uint64_t>(), compressLzo(wallA).size());
    EXPECT_EQ(holders[1].at("compressed").as_bool(), true);
    EXPECT_EQ(textAt(holders[1], "time"), timeA);

    json::value archives = documentOf(onGame({"archives", "--json"}));
    // Archives are listed with a.db0 first; its three records are split between wins and loses,
    // two and one here.
    const json::array& list = archives.at("archives").as_array();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(textAt(list[0], "path"), archivePath("a.db0"));
    EXPECT_EQ(list[0].at("records").to_number<std::uint64_t>(), 3u);
    EXPECT_EQ(list[0].at("wins").to_number<std::uint64_t>(), 2u);
    EXPECT_EQ(list[0].at("loses").to_number<std::uint64_t>(), 1u);
    EXPECT_EQ(list[1].at("unpacked").to_number<std::uint64_t>(), 6500u);
    EXPECT_EQ(textAt(list[1], "time"), timeB);

    // --archive limits the conflicts to entries of that archive and echoes the archive as its
    // root-relative path.
    json::value conflicts = documentOf(onGame({"conflicts", "--json", "--archive", "a.db0"}));
    EXPECT_EQ(textAt(conflicts, "archive"), (fs::path("data") / "a.db0").string());
    ASSERT_EQ(conflicts.at("conflicts").as_array().size(), 1u);
    const json::value& conflict = conflicts.at("conflicts").as_array()[0];
    EXPECT_EQ(textAt(conflict, "path"), "textures/wall.dds");
    EXPECT_EQ(conflict.at("holders").as_array().size(), 2u);
    // A path argument instead of --archive still gives an "archive" key, holding JSON null rather
    // than being left out.
    EXPECT_TRUE(documentOf(onGame({"conflicts", "--json", "config"})).at("archive").is_null());

    ArchiveBuilder builder(2);
    builder.directory("Maps").storedFile("Maps\\Start.TXT", bytesOf("go")).compressedFile("big.dat", level);
    builder.write((scratch / "t.db0").string());
    // records reads a single archive file and needs no installation, so it is run through invoke
    // with only the file's path.
    json::value records = documentOf(invoke({"records", "--json", (scratch / "t.db0").string()}));
    EXPECT_EQ(textAt(records, "archive"), (scratch / "t.db0").string());
    const json::array& table = records.at("records").as_array();
    ASSERT_EQ(table.size(), 3u);
    // Names come out lower-cased with their backslashes kept, as "Maps\\Start.TXT" turns into
    // "maps\\start.txt".
    EXPECT_EQ(textAt(table[0], "name"), "maps");
    EXPECT_EQ(textAt(table[0], "kind"), "directory");
    EXPECT_EQ(textAt(table[1], "name"), "maps\\start.txt");
    EXPECT_EQ(textAt(table[1], "kind"), "stored");
    EXPECT_EQ(table[1].at("crc").to_number<std::uint64_t>(), contentsCrc(bytesOf("go")));
    EXPECT_EQ(textAt(table[2], "kind"), "compressed");
    // The compressed record's size is the unpacked 2500 bytes of level.
    EXPECT_EQ(table[2].at("size").to_number<std::uint64_t>(), 2500u);
}

// Names are bytes as the archive holds them: no C escapes in JSON, and a name that is
// not UTF-8 comes with its bytes percent-encoded beside it.
TEST_F(KestranDbTool, JsonNamesAreTheArchivesBytes) {
    // Three names: well-formed UTF-8, a lone Latin-1 byte, and control bytes that text listings
    // would escape.
    ArchiveBuilder builder(0);
    builder.storedFile("caf\xC3\xA9.txt", bytesOf("utf-8"))
        .storedFile("caf\xE9.txt", bytesOf("latin-1"))
        .storedFile("tab\there\x1b.txt", bytesOf("control"));
    const fs::path odd = installationOf("odd", builder);
    json::value ls = documentOf(tool({"ls", "--json"}, {"--root", odd.string()}));
    const json::array& entries = ls.at("entries").as_array();
    ASSERT_EQ(entries.size(), 3u);
    // A well-formed name is given unchanged and gets no name_bytes key at all.
    EXPECT_EQ(textAt(entries[0], "name"), "caf\xC3\xA9.txt");
    EXPECT_FALSE(entries[0].as_object().contains("name_bytes"));
    // The Latin-1 name is shown with its bad byte replaced, as withReplacementCharacters does, and
    // name_bytes percent-encodes the original so that decoding gives the exact bytes back.
    EXPECT_EQ(textAt(entries[1], "name"), "caf\xEF\xBF\xBD.txt");
    EXPECT_EQ(textAt(entries[1], "name_bytes"), "caf%E9.txt");
    EXPECT_EQ(percentDecoded(textAt(entries[1], "name_bytes")), "caf\xE9.txt");
    // Control bytes survive as raw bytes in the parsed string: JSON's own escaping carries them,
    // not the C escapes of the text listings.
    EXPECT_EQ(textAt(entries[2], "name"), "tab\there\x1b.txt");

    // A path argument that is not UTF-8 is echoed with a path_bytes key in the same percent
    // encoding.
    json::value conflicts = documentOf(tool({"conflicts", "--json", "caf\xE9.txt"}, {"--root", odd.string()}));
    EXPECT_EQ(textAt(conflicts, "path_bytes"), "caf%E9.txt");
}

}  // namespace
}  // namespace kestran::testing
