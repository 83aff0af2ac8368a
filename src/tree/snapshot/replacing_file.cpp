// Replacing a file through a temporary one beside it; see replacing_file.h.
// The steps that make the new content durable differ by system: POSIX has
// fsync on the file and on its directory, Windows flushes the file's buffers
// and renames with write-through.
#include "tree/snapshot/replacing_file.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <utility>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

QORTREE_NAMESPACE_BEGIN

namespace qortree_internal {

namespace {

#ifdef _WIN32

unsigned long ProcessNumber() {
  return GetCurrentProcessId();
}

// A new file under `name`, made only if nothing is there; -1 when something
// is (errno EEXIST) or it cannot be made. Made, renamed and removed through
// the same family of calls (the ANSI ones), so that all three steps take the
// same names: a C runtime that makes files through the wide calls accepts
// longer paths than MoveFileExA and DeleteFileA, and a file it made could
// then be neither renamed nor removed.
int CreateExclusively(const std::string& name) {
  const HANDLE handle = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD failure = GetLastError();
    errno = failure == ERROR_FILE_EXISTS || failure == ERROR_ALREADY_EXISTS ? EEXIST : EIO;
    return -1;
  }
  const int descriptor =
      _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (descriptor < 0) {
    static_cast<void>(CloseHandle(handle));
    static_cast<void>(DeleteFileA(name.c_str()));
    errno = EIO;
  }
  return descriptor;
}

void RemoveFile(const std::string& name) {
  static_cast<void>(DeleteFileA(name.c_str()));
}

std::FILE* StreamOn(int descriptor) {
  return _fdopen(descriptor, "wb");
}

void CloseDescriptor(int descriptor) {
  static_cast<void>(_close(descriptor));
}

bool FlushToDisk(std::FILE* file) {
  return _commit(_fileno(file)) == 0;
}

// Access rights on Windows come with the directory (ACL inheritance); there
// is no mode to carry over.
bool TakeModeOf(const std::string&, std::FILE*) {
  return true;
}

bool RenameOver(const std::string& from, const std::string& to) {
  // std::rename does not replace an existing file on Windows.
  return MoveFileExA(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// Windows makes the rename durable with MOVEFILE_WRITE_THROUGH; there is no
// directory to flush.
std::string DirectoryOf(const std::string&) {
  return std::string();
}

void FlushDirectory(const std::string&) {}

#else

unsigned long ProcessNumber() {
  return static_cast<unsigned long>(getpid());
}

// A new file under `name`, made only if nothing is there (not even a
// symbolic link, which is not followed); -1 when something is (errno
// EEXIST) or it cannot be made. The mode is the usual one for a new file,
// narrowed by the process's umask.
int CreateExclusively(const std::string& name) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): open takes its mode as a vararg
  return open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

std::FILE* StreamOn(int descriptor) {
  return fdopen(descriptor, "wb");
}

void RemoveFile(const std::string& name) {
  static_cast<void>(std::remove(name.c_str()));
}

void CloseDescriptor(int descriptor) {
  static_cast<void>(close(descriptor));
}

bool FlushToDisk(std::FILE* file) {
  return fsync(fileno(file)) == 0;
}

// The new file is made with the process's default mode; a regular file it
// replaces keeps its own permission bits (owner-only stays owner-only). A
// target that is not there yet, or that is a link (which is replaced, not
// followed) or anything else, leaves the default.
bool TakeModeOf(const std::string& target, std::FILE* file) {
  struct stat existing {};
  if (lstat(target.c_str(), &existing) != 0 || !S_ISREG(existing.st_mode)) return true;
  return fchmod(fileno(file), existing.st_mode & 07777) == 0;
}

bool RenameOver(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

// The directory that holds `target`.
std::string DirectoryOf(const std::string& target) {
  const std::string::size_type slash = target.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
}

// The rename is an entry of the directory: flushing the directory makes it
// survive a power loss. Best effort: some file systems refuse to flush a
// directory, and the target holds the new content by now either way.
void FlushDirectory(const std::string& directory) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): open's mode argument is not passed
  const int descriptor = open(directory.c_str(), O_RDONLY);
  if (descriptor < 0) return;
  static_cast<void>(fsync(descriptor));
  static_cast<void>(close(descriptor));
}

#endif

// How often Open tries another name when one is taken. Names differ by
// process and by the clock's tick, and the attempt moves the tick on, so a
// second try is already rare; the bound only keeps a directory full of
// look-alikes from stalling a save.
constexpr int kNameAttempts = 16;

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

// What makes a temporary name unlikely to be taken: this process and this
// moment. It need only be likely to be free: the file is made only where
// nothing is, and another name is tried where something is.
std::string UniqueSuffix(int attempt) {
  const std::uint64_t tick =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::string suffix;
  AppendHex(suffix, ProcessNumber());
  suffix += '-';
  AppendHex(suffix, tick + static_cast<std::uint64_t>(attempt));
  return suffix;
}

// `target` up to and including its last path separator: its directory as a
// prefix of names in it, empty for a name in the current directory.
std::string DirectoryPrefixOf(const std::string& target) {
#ifdef _WIN32
  const std::string::size_type separator = target.find_last_of("/\\:");
#else
  const std::string::size_type separator = target.find_last_of('/');
#endif
  return separator == std::string::npos ? std::string() : target.substr(0, separator + 1);
}

// The temporary name for `target`: the target's own name with ".tmp-" and
// the suffix, so that one a crash leaves behind says what it belongs to; or,
// `brief`, a name of bounded length in the same directory, for a target
// whose name leaves no room for the suffix.
std::string TemporaryNameFor(const std::string& target, bool brief, int attempt) {
  std::string name = brief ? DirectoryPrefixOf(target) + ".qortree-" : target + ".tmp-";
  name += UniqueSuffix(attempt);
  return name;
}

}  // namespace

