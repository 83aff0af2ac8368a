// ReplacingFile: writes a file's new content beside it and puts it in place
// only once all of it is on disk, so that the file under the name holds its
// old content or its new one, never a part of either, also across a crash or
// a power loss.
//
// What may be replaced: a regular file that the caller could open for
// writing (it keeps its owner, group and permission bits: where the owner
// or group cannot be kept, nothing is written), a symbolic link (replaced,
// not followed; the new file has the default mode) or nothing (a new file
// with the default mode). Anything else (a directory, a FIFO, a device
// node) is refused before anything is made.
//
// The new content goes to a file of its own in the target's directory (so
// that the rename stays within one file system), which only its owner may
// read from its creation on. Where the system has unnamed temporary files
// (Linux's O_TMPFILE), it is one, given a name only at Commit, just before
// the rename; elsewhere it is made under a name at once. Either name is the
// target's name with ".tmp-", this process's number in hexadecimal, "-" and
// a tick appended, or, where the target's name leaves no room for that,
// ".qortree-", a hash of the target's name, "-" and the same two numbers.
// Open removes every such file of the same target whose process is gone:
// the next save of a target clears what killed saves left. Commit flushes
// the new file to the disk, gives it its final mode, renames it over the
// target and flushes the directory, so that the rename itself survives a
// power loss. A ReplacingFile destroyed without a successful Commit removes
// its temporary file and leaves the target as it was.
//
// Paths are UTF-8 on every system (converted to the wide calls on Windows).
// Every file and directory is opened close-on-exec (not inherited on
// Windows).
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

  // Checks what stands at the target, removes the temporary files of dead
  // saves of it and makes this one's temporary file. False when the target
  // may not be replaced (see above) or the file cannot be made; nothing of
  // the new content is written then.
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
  // What Open found at the target.
  enum class Standing { kNothing, kLink, kRegular };

  bool Inspect();
  bool MakeTemporary();
  bool NameTemporary();
  int LinkUnnamed(int descriptor, const std::string& name);
  int MakeNamed(const std::string& name);
  void RemoveDeadTemporaries() const;

  std::string target_;
  std::string directory_;  // the target's directory, "." for none
  std::string base_;       // the target's name within it
  // The start of the temporary names of this target: the long form and the
  // brief one (see above).
  std::string longPrefix_;
  std::string briefPrefix_;
  std::string temporary_;  // its name within the directory, empty while it has none
  std::FILE* file_ = nullptr;
  Standing standing_ = Standing::kNothing;
  unsigned long owner_ = 0;  // the regular file's owner and group, to keep (POSIX)
  unsigned long group_ = 0;
  unsigned mode_ = 0;         // the mode the new file gets before the rename (POSIX)
  int directoryHandle_ = -1;  // the directory, open (POSIX)
  bool unnamed_ = false;      // the temporary file has no name yet
  bool committed_ = false;
};

}  // namespace qortree_internal

QORTREE_NAMESPACE_END

#endif  // QORTREE_SRC_TREE_REPLACING_FILE_H_
