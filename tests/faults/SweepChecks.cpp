// The checks after each run of the sweep.

#include <set>
#include <string_view>

#include "ErrorTexts.h"
#include "SweepScenarios.h"
#include "ToolTexts.h"

namespace {
// Every line viv writes to stderr must begin with this; Check reports any line without it as
// foreign, and the memory message and the "couldn't be created" test are both built on it.
constexpr std::string_view prefix = "viv: ";

// A text as Report shows it: a text followed by a path ends in a blank instead of a line feed.
std::string Shown(std::string_view text)
{
    // Report puts a blank, not a line feed, before a path, so "X\n" becomes "X " and can be found
    // inside "viv: X some/path".
    std::string shown(text);
    if (!shown.empty() && shown.back() == '\n')
        shown.back() = ' ';
    return shown;
}

// A trailing line feed gives no empty last line, and an empty text gives no lines. For example,
// "a\nb\n" gives "a" and "b", but "a\n\nb" keeps an empty middle line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// What a message may name: the arguments, every path the run may touch, and every tail of
// those paths (a member's name is the tail of its file's path).
std::set<std::string> Subjects(const Scenario& scenario, const Snapshot& before, const Snapshot& expected)
{
    // Starts from the second argument, so the command word is never a subject; this needs at least
    // one argument.
    std::set<std::string> subjects(scenario.arguments.begin() + 1, scenario.arguments.end());
    for (const Snapshot* snapshot : {&before, &expected}) {
        for (const auto& [path, item] : *snapshot) {
            // Inserts the whole path, then each tail after a slash. For "out/a/b.bin" that is
            // "out/a/b.bin", then "a/b.bin" at slash 3, then "b.bin" at slash 5, then npos ends
            // the loop.
            for (std::size_t at = 0; at != std::string::npos; at = path.find('/', at + 1))
                subjects.insert(path.substr(at == 0 ? 0 : at + 1));
        }
    }
    // "-C" is an option, not a name. Left in, any line containing "-C" would pass as naming a
    // subject.
    subjects.erase("-C");
    return subjects;
}

// A plain substring search, so a short tail such as a one-letter member name lets many lines
// through.
bool NamesSubject(const std::string& line, const std::set<std::string>& subjects)
{
    for (const std::string& subject : subjects)
        if (line.find(subject) != std::string::npos)
            return true;
    return false;
}

// Messages that give a cause which the sweep never brings about: its inputs never change, its
// archive is sound, its names are safe and distinct, and out/ holds no links.
void CheckCauses(const std::string& line, const Snapshot& before, std::vector<std::string>& problems)
{
    // Each text is searched in its Shown form, so a match also counts where a path follows it on
    // the same line.
    const std::string_view neverTrue[] = {
        errorTexts::fileChanged,    errorTexts::notValidVivFile, errorTexts::fileTooLarge,
        errorTexts::archiveTooLarge, errorTexts::fileNameAlreadyExists, toolTexts::noSuchMember,
        toolTexts::unsafeName,     toolTexts::linkOnTheWay,     toolTexts::nameTooLong,
        toolTexts::writtenAlready,
    };
    for (std::string_view text : neverTrue)
        if (line.find(Shown(text)) != std::string::npos)
            problems.push_back("names a cause that did not happen: " + line);
    // A folder that was there all along was not "couldn't be created".
    const std::string notCreated = std::string(prefix) + Shown(toolTexts::folderCouldntBeCreated);
    // Only lines that begin with the prefix and this text are checked; the rest of the line is
    // taken as the folder's path.
    if (line.starts_with(notCreated)) {
        // Windows' separator, doubled by the escaping of paths in messages, as '/' in the snapshot.
        std::string path = line.substr(notCreated.size());
        // Each pair of backslashes becomes one '/'. The search resumes at at + 1, so the '/' just
        // written is not scanned again.
        for (std::size_t at = path.find("\\\\"); at != std::string::npos; at = path.find("\\\\", at + 1))
            path.replace(at, 2, "/");
        auto folder = before.find(path);
        // Reported only when the snapshot before holds that path as an item of type 'd'; a path
        // absent before says nothing.
        if (folder != before.end() && folder->second.type == 'd')
            problems.push_back("says a folder couldn't be created, but it existed: " + line);
    }
}

// Absence is returned as null, so the comparisons below can treat "absent" as a value of its own.
const Item* Find(const Snapshot& snapshot, const std::string& path)
{
    auto found = snapshot.find(path);
    return found == snapshot.end() ? nullptr : &found->second;
}

std::string Shown(const Item* item)
{
    return item ? Describe(*item) : "absent";
}

bool Same(const Item* a, const Item* b)
{
    // Two nulls are the same, meaning absent in both. One null and one item always differ.
    return a == b || (a && b && *a == *b);
}

// "left behind: 2 (~1a2b3c4.tmp: file of 0 bytes, ...; ...)", the first three described.
std::string LeftBehind(const std::vector<std::string>& paths, const Snapshot& after)
{
    // With five paths this gives "left behind: 5 (p1: …; p2: …; p3: …; ...)"; with two, no "; ..."
    // is added.
    std::string text = "left behind: " + std::to_string(paths.size()) + " (";
    for (std::size_t i = 0; i < paths.size() && i < 3; ++i)
        text += (i ? "; " : "") + paths[i] + ": " + Shown(Find(after, paths[i]));
    return text + (paths.size() > 3 ? "; ...)" : ")");
}

// Where the process may not read the old file's ACL or set it on the new one, the new file
// takes neither it nor any group or other bits: never more readers than before.
bool MayNarrow(const Fault& swept)
{
    return (swept.error == "EACCES" || swept.error == "EPERM") &&
           (swept.function == "openat" || swept.function == "fgetxattr" || swept.function == "fsetxattr" ||
            swept.function == "fremovexattr");
}

bool IsNarrowed(const Item* is, const Item* good)
{
    if (!is || !good)
        return false;
    // For example, a good mode of 0644 becomes 0600 with an empty ACL. Everything else, content
    // included, must still match exactly.
    Item narrowed = *good;
    narrowed.mode &= ~077u;
    narrowed.acl.clear();
    return *is == narrowed;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : " | ") + line;
    return text;
}
}  // namespace

