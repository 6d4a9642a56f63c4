#pragma once

// The loose files that the PATHs of create and add stand for, in the order create writes them:
// a file given, or every file of a folder given and of its sub-folders.

#include <string>
#include <string_view>
#include <vector>

#include "ArchiveOutput.h"
#include "Commands.h"
#include "Console.h"

struct LooseFiles {
    // Each named by its path with '/' between the parts: inside the folder of -C, when one was
    // given before it, else inside the folder given; a file given alone by its file name.
    std::vector<PlannedMember> files;
    bool leftOut = false;  // something in a folder was left out as no file, and reported so
};

// The parts of a path joined as LooseFiles names files: with '/', which no part holds.
std::string JoinedWithSlashes(const std::vector<std::string_view>& parts);

// The archive (the first operand) is left out of every folder, with a note. Raises CommandError
// for a file that cannot be opened and a folder that cannot be read whole: an archive without
// them would look complete.
LooseFiles GatherLooseFiles(const Invocation& invocation, Console& console);
