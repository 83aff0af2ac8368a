// Replacing a file through a temporary one beside it; see replacing_file.h.
// The steps that make the new content durable differ by system: POSIX has
// fsync on the file and on its directory, and every name is taken relative
// to the open directory (so that a target name near the system's path limit
// still gets a temporary name); Windows flushes the file's buffers and
// renames with write-through.
#include "tree/snapshot/replacing_file.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <utility>

#include "tree/snapshot/system_path.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

QORTREE_NAMESPACE_BEGIN

namespace qortree_internal {

namespace {

// How often a temporary name is tried when one is taken. Names differ by
// process and by the clock's tick, and the attempt moves the tick on, so a
// second try is already rare; the bound only keeps a directory full of
// look-alikes from stalling a save.
constexpr int kNameAttempts = 16;
// The longest name of one directory entry the systems take.
constexpr std::size_t kMaxNameLength = 255;
// The longest suffix a temporary name gets after its prefix: a process
// number and a tick of 16 hexadecimal digits each, "-" between them.
constexpr std::size_t kMaxSuffixLength = 16 + 1 + 16;

// Appends `value` to `to` in lower-case hexadecimal digits.
void AppendHex(std::string& to, std::uint64_t value) {
  const char* const digits = "0123456789abcdef";
  char text[16];
  int length = 0;
  do {
    text[length++] = digits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  while (length > 0) to += text[--length];
}

// FNV-1a over the bytes of `text`: ties a brief temporary name to its
// target's name.
std::uint64_t NameHash(const std::string& text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return hash;
}

// The process number a temporary name carries after `prefix`: the hex
// digits up to a "-" that has more after it. False for a name of another
// form.
bool ProcessOfName(const char* name, const std::string& prefix, std::uint64_t& process) {
  if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) return false;
  const char* at = name + prefix.size();
  process = 0;
  int digits = 0;
  for (; *at != '-'; ++at, ++digits) {
    const char c = *at;
    const int value = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (value < 0 || digits == 16) return false;
    process = process << 4 | static_cast<std::uint64_t>(value);
  }
  return digits != 0 && at[1] != '\0';
}

#ifdef _WIN32

std::uint64_t ProcessNumber() {
  return GetCurrentProcessId();
}

// Whether the process `number` still runs. One that cannot be asked
// (another user's, say) counts as running.
bool ProcessRuns(std::uint64_t number) {
  if (number > 0xFFFFFFFFu) return false;
  const HANDLE process =
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(number));
  if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
  DWORD code = 0;
  const bool runs = GetExitCodeProcess(process, &code) == 0 || code == STILL_ACTIVE;
  static_cast<void>(CloseHandle(process));
  return runs;
}

std::wstring Wide(const std::string& path) {
  std::wstring wide;
  static_cast<void>(WidePath(path.c_str(), wide));
  return wide;
}

#else

std::uint64_t ProcessNumber() {
  return static_cast<std::uint64_t>(getpid());
}

// Whether the process `number` still runs. One that cannot be signalled
// (another user's) runs; only one the system does not know is gone.
bool ProcessRuns(std::uint64_t number) {
  const pid_t process = static_cast<pid_t>(number);
  if (process <= 0 || static_cast<std::uint64_t>(process) != number) return false;
  return kill(process, 0) == 0 || errno != ESRCH;
}

#endif

// A temporary name after `prefix`: this process's number and a tick (moved
// on by `attempt`), in hexadecimal.
std::string TemporaryName(const std::string& prefix, int attempt) {
  std::string name = prefix;
  AppendHex(name, ProcessNumber());
  name += '-';
  AppendHex(name, static_cast<std::uint64_t>(
                      std::chrono::steady_clock::now().time_since_epoch().count()) +
                      static_cast<std::uint64_t>(attempt));
  return name;
}

}  // namespace

