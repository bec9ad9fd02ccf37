#include "cli/patterns.h"

#include <cstddef>

#include "common/name_codec.h"

namespace kestran::cli {

namespace {

// The names of a path or pattern: empty names and "." dropped.
std::vector<std::string_view> namesOf(std::string_view text) {
    std::vector<std::string_view> names;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view name = text.substr(start, end - start);
        if (!name.empty() && name != ".") names.push_back(name);
        start = end + 1;
    }
    return names;
}

// The length of the character at text[at]: its UTF-8 sequence, or one byte.
std::size_t characterLength(std::string_view text, std::size_t at) {
    const std::size_t length = utf8SequenceLength(text, at);
    return length == 0 ? 1 : length;
}

// Whether the character at name[at] is one of the bracket expression starting at
// pattern[open] ("["); gives where the expression ends (past "]") in `end`, or npos for
// an unclosed one (then "[" is itself).
bool inBracket(std::string_view pattern, std::size_t open, std::string_view character, std::size_t& end) {
    std::size_t at = open + 1;
    const bool negated = at < pattern.size() && (pattern[at] == '!' || pattern[at] == '^');
    if (negated) ++at;
    bool found = false;
    bool first = true;
    while (at < pattern.size() && (first || pattern[at] != ']')) {
        first = false;
        const std::size_t length = characterLength(pattern, at);
        const std::string_view low = pattern.substr(at, length);
        at += length;
        if (at + 1 < pattern.size() && pattern[at] == '-' && pattern[at + 1] != ']') {
            const std::size_t highLength = characterLength(pattern, at + 1);
            const std::string_view high = pattern.substr(at + 1, highLength);
            at += 1 + highLength;
            // Byte order is code point order for UTF-8 sequences of one length.
            if (character.size() == low.size() && character.size() == high.size() && low <= character &&
                character <= high)
                found = true;
        } else if (character == low) {
            found = true;
        }
    }
    if (at >= pattern.size()) {
        end = std::string_view::npos;
        return false;
    }
    end = at + 1;
    return found != negated;
}

// One name against one pattern name (no "/" in either).
bool matchesName(std::string_view pattern, std::string_view name) {
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starP = std::string_view::npos;  // where the last * was, to try it one character longer
    std::size_t starN = 0;
    while (n < name.size()) {
        if (p < pattern.size()) {
            const char c = pattern[p];
            if (c == '*') {
                starP = ++p;
                starN = n;
                continue;
            }
            const std::size_t length = characterLength(name, n);
            if (c == '?') {
                ++p;
                n += length;
                continue;
            }
            if (c == '[') {
                std::size_t end = 0;
                const bool in = inBracket(pattern, p, name.substr(n, length), end);
                if (end != std::string_view::npos) {
                    if (in) {
                        p = end;
                        n += length;
                        continue;
                    }
                } else if (name[n] == '[') {  // an unclosed "[" is itself
                    ++p;
                    ++n;
                    continue;
                }
            } else {
                const std::size_t at = c == '\\' && p + 1 < pattern.size() ? p + 1 : p;
                const std::size_t literal = characterLength(pattern, at);
                if (pattern.substr(at, literal) == name.substr(n, literal)) {
                    p = at + literal;
                    n += literal;
                    continue;
                }
            }
        }
        if (starP == std::string_view::npos) return false;
        p = starP;
        n = starN += characterLength(name, starN);
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool matchesNames(const std::vector<std::string_view>& pattern, std::size_t p,
                  const std::vector<std::string_view>& names, std::size_t n) {
    if (p == pattern.size()) return n == names.size();
    if (pattern[p] == "**") {
        for (std::size_t skip = n; skip <= names.size(); ++skip)
            if (matchesNames(pattern, p + 1, names, skip)) return true;
        return false;
    }
    return n < names.size() && matchesName(pattern[p], names[n]) && matchesNames(pattern, p + 1, names, n + 1);
}

}  // namespace

bool isPattern(std::string_view text) { return text.find_first_of("*?[") != std::string_view::npos; }

bool matchesPattern(std::string_view pattern, std::string_view path) {
    return matchesNames(namesOf(pattern), 0, namesOf(path), 0);
}

}  // namespace kestran::cli
