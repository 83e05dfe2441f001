#include "filesave.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/file.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace {

// Links followed before a target counts as a loop, as the system does.
constexpr int kMaxLinkHops = 40;
// The target's name is cut to this in the temporary file's name, so that
// the rest of that name still fits in a file name.
constexpr size_t kMaxTempStem = 200;
// The temporary file of a save of /a/x.txt: /a/.x.txt.harshbloom-XXXXXX,
// six letters or digits. The program's name keeps other programs' files
// (editors, copy tools) out of the stale ones removed.
const char kTempMark[] = ".harshbloom-";
constexpr size_t kTempRandom = 6;
// A temporary file no save holds and at least this old was left by a save
// that was killed.
constexpr time_t kStaleSeconds = 10;

bool fail(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

bool failErrno(std::string* why, int err) {
  return fail(why, strerror(err));
}

// How long a lock another program keeps is waited for, and the pause
// between two tries.
constexpr double kLockWaitSeconds = 2.0;
constexpr long kLockRetryNs = 20 * 1000 * 1000;

std::atomic<void (*)()> s_waitHook{nullptr};

// The end of the lock waits of a KIT_FileWaitBudget of this thread, and
// how many are open (0: each wait has its own bound).
thread_local double t_budgetEnd = 0;
thread_local int t_budgets = 0;

double monotonicSeconds() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Whether a POSIX record lock of another holder covers the file where a
// lock of this kind would meet it (programs that lock with fcntl see
// nothing of flock's locks, nor these of them).
bool recordLockInTheWay(int fd, int how) {
  struct flock fl;
  memset(&fl, 0, sizeof fl);
  fl.l_type = how == LOCK_SH ? F_RDLCK : F_WRLCK;
  fl.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) {
    // Kernels without open-file-description locks: the process-wide test.
    memset(&fl, 0, sizeof fl);
    fl.l_type = how == LOCK_SH ? F_RDLCK : F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (fcntl(fd, F_GETLK, &fl) != 0) return false;
  }
  return fl.l_type != F_UNLCK;
}

// The file a path ends at once symbolic links are followed; the path
// itself when it names nothing yet. False with errno set when a link
// cannot be read or the links loop.
bool followLinks(const std::string& path, std::string& target) {
  target = path;
  for (int hop = 0;; ++hop) {
    struct stat st;
    if (lstat(target.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISLNK(st.st_mode)) return true;
    if (hop == kMaxLinkHops) {
      errno = ELOOP;
      return false;
    }
    std::string link(PATH_MAX, '\0');
    const ssize_t n = readlink(target.c_str(), &link[0], link.size());
    if (n < 0) return false;
    if (n == 0) {
      errno = ENOENT;
      return false;
    }
    if (static_cast<size_t>(n) >= link.size()) {
      errno = ENAMETOOLONG;
      return false;
    }
    link.resize(static_cast<size_t>(n));
    const size_t slash = target.rfind('/');
    if (link[0] == '/' || slash == std::string::npos)
      target = link;
    else
      target = target.substr(0, slash + 1) + link;
  }
}

// A target path split into its folder (with its '/', "" for the current
// one) and the start of its temporary files' names.
struct Place {
  std::string folder;
  std::string tempPrefix;
};

bool placeOf(const std::string& target, Place* place) {
  const size_t slash = target.rfind('/');
  place->folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = target.substr(place->folder.size());
  place->tempPrefix = "." + name.substr(0, kMaxTempStem) + kTempMark;
  return !name.empty();
}

bool isTempRandom(char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
}

std::string randomSuffix() {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::atomic<unsigned> counter{0};
  unsigned long long v;
  if (getrandom(&v, sizeof v, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof v)) {
    // Without the system's random bytes: the process, a count and the clock.
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    v = static_cast<unsigned long long>(getpid()) * 1000003ULL ^
        static_cast<unsigned long long>(now.tv_nsec) ^
        (static_cast<unsigned long long>(counter.fetch_add(1)) << 32);
  }
  std::string s;
  for (size_t i = 0; i < kTempRandom; ++i) {
    s += kChars[v % 62];
    v /= 62;
  }
  return s;
}

int removeStale(const Place& place) {
  DIR* dir = opendir(place.folder.empty() ? "." : place.folder.c_str());
  if (!dir) return 0;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  int removed = 0;
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name.size() != place.tempPrefix.size() + kTempRandom ||
        name.compare(0, place.tempPrefix.size(), place.tempPrefix) != 0)
      continue;
    bool ours = true;
    for (size_t i = place.tempPrefix.size(); i < name.size(); ++i) ours &= isTempRandom(name[i]);
    const std::string path = place.folder + name;
    struct stat st;
    if (!ours || lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
        st.st_mtime + kStaleSeconds > now.tv_sec)
      continue;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    // A save at work holds its file locked; the name must still be the file
    // examined.
    struct stat held;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 && held.st_ino == st.st_ino &&
        held.st_dev == st.st_dev && lstat(path.c_str(), &st) == 0 && held.st_ino == st.st_ino &&
        unlink(path.c_str()) == 0)
      ++removed;
    close(fd);
  }
  closedir(dir);
  return removed;
}

