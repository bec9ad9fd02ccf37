#pragma once
// Shell-style patterns for the entries of the merged tree, matched against their paths
// below the installation's top as they are shown ("/" between names, names converted
// from the code page as they are printed):
//
//   *        any run of characters within one name
//   ?        any one character (a whole UTF-8 sequence) within one name
//   [abc]    one of the characters listed; [a-z] a range; [!abc] or [^abc] none of them
//   **       as a whole name: any number of names, none included ("**/*.dds" is every
//            .dds file at any depth, "textures/**" everything below textures)
//   \c       the character c itself (where the path separator is "/")
//
// Names in the archives are lower-case: "*.DDS" matches nothing.
#include <string>
#include <string_view>
#include <vector>

namespace kestran::cli {

// Whether an argument is a pattern at all: it holds *, ? or [.
bool isPattern(std::string_view text);

// Whether a path ("/" between names, no leading "/") matches a pattern. A pattern's
// leading "/" and "./", and doubled "/", are dropped as a path's are.
bool matchesPattern(std::string_view pattern, std::string_view path);

}  // namespace kestran::cli
