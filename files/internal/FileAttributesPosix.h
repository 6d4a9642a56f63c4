#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// What a file that replaces another takes over from it on POSIX: permission bits, owner,
// group and access ACL.
struct FileAttributes {
    bool ofOldFile = false;  // false: a new file's, mode alone
    mode_t mode = 0;         // permission bits only: set-user-ID and the like are not handed on
    uid_t owner = 0;
    gid_t group = 0;
    std::vector<char> acl;  // the "system.posix_acl_access" value; empty when there is none
};

// The attributes of the file name in folder. Only a missing file is a new one; a name that is
// not a regular file is never replaced (false). False when they cannot be learnt. Where the
// process may not read the ACL (the file cannot be opened for reading), the group and other
// bits are dropped instead; any other failure to read it is false.
bool ReadAttributes(int folder, const std::string& name, FileAttributes& attributes);
enum class AttributesSet { set, ownerNotKept, failed };
// Gives the file fd those attributes, as far as the process may set them, never wider: group
// bits meant for a group it may not set, and group and other bits where the process may not
// set the ACL or the file system keeps none, are dropped. The old file's owner is kept or the
// write refused (ownerNotKept): a file given to the caller would take it from its owner. Where
// the file system refuses modes (FAT), the file keeps the one it has, unless that carries the
// mark or lets group or others read or write more than wanted. failed on any other failure.
// The mode comes last, so a file carries its temporary mark until then.
AttributesSet SetAttributes(int fd, const FileAttributes& attributes);
// Errors of a file system that cannot hold the mode asked for (FAT; macOS and FreeBSD refuse
// the sticky bit on a file with EFTYPE): the file keeps the one it has.
bool ModeRefused(int error);
// The permissions a file made in folder by open(O_CREAT, 0666) gets, as `touch` makes it: under
// the folder's default ACL where it has one (then a new file's ACL mask comes from them), else
// under the umask. False when the default ACL cannot be read.
bool NewFileModeIn(int folder, mode_t& mode);
