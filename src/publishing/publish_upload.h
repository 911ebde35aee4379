// The publish-file upload: one blocking SFTP transfer from memory into the server's upload folder.
#pragma once

#include "publishing_settings.h"

#include <QString>
#include <curl/curl.h>
#include <string>

namespace publishing {

// One libcurl easy handle for one upload; nothing reuses it.
class uploadCURL {
public:
    uploadCURL();
    ~uploadCURL();
    uploadCURL(const uploadCURL&) = delete;
    uploadCURL& operator=(const uploadCURL&) = delete;

    // Sets every option: the data, the URL (the file name percent-encoded, so it arrives as given),
    // upload mode, verbose output into the collector, the account, the host-key check and time-outs.
    void configure(const Settings& settings, const QString& fileName, std::string data);
    // Runs the transfer; libcurl's result code, 0 meaning success.
    int perform();

    // What the transfer printed, with the password blanked out; for diagnosis only.
    const std::string& debugText() const { return collected; }
    const char* errorText() const { return errorBuffer; }

private:
    static size_t readData(char* buffer, size_t size, size_t count, void* self);
    static int collectDebug(CURL* handle, curl_infotype type, char* text, size_t length, void* self);
    static int checkHostKey(CURL* handle, const curl_khkey* known, const curl_khkey* found, curl_khmatch match,
        void* self);

    CURL* handle = nullptr;
    std::string data;
    size_t sent = 0;
    std::string collected;
    std::string password;
    char errorBuffer[CURL_ERROR_SIZE] {};
};

// The URL of a file in the upload folder; the name goes in percent-encoded.
QString uploadUrl(const Settings& settings, const QString& fileName);

// Uploads `data` as `fileName`; returns libcurl's result code.
int uploadPublishFile(const Settings& settings, const QString& fileName, const std::string& data);

} // namespace publishing
