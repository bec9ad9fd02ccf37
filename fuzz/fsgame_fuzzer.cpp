// The fsgame.ltx reader: arbitrary text as an installation's file-system description.
//
// Input: the file's bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "installation/fsgame_ltx.h"

namespace {
// Inputs above this size are refused with -1, which libFuzzer takes as a sign not to add them to
// its corpus.
constexpr std::size_t kMaxInput = 256 * 1024;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInput) return -1;
    kestran::fuzz::MemoryStream in(data, size);
    // The reader gets a fixed installation root, and its result is checked only against bounds it
    // must keep, never against expected contents.
    const std::vector<std::string> directories = kestran::installation::readFsgameDirectories(in, "C:\\Game");
    FUZZ_CHECK(directories.size() <= kestran::installation::kMaxFsgameDirectories);
    for (const std::string& directory : directories) {
        // Whatever the text, each directory stays within the size limit, has no trailing
        // backslash, and holds no NUL or newline.
        FUZZ_CHECK(directory.size() <= kestran::installation::kMaxFsgameDirectory);
        FUZZ_CHECK(directory.empty() || directory.back() != '\\');
        FUZZ_CHECK(directory.find('\0') == std::string::npos);
        FUZZ_CHECK(directory.find('\n') == std::string::npos);
    }
    return 0;
}
