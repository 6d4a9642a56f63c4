#pragma once

#include "FileSystem.h"

// Shared between the portable and the platform halves of the file-system helper.
void CloseNativeQuietly(NativeFile& file);
void CloseFolderQuietly(NativeFolder& folder);

// The platform halves of OpenHeldForReading: the open, the wait for the lock of the writers, and
// whether path still names the file held (other: another file, or none), with the held file's
// version.
bool OpenToHold(const std::string& path, NativeFile& file, bool again);
void WaitForWritersLock(const NativeFile& file);
enum class HeldName { same, other, failed };
HeldName NameOfHeldFile(const std::string& path, const NativeFile& file, FileVersion& version);
