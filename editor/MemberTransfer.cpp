#include <new>

#include "CommandError.h"
#include "Commands.h"
#include "Document.h"
#include "Feedback.h"
#include "FileDialogs.h"
#include "FileList.h"
#include "MemberFile.h"
#include "MemberNames.h"
#include "Names.h"
#include "SafeFile.h"
#include "StatusTexts.h"

namespace {
std::string ReplacePromptText(const ArchiveEntry& existing, const ArchiveEntry& incoming)
{
    return "Replace file:\n   " + existing.name + " (" + FormatDecimal(existing.size()) + " bytes)\n" +
           "with file:\n   " + incoming.name + " (" + FormatDecimal(incoming.size()) + " bytes)\n";
}

// Puts the imported entry in the place of the first member of its name, if the user agrees,
// or at the end, and returns its index. The table is unchanged on every failure.
std::size_t PlaceImportedEntry(HWND dialog, ArchiveEntry&& entry)
{
    EntryTable& table = documentState.table;
    for (std::size_t i = 0; i < table.size(); ++i) {
        ArchiveEntry& existing = table[i];
        if (!NamesEqual(existing.name, entry.name))
            continue;
        int answer = MessageBoxA(dialog, ReplacePromptText(existing, entry).c_str(), "Replace file",
                                 MB_ICONWARNING | MB_OKCANCEL);
        if (answer != IDOK)
            throw CommandError{};
        existing = std::move(entry);
        return i;
    }
    try {
        table.push_back(std::move(entry));
    } catch (const std::bad_alloc&) {
        throw ErrorText(errorTexts::memoryCouldntBeAllocated);
    }
    return table.size() - 1;
}

// Import and Replace take a loose file in alike: the status while it is read and put in, and
// its failures reported as the command's own. takeIn reads the file and changes the table.
template <typename TakeIn>
void TakeFileIn(HWND dialog, TakeIn takeIn)
{
    ShowStatus(dialog, statusTexts::importing);
    try {
        takeIn();
        ShowStatus(dialog, documentState.currentPath);
    } catch (const CommandError& error) {
        ShowStatus(dialog, documentState.currentPath);
        if (error.text)
            ShowError(dialog, *error.text);
    } catch (...) {
        ShowStatus(dialog, documentState.currentPath);
        throw;  // reported where the command was called
    }
}
}  // namespace

void ImportMember(HWND dialog)
{
    if (!documentState.documentOpen)
        return;
    std::string path;
    if (AskForPath(dialog, FileDialog::importFile, path))
        ImportFile(dialog, path);
}

void ImportFile(HWND dialog, const std::string& path)
{
    TakeFileIn(dialog, [&] {
        ArchiveEntry entry;
        entry.name = MemberNameFromPath(path);
        entry.data = ReadMemberFile(path);
        std::size_t placed = PlaceImportedEntry(dialog, std::move(entry));
        RefreshFileList();
        ScrollRowIntoView(static_cast<int>(placed));
    });
}

bool ReadyToReplace()
{
    return documentState.documentOpen && CountSelectedRows() == 1;
}

// The new bytes go into the member in one step once the file is read whole: a failure leaves
// the member as it was. Its row keeps its place and its selection.
void ReplaceMember(HWND dialog)
{
    if (!ReadyToReplace())
        return;
    int row = NextSelectedRow(-1);
    std::string path;
    if (!AskForPath(dialog, FileDialog::replaceFile, path))
        return;
    TakeFileIn(dialog, [&] {
        ArchiveEntry& entry = documentState.table[static_cast<std::size_t>(row)];
        entry.data = ReadMemberFile(path);
        SetRowTexts(row, entry);
        ScrollRowIntoView(row);
    });
}

// Each selected member goes to a file of the user's choice, through the safe writer: a file
// that cannot be written keeps its old content and its row stays selected.
void ExportMembers(HWND dialog)
{
    if (!ReadyForSelectedRows(dialog))
        return;
    for (int row = NextSelectedRow(-1); row != -1; row = NextSelectedRow(row)) {
        const ArchiveEntry& entry = documentState.table[static_cast<std::size_t>(row)];
        std::string path = ExportFileName(entry.name, MAX_PATH - 1);
        if (!AskForPath(dialog, FileDialog::exportFile, path))
            continue;
        ShowStatus(dialog, statusTexts::exporting);
        try {
            WriteFileSafely(path, entry.data.data(), entry.data.size());
            ShowStatus(dialog, documentState.currentPath);
            SetRowSelected(row, false);
        } catch (const CommandError& error) {
            ShowStatus(dialog, documentState.currentPath);
            ShowError(dialog, error.text.value_or(""));
        } catch (...) {
            ShowStatus(dialog, documentState.currentPath);
            throw;  // reported where the command was called; the members after this one wait
        }
    }
}
