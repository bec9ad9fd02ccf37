/*
 * Answers the host's content-field queries for the plug-in's entries and builds its default column
 * view. contentValue resolves a host path first to its installation's already-loaded set and then
 * to a tree node. It reads the requested field from the node's winning occurrence, or from all of
 * its locations for the archive count, and it never loads a set. defaultContentView joins the
 * host's size and date columns and the fields of kContentFields into the three separator-joined
 * strings of a ContentView.
 */
#include "plugin/content_fields.h"

#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "installation/kestran_db.h"
#include "plugin/virtual_path.h"

namespace kestran::plugin {

namespace {

constexpr const char* kStored = "stored";
constexpr const char* kLzo = "LZO";

// The name after a path's last separator, whichever system's separator it is.
std::string fileName(const std::string& path) {
    // find_last_of takes either separator, so "a/b\c" gives "c", and a path with neither comes
    // back whole.
    const std::size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

ContentValue text(int type, std::string value) {
    ContentValue out;
    out.type = type;
    out.text = std::move(value);
    return out;
}

ContentValue number(int type, std::int64_t value) {
    ContentValue out;
    out.type = type;
    out.number = value;
    return out;
}

// The default view's columns: the host's own size and date, then the plug-in's fields.
struct ViewColumn {
    std::string content;
    const char* header;
    int width;
};

}  // namespace

ContentValue contentValue(const std::string& path, int fieldIndex, const GuardedSets& sets,
                          const kestran::installation::ShownNames& names) {
    // The index is checked before the path, so a bad index reports ft_nosuchfield even for a path
    // outside the scheme.
    if (fieldIndex < 0 || fieldIndex >= kContentFieldCount) return ContentValue{ft_nosuchfield, {}, 0};
    const std::optional<std::string> name = splitVirtualPath(path);
    if (!name) return ContentValue{ft_fileerror, {}, 0};
    const std::shared_ptr<const kestran::installation::KestranDB> set = sets.find(*name);
    // An installation that is not loaded gives the default ft_fieldempty, not an error, because
    // this lookup never loads.
    if (!set) return ContentValue{};
    const kestran::installation::FileNode* node = names.find(*set, withoutTrailingSeparator(path));
    // A path the loaded tree does not hold is a file error, unlike an unloaded installation, which
    // is only empty.
    if (node == nullptr) return ContentValue{ft_fileerror, {}, 0};
    const kestran::installation::FileLocation* winner = node->winner();
    // Directories and nodes with no winning occurrence get ft_fieldempty for every field index.
    if (node->isDir() || winner == nullptr) return ContentValue{};

    switch (fieldIndex) {
        case kArchiveField:
            // A winner with no archive leaves only this field empty; the other fields still
            // answer.
            return winner->archive != nullptr ? text(ft_string, fileName(winner->archive->openPath)) : ContentValue{};
        case kArchivesField: {
            // An archive that holds the entry twice counts once.
            std::set<const kestran::installation::ArchiveFile*> archives;
            // The count is of distinct archive pointers among all the node's locations, not only
            // the winner's.
            for (const kestran::installation::FileLocation& location : node->locations())
                archives.insert(location.archive);
            return number(ft_numeric_32, static_cast<std::int64_t>(archives.size()));
        }
        case kPackedSizeField:
            return number(ft_numeric_64, winner->sizeCompressed);
        case kMethodField:
            // These texts must match the choices in kContentFields' units, "stored|LZO".
            return text(ft_multiplechoice, winner->isCompressed ? kLzo : kStored);
    }
    // Reached only by an in-range index that no case handles.
    return ContentValue{ft_nosuchfield, {}, 0};
}

ContentView defaultContentView() {
    const int kNameWidth = 220;
    const int kExtensionWidth = 50;
    // Negative widths mark right-aligned columns.
    std::vector<ViewColumn> columns = {{"[=tc.size.bytes]", "Size", -80}, {"[=tc.writedate]", "Date", -140}};
    const char* const headers[kContentFieldCount] = {"Archive", "Archives", "Packed", "Method"};
    const int widths[kContentFieldCount] = {130, -70, -80, 70};
    for (int i = 0; i < kContentFieldCount; ++i)
        columns.push_back({std::string("[=<fs>.") + kContentFields[i].name + "]", headers[i], widths[i]});

    ContentView view;
    // widths starts with the name and extension widths, so it holds two more entries than
    // contents: "220,50,-80,-140,130,-70,-80,70".
    view.widths = std::to_string(kNameWidth) + "," + std::to_string(kExtensionWidth);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // The separator is a backslash followed by an n, not a newline, and it goes only between
        // columns.
        const std::string separator = i == 0 ? "" : "\\n";
        view.contents += separator + columns[i].content;
        view.headers += separator + columns[i].header;
        view.widths += "," + std::to_string(columns[i].width);
    }
    view.options = "-1|0";
    return view;
}

}  // namespace kestran::plugin
