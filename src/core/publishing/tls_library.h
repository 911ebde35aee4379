// The TLS library's state, which the transfers' threads share.
#pragma once

namespace publishing {

// Starts the TLS library, once, keeping its state to the process's end instead of freeing it at exit: a
// transfer's thread that outlasts the end's wait may still be using it. Run before the end's exit hook is
// registered and before any library that uses TLS starts it.
void keepTlsLibraryToTheEnd();

} // namespace publishing
