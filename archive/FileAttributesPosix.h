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
// not a regular file is replaced as a new file is. False when they cannot be learnt. Where the
// process may not read the ACL (the file cannot be opened for reading), the group and other
// bits are dropped instead; any other failure to read it is false.
bool ReadAttributes(int folder, const std::string& name, FileAttributes& attributes);
// Gives the file fd those attributes, as far as the process may set them, never wider: group
// bits meant for a group it may not set, and group and other bits where the process may not
// set the ACL or the file system keeps none, are dropped. False on any other failure. The
// mode comes last, so a file carries its temporary mark until then.
bool SetAttributes(int fd, const FileAttributes& attributes);
// The process's umask.
mode_t CurrentUmask();
