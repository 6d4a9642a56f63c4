// The Windows sweeps prove something only for the calls fault_injection.dll can fail: every
// function about files or memory that viv.exe and tamsel.exe import must be one of those it
// hooks (HookedFunctions.h). A new call must be added to it, or named here as touching neither.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HookedFunctions.h"

namespace {
struct Import {
    std::string library;  // in lower case
    std::string name;
};

// The functions a program's file imports by name, read from its import directory.
std::vector<Import> ImportsOf(const std::string& path)
{
    std::string image;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        while (std::size_t got = std::fread(buffer, 1, sizeof buffer, file))
            image.append(buffer, got);
        std::fclose(file);
    }
    std::vector<Import> imports;
    auto at = [&](std::size_t offset, std::size_t size) {
        if (offset > image.size() || size > image.size() - offset)
            throw std::runtime_error(path + ": the import directory runs past the end of the file");
        return image.data() + offset;
    };
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, at(0, sizeof dos), sizeof dos);
    IMAGE_NT_HEADERS64 nt;
    std::memcpy(&nt, at(static_cast<std::size_t>(dos.e_lfanew), sizeof nt), sizeof nt);
    std::vector<IMAGE_SECTION_HEADER> sections(nt.FileHeader.NumberOfSections);
    std::memcpy(sections.data(),
                at(static_cast<std::size_t>(dos.e_lfanew) + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                       nt.FileHeader.SizeOfOptionalHeader,
                   sections.size() * sizeof sections[0]),
                sections.size() * sizeof sections[0]);
    // Where an address of the loaded image lies in the file.
    auto offsetOf = [&](DWORD rva) -> std::size_t {
        for (const IMAGE_SECTION_HEADER& section : sections)
            if (rva >= section.VirtualAddress && rva < section.VirtualAddress + section.SizeOfRawData)
                return rva - section.VirtualAddress + section.PointerToRawData;
        throw std::runtime_error(path + ": an address outside every section");
    };
    const IMAGE_DATA_DIRECTORY& directory = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (std::size_t descriptorAt = offsetOf(directory.VirtualAddress);; descriptorAt += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        IMAGE_IMPORT_DESCRIPTOR descriptor;
        std::memcpy(&descriptor, at(descriptorAt, sizeof descriptor), sizeof descriptor);
        if (descriptor.Name == 0)
            break;
        std::string library = at(offsetOf(descriptor.Name), 1);
        for (char& c : library)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (std::size_t thunkAt = offsetOf(descriptor.OriginalFirstThunk);; thunkAt += sizeof(IMAGE_THUNK_DATA64)) {
            IMAGE_THUNK_DATA64 thunk;
            std::memcpy(&thunk, at(thunkAt, sizeof thunk), sizeof thunk);
            if (thunk.u1.AddressOfData == 0)
                break;
            if (IMAGE_SNAP_BY_ORDINAL64(thunk.u1.Ordinal))
                continue;
            const std::size_t nameAt = offsetOf(static_cast<DWORD>(thunk.u1.AddressOfData)) + 2;  // after the hint
            imports.push_back(Import{library, at(nameAt, 1)});
        }
    }
    return imports;
}

std::string BesideUs(const char* name)
{
    char path[MAX_PATH * 2];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string self(path, length);
    return self.substr(0, self.find_last_of("\\/") + 1) + name;
}

#define AS_TEXT(name) #name,
const std::set<std::string> hooked = {TAMSEL_HOOKED_FILE_FUNCTIONS(AS_TEXT) TAMSEL_HOOKED_ALLOCATORS(AS_TEXT)};

// kernel32's functions of files, folders and handles to them, by their names.
bool AboutFiles(const std::string& name)
{
    for (const char* word : {"File", "Directory", "Find", "Lock"})
        if (name.find(word) != std::string::npos)
            return true;
    return name == "CloseHandle";
}

// The C runtime's functions that allocate or touch files.
const std::set<std::string> runtimeFileAndMemory = {
    "malloc", "calloc",  "realloc", "_strdup", "_wcsdup", "_aligned_malloc", "_aligned_realloc", "_recalloc",
    "_expand", "fopen",  "_fdopen", "freopen", "fread",   "_open",           "_sopen",           "_wopen",
    "_read",   "_write", "_close",  "_lseek",  "_lseeki64", "_fstat",        "_fstat64",         "_stat",
    "_stat64", "remove", "rename",  "_unlink", "_mkdir",  "_rmdir",          "_findfirst",       "_findnext",
    "_chmod",  "_access", "tmpfile", "_tempnam",
};

// Touch no file: a time's form, the clock; std::random_device's reads of /dev/urandom, linked in
// with the C++ library, which MinGW's never makes (it asks rand_s) and neither program uses.
const std::set<std::string> touchNoFile = {"FileTimeToSystemTime", "GetSystemTimeAsFileTime", "_read", "_close"};
}  // namespace

TEST(WindowsFaultInjection, HooksEveryFileAndMemoryCallOfThePrograms)
{
    for (const char* program : {"viv.exe", "tamsel.exe"}) {
        const std::vector<Import> imports = ImportsOf(BesideUs(program));
        std::set<std::string> names;
        for (const Import& import : imports)
            names.insert(import.name);
        ASSERT_TRUE(names.contains("CreateFileA") && names.contains("malloc")) << program << ": no imports read";
        for (const Import& import : imports) {
            const bool kernel = import.library == "kernel32.dll";
            const bool runtime = import.library == "msvcrt.dll" || import.library.starts_with("api-ms-win-crt-") ||
                                 import.library == "ucrtbase.dll";
            const bool concerned = (kernel && AboutFiles(import.name)) ||
                                   (runtime && runtimeFileAndMemory.contains(import.name));
            EXPECT_TRUE(!concerned || hooked.contains(import.name) || touchNoFile.contains(import.name))
                << program << " imports " << import.name << " from " << import.library
                << ", which fault_injection.dll cannot fail";
        }
    }
}
