// Read before every source of the tests, the examples and the benchmarks when
// the library is built in a namespace of its own (QORTREE_NAMESPACE): they
// name the library's classes and functions as a host of the global form does,
// and this brings them into view. Without the option it is empty.
#ifndef QORTREE_TESTS_USING_LIBRARY_NAMESPACE_H_
#define QORTREE_TESTS_USING_LIBRARY_NAMESPACE_H_

#include "qortree/export.h"
#include "talista/export.h"

#if defined(QORTREE_NAMESPACE)
QORTREE_NAMESPACE_BEGIN
QORTREE_NAMESPACE_END
using namespace QORTREE_NAMESPACE;  // NOLINT(google-build-using-namespace): the tests' view
#endif
#if defined(TALISTA_NAMESPACE)
TALISTA_NAMESPACE_BEGIN
TALISTA_NAMESPACE_END
using namespace TALISTA_NAMESPACE;  // NOLINT(google-build-using-namespace): the tests' view
#endif

#endif  // QORTREE_TESTS_USING_LIBRARY_NAMESPACE_H_
