#pragma once
// The commands of kestran-db, one file each in this folder: each takes its arguments
// (the command's name left out) and gives the exit status (see cli/command.h).
#include "cli/command.h"

namespace kestran::cli {

int runRecords(const Arguments& args);
int runLs(const Arguments& args);
int runExtract(const Arguments& args);
int runWhich(const Arguments& args);
int runArchives(const Arguments& args);
int runConflicts(const Arguments& args);
int runMount(const Arguments& args);

}  // namespace kestran::cli
