// Export macro of the talista container layer.
//
// talista is compiled into the qortree library, so its classes are exported
// exactly as qortree's are: visible from the shared library, dllexport while
// the DLL is built and dllimport where a host uses it, and empty in a static
// library. The header stands on its own so that the container layer compiles
// without anything above it.
//
// The build of the library defines TALISTA_BUILDING when it makes the shared
// library, and hands TALISTA_STATIC_DEFINE to every user of the static one.
//
// TALISTA_NAMESPACE_BEGIN and TALISTA_NAMESPACE_END enclose every declaration
// and definition of the layer: the global namespace, or the namespace that
// TALISTA_NAMESPACE names when the library is built in one (its build hands
// the define to every user, with QORTREE_NAMESPACE).
#ifndef TALISTA_EXPORT_H_
#define TALISTA_EXPORT_H_

#if defined(TALISTA_STATIC_DEFINE)
#define TALISTA_EXPORT
#elif defined(_WIN32) || defined(__CYGWIN__)
#if defined(TALISTA_BUILDING)
#define TALISTA_EXPORT __declspec(dllexport)
#else
#define TALISTA_EXPORT __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define TALISTA_EXPORT __attribute__((visibility("default")))
#else
#define TALISTA_EXPORT
#endif

#if defined(TALISTA_NAMESPACE)
#define TALISTA_NAMESPACE_BEGIN namespace TALISTA_NAMESPACE {
#define TALISTA_NAMESPACE_END }
#else
#define TALISTA_NAMESPACE_BEGIN
#define TALISTA_NAMESPACE_END
#endif

#endif  // TALISTA_EXPORT_H_
