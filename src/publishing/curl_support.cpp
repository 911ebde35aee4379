/*
 * Runs libcurl's global set-up once per process, on the first call, through a function-local
 * static.
 */
#include "curl_support.h"

#include <curl/curl.h>

namespace publishing {

void ensureCurlInitialised()
{
    static const bool done = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)done;
}

} // namespace publishing
