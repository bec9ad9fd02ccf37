/*
 * Checks matchesPattern against a table of pattern and path pairs, then isPattern against a few
 * strings. The table shows the matching rules: * and ? stay within one name, ** spans any number
 * of names including none, and [ ] takes ranges with ! or ^ negation. It also shows that a
 * backslash escapes, ./ and doubled slashes in a pattern are dropped, case matters, ? and ranges
 * take whole multi-byte characters, and an empty path matches nothing.
 */
#include "cli/patterns.h"

#include <gtest/gtest.h>

namespace kestran::cli {
namespace {

TEST(Patterns, MatchPathsAsAShellDoes) {
    // Each row gives a pattern, a path and whether the pattern is expected to match that path.
    const struct {
        const char* pattern;
        const char* path;
        bool matches;
    } cases[] = {
        {"textures/*.dds", "textures/wall.dds", true},
        {"textures/*.dds", "textures/sub/wall.dds", false},  // * stays within a name
        {"*.dds", "textures/wall.dds", false},
        {"**/*.dds", "textures/wall.dds", true},
        {"**/*.dds", "wall.dds", true},  // ** takes no names too
        {"**/*.dds", "a/b/c/wall.dds", true},
        {"textures/**", "textures/sub/wall.dds", true},
        {"textures/**", "textures", true},
        {"levels/l0?/level.dat", "levels/l01/level.dat", true},
        {"levels/l0?/level.dat", "levels/l010/level.dat", false},
        {"l[0-9][!a-z]", "l01", true},
        {"l[0-9][!a-z]", "l0x", false},
        {"l[^0]*", "l1", true},
        {"[ab]*", "config", false},
        {"\\*.txt", "*.txt", true},
        {"\\*.txt", "a.txt", false},
        {"a[.txt", "a[.txt", true},  // an unclosed [ is itself
        {"./textures//*.dds", "textures/wall.dds", true},
        {"*.DDS", "wall.dds", false},                                     // names are lower-case; case matters
        {"?\xD0\xB8\xD1\x80.ltx", "\xD0\xBC\xD0\xB8\xD1\x80.ltx", true},  // ? is one character, not one byte
        {"[\xD0\xB0-\xD1\x8F]*", "\xD0\xBC\xD0\xB8\xD1\x80", true},       // a range of Cyrillic letters
        {"*", "", false},
    };
    // The pattern and path go into the failure message so that a failing row can be told apart
    // from the others.
    for (const auto& c : cases)
        EXPECT_EQ(matchesPattern(c.pattern, c.path), c.matches) << c.pattern << " against " << c.path;
    EXPECT_TRUE(isPattern("textures/*.dds"));
    EXPECT_TRUE(isPattern("l0?"));
    EXPECT_TRUE(isPattern("[ab]"));
    // A string with none of *, ? or [ is a plain path and not a pattern.
    EXPECT_FALSE(isPattern("textures/wall.dds"));
}

}  // namespace
}  // namespace kestran::cli
