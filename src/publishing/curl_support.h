// libcurl's one-time set-up, shared by the mail client and the upload.
#pragma once

namespace publishing {
void ensureCurlInitialised();
} // namespace publishing