// The names are taken here, with everything else that allocates: once the
// rename has put the new content in place, nothing may fail, or the caller
// would hear of a failure for a file that was written.
ReplacingFile::ReplacingFile(const char* target) : target_(target) {
#ifdef _WIN32
  const std::string::size_type separator = target_.find_last_of("/\\:");
#else
  const std::string::size_type separator = target_.find_last_of('/');
#endif
  if (separator == std::string::npos) {
    base_ = target_;
  } else {
    // On Windows the directory is kept as a prefix of names in it.
#ifdef _WIN32
    directory_ = target_.substr(0, separator + 1);
#else
    directory_ = separator == 0 ? "/" : target_.substr(0, separator);
#endif
    base_ = target_.substr(separator + 1);
  }
#ifndef _WIN32
  // assign(count, char), not "=": g++ 12 at -O3 in C++20 reports a false
  // overlap (-Wrestrict) for the assignment of a one-letter literal here.
  if (directory_.empty()) directory_.assign(1, '.');
#endif
  longPrefix_ = base_ + ".tmp-";
  briefPrefix_ = ".qortree-";
  AppendHex(briefPrefix_, NameHash(base_));
  briefPrefix_ += '-';
}

#ifdef _WIN32

// Windows: the names are full paths for the wide calls; rights come with
// the directory (ACL inheritance), so there is no owner or mode to carry
// over.

ReplacingFile::~ReplacingFile() {
  if (file_ != nullptr) static_cast<void>(std::fclose(file_));
  if (!committed_ && !temporary_.empty()) {
    static_cast<void>(DeleteFileW(Wide(directory_ + temporary_).c_str()));
  }
}

// A regular file the caller can open for writing, a link, or nothing.
bool ReplacingFile::Inspect() {
  std::wstring wide;
  if (base_.empty() || !WidePath(target_.c_str(), wide)) return false;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    standing_ = Standing::kNothing;
    return GetLastError() == ERROR_FILE_NOT_FOUND;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    standing_ = Standing::kLink;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) return false;
  const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool disk = GetFileType(handle) == FILE_TYPE_DISK;
  static_cast<void>(CloseHandle(handle));
  standing_ = Standing::kRegular;
  return disk;
}

void ReplacingFile::RemoveDeadTemporaries() const {
  for (const std::string* prefix : {&longPrefix_, &briefPrefix_}) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(Wide(directory_ + *prefix + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) continue;
    do {
      char name[4 * MAX_PATH];
      if (WideCharToMultiByte(CP_UTF8, 0, found.cFileName, -1, name, sizeof name, nullptr,
                              nullptr) == 0) {
        continue;
      }
      std::uint64_t process = 0;
      if (ProcessOfName(name, *prefix, process) && !ProcessRuns(process)) {
        static_cast<void>(DeleteFileW(Wide(directory_ + name).c_str()));
      }
    } while (FindNextFileW(search, &found) != 0);
    static_cast<void>(FindClose(search));
  }
}

bool ReplacingFile::MakeTemporary() {
  const bool brief = longPrefix_.size() + kMaxSuffixLength > kMaxNameLength;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = TemporaryName(brief ? briefPrefix_ : longPrefix_, attempt);
    const HANDLE handle = CreateFileW(Wide(directory_ + name).c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD failure = GetLastError();
      if (failure == ERROR_FILE_EXISTS || failure == ERROR_ALREADY_EXISTS) continue;
      return false;
    }
    temporary_ = std::move(name);
    const int descriptor =
        _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
      static_cast<void>(CloseHandle(handle));
      return false;
    }
    file_ = _fdopen(descriptor, "wb");
    if (file_ == nullptr) static_cast<void>(_close(descriptor));
    return file_ != nullptr;
  }
  return false;
}

bool ReplacingFile::Open() {
  if (!Inspect()) return false;
  RemoveDeadTemporaries();
  return MakeTemporary();
}

bool ReplacingFile::Commit() {
  const bool flushed = std::fflush(file_) == 0 && _commit(_fileno(file_)) == 0;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!flushed || !closed) return false;
  // What stands at the target may have changed since Open: a directory or
  // a device put there meanwhile is still not replaced.
  const DWORD attributes = GetFileAttributesW(Wide(target_).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return false;
  }
  // std::rename does not replace an existing file on Windows.
  if (MoveFileExW(Wide(directory_ + temporary_).c_str(), Wide(target_).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
    return false;
  }
  committed_ = true;
  return true;
}

#else