// Paths the faulted run left that exist neither before nor after the run without faults, such as
// its temporary files.
std::vector<std::string> LeftOver(const Snapshot& before, const Snapshot& expected, const Snapshot& after)
{
    std::vector<std::string> paths;
    for (const auto& [path, item] : after)
        if (!Find(before, path) && !Find(expected, path))
            paths.push_back(path);
    return paths;
}

// The not-closed and not-flushed texts mean the file was written all the same. The old-copy text
// means that too, and also that an old copy stays.
Said SaidBy(const RunOutcome& outcome)
{
    Said said;
    for (const std::string& line : Lines(outcome.err)) {
        if (line.find(Shown(errorTexts::fileWrittenNotClosed)) != std::string::npos ||
            line.find(Shown(errorTexts::fileWrittenNotFlushed)) != std::string::npos)
            said.writtenAnyway = true;
        if (std::size_t at = line.find(Shown(errorTexts::fileWrittenOldCopyLeft)); at != std::string::npos) {
            said.writtenAnyway = said.oldCopyLeft = true;
            // The rest of the line after the old-copy text is taken as the path that message
            // names.
            said.oldCopyNamed.push_back(line.substr(at + Shown(errorTexts::fileWrittenOldCopyLeft).size()));
        }
    }
    return said;
}

// Backslashes are turned into '/', and a full path is a drive form longer than three characters.
// For example, "C:\w\out\x.tmp" against "out/x.tmp" is true, but a bare "x.tmp" is false.
bool IsFullPathOf(const std::string& shown, const std::string& relative)
{
    std::string path = shown;
#ifdef _WIN32
    std::replace(path.begin(), path.end(), '\\', '/');
    const bool full = path.size() > 3 && path[1] == ':' && path[2] == '/';
#else
    const bool full = path.starts_with('/');
#endif
    return full && path.ends_with("/" + relative);
}

// Empty when the target was absent before or was not a file. Leftover paths come from after, so
// after.at cannot throw.
std::set<std::string> OldCopies(const std::string& target, const Snapshot& before, const Snapshot& expected,
                                const Snapshot& after)
{
    std::set<std::string> copies;
    const Item* old = Find(before, target);
    for (const std::string& path : LeftOver(before, expected, after))
        if (old && old->type == 'f' && after.at(path).type == 'f' && after.at(path).content == old->content)
            copies.insert(path);
    return copies;
}

