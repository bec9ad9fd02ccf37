#pragma once
// Reading a path's bytes out of a loaded installation: the tree finds the occurrence
// that wins, ExtractedFile reads it from its archive.
#include <string_view>

#include "installation/extracted_file.h"
#include "installation/kestran_db.h"

namespace kestran::installation {

// The failure of extractFile for a path the tree does not hold.
inline constexpr const char* kNoSuchFile = "No such file in database!";
// The failure of extractFile for a node that has no occurrence (the root).
inline constexpr const char* kNoOccurrence = "entry has no stored copy in any archive";

// The bytes of a node's highest-priority occurrence. Throws kestran::Failure
// kNoOccurrence (NotFound) for a node without one, and the failures of ExtractedFile's
// construction.
ExtractedFile extractFile(const FileNode& node);
// The same for the node of a path; kNoSuchFile (NotFound) for a path the tree does not
// hold.
ExtractedFile extractFile(const KestranDB& set, std::string_view path);

}  // namespace kestran::installation