ReplacingFile::~ReplacingFile() {
  if (file_ != nullptr) static_cast<void>(std::fclose(file_));
  if (!committed_ && !temporary_.empty()) {
    static_cast<void>(unlinkat(directoryHandle_, temporary_.c_str(), 0));
  }
  if (directoryHandle_ >= 0) static_cast<void>(close(directoryHandle_));
}

// A regular file the caller can open for writing (opened to find out, and
// closed again unchanged), a link, or nothing; its owner, group and mode
// are kept for the new file.
bool ReplacingFile::Inspect() {
  struct stat existing {};
  if (fstatat(directoryHandle_, base_.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0) {
    standing_ = Standing::kNothing;
    return errno == ENOENT;
  }
  if (S_ISLNK(existing.st_mode)) {
    standing_ = Standing::kLink;
    return true;
  }
  if (!S_ISREG(existing.st_mode)) return false;
  // O_NONBLOCK and O_NOCTTY in case the regular file was replaced by
  // something else since fstatat: opening that must neither wait nor take
  // a terminal.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): openat's mode argument is not passed
  const int probe = openat(directoryHandle_, base_.c_str(),
                           O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (probe < 0) return false;
  struct stat opened {};
  const bool same = fstat(probe, &opened) == 0 && S_ISREG(opened.st_mode) &&
                    opened.st_dev == existing.st_dev && opened.st_ino == existing.st_ino;
  static_cast<void>(close(probe));
  if (!same) return false;
  standing_ = Standing::kRegular;
  owner_ = existing.st_uid;
  group_ = existing.st_gid;
  mode_ = existing.st_mode & 07777;
  return true;
}

// Removes the temporary files of this target whose process is gone. Best
// effort: what cannot be listed or removed stays.
void ReplacingFile::RemoveDeadTemporaries() const {
  const int listing = fcntl(directoryHandle_, F_DUPFD_CLOEXEC, 0);
  if (listing < 0) return;
  DIR* directory = fdopendir(listing);
  if (directory == nullptr) {
    static_cast<void>(close(listing));
    return;
  }
  while (const dirent* entry = readdir(directory)) {
    for (const std::string* prefix : {&longPrefix_, &briefPrefix_}) {
      std::uint64_t process = 0;
      if (ProcessOfName(entry->d_name, *prefix, process) && !ProcessRuns(process)) {
        // A directory is the mode probe of a save killed meanwhile.
        if (unlinkat(directoryHandle_, entry->d_name, 0) != 0 && errno == EISDIR) {
          static_cast<void>(unlinkat(directoryHandle_, entry->d_name, AT_REMOVEDIR));
        }
      }
    }
  }
  static_cast<void>(closedir(directory));
}

// Gives the unnamed temporary file `name` in the directory: 0, or -1 with
// errno. Linking a descriptor by itself needs a privilege; the name under
// /proc does not, where /proc is there.
int ReplacingFile::LinkUnnamed(int descriptor, const std::string& name) {
  int made = linkat(descriptor, "", directoryHandle_, name.c_str(), AT_EMPTY_PATH);
  if (made != 0 && errno != EEXIST) {
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    made = linkat(AT_FDCWD, self.c_str(), directoryHandle_, name.c_str(), AT_SYMLINK_FOLLOW);
  }
  if (made == 0) unnamed_ = false;
  return made;
}

// Makes the temporary file under `name`, private: its descriptor, or -1
// with errno.
int ReplacingFile::MakeNamed(const std::string& name) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): openat takes its mode as a vararg
  const int made = openat(directoryHandle_, name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (made >= 0) {
    file_ = fdopen(made, "wb");
    if (file_ == nullptr) static_cast<void>(close(made));
  }
  return made;
}

// A name of this save's own for the temporary file, made only where no file
// or link is: as the file itself (named) or as a link to the unnamed one.
bool ReplacingFile::NameTemporary() {
  bool brief = longPrefix_.size() + kMaxSuffixLength > kMaxNameLength;
  const int descriptor = unnamed_ ? fileno(file_) : -1;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = TemporaryName(brief ? briefPrefix_ : longPrefix_, attempt);
    const int made = unnamed_ ? LinkUnnamed(descriptor, name) : MakeNamed(name);
    if (made < 0 && errno == EEXIST) continue;
    // A file system whose names are shorter than most takes the brief one.
    if (made < 0 && errno == ENAMETOOLONG && !brief) {
      brief = true;
      continue;
    }
    if (made < 0) return false;
    // Ours from here on: the destructor removes it unless it is committed.
    temporary_ = std::move(name);
    return file_ != nullptr;
  }
  return false;
}

