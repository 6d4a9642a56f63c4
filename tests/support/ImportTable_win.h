#pragma once

#include <cstdint>

// Test-only: the entries of this program's import table, through which its own code and the
// libraries linked into it (the C and C++ runtimes' parts that are linked statically too) call
// the functions of Windows' DLLs. Calls made inside those DLLs do not pass through them.

// The entry of a function the program imports by name; null when it imports none of that name.
std::uintptr_t* ImportEntry(const char* name);
void SetImportEntry(std::uintptr_t* entry, std::uintptr_t function);

// Points the program's import of name at standIn; next gets the function it pointed at. False
// when the program does not import name.
template <typename Function>
bool ReplaceImport(const char* name, Function standIn, Function& next)
{
    std::uintptr_t* entry = ImportEntry(name);
    if (!entry)
        return false;
    next = reinterpret_cast<Function>(*entry);
    SetImportEntry(entry, reinterpret_cast<std::uintptr_t>(standIn));
    return true;
}
