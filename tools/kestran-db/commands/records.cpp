// kestran-db records ARCHIVE [--version-code N]: one archive's file table, record by
// record, as the loader reads it.
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/program_options.hpp>
#include <cinttypes>
#include <cstdio>
#include <iostream>
#include <optional>

#include "archive/chunk_stream.h"
#include "cli/command.h"
#include "cli/installation_options.h"
#include "cli/json_output.h"
#include "cli/terminal_text.h"
#include "commands/commands.h"
#include "common/failure.h"
#include "config/editions.h"
#include "platform/file_stream.h"

namespace kestran::cli {

namespace {

namespace po = boost::program_options;

// Takes no installation options: the command reads the table of one archive file named on the
// command line.
constexpr const char* kUsage = "usage: kestran-db records [--json] ARCHIVE [--version-code N]";

// The directory test comes first, so a directory record prints D whatever its isCompressed flag
// says.
char kindLetter(const FileTableRecord& record) {
    if (record.isDir) return 'D';
    return record.isCompressed ? 'C' : 'S';
}

// The same precedence as kindLetter, spelled out as a word for the JSON form.
const char* kindName(const FileTableRecord& record) {
    if (record.isDir) return "directory";
    return record.isCompressed ? "compressed" : "stored";
}

// JSON form: the raw record fields, with the CRC as a plain number rather than the 8 hex digits of
// the text form.
void printJsonRecords(const std::string& archive, const std::vector<FileTableRecord>& records) {
    boost::json::array table;
    for (const FileTableRecord& record : records) {
        boost::json::object item;
        putText(item, "name", record.name);
        item["kind"] = kindName(record);
        // "size" carries sizeReal and "stored" carries sizeCompressed.
        item["size"] = record.sizeReal;
        item["stored"] = record.sizeCompressed;
        item["crc"] = record.crc;
        item["offset"] = record.offset;
        table.push_back(std::move(item));
    }
    boost::json::object document;
    putText(document, "archive", archive);
    document["records"] = std::move(table);
    printJson(document);
}

// The layouts tried when none is given: the plain one first, then the scrambled one.
constexpr int kPlainLayout = 2;
// Layouts are passed as version codes: 2 reads the plain layout and 0 the scrambled one; per the
// option help, code 0 also tries the other key variant.
constexpr int kScrambledLayout = 0;

}  // namespace

int runRecords(const Arguments& args) {
    po::options_description options = commandOptions();
    options.add_options()(
        "version-code", po::value<int>(),
        "the installation's VersionCode, 0..3: 0 and 1 read scrambled headers (the other key is tried too); "
        "without it, the layout is seen from the archive: plain, else scrambled")(
        "json", "print one JSON document instead (see the manual page)");
    addNameEncodingOption(options);
    const po::variables_map vm = parseCommandLine(args, options, "archive", po::value<std::string>(), 1);
    if (answeredHelpOrVersion(
            vm, kUsage,
            "Prints one line per file table record, in table order, fields separated by a TAB:\n"
            "name (lower-cased; a directory keeps its trailing backslash), sizeReal, sizeCompressed,\n"
            "crc (8 hex digits), offset, and D (directory), C (compressed) or S (stored).\n",
            options))
        return kExitOk;
    if (!vm.count("archive")) throw UsageError("no archive given");
    // The codec only affects how names are displayed; it is not used when the table is read.
    const NameCodec codec = chooseNameEncoding(vm);
    const std::optional<int> versionCode =
        vm.count("version-code") ? std::optional<int>(vm["version-code"].as<int>()) : std::nullopt;
    // Range-checked before the archive is opened, so a bad code is a usage error rather than an
    // archive failure.
    if (versionCode && !isKnownVersionCode(*versionCode)) throw UsageError("--version-code must be 0, 1, 2 or 3");

    // Read as the loader reads it: the scrambled layouts try the other key variant once
    // when the first fails, and that second failure is the one reported.
    const std::string archive = vm["archive"].as<std::string>();
    platform::FileStream stream(archive);
    // Opening does not throw here; an open failure is read from the stream and rethrown as
    // CannotOpen, naming the archive.
    if (stream.openFailure()) throw Failure(FailureKind::CannotOpen, *stream.openFailure(), archive);
    ArchiveTable table;
    try {
        // With --version-code, only that layout is tried; without it, the plain layout is tried
        // first.
        table = readArchiveRecords(stream, versionCode.value_or(kPlainLayout));
    } catch (const Failure& plain) {
        // An explicit code gets no fallback: the plain failure is rethrown with the archive as its
        // subject.
        if (versionCode) throw plain.about(archive);
        // Not plain: scrambled, as the old layouts have it (both key variants).
        stream.clear();
        stream.seekg(0);
        try {
            table = readArchiveRecords(stream, kScrambledLayout);
        } catch (const Failure& scrambled) {
            // Keeps the scrambled failure's kind, while the message carries both reasons.
            throw Failure(scrambled.kind(),
                          std::string("no file table in either layout (plain: ") + plain.what() +
                              "; scrambled: " + scrambled.what() + ")",
                          archive);
        }
    }
    // The JSON path returns straight after printJson, without the flush check at the end.
    if (vm.count("json")) {
        printJsonRecords(archive, table.records);
        return kExitOk;
    }
    for (const FileTableRecord& record : table.records) {
        // The name is written with fwrite, so a '%' in it is never read as a printf format; for a
        // directory, the "%s" below adds the trailing backslash.
        const std::string name = printable(codec, record.name);
        std::fwrite(name.data(), 1, name.size(), stdout);
        // CRC as 8 zero-padded hex digits (0x1a2b prints as 00001a2b); sizes and offset in
        // decimal.
        std::printf("%s\t%" PRIu32 "\t%" PRIu32 "\t%08" PRIx32 "\t%" PRIu32 "\t%c\n", record.isDir ? "\\" : "",
                    record.sizeReal, record.sizeCompressed, record.crc, record.offset, kindLetter(record));
    }
    // Flushes and checks stdout so a full disk or a closed pipe is reported as CannotWrite instead
    // of exit status 0.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        throw Failure(FailureKind::CannotWrite, "cannot write", "standard output");
    return kExitOk;
}

}  // namespace kestran::cli
