// libcurl shared by the mail client and the upload: its one-time set-up, one transfer at a time on its
// multi interface driven by the Qt event loop, and the bytes a transfer sends from memory.
#pragma once

#include <QObject>
#include <QTimer>
#include <curl/curl.h>
#include <map>
#include <set>
#include <string>

class QSocketNotifier;

namespace publishing {

void ensureCurlInitialised();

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

// Runs one libcurl transfer at a time without blocking: socket notifiers and a timer call libcurl back
// from the event loop, and no thread is started. Keeps the connection for a next transfer until stop().
class CurlTransfer : public QObject {
    Q_OBJECT
public:
    explicit CurlTransfer(QObject* parent = nullptr);
    ~CurlTransfer() override;

    // Runs `easy`, set up and still owned by the caller; finished() reports its end.
    void start(CURL* easy);
    // Ends the transfer under way and every kept connection at once, without a word to the server (no
    // QUIT, no SSH disconnect, whose answers libcurl would wait for); nothing is reported. The caller
    // may free its easy handle afterwards.
    void stop();
    bool running() const { return current != nullptr; }
    // Shuts every socket libcurl holds, so that whatever it would still say to the server fails at once
    // instead of waiting for an answer; libcurl closes them itself later.
    void dropConnections();

signals:
    // The transfer ended with libcurl's result; its handle is no longer in use.
    void finished(int result);

private:
    struct Watch {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };

    void act(curl_socket_t socket, int flags);
    void dropWatch(curl_socket_t socket);

    static int socketCallback(CURL* easy, curl_socket_t socket, int what, void* self, void* socketData);
    static int timerCallback(CURLM* multi, long timeoutMs, void* self);
    static curl_socket_t openSocket(void* self, curlsocktype purpose, curl_sockaddr* address);
    static int closeSocket(void* self, curl_socket_t socket);

    CURLM* multi = nullptr;
    CURL* current = nullptr;
    QTimer timer;
    std::map<curl_socket_t, Watch> watches;
    std::set<curl_socket_t> openSockets; // every socket libcurl opened and has not closed yet
};

} // namespace publishing