// Writes len bytes from the file's start; *done receives how many went out.
bool writeFully(int fd, const void* data, size_t len, size_t* done) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  for (*done = 0; *done < len;) {
    const ssize_t n = pwrite(fd, p + *done, len - *done, static_cast<off_t>(*done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    *done += static_cast<size_t>(n);
  }
  return true;
}

// fsync, where file systems that cannot sync say so: that is no failure of
// the save. 0 or the error.
int syncFile(int fd) {
  return fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP ? errno : 0;
}

void examine(int fd, struct stat* st) {
  if (st && fstat(fd, st) != 0) memset(st, 0, sizeof *st);
}

// The save into the target itself, when its folder takes no temporary file;
// tempErr is why it did not.
// tempErr is why it did not (0: the file has other names that must see the
// new bytes).
bool saveInPlace(const std::string& target, const void* data, size_t len, int tempErr,
                 std::string* why, struct stat* written) {
  const int fd = open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return failErrno(why, tempErr ? tempErr : errno);
  struct stat st;
  std::string reason;
  if (KIT_LockFileBounded(fd, LOCK_EX) != 0) {
    reason = errno == EWOULDBLOCK ? KIT_kHeldByOther : strerror(errno);
  } else if (fstat(fd, &st) != 0) {
    reason = strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    reason = KIT_NotAFile(st.st_mode);
  } else if (len > 0 && fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(len)) != 0) {
    // Space the file holds already is written over; more must be had first.
    if (errno != EOPNOTSUPP && errno != ENOSYS)
      reason = strerror(errno);
    else if (static_cast<off_t>(len) > st.st_size)
      reason =
          "the folder takes no new file, and the file system cannot reserve the space to "
          "write a longer one in place";
  }
  if (reason.empty()) {
    // Once a byte is written or the file is cut, the old contents are gone.
    size_t done;
    int err = writeFully(fd, data, len, &done) ? 0 : errno;
    bool touched = done > 0;
    if (!err) err = ftruncate(fd, static_cast<off_t>(len)) == 0 ? 0 : errno;
    touched |= !err;
    if (!err) err = syncFile(fd);
    if (!err)
      examine(fd, written);
    else if (!touched)
      reason = strerror(err);
    else
      reason = std::string(strerror(err)) +
               "; the file was being written in place and may now be incomplete";
  }
  close(fd);
  return reason.empty() || fail(why, reason);
}

// Gives the new file the owner, group and mode of the one it replaces.
// False when the saver may not (another user's file, or a group the saver
// is not in): only a save in place then keeps them.
bool takeOwnerAndMode(int fd, const struct stat& old) {
  struct stat made;
  if (fstat(fd, &made) != 0) return false;
  if (made.st_uid != old.st_uid || made.st_gid != old.st_gid) {
    const uid_t uid = made.st_uid == old.st_uid ? static_cast<uid_t>(-1) : old.st_uid;
    const gid_t gid = made.st_gid == old.st_gid ? static_cast<gid_t>(-1) : old.st_gid;
    if (fchown(fd, uid, gid) != 0) return false;
  }
  // After the owner: a change of owner clears the set-id bits.
  return fchmod(fd, old.st_mode & 07777) == 0;
}

// A new file that a saver who may give files away (root) makes in a folder
// of another user is that user's, as the folder's other files are: run as
// root once, the program leaves the user nothing they cannot write.
void giveNewFileToFolderOwner(int fd, const std::string& folder) {
  struct stat st;
  if (geteuid() != 0 || stat(folder.empty() ? "." : folder.c_str(), &st) != 0 || st.st_uid == 0)
    return;
  if (fchown(fd, st.st_uid, st.st_gid) != 0) return;  // kept as the saver's
}

// Whether the user may not write the file: no permission, or no write bit
// for anyone (which a user allowed everything would otherwise pass over).
bool readOnly(const std::string& target, const struct stat& st) {
  if ((st.st_mode & 0222) == 0) return true;
  return access(target.c_str(), W_OK) != 0 && (errno == EACCES || errno == EPERM);
}

}  // namespace

const char KIT_kHeldByOther[] = "another program holds the file locked";

void KIT_SetFileWaitHook(void (*hook)()) { s_waitHook = hook; }

KIT_FileWaitBudget::KIT_FileWaitBudget() {
  if (t_budgets++ == 0) t_budgetEnd = monotonicSeconds() + kLockWaitSeconds;
}

KIT_FileWaitBudget::~KIT_FileWaitBudget() { --t_budgets; }

int KIT_LockFileBounded(int fd, int how) {
  const double end = t_budgets ? t_budgetEnd : monotonicSeconds() + kLockWaitSeconds;
  for (;;) {
    if (flock(fd, how | LOCK_NB) == 0) {
      if (!recordLockInTheWay(fd, how)) return 0;
      flock(fd, LOCK_UN);
    } else if (errno != EWOULDBLOCK && errno != EINTR) {
      return -1;
    }
    if (monotonicSeconds() >= end) {
      errno = EWOULDBLOCK;
      return -1;
    }
    if (void (*hook)() = s_waitHook.load()) hook();
    struct timespec pause = {0, kLockRetryNs};
    nanosleep(&pause, nullptr);
  }
}

