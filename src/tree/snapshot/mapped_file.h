// MappedFile: a snapshot file opened for reading, checked before its content
// is touched. Only a regular file is opened (a FIFO, a device node or a
// directory is refused without being read); its header and trailer are read
// alone and handed to a check, and only a file whose header the check accepts is
// mapped into memory, read-only, to be decoded in place: reading it costs
// no copy of the file. The mapping ends with the MappedFile.
//
// A file that another program cuts short while it is mapped would make the
// reads past its new end fault (SIGBUS on POSIX); on Windows the file is
// opened so that nobody may write it meanwhile.
#ifndef QORTREE_SRC_TREE_SNAPSHOT_MAPPED_FILE_H_
#define QORTREE_SRC_TREE_SNAPSHOT_MAPPED_FILE_H_

#include <cstddef>
#include <cstdint>

#include "qortree/export.h"

QORTREE_NAMESPACE_BEGIN

namespace qortree_internal {

class MappedFile {
 public:
  enum class Outcome {
    kMapped,       // Data() and Size() give the whole file
    kUnreadable,   // not there, not a regular file, or not readable
    kNotAccepted,  // the header check refused it
  };
  // Whether a file of `fileSize` bytes that starts with the bytes at
  // `header` (its first headerSize bytes, or all of a shorter file) and
  // ends with the trailerSize bytes before `trailerEnd` (as many as it
  // holds) is worth mapping.
  using HeaderCheck = bool (*)(const unsigned char* header, const unsigned char* trailerEnd,
                               std::uint64_t fileSize);

  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  // Opens `path` (UTF-8) as described above, reading its header and its
  // trailer (its first `headerSize` and last `trailerSize` bytes) for
  // `check`. A file shorter than `minSize` bytes is not accepted.
  // REQUIRES: headerSize, trailerSize <= 64; called once.
  Outcome Open(const char* path, std::size_t headerSize, std::size_t trailerSize,
               std::size_t minSize, HeaderCheck check);

  const unsigned char* Data() const { return data_; }
  std::size_t Size() const { return size_; }

 private:
  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
  // The mapping object's handle (Windows), the mapped pages (POSIX).
  void* mapping_ = nullptr;
};

}  // namespace qortree_internal

QORTREE_NAMESPACE_END

#endif  // QORTREE_SRC_TREE_SNAPSHOT_MAPPED_FILE_H_
