// libcurl as the mail client and the server's requests use it: its one-time set-up, the bytes a transfer
// sends from memory, and a job of one libcurl transfer on a thread of its own (transfer_job.h).
//
// Some of libcurl's protocol steps wait for the server inside libcurl's own call, whatever interface
// drives it: SMTP waits for the reply to the end of the data, and for the answer to its goodbye.
#pragma once

#include "core/publishing/transfer_job.h"

#include <QString>
#include <atomic>
#include <curl/curl.h>
#include <mutex>
#include <set>
#include <string>

namespace publishing {

void ensureCurlInitialised();

// libcurl's own words for how a transfer ended: its error buffer when it wrote one, else the code's
// text, without the full stop a message adds itself.
QString curlCause(const char* errorBuffer, CURLcode code);

// The bytes a transfer sends, read by libcurl from memory piece by piece.
class MemoryUpload {
public:
    // Starts over with these bytes.
    void reset(std::string content);
    // Sets `easy` to send them: the read callback, its data and the size. This object must outlive
    // the transfer.
    void attachTo(CURL* easy);

private:
    static size_t read(char* buffer, size_t size, size_t count, void* self);

    std::string bytes;
    size_t sent = 0;
};

// A job of one libcurl transfer: its easy handle and everything the handle's options point to. The client
// sets the handle up before the start; the callbacks run on the job's thread and do nothing more once
// quiet() is true. The job's thread frees the handle when the transfer is over.
class CurlJob : public TransferJob {
public:
    CurlJob();
    ~CurlJob() override;

    CURL* handle() const { return easy; }

    // Shuts every connection the job holds, so that whatever libcurl waits for, or would still say to
    // the server, fails at once. From any thread.
    void dropConnections();

    // Whether the transfer got past connecting (logged in, any commands done, the data about to flow),
    // as libcurl last told; from any thread.
    bool pastConnecting() const { return connected.load(); }

    // How the transfer ended; read once finished() has reported it.
    CURLcode result() const { return outcome; }

protected:
    // The transfer to its end; then ended(), unless the client let the job go.
    void perform() final;
    // Letting the job go ends the transfer under way at once.
    void onLetGo() override;
    // Runs on the job's thread when the transfer has ended, before the end is reported: the place to
    // read what the handle knows. Not run when the client let the job go.
    virtual void ended(CURLcode transferResult) { (void)transferResult; }

private:
    CURLcode performTransfer();
    static curl_socket_t openSocket(void* self, curlsocktype purpose, curl_sockaddr* address);
    static int closeSocket(void* self, curl_socket_t socket);
    static int progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    CURL* easy = nullptr;
    CURLcode outcome = CURLE_OK;

    // Guards `multi` between the client's thread and the job's.
    std::mutex multiLock;
    CURLM* multi = nullptr;

    std::mutex socketsLock;
    std::set<curl_socket_t> sockets; // every socket libcurl opened and has not closed yet

    std::atomic<bool> interrupted { false };
    std::atomic<bool> connected { false };
};

} // namespace publishing