// The temporary file, private from its creation on; mode_ gets the mode the
// new file ends with. A file made without a name starts with the mode the
// system gives new files here (0666 narrowed by the umask, as a new target
// gets) and is made private before any byte goes in: nobody can open a file
// without a name meanwhile. A named one is made private at once; the
// system's default mode is then learnt from an empty directory made and
// removed beside it.
bool ReplacingFile::MakeTemporary() {
  struct stat made {};
#ifdef O_TMPFILE
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): openat takes its mode as a vararg
  const int unnamed = openat(directoryHandle_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (unnamed >= 0) {
    file_ = fdopen(unnamed, "wb");
    if (file_ == nullptr) {
      static_cast<void>(close(unnamed));
      return false;
    }
    unnamed_ = true;
    if (fstat(unnamed, &made) != 0 || fchmod(unnamed, 0600) != 0) return false;
  }
#endif
  if (!unnamed_) {
    if (!NameTemporary()) return false;
    // A directory cannot hand anybody a byte of content; its mode comes
    // from the same umask (less the search bits a file does not get).
    const std::string probe = temporary_ + "-m";
    made.st_mode = 0600;
    if (mkdirat(directoryHandle_, probe.c_str(), 0777) == 0) {
      if (fstatat(directoryHandle_, probe.c_str(), &made, AT_SYMLINK_NOFOLLOW) == 0) {
        made.st_mode &= 0666;
      }
      static_cast<void>(unlinkat(directoryHandle_, probe.c_str(), AT_REMOVEDIR));
    }
  }
  if (standing_ != Standing::kRegular) {
    mode_ = made.st_mode & 0777;
    return true;
  }
  // The replaced file's owner and group, or nothing: a file of another
  // owner or group becomes the saver's only where the saver may not hand it
  // back, and that is refused.
  struct stat now {};
  if (fstat(fileno(file_), &now) != 0) return false;
  return (now.st_uid == owner_ && now.st_gid == group_) ||
         fchown(fileno(file_), static_cast<uid_t>(owner_), static_cast<gid_t>(group_)) == 0;
}

bool ReplacingFile::Open() {
  if (base_.empty() || base_ == "." || base_ == "..") return false;
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): open's mode argument is not passed
  directoryHandle_ = open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directoryHandle_ < 0 || !Inspect()) return false;
  RemoveDeadTemporaries();
  return MakeTemporary();
}

bool ReplacingFile::Commit() {
  const int descriptor = fileno(file_);
  const bool flushed = std::fflush(file_) == 0 && fsync(descriptor) == 0;
  // The final mode, after the owner (fchown may clear set-id bits).
  const bool ready = flushed && fchmod(descriptor, static_cast<mode_t>(mode_)) == 0 &&
                     (!unnamed_ || NameTemporary());
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!ready || !closed) return false;
  // What stands at the target may have changed since Open: a FIFO or a
  // directory put there meanwhile is still not replaced.
  struct stat existing {};
  if (fstatat(directoryHandle_, base_.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
      !S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode)) {
    return false;
  }
  if (renameat(directoryHandle_, temporary_.c_str(), directoryHandle_, base_.c_str()) != 0) {
    return false;
  }
  committed_ = true;
  // The rename is an entry of the directory: flushing the directory makes
  // it survive a power loss. Best effort: some file systems refuse to flush
  // a directory, and the target holds the new content by now either way.
  static_cast<void>(fsync(directoryHandle_));
  return true;
}

#endif

bool ReplacingFile::Write(const void* bytes, std::size_t size) {
  return std::fwrite(bytes, 1, size, file_) == size;
}

}  // namespace qortree_internal

QORTREE_NAMESPACE_END
