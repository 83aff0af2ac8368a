// A directory of a test's own under the system's temporary directory. Its
// name carries the process's number: builds of this suite that run at the
// same time on one machine (a developer's, CI's) share that directory, and
// a fixed name would let one run remove or overwrite another's files.
#ifndef QORTREE_TESTS_TEST_DIRECTORY_H_
#define QORTREE_TESTS_TEST_DIRECTORY_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace test_directory {

// TempDir()/<name>-<process number>. Only a path: nothing is made.
inline std::filesystem::path Of(const std::string& name) {
#ifdef _WIN32
  const long process = static_cast<long>(_getpid());
#else
  const long process = static_cast<long>(getpid());
#endif
  return std::filesystem::path(::testing::TempDir()) / (name + "-" + std::to_string(process));
}

}  // namespace test_directory

#endif  // QORTREE_TESTS_TEST_DIRECTORY_H_
