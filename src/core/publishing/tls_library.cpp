/*
 * Starts OpenSSL's crypto library once, leaving out its clean-up at process exit.
 */
#include "tls_library.h"

#include <openssl/crypto.h>

namespace publishing {

void keepTlsLibraryToTheEnd()
{
    static const bool done = [] {
        OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
        return true;
    }();
    (void)done;
}

} // namespace publishing
