#pragma once

#include "FileSystem.h"

// Shared between the portable and the platform halves of the file-system helper.
bool InjectedFailure();
// The same for a step of a known kind, which also runs the hooks of AtWriteStep.
bool InjectedFailure(WriteStep step);
bool InjectedReadFailure();
void CloseNativeQuietly(NativeFile& file);
void CloseFolderQuietly(NativeFolder& folder);
bool NamedTemporaryFilesOnly();