std::string KIT_NotAFile(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a folder, not a file";
  if (S_ISFIFO(mode)) return "it is a named pipe, not a file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a file";
  if (S_ISSOCK(mode)) return "it is a socket, not a file";
  return "it is not a regular file";
}

int KIT_OpenRegularFile(const char* path, struct stat* st, std::string* why) {
  const int fd = path && *path ? open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY) : -1;
  if (fd < 0 && path && *path && errno != ENOENT && stat(path, st) == 0 && !S_ISREG(st->st_mode)) {
    // What cannot even be opened (a socket) is named for what it is.
    fail(why, KIT_NotAFile(st->st_mode));
    errno = S_ISDIR(st->st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  if (fd < 0 || fstat(fd, st) != 0) {
    const int err = fd < 0 && !(path && *path) ? ENOENT : errno;
    if (fd >= 0) close(fd);
    failErrno(why, err);
    errno = err;
    return -1;
  }
  if (S_ISREG(st->st_mode)) return fd;
  close(fd);
  fail(why, KIT_NotAFile(st->st_mode));
  errno = S_ISDIR(st->st_mode) ? EISDIR : EINVAL;
  return -1;
}

int KIT_RemoveStaleSaveFiles(const std::string& path) {
  std::string target;
  Place place;
  if (path.empty() || !followLinks(path, target) || !placeOf(target, &place)) return 0;
  return removeStale(place);
}

bool KIT_SaveFileWhole(const std::string& path, const void* data, size_t len, std::string* why,
                       struct stat* written) {
  if (path.empty() || path.find('\0') != std::string::npos) return failErrno(why, ENOENT);
  std::string target;
  if (!followLinks(path, target)) return failErrno(why, errno);

  struct stat st;
  const bool exists = stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) return fail(why, KIT_NotAFile(st.st_mode));
  if (exists && readOnly(target, st)) return fail(why, "it is read-only");
  Place place;
  if (!placeOf(target, &place)) return failErrno(why, EISDIR);
  removeStale(place);
  // A rename would give one name the new bytes and leave the others the old.
  if (exists && st.st_nlink > 1) return saveInPlace(target, data, len, 0, why, written);

  // Created here, the new file takes the mode a plain create gives (the
  // process's umask and the folder's default rules apply).
  std::string temp;
  int fd = -1;
  int tempErr = EEXIST;
  for (int attempt = 0; attempt < 100 && fd < 0 && tempErr == EEXIST; ++attempt) {
    temp = place.folder + place.tempPrefix + randomSuffix();
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) tempErr = errno;
  }
  if (fd < 0) {
    if (exists && tempErr != EEXIST) return saveInPlace(target, data, len, tempErr, why, written);
    return failErrno(why, tempErr);
  }
  // A replaced file keeps its owner, group and mode; where the new one
  // cannot have them, the file is written in place instead, which keeps
  // them all.
  if (exists && !takeOwnerAndMode(fd, st)) {
    close(fd);
    unlink(temp.c_str());
    return saveInPlace(target, data, len, 0, why, written);
  }
  if (!exists) giveNewFileToFolderOwner(fd, place.folder);
  // Held until the rename: a file being written is never taken for one left
  // by a killed save (which only tries, and only on old files: no wait).
  KIT_LockFileBounded(fd, LOCK_EX);

  int err = 0;
  std::string reason;
  size_t done;
  if (!writeFully(fd, data, len, &done)) err = errno;
  if (!err) err = syncFile(fd);
  if (!err) examine(fd, written);
  if (!err) {
    // Saves of the target, in place or by rename, and readers that lock it
    // take their turns; a lock another program keeps ends the save.
    const int old = open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (old >= 0 && KIT_LockFileBounded(old, LOCK_EX) != 0) {
      err = errno;
      if (err == EWOULDBLOCK) reason = KIT_kHeldByOther;
    } else if (rename(temp.c_str(), target.c_str()) != 0) {
      err = errno;
    }
    if (old >= 0) close(old);
  }
  if (err) unlink(temp.c_str());
  close(fd);
  // A folder that refuses to let the name be replaced (a sticky folder, a
  // file mounted over) still lets a writable file be written in place.
  if (exists && reason.empty() && (err == EPERM || err == EACCES || err == EBUSY))
    return saveInPlace(target, data, len, 0, why, written);
  if (err) return reason.empty() ? failErrno(why, err) : fail(why, reason);
  // The new name reaches the disk with the folder.
  const int dir =
      open(place.folder.empty() ? "." : place.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)fsync(dir);
    close(dir);
  }
  return true;
}

bool KIT_IsReadOnlyTarget(const std::string& path) {
  std::string target;
  struct stat st;
  if (path.empty() || !followLinks(path, target) || stat(target.c_str(), &st) != 0) return false;
  return S_ISREG(st.st_mode) && readOnly(target, st);
}
