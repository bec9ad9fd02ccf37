/*
 * Turns an entry's stored name into the text a UTF-8 host shows, and walks a shown path back to
 * its node. shownName converts only names that are not valid UTF-8, and keeps the bytes when the
 * converted text is too long or already names a sibling. find looks up the first component as it
 * is, then descends one component at a time through child.
 */
#include "installation/shown_names.h"

#include <optional>

namespace kestran::installation {

namespace {

constexpr char kSeparator = '\\';

}  // namespace

ShownNames::ShownNames(kestran::NameCodec codec, std::size_t maxNameLength)
    : codec_(codec), maxNameLength_(maxNameLength) {}

std::string ShownNames::shownName(const KestranDB& set, const FileNode& node) const {
    const std::string_view name = node.name();
    if (!codec_.convertsNames() || kestran::isValidUtf8(name)) return std::string(name);
    std::string shown = codec_.toUtf8(name);
    if (shown.size() > maxNameLength_) return std::string(name);
    // The parent's path with its separator: the node's path without its name.
    const std::string path = node.path();
    // For the path "\NAME\a\x" and the name "x" this keeps "\NAME\a\".
    std::string sibling(path.substr(0, path.size() - name.size()));
    sibling += shown;
    if (set.findNode(sibling) != nullptr) return std::string(name);
    return shown;
}

const FileNode* ShownNames::find(const KestranDB& set, std::string_view shownPath) const {
    if (!codec_.convertsNames() || shownPath.empty() || shownPath[0] != kSeparator) return set.findNode(shownPath);
    std::size_t start = shownPath.find(kSeparator, 1);
    // For "\NAME" alone start is npos: substr takes the whole path and the loop is skipped.
    const FileNode* at = set.findNode(shownPath.substr(0, start));  // "\NAME"
    while (at != nullptr && start != std::string_view::npos) {
        const std::size_t next = shownPath.find(kSeparator, start + 1);
        // The component runs from just past start to the next separator, or to the end when there
        // is none.
        at = child(*at, shownPath.substr(start + 1, next == std::string_view::npos ? next : next - start - 1));
        start = next;
    }
    return at;
}

const FileNode* ShownNames::child(const FileNode& parent, std::string_view shown) const {
    if (kestran::isValidUtf8(shown)) {
        if (const FileNode* found = parent.child(shown)) return found;
        const std::optional<std::string> bytes = codec_.fromUtf8(shown);
        // Bytes that are valid UTF-8 would have been shown as they are, so they cannot name a
        // converted child.
        if (bytes && !kestran::isValidUtf8(*bytes)) return parent.child(*bytes);
        return nullptr;
    }
    return parent.child(shown);
}

}  // namespace kestran::installation
