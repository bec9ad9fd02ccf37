#pragma once
// Bytes and texts as the tests pass them around: an archive member's contents from a
// text and back, and a file's whole contents.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace kestran::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }
inline std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The whole of a file's bytes; empty when it cannot be read.
inline std::string readFileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The same for any path that gives its text with string() (Boost.Filesystem's too).
template <typename Path, typename = decltype(std::declval<const Path&>().string())>
std::string readFileText(const Path& path) {
    return readFileText(std::filesystem::path(path.string()));
}

}  // namespace kestran::testing