// The directory's name is taken here, with everything else that allocates:
// once the rename has put the new content in place, nothing may fail, or
// the caller would hear of a failure for a file that was written.
ReplacingFile::ReplacingFile(const char* target)
    : target_(target), directory_(DirectoryOf(target_)) {}

ReplacingFile::~ReplacingFile() {
  if (committed_ || temporary_.empty()) return;
  // An abandoned temporary file, ours alone: nothing is left to do about a
  // failure to close or remove it.
  if (file_ != nullptr) static_cast<void>(std::fclose(file_));
  RemoveFile(temporary_);
}

bool ReplacingFile::Open() {
  bool brief = false;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = TemporaryNameFor(target_, brief, attempt);
    const int descriptor = CreateExclusively(name);
    if (descriptor < 0) {
      if (errno == EEXIST) continue;
      // The longer name may be what fails (a target name near the system's
      // limit): the brief one is tried once. Where that fails as well, the
      // directory is what cannot take a new file.
      if (brief) return false;
      brief = true;
      continue;
    }
    // Ours from here on: the destructor removes it unless it is committed.
    // A move, which cannot throw, so that no made file goes unrecorded.
    temporary_ = std::move(name);
    file_ = StreamOn(descriptor);
    if (file_ == nullptr) CloseDescriptor(descriptor);
    return file_ != nullptr;
  }
  return false;
}

bool ReplacingFile::Write(const void* bytes, std::size_t size) {
  return std::fwrite(bytes, 1, size, file_) == size;
}

bool ReplacingFile::Commit() {
  const bool flushed = std::fflush(file_) == 0 && FlushToDisk(file_);
  const bool moded = flushed && TakeModeOf(target_, file_);
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!flushed || !moded || !closed || !RenameOver(temporary_, target_)) return false;
  committed_ = true;
  FlushDirectory(directory_);
  return true;
}

}  // namespace qortree_internal

QORTREE_NAMESPACE_END
