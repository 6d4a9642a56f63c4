/*
 * Finds and rewrites a slot in the running executable's import address table. ImportEntry goes
 * from the module base through the DOS and NT headers to the import directory, then for each
 * imported DLL walks the name thunks in step with the address thunks. SetImportEntry writes a new
 * address into the slot it returns.
 */
#include "ImportTable_win.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstring>

std::uintptr_t* ImportEntry(const char* name)
{
    auto* base = reinterpret_cast<BYTE*>(::GetModuleHandleA(nullptr));
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // The descriptor list ends with a zeroed entry, detected by its Name being zero.
    for (auto* module = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); module->Name;
         ++module) {
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->OriginalFirstThunk);
        auto* entries = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++entries) {
            // Ordinal imports have no name to compare, but the loop still advances both arrays so
            // they stay paired.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), name) == 0)
                return reinterpret_cast<std::uintptr_t*>(&entries->u1.Function);
        }
    }
    return nullptr;
}

void SetImportEntry(std::uintptr_t* entry, std::uintptr_t function)
{
    // The table may be read-only once loaded; protection is lifted only for the write, then
    // restored to the previous setting.
    DWORD old = 0;
    ::VirtualProtect(entry, sizeof *entry, PAGE_READWRITE, &old);
    *entry = function;
    ::VirtualProtect(entry, sizeof *entry, old, &old);
}
