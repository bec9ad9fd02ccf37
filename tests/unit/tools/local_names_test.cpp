/*
 * Checks the name rules applied to extracted files and how names are shown on a terminal.
 * portableNameRefusal and windowsNameRefusal give a truthy result for a name they refuse.
 * printable escapes control bytes, and with a converting codec it converts each path component
 * that is not UTF-8. localName converts a single name.
 */
#include "extract/local_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/terminal_text.h"

namespace kestran::cli {
namespace {

TEST(LocalNames, PortableRulesKeepEveryNameOneComponent) {
    // The NUL name is built with an explicit length of 3 so the embedded NUL survives. "c:x" and
    // "Z:" are refused while "1:x" and "ab:c" are taken, so only one letter before a colon counts
    // as a drive.
    const std::string refusedNames[] = {"", ".", "..", "a/b", "a\\b", std::string("a\0b", 3), "c:x", "Z:"};
    for (const std::string& refused : refusedNames) EXPECT_TRUE(portableNameRefusal(refused)) << refused;
    for (const char* taken : {"a.txt", "...", ".hidden", "con", "ab:c", "trailing.", "1:x", "\xe9t\xe9.dds"}) {
        EXPECT_FALSE(portableNameRefusal(taken)) << taken;
    }
}

TEST(LocalNames, WindowsRulesRefuseDevicesStreamsAndWhatTheSystemWouldChange) {
    for (const char* refused :
         {"con",   "CON",       "Nul.txt", "nul.tar.gz", "aux",         "prn.x",    "com1", "COM9.log",
          "lpt0",  "lpt3.txt",  "com\xb9", "conin$",     "CONOUT$.txt", "con .txt", "a:b",  "file.txt:stream",
          "name.", "name ",     "dots...", "a<b",        "a>b",         "a\"b",     "a|b",  "a?b",
          "a*b",   "tab\there", "esc\x1b"}) {
        EXPECT_TRUE(windowsNameRefusal(refused)) << refused;
    }
    // Device names are refused only as the whole part before the first dot. Longer stems, "com10",
    // bare "com" and "lpt", and a device name after a dot are all taken.
    for (const char* taken : {"console", "nullable.txt", "com10", "lpt", "com", "auxiliary", "a.con", ".con",
                              "name.txt", "\xe9t\xe9.dds", "x y.txt"}) {
        EXPECT_FALSE(windowsNameRefusal(taken)) << taken;
    }
}

TEST(TerminalText, ControlBytesBecomeEscapes) {
    const NameCodec codec = defaultNameCodec();
    EXPECT_EQ(printable(codec, "plain name.dds"), "plain name.dds");
    // The leading ESC becomes \e and the trailing BEL becomes \a, so the sequence is shown rather
    // than acted on by the terminal.
    EXPECT_EQ(printable(codec, "\x1b]0;owned\x07"), "\\e]0;owned\\a");
    EXPECT_EQ(printable(codec, "a\tb\nc\rd\x01\x7f"), "a\\tb\\nc\\rd\\x01\\x7f");
    // as their bytes, bytes from 0x80 up stay
    EXPECT_EQ(printable(NameCodec(), "\xc3\xa9t\xe9"), "\xc3\xa9t\xe9");
}

// Where texts are UTF-8, a name that is not is shown converted, each name of a path on
// its own: one that is UTF-8 already stays as it is.
TEST(TerminalText, NamesThatAreNotUtf8AreShownConverted) {
    const NameCodec cp1251 = *NameCodec::named("CP1251");
    EXPECT_EQ(printable(cp1251, "maps/\xEC\xE8\xF0.ltx"), "maps/\xD0\xBC\xD0\xB8\xD1\x80.ltx");  // мир
    // The first component is already UTF-8 and stays as it is. The second is converted, and the
    // trailing ESC is still escaped after conversion.
    EXPECT_EQ(printable(cp1251, "\xD0\xBC\xD0\xB8\xD1\x80\\\xEC\xE8\xF0\x1b"),
              "\xD0\xBC\xD0\xB8\xD1\x80\\\xD0\xBC\xD0\xB8\xD1\x80\\e");
    EXPECT_EQ(localName(cp1251, "\xEC\xE8\xF0.ltx"), "\xD0\xBC\xD0\xB8\xD1\x80.ltx");
}

}  // namespace
}  // namespace kestran::cli
