// Mapping a snapshot file for reading; see mapped_file.h.
#include "tree/snapshot/mapped_file.h"

#include <cerrno>
#include <cstdint>
#include <string>

#include "tree/snapshot/system_path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

QORTREE_NAMESPACE_BEGIN

namespace qortree_internal {

namespace {

constexpr std::size_t kMaxHeader = 64;

// Reads the header and the trailer of a file of `fileSize` bytes through
// readAt(to, size, offset) and asks `check` about them: kMapped when it
// accepts them (the file is then worth mapping).
template <class ReadAt>
MappedFile::Outcome CheckEnds(std::uint64_t fileSize, std::size_t headerSize,
                              std::size_t trailerSize, std::size_t minSize,
                              MappedFile::HeaderCheck check, ReadAt readAt) {
  if (fileSize < minSize) return MappedFile::Outcome::kNotAccepted;
  unsigned char header[kMaxHeader];
  unsigned char trailer[kMaxHeader];
  const std::size_t headed =
      fileSize < headerSize ? static_cast<std::size_t>(fileSize) : headerSize;
  const std::size_t trailed =
      fileSize < trailerSize ? static_cast<std::size_t>(fileSize) : trailerSize;
  if (!readAt(header, headed, 0) ||
      !readAt(trailer + trailerSize - trailed, trailed, fileSize - trailed)) {
    return MappedFile::Outcome::kUnreadable;
  }
  return check(header, trailer + trailerSize, fileSize) ? MappedFile::Outcome::kMapped
                                                        : MappedFile::Outcome::kNotAccepted;
}

#ifdef _WIN32

// Closes a handle when it goes.
struct HandleCloser {
  explicit HandleCloser(HANDLE opened) : handle(opened) {}
  HandleCloser(const HandleCloser&) = delete;
  HandleCloser& operator=(const HandleCloser&) = delete;
  HANDLE handle;
  ~HandleCloser() {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) static_cast<void>(CloseHandle(handle));
  }
};

// Reads `size` bytes of the file from `offset` on; false when fewer come.
bool ReadAt(HANDLE file, unsigned char* to, std::size_t size, std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  return ReadFile(file, to, static_cast<DWORD>(size), &got, &at) != 0 && got == size;
}

#else

// Closes a descriptor when it goes.
struct DescriptorCloser {
  explicit DescriptorCloser(int opened) : descriptor(opened) {}
  DescriptorCloser(const DescriptorCloser&) = delete;
  DescriptorCloser& operator=(const DescriptorCloser&) = delete;
  int descriptor;
  ~DescriptorCloser() {
    if (descriptor >= 0) static_cast<void>(close(descriptor));
  }
};

// Reads `size` bytes of the file from `offset` on; false when fewer come.
bool ReadAt(int descriptor, unsigned char* to, std::size_t size, std::uint64_t offset) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t read = pread(descriptor, to + got, size - got, static_cast<off_t>(offset + got));
    if (read < 0 && errno == EINTR) continue;
    if (read <= 0) return false;
    got += static_cast<std::size_t>(read);
  }
  return true;
}

#endif

}  // namespace

#ifdef _WIN32

MappedFile::~MappedFile() {
  if (data_ != nullptr) static_cast<void>(UnmapViewOfFile(data_));
  if (mapping_ != nullptr) static_cast<void>(CloseHandle(mapping_));
}

MappedFile::Outcome MappedFile::Open(const char* path, std::size_t headerSize,
                                     std::size_t trailerSize, std::size_t minSize,
                                     HeaderCheck check) {
  std::wstring wide;
  if (!WidePath(path, wide)) return Outcome::kUnreadable;
  // Others may read the file meanwhile, but not write, cut or remove it.
  const HandleCloser file{CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (file.handle == INVALID_HANDLE_VALUE || GetFileType(file.handle) != FILE_TYPE_DISK) {
    return Outcome::kUnreadable;
  }
  BY_HANDLE_FILE_INFORMATION information;
  LARGE_INTEGER size;
  if (GetFileInformationByHandle(file.handle, &information) == 0 ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      GetFileSizeEx(file.handle, &size) == 0) {
    return Outcome::kUnreadable;
  }
  const std::uint64_t fileSize = static_cast<std::uint64_t>(size.QuadPart);
  const Outcome checked =
      CheckEnds(fileSize, headerSize, trailerSize, minSize, check,
                [&file](unsigned char* to, std::size_t size, std::uint64_t offset) {
                  return ReadAt(file.handle, to, size, offset);
                });
  if (checked != Outcome::kMapped) return checked;
  if (fileSize > SIZE_MAX) return Outcome::kUnreadable;
  mapping_ = CreateFileMappingW(file.handle, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (mapping_ == nullptr) return Outcome::kUnreadable;
  data_ = static_cast<const unsigned char*>(MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0));
  if (data_ == nullptr) return Outcome::kUnreadable;
  size_ = static_cast<std::size_t>(fileSize);
  return Outcome::kMapped;
}

#else

MappedFile::~MappedFile() {
  if (mapping_ != nullptr) static_cast<void>(munmap(mapping_, size_));
}

MappedFile::Outcome MappedFile::Open(const char* path, std::size_t headerSize,
                                     std::size_t trailerSize, std::size_t minSize,
                                     HeaderCheck check) {
  // O_NONBLOCK: a FIFO opened to be refused must not wait for a writer.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): open's mode argument is not passed
  const DescriptorCloser file{open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  struct stat status {};
  if (file.descriptor < 0 || fstat(file.descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    return Outcome::kUnreadable;
  }
  const std::uint64_t fileSize = static_cast<std::uint64_t>(status.st_size);
  const Outcome checked =
      CheckEnds(fileSize, headerSize, trailerSize, minSize, check,
                [&file](unsigned char* to, std::size_t size, std::uint64_t offset) {
                  return ReadAt(file.descriptor, to, size, offset);
                });
  if (checked != Outcome::kMapped) return checked;
  if (fileSize > SIZE_MAX) return Outcome::kUnreadable;
  void* mapped =
      mmap(nullptr, static_cast<std::size_t>(fileSize), PROT_READ, MAP_PRIVATE, file.descriptor, 0);
  if (mapped == MAP_FAILED) return Outcome::kUnreadable;
  // The decoder reads the content front to back.
  static_cast<void>(madvise(mapped, static_cast<std::size_t>(fileSize), MADV_SEQUENTIAL));
  mapping_ = mapped;
  data_ = static_cast<const unsigned char*>(mapped);
  size_ = static_cast<std::size_t>(fileSize);
  return Outcome::kMapped;
}

#endif

}  // namespace qortree_internal

QORTREE_NAMESPACE_END
