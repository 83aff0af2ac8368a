// Replacing a file through a temporary one beside it; see replacing_file.h.
// The steps that make the new content durable differ by system: POSIX has
// fsync on the file and on its directory, Windows flushes the file's buffers
// and renames with write-through.
#include "tree/replacing_file.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qortree_internal {

namespace {

#ifdef _WIN32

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

void FlushDirectoryOf(const std::string&) {}

#else

bool FlushToDisk(std::FILE* file) {
  return fsync(fileno(file)) == 0;
}

// The new file is made with the process's default mode; a file it replaces
// keeps its own permission bits (owner-only stays owner-only). A target that
// is not there yet leaves the default.
bool TakeModeOf(const std::string& target, std::FILE* file) {
  struct stat existing {};
  if (stat(target.c_str(), &existing) != 0) return true;
  return fchmod(fileno(file), existing.st_mode & 07777) == 0;
}

bool RenameOver(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

// The rename is an entry of the directory: flushing the directory makes it
// survive a power loss. Best effort: some file systems refuse to flush a
// directory, and the target holds the new content by now either way.
void FlushDirectoryOf(const std::string& target) {
  const std::string::size_type slash = target.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                                           : target.substr(0, slash);
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): open's mode argument is not passed
  const int descriptor = open(directory.c_str(), O_RDONLY);
  if (descriptor < 0) return;
  static_cast<void>(fsync(descriptor));
  static_cast<void>(close(descriptor));
}

#endif

}  // namespace

ReplacingFile::ReplacingFile(const char* target) : target_(target), temporary_(target_ + ".tmp") {}

ReplacingFile::~ReplacingFile() {
  if (committed_) return;
  // An abandoned temporary file: nothing is left to do about a failure to
  // close or remove it.
  if (file_ != nullptr) static_cast<void>(std::fclose(file_));
  static_cast<void>(std::remove(temporary_.c_str()));
}

bool ReplacingFile::Open() {
  file_ = std::fopen(temporary_.c_str(), "wb");
  return file_ != nullptr;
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
  FlushDirectoryOf(target_);
  return true;
}

}  // namespace qortree_internal
