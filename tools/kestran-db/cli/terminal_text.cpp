/*
 * Readies texts for the tool's human-readable output. converted splits a path at each "/" or "\"
 * and passes every name through the codec; escapeControlBytes rewrites control bytes as C escapes.
 * printable applies both, names converted first. shownNames only converts, giving the form that
 * patterns are matched against. printablePath only escapes, because a path of this system is not a
 * name from an archive.
 */
#include "cli/terminal_text.h"

#include "platform/platform.h"

namespace kestran::cli {

namespace {

// Each name of a path converted on its own, so that one name that is UTF-8 already is
// left alone beside another that is not.
std::string converted(const NameCodec& codec, std::string_view path) {
    // A path that is valid UTF-8 as a whole is returned without splitting, and so is any path when
    // the codec converts nothing.
    if (!codec.convertsNames() || isValidUtf8(path)) return std::string(path);
    std::string out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t cut = path.find_first_of("/\\", start);
        out += codec.toUtf8(path.substr(start, cut == std::string_view::npos ? std::string_view::npos : cut - start));
        if (cut == std::string_view::npos) return out;
        // The separator found is copied as it was, so a path with "\" keeps "\" and the number of
        // names does not change.
        out += path[cut];
        start = cut + 1;
    }
}

std::string escapeControlBytes(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass unchanged, so UTF-8 sequences and code-page bytes are never
        // escaped; only bytes below 0x20 and DEL are.
        if (byte >= 0x20 && byte != 0x7F) {
            out += c;
            continue;
        }
        out += '\\';
        switch (byte) {
            case '\t':
                out += 't';
                break;
            case '\n':
                out += 'n';
                break;
            case '\r':
                out += 'r';
                break;
            case '\a':
                out += 'a';
                break;
            case '\b':
                out += 'b';
                break;
            case '\f':
                out += 'f';
                break;
            case '\v':
                out += 'v';
                break;
            case 0x1B:
                out += 'e';
                break;
            // The remaining control bytes become lower-case hex: 0x01 gives "\x01", DEL gives
            // "\x7f".
            default:
                out += 'x';
                out += kHex[byte >> 4];
                out += kHex[byte & 0xF];
        }
    }
    return out;
}

}  // namespace

// Where the platform's texts are UTF-8, the codec's default conversion; elsewhere a
// default-constructed NameCodec.
NameCodec defaultNameCodec() { return platform::textsAreUtf8() ? NameCodec::byDefault() : NameCodec(); }

std::string localName(const NameCodec& codec, std::string_view name) { return codec.toUtf8(name); }

std::string shownNames(const NameCodec& codec, std::string_view path) { return converted(codec, path); }

std::string printable(const NameCodec& codec, std::string_view name) {
    return escapeControlBytes(converted(codec, name));
}

std::string printablePath(std::string_view path) { return escapeControlBytes(path); }

}  // namespace kestran::cli
