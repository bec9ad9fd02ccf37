/*
 * Builds what the File Properties presentations show and renders it. propertiesOf reads a node
 * into a PropertiesView, and the form text and the message text are both produced from that view.
 * The two renderers share sizeText, so both show an absent size as an empty value.
 */
#include "plugin/properties.h"

#include <sstream>

#include "installation/archive_file.h"

namespace kestran::plugin {

namespace {

// A Pascal string literal as form texts write one: quotes doubled, control characters
// as #NN, everything else (UTF-8 included) as it is.
std::string formString(const std::string& text) {
    // quoted tells whether a quoted run is open. Control bytes close it and printable bytes reopen
    // it, so "a\nb" becomes 'a'#10'b' and an empty text becomes ''.
    std::string out = "'";
    bool quoted = true;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // The byte value is tested through unsigned char, so UTF-8 lead and continuation bytes
        // (0x80 and up) pass through as printable.
        if (byte < 0x20 || byte == 0x7F) {
            if (quoted) out += '\'';
            out += '#' + std::to_string(byte);
            quoted = false;
            continue;
        }
        if (!quoted) out += '\'';
        quoted = true;
        // A quote inside the text is written twice, the Pascal escape, so "it's" becomes 'it''s'.
        if (c == '\'') out += '\'';
        out += c;
    }
    if (quoted) out += '\'';
    return out;
}

// A view without a size gives an empty value, not "0".
std::string sizeText(const PropertiesView& view) { return view.size ? std::to_string(*view.size) : std::string(); }

struct Box {
    int left, top, width, height;
};

void place(std::ostringstream& out, const Box& box) {
    out << "    Left = " << box.left << "\n    Height = " << box.height << "\n    Top = " << box.top
        << "\n    Width = " << box.width << "\n";
}

void label(std::ostringstream& out, const char* name, const Box& box, const std::string& caption) {
    out << "  object " << name << ": TLabel\n";
    place(out, box);
    out << "    AutoSize = False\n    Caption = " << formString(caption) << "\n  end\n";
}

}  // namespace

PropertiesView propertiesOf(const kestran::installation::FileNode* node, const std::string& path) {
    PropertiesView view;
    view.path = path;
    // A path the tree does not hold, or a node without a highest-priority occurrence, keeps only
    // the path.
    if (node == nullptr || node->winner() == nullptr) return view;
    view.size = node->winner()->sizeReal;
    const auto locations = node->locations();
    // The locations are walked from last to first, so the archive list comes out highest priority
    // first.
    for (auto location = locations.rbegin(); location != locations.rend(); ++location)
        view.archives.push_back(location->archive != nullptr ? location->archive->path : "");
    return view;
}

std::string propertiesFormText(const PropertiesView& view) {
    // The Win32 dialog's layout at two pixels per dialog unit, controls in its order.
    std::ostringstream out;
    out << "object DialogBox: TDialogBox\n"
           "  Left = 0\n  Height = 344\n  Top = 0\n  Width = 566\n"
           "  BorderStyle = bsDialog\n"
        << "  Caption = " << formString(kPropertiesCaption) << "\n"
        << "  ClientHeight = 344\n  ClientWidth = 566\n  Position = poScreenCenter\n";
    out << "  object btnClose: TButton\n";
    place(out, Box{452, 302, 100, 28});
    out << "    Cancel = True\n    Caption = " << formString(kCloseButton)
        << "\n    ModalResult = 2\n    TabOrder = 0\n  end\n";
    label(out, "lblFileName", Box{14, 14, 90, 16}, kFileNameLabel);
    label(out, "lblFileSize", Box{14, 40, 130, 16}, kFileSizeLabel);
    label(out, "lblArchives", Box{14, 68, 400, 30}, kArchivesLabel);
    out << "  object lstArchives: TListBox\n";
    place(out, Box{14, 106, 540, 194});
    // With no archives the Items.Strings block is left out entirely rather than written empty.
    if (!view.archives.empty()) {
        out << "    Items.Strings = (\n";
        for (const std::string& archive : view.archives) out << "      " << formString(archive) << "\n";
        out << "    )\n";
    }
    out << "    TabOrder = 1\n  end\n";
    label(out, "lblFileNameValue", Box{108, 14, 444, 16}, view.path);
    label(out, "lblFileSizeValue", Box{108, 40, 444, 16}, sizeText(view));
    out << "end\n";
    return out.str();
}

std::string propertiesMessageText(const PropertiesView& view) {
    std::string text = std::string(kFileNameLabel) + " " + view.path + "\n" + kFileSizeLabel + " " + sizeText(view) +
                       "\n" + kArchivesLabel;
    for (const std::string& archive : view.archives) text += "\n" + archive;
    return text;
}

}  // namespace kestran::plugin
