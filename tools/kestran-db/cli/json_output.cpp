/*
 * Puts byte strings (archive names, paths on disk) into JSON objects and prints the finished
 * document. putText checks the text as UTF-8 first, and only malformed text costs the two extra
 * passes: the copy with replacement characters under the key and the percent-encoded copy under
 * the "_bytes" key. printJson ends with finishStandardOutput, as every other output of the tool
 * does.
 */
#include "cli/json_output.h"

#include <boost/json/serialize.hpp>
#include <iostream>

#include "cli/command.h"
#include "common/name_codec.h"

namespace kestran::cli {

namespace {

constexpr const char* kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

}  // namespace

std::string withReplacementCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8SequenceLength(text, at);
        // A byte that starts no well-formed sequence becomes one U+FFFD, and the scan moves on by
        // that byte alone, so "a\xFFb" gives "a", U+FFFD, "b" and the next byte may still begin a
        // valid sequence.
        if (length == 0) {
            out += kReplacementCharacter;
            ++at;
        } else {
            out.append(text.substr(at, length));
            at += length;
        }
    }
    return out;
}

std::string percentEncoded(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // "%" is encoded too, so that every "%" in the result starts an escape: byte 0xE9 gives
        // "%E9", "%" gives "%25".
        if (byte >= 0x20 && byte <= 0x7E && c != '%') {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

void putText(boost::json::object& into, std::string_view key, std::string_view text) {
    if (isValidUtf8(text)) {
        into[key] = text;
        return;
    }
    into[key] = withReplacementCharacters(text);
    into[std::string(key) + "_bytes"] = percentEncoded(text);
}

void printJson(const boost::json::value& document) {
    std::cout << boost::json::serialize(document) << '\n';
    finishStandardOutput();
}

}  // namespace kestran::cli
