/*
 * Tests readFsgameDirectories. It reads fsgame.ltx text line by line and returns, in order, one
 * directory for each accepted alias=flag|flag|base[|subdirectory] line. The base is an alias from
 * an earlier line or else literal text, and the subdirectory is joined to it with a backslash. The
 * parameterised cases fix the line grammar: flags, separators, blanks, comments, line ends and
 * NUL. The remaining tests cover backslash collapsing, fsgamePath, the line-length,
 * directory-length and directory-count limits, and read errors.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "installation/fsgame_ltx.h"

namespace kestran::installation {
namespace {

using Directories = std::vector<std::string>;

// The $fs_root$ value for most cases; expected directories start with it.
const std::string kRoot = "C:\\Game";

// Wraps the text in a stream, so each case is a plain string.
Directories read(const std::string& text, const std::string& root = kRoot) {
    std::istringstream in(text);
    return readFsgameDirectories(in, root);
}

struct LtxCase {
    const char* name;
    std::string text;
    Directories expected;
};

// gtest calls this to print a failing parameter, so it shows the case name instead of the raw
// fields.
void PrintTo(const LtxCase& c, std::ostream* out) { *out << c.name; }

class FsgameLines : public testing::TestWithParam<LtxCase> {};

TEST_P(FsgameLines, NameTheArchiveDirectories) { EXPECT_EQ(read(GetParam().text), GetParam().expected); }

// The lambda names each instance after its case. In LaterAliasesAreNotSeen, $b$ is used before it
// is defined, so it stays the literal text $b$. In EitherSeparatorAnywhere, '=' and '|' are
// interchangeable. In SeparatorsAreNotMerged, an empty field between two separators voids the
// line. In NulEndsTheLine, text after a NUL is dropped, so $b$ keeps too few fields.
INSTANTIATE_TEST_SUITE_P(
    Lines, FsgameLines,
    testing::Values(LtxCase{"AliasChain",
                            "$base$=false|false|$fs_root$\n$packs$=true|false|$base$|data\\\n",
                            {"C:\\Game", "C:\\Game\\data"}},
                    LtxCase{"FourFieldsMeanNoSubdirectory", "$top$=true|false|$fs_root$", {"C:\\Game"}},
                    LtxCase{"ThreeFieldsAreIgnored", "$flags$=true|false\n", {}},
                    LtxCase{"BlanksAroundFieldsDoNotMatter",
                            "$packs$ = true | false | $fs_root$ | data\\ \t\n",
                            {"C:\\Game\\data"}},
                    LtxCase{"FlagsAreExactWords",
                            "$a$=True|false|$fs_root$|a\n$b$=true|yes|$fs_root$|b\n$c$=false|true|$fs_root$|c\n",
                            {"C:\\Game\\c"}},
                    LtxCase{"Comments",
                            "; $a$=true|true|$fs_root$|a\n \t ;$b$=true|true|$fs_root$|b\nx;=true|true|$fs_root$|c\n",
                            {"C:\\Game\\c"}},
                    LtxCase{"LaterAliasesAreNotSeen",
                            "$a$=true|true|$b$|x\n$b$=true|true|$fs_root$|y\n$c$=true|true|$b$|z\n",
                            {"$b$\\x", "C:\\Game\\y", "C:\\Game\\y\\z"}},
                    LtxCase{"LiteralBase", "$mods$=true|true|E:\\mods|x\n", {"E:\\mods\\x"}},
                    LtxCase{"SameDirectoryTwice",
                            "$a$=true|true|$fs_root$|d\n$b$=true|true|$fs_root$|d\n",
                            {"C:\\Game\\d", "C:\\Game\\d"}},
                    LtxCase{"RootAliasCanBeReplaced",
                            "$fs_root$=true|true|D:\\other\n$x$=true|true|$fs_root$|y\n",
                            {"D:\\other", "D:\\other\\y"}},
                    LtxCase{"SeparatorsAreNotMerged", "$a$==true|true|$fs_root$\n$b$=true||true|$fs_root$\n", {}},
                    LtxCase{"EitherSeparatorAnywhere", "$a$|true=false|$fs_root$=sub|extra|more\n", {"C:\\Game\\sub"}},
                    LtxCase{"TrailingBackslashesGo", "$a$=true|true|$fs_root$|data\\\\\\\n", {"C:\\Game\\data"}},
                    LtxCase{"EmptyBaseAndSubdirectory", "$a$=true|true|\n", {""}},
                    LtxCase{"CrLfLines",
                            "$a$=true|true|$fs_root$|x\r\n$b$=true|true|$fs_root$|y\r\n",
                            {"C:\\Game\\x", "C:\\Game\\y"}},
                    LtxCase{"LoneCrIsNoLineEnd", "$a$=true|true|$fs_root$|x\ry\n", {"C:\\Game\\x\ry"}},
                    LtxCase{"NulEndsTheLine",
                            "$a$=true|true|$fs_root$|x" + std::string(1, '\0') + "|junk\n$b$=true" +
                                std::string(1, '\0') + "|true|$fs_root$\n$c$=true|true|$a$|z",
                            {"C:\\Game\\x", "C:\\Game\\x\\z"}}),
    [](const testing::TestParamInfo<LtxCase>& param) { return std::string(param.param.name); });

TEST(FsgameLtx, DoubledBackslashesCollapseInOnePass) {
    // "C:\Game\" + "\" + "data" has one doubled pair; "C:\Game\\" gives a run of three.
    EXPECT_EQ(read("$a$=true|true|$fs_root$|data\n", "C:\\Game\\"), Directories{"C:\\Game\\data"});
    // Here the root ends in two backslashes; with the joining one that makes three, and one pass
    // turns that run into two.
    EXPECT_EQ(read("$a$=true|true|$fs_root$|data\n", "C:\\Game\\\\"), Directories{"C:\\Game\\\\data"});
    // Four backslashes written in the subdirectory come out as two: each doubled pair is merged
    // once, and the result is not merged again.
    EXPECT_EQ(read("$a$=true|true|$fs_root$|a\\\\\\\\b\n"), Directories{"C:\\Game\\a\\\\b"});
}

TEST(FsgameLtx, PathOfTheFileKeepsTheRootAsGiven) {
    // The root is joined with one backslash and never trimmed, so a root ending in a backslash
    // gives a doubled one.
    EXPECT_EQ(fsgamePath("C:\\Game"), "C:\\Game\\fsgame.ltx");
    EXPECT_EQ(fsgamePath("C:\\Game\\"), "C:\\Game\\\\fsgame.ltx");
}

// An accepted line padded with blanks (trimmed away) to exactly `length` characters.
std::string paddedLine(const std::string& alias, std::size_t length) {
    std::string line = alias + "=true|true|$fs_root$|" + alias;
    // Pads with blanks that trimming removes, so b still names C:\\Game\\b whatever the length.
    line.resize(length, ' ');
    return line;
}

TEST(FsgameLtx, LinesOfTheBufferSizeOrMoreEndTheReading) {
    const std::string first = "a=true|true|$fs_root$|a\n";
    // Lines of 1023 characters are still read, whether they end in \n, \r\n or end of input. A
    // 1024th character stops the reading and drops everything after it, and a trailing lone \r
    // counts as that character. The two cases where c still appears show that \n and \r\n both end
    // a line.
    const std::vector<std::pair<std::string, Directories>> cases = {
        {first + paddedLine("b", 1023) + "\nc=true|true|$fs_root$|c\n", {"C:\\Game\\a", "C:\\Game\\b", "C:\\Game\\c"}},
        {first + paddedLine("b", 1023) + "\r\nc=true|true|$fs_root$|c\n",
         {"C:\\Game\\a", "C:\\Game\\b", "C:\\Game\\c"}},
        {first + paddedLine("b", 1023), {"C:\\Game\\a", "C:\\Game\\b"}},
        {first + paddedLine("b", 1023) + "\r", {"C:\\Game\\a"}},
        {first + paddedLine("b", 1024) + "\nc=true|true|$fs_root$|c\n", {"C:\\Game\\a"}},
        {first + paddedLine("b", 5000) + "\nc=true|true|$fs_root$|c\n", {"C:\\Game\\a"}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(read(cases[i].first), cases[i].second) << "case " << i;
}

// Serves one line and then endless text without a line end.
class EndlessLine : public std::streambuf {
public:
    // Counts every character handed to the stream, which is what the test bounds.
    std::size_t served = 0;

protected:
    // Hands out exactly one character per call, so served counts characters the reader actually
    // asked for.
    int_type underflow() override {
        static const std::string head = "a=true|true|$fs_root$|a\n";
        // The 24-character accepted line, then 'x' forever with no line end.
        buffer_ = served < head.size() ? head[served] : 'x';
        ++served;
        setg(&buffer_, &buffer_, &buffer_ + 1);
        return traits_type::to_int_type(buffer_);
    }

private:
    char buffer_ = 0;
};

TEST(FsgameLtx, NeverReadsMoreThanOneLineBuffer) {
    EndlessLine source;
    std::istream in(&source);
    EXPECT_EQ(readFsgameDirectories(in, kRoot), Directories{"C:\\Game\\a"});
    // 24 for the first line, then at most one line buffer plus one character of the endless line
    // before reading stops.
    EXPECT_LE(source.served, 24 + kFsgameLineBuffer + 1);
}

// Serves its text and then fails.
class FailingSource : public std::streambuf {
public:
    explicit FailingSource(std::string text) : text_(std::move(text)) {
        // The whole text sits in the get area up front, so underflow is only called once it is
        // used up.
        setg(text_.data(), text_.data(), text_.data() + text_.size());
    }

protected:
    // An exception from the stream buffer during input is caught by the istream, which sets
    // badbit, so the reader sees a failed stream, not the exception.
    int_type underflow() override { throw std::runtime_error("read error"); }

private:
    std::string text_;
};

TEST(FsgameLtx, ReadErrorEndsTheReadingAndDropsThePartLine) {
    FailingSource source("a=true|true|$fs_root$|a\nb=true|true|$fs_root$|b");
    std::istream in(&source);
    // The unfinished b line before the error is not turned into a directory.
    EXPECT_EQ(readFsgameDirectories(in, kRoot), Directories{"C:\\Game\\a"});
}

TEST(FsgameLtx, OverlongDirectoriesAreIgnored) {
    // Each line adds 991 characters to the alias; the fifth would pass 4096.
    const std::string chunk(990, 'x');
    std::string text = "$a$=true|true|$fs_root$|" + chunk + "\n";
    for (int i = 0; i < 4; ++i) text += "$a$=true|true|$a$|" + chunk + "\n";
    text += "$b$=true|true|$a$|z\n";

    // The directories grow 998, 1989, 2980, 3971. The next would be 4962, so that line is ignored
    // and $a$ keeps 3971, which $b$ then extends.
    const Directories directories = read(text);
    ASSERT_EQ(directories.size(), 5u);
    EXPECT_EQ(directories[3].size(), kRoot.size() + 4 * 991);
    EXPECT_EQ(directories[4], directories[3] + "\\z");
}

// A long alias reused line after line would otherwise name gigabytes of directories.
TEST(FsgameLtx, ReadingEndsAtTheDirectoryLimit) {
    // Each later line joins a short number to this long alias, so every line adds a directory of
    // over 900 characters.
    std::string text = "$long$=true|false|$fs_root$|" + std::string(900, 'x') + "\n";
    for (std::size_t i = 1; i < kMaxFsgameDirectories + 10; ++i)
        text += "$" + std::to_string(i) + "$=true|false|$long$|" + std::to_string(i) + "\n";

    const Directories directories = read(text);
    ASSERT_EQ(directories.size(), kMaxFsgameDirectories);
    // The last directory kept comes from the line numbered kMaxFsgameDirectories - 1, since the
    // $long$ line comes first.
    EXPECT_EQ(directories.back(), directories.front() + "\\" + std::to_string(kMaxFsgameDirectories - 1));
}

TEST(FsgameLtx, EmptyOrCommentOnlyFileNamesNothing) {
    EXPECT_TRUE(read("").empty());
    // Blank lines, comments, a section header and a key = value line all lack the fields an
    // accepted line needs.
    EXPECT_TRUE(read("\n\n; only a comment\n[section]\nkey = value\n").empty());
}

}  // namespace
}  // namespace kestran::installation
