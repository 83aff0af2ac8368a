// ReplacingFile: writes a file's new content beside it and puts it in place
// only once all of it is on disk, so that the file under the name holds its
// old content or its new one, never a part of either, also across a crash or
// a power loss.
//
// The new content goes to a file of its own beside the target (the same
// directory, so that the rename stays within one file system): the target's
// name with ".tmp-" and a suffix unique to this writer appended (or, where
// the name leaves no room for that, ".qortree-" and the suffix), made only
// where no file or link is, so that two saves to one name never write into
// one temporary file and none writes through a link it finds. Commit
// flushes it to the disk, gives it the access mode of the regular file it
// replaces (a private project file stays private), renames it over the
// target and flushes the directory, so that the rename itself survives a
// power loss.
// A ReplacingFile destroyed without a successful Commit removes the
// temporary file and leaves the target as it was.
#ifndef QORTREE_SRC_TREE_REPLACING_FILE_H_
#define QORTREE_SRC_TREE_REPLACING_FILE_H_

#include <cstddef>
#include <cstdio>
#include <string>

#include "qortree/export.h"

QORTREE_NAMESPACE_BEGIN

namespace qortree_internal {

class ReplacingFile {
 public:
  explicit ReplacingFile(const char* target);
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  // Closes and removes the temporary file unless Commit succeeded.
  ~ReplacingFile();

  // Creates the temporary file under a name nothing else has. False when it
  // cannot.
  bool Open();
  // Appends `size` bytes. False when they could not all be written.
  // REQUIRES: Open succeeded and Commit was not called.
  bool Write(const void* bytes, std::size_t size);
  // Puts the new content in place as described above. False when any step
  // up to the rename fails; the target is then as it was. A failure to flush
  // the directory afterwards (which some file systems do not support) is not
  // one: the target already holds the new content.
  // REQUIRES: Open succeeded; called once.
  bool Commit();

 private:
  std::string target_;
  std::string directory_;  // the target's, to flush after the rename (POSIX)
  std::string temporary_;  // empty until Open has made the file
  std::FILE* file_ = nullptr;
  bool committed_ = false;
};

}  // namespace qortree_internal

QORTREE_NAMESPACE_END

#endif  // QORTREE_SRC_TREE_REPLACING_FILE_H_
