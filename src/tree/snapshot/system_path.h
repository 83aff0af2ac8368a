// Paths as the snapshot files take them: UTF-8 on every system. POSIX hands
// the bytes to the system as they are; Windows gets them through its wide
// calls, converted here.
#ifndef QORTREE_SRC_TREE_SNAPSHOT_SYSTEM_PATH_H_
#define QORTREE_SRC_TREE_SNAPSHOT_SYSTEM_PATH_H_

#ifdef _WIN32
#include <windows.h>

#include <string>

#include "qortree/export.h"

QORTREE_NAMESPACE_BEGIN

namespace qortree_internal {

// `path` (UTF-8) as UTF-16 for the wide calls. False for bytes that are not
// UTF-8, which name no file.
inline bool WidePath(const char* path, std::wstring& wide) {
  wide.clear();
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
  if (length <= 0) return false;
  wide.resize(static_cast<std::size_t>(length));
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, &wide[0], length) != length) {
    return false;
  }
  wide.resize(static_cast<std::size_t>(length - 1));  // without the terminating NUL
  return true;
}

}  // namespace qortree_internal

QORTREE_NAMESPACE_END

#endif

#endif  // QORTREE_SRC_TREE_SNAPSHOT_SYSTEM_PATH_H_