void CheckFiles(const std::string& target, bool succeeded, bool lasting, bool mayNarrow, const Said& said,
                const Snapshot& before, const Snapshot& expected, const Snapshot& after,
                std::vector<std::string>& problems)
{
    // Files equal to the old target are excused only when a message says the old copy stays.
    const std::set<std::string> reported = said.oldCopyLeft ? OldCopies(target, before, expected, after)
                                                            : std::set<std::string>();
    if (said.oldCopyLeft && reported.empty())
        problems.push_back("says the old copy of " + target + " stays, but none is left");
    // Named by its full path, so that the user can remove it.
    for (const std::string& named : said.oldCopyNamed) {
        // Each path a message names must be the full path of one of those copies.
        auto namesIt = [&](const std::string& left) { return IsFullPathOf(named, left); };
        if (std::none_of(reported.begin(), reported.end(), namesIt))
            problems.push_back("names " + named + " as the old copy of " + target +
                               ", not the full path of a file left");
    }
    // Every path as before or as the run without faults left it; after success, all as that run.
    std::set<std::string> paths;
    // The union of all three snapshots, so that a path missing from any one of them is still
    // compared.
    for (const Snapshot* snapshot : {&before, &expected, &after})
        for (const auto& entry : *snapshot)
            paths.insert(entry.first);
    std::vector<std::string> leftOver;
    for (const std::string& path : paths) {
        const Item* was = Find(before, path);
        const Item* good = Find(expected, path);
        const Item* is = Find(after, path);
        // A narrowed target is accepted only after success, and only for the errors MayNarrow
        // allows.
        if (succeeded && path == target && mayNarrow && IsNarrowed(is, good))
            continue;
        // A new path is tolerated only if a lasting fault blocked removals and CarriesWritersMark
        // holds for it, or if it is a reported old copy.
        if (!was && !good && is) {
            if ((!lasting || !CarriesWritersMark(path, *is)) && !reported.contains(path))
                leftOver.push_back(path);
        } else if (succeeded && !Same(is, good)) {
            problems.push_back(path + ": " + Shown(is) + ", after success expected " + Shown(good));
        } else if (!Same(is, was) && !Same(is, good)) {
            problems.push_back(path + ": " + Shown(is) + ", neither as before (" + Shown(was) +
                               ") nor as after success (" + Shown(good) + ")");
        } else if (!succeeded && path == target && !Same(was, good) && Same(is, good) && !said.writtenAnyway) {
            problems.push_back(path + " was replaced, yet the run reports a failure");
        } else if (!succeeded && path == target && Same(is, was) && said.writtenAnyway) {
            problems.push_back(path + " is as before, yet the run says it was written");
        }
    }
    if (!leftOver.empty())
        problems.push_back(LeftBehind(leftOver, after));
}

// Exit status 1 is the only failure status accepted. Success must be silent, a failure must say
// something, and a short or interrupted transfer must be retried into success.
std::vector<std::string> Check(const Scenario& scenario, const Fault& swept, bool lasting, const RunOutcome& outcome,
                               const Snapshot& before, const Snapshot& expected, const Snapshot& after)
{
    std::vector<std::string> problems;
    const std::vector<std::string> lines = Lines(outcome.err);
    const bool succeeded = outcome.exited && outcome.status == 0;
    if (!outcome.exited || (outcome.status != 0 && outcome.status != 1))
        problems.push_back(Ending(outcome));
    if (!succeeded && lines.empty())
        problems.push_back("failed without a message");
    if (succeeded && !lines.empty())
        problems.push_back("exit status 0 with a message");
    if (succeeded && outcome.unflushed > 0)
        problems.push_back("exit status 0 after a failed flush or close of a written file");
    if ((swept.error == "half" || swept.error == "EINTR") && !succeeded)
        problems.push_back("an interrupted or short transfer was not retried");

    const std::set<std::string> subjects = Subjects(scenario, before, expected);
    const std::string memory = std::string(prefix) + std::string(errorTexts::memoryCouldntBeAllocated);
    for (const std::string& line : lines) {
        // "terminate called" is the C++ runtime's text when a program ends on an uncaught
        // exception, so it never comes from viv itself.
        if (line.find("terminate called") != std::string::npos || !line.starts_with(prefix))
            problems.push_back("a message not of viv's: " + line);
        else if (line != memory && !NamesSubject(line, subjects) &&
                 line.find(Shown(errorTexts::fileWrittenOldCopyLeft)) == std::string::npos)  // CheckFiles checks it
            problems.push_back("a message that names no path or member: " + line);
        CheckCauses(line, before, problems);
    }
    CheckFiles(scenario.target, succeeded, lasting, MayNarrow(swept), SaidBy(outcome), before, expected, after,
               problems);
    // std::unique drops only adjacent repeats, such as the same cause in consecutive lines;
    // repeats further apart stay.
    problems.erase(std::unique(problems.begin(), problems.end()), problems.end());
    // The messages are added only when something is wrong, as context for the problems above.
    if (!problems.empty() && !lines.empty())
        problems.push_back("messages: " + Joined(lines));
    return problems;
}

// The fault-free rerun must exit 0 without messages and leave exactly what the run without faults
// left.
std::vector<std::string> CheckNextRun(const RunOutcome& outcome, const Snapshot& expected, const Snapshot& after,
                                      const std::set<std::string>& kept)
{
    std::vector<std::string> problems;
    if (!outcome.exited || outcome.status != 0 || !outcome.err.empty())
        problems.push_back(Ending(outcome) + ", messages: " + Joined(Lines(outcome.err)));
    std::vector<std::string> leftOver;
    std::set<std::string> paths;
    for (const Snapshot* snapshot : {&expected, &after})
        for (const auto& entry : *snapshot)
            paths.insert(entry.first);
    for (const std::string& path : paths) {
        const Item* good = Find(expected, path);
        const Item* is = Find(after, path);
        // Reported old copies are skipped in any state, since the user was told to remove them.
        if (kept.contains(path))
            continue;
        if (!good)
            leftOver.push_back(path);
        else if (!Same(is, good))
            problems.push_back(path + ": " + Shown(is) + ", expected " + Shown(good));
    }
    if (!leftOver.empty())
        problems.push_back(LeftBehind(leftOver, after));
    return problems;
}
