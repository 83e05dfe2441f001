#pragma once

// Whole-file reads and saves for every file the program keeps (settings,
// programs, curves): one way of doing them, so that every writer is as safe
// as the others.

#include <sys/stat.h>

#include <cstddef>
#include <string>

// What a file mode names when it is not a regular file, as a phrase ("it is
// a named pipe, not a file").
std::string KIT_NotAFile(mode_t mode);

// Opens a file for reading without waiting (a named pipe or a device never
// blocks) and checks it on the opened descriptor, so that a name swapped
// between a check and the read cannot slip through. The descriptor of a
// regular file, with *st filled in; -1 otherwise, with *why saying why (the
// system's text, or KIT_NotAFile's) and errno set (EISDIR for a folder).
int KIT_OpenRegularFile(const char* path, struct stat* st, std::string* why);

// Takes an flock lock of an open file (LOCK_SH or LOCK_EX) where no other
// program holds one, nor a POSIX record lock, that stands in its way. A
// lock another program keeps is waited for at most about two seconds, with
// tries that never block; the wait hook runs between them. 0 once held; -1
// otherwise, with errno EWOULDBLOCK when another program kept its lock.
int KIT_LockFileBounded(int fd, int how);

// While one lives, every lock wait of its thread (KIT_LockFileBounded)
// shares one bound of about two seconds: a file read anew and then saved
// (a save right after a failed one) waits for another program's lock once,
// not once for the read and again for the save. They nest: the outermost
// sets the bound.
class KIT_FileWaitBudget {
public:
  KIT_FileWaitBudget();
  ~KIT_FileWaitBudget();
  KIT_FileWaitBudget(const KIT_FileWaitBudget&) = delete;
  KIT_FileWaitBudget& operator=(const KIT_FileWaitBudget&) = delete;
};

// What a save or read says of a file another program kept locked.
extern const char KIT_kHeldByOther[];  // "another program holds the file locked"

// Runs between the tries of a lock wait on the thread that waits (null:
// nothing), so that a program's window can go on drawing meanwhile. It must
// not read or save files itself.
void KIT_SetFileWaitHook(void (*hook)());

// Puts len bytes into path whole or not at all. Symbolic links are
// followed (also to a file not there yet): the link stays, the file it ends
// at takes the bytes. The bytes go to a temporary file of this save's own
// beside the target, held locked while it is written; it is flushed to disk
// and renamed over the target under an exclusive lock of the target, and
// the folder is flushed after. A failure leaves the target as it was and
// nothing else behind.
//
// When the folder takes no new file but the target is a writable file, the
// bytes are written into it in place: the space is reserved first (where
// the file system cannot reserve, a longer content is refused), then under
// an exclusive lock they are written, the file is cut to their length and
// flushed. A failure before the first byte is written leaves the file whole;
// a later one (a failing disk) is said to have left it incomplete.
//
// A file with more than one name (hard links) is always saved in place, so
// that every name shows the new bytes. A file its user may not write (no
// write permission, or no write bit at all) is never replaced: the save
// says it is read-only. A lock another program keeps on the target ends
// the save after about two seconds (KIT_LockFileBounded), the target whole.
//
// A replaced file keeps its owner, group and mode: the new file takes them
// before the rename where the saver may give them (its own file, root's
// save); otherwise (another user's writable file, a group the saver is not
// in) it is saved in place. So is a writable file whose name the folder
// will not let be replaced (a sticky folder of another user's). A new file
// gets the mode a plain create gives; root's new file in a folder of
// another user belongs to that user and the folder's group.
//
// Temporary files that earlier saves of the same target left when they were
// killed (this save's naming only, no one holding them, some seconds old,
// of this user) are removed first. A folder or another special file as
// the target is refused. False, with *why (when given) saying why, when the
// bytes are not in the file; *written (when given) receives the state of
// the file written (all 0 when it cannot be examined).
bool KIT_SaveFileWhole(const std::string& path, const void* data, size_t len, std::string* why,
                       struct stat* written = nullptr);

// Removes what KIT_SaveFileWhole removes before it saves: the temporary
// files killed saves of this path left. The number removed.
int KIT_RemoveStaleSaveFiles(const std::string& path);

// Whether KIT_SaveFileWhole would refuse to replace the file at path (links
// followed) because it is read-only; false where there is no such file. A
// file panel asks it before it asks whether to replace the file.
bool KIT_IsReadOnlyTarget(const std::string& path);
