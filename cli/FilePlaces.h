#pragma once

// Where add puts loose files in an archive, so that what extract wrote comes back in place.

#include <vector>

#include "ArchiveOutput.h"

// Each file in turn (named by its path with '/' between the parts, as LooseFiles gives them)
// replaces, keeping its name and place, the first member that extract writes to that path (its
// name split as extract splits it on this system) or that has the file's name; any other file
// is appended, its parts joined by the separator the archive's names use: '\' when every name
// with a separator uses '\', otherwise '/'.
void PutFilesInPlace(std::vector<PlannedMember>& members, std::vector<PlannedMember> files);
