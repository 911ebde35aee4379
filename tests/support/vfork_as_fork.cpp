// Linked into the tests of the ThreadSanitizer build alone (QUILLORY_SANITIZE_THREADS).
//
// QProcess starts a program through clone() with CLONE_VM | CLONE_VFORK: the child runs in the test's
// own memory until it execs. GCC 12's ThreadSanitizer intercepts clone() and does a fork's bookkeeping
// in the child, which under CLONE_VM is done on the parent's own thread state: from the first process
// a test starts (every peer), the runtime no longer sees the main thread's locks, and reports every
// access the main thread makes under a lock that another thread shares as a race. Without those two
// flags the child is an ordinary copy, which the runtime handles as it handles fork(); Qt only reads
// the child's start from a pipe, so nothing else changes for the test.
#include <cstdarg>
#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

extern "C" int clone(int (*function)(void*), void* stack, int flags, void* argument, ...) noexcept
{
    va_list rest;
    va_start(rest, argument);
    auto* parentTid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    auto* childTid = va_arg(rest, pid_t*);
    va_end(rest);
    // The next clone() is the runtime's, which calls the C library's.
    using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
    static const auto next = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    if ((flags & CLONE_VM) != 0 && (flags & CLONE_VFORK) != 0)
        flags &= ~(CLONE_VM | CLONE_VFORK);
    return next(function, stack, flags, argument, parentTid, tls, childTid);
}
