// A protocol peer from tests/peers run for one test: started on a free loopback port, killed at the end.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <vector>

namespace testing_support {

class PeerProcess {
public:
    // Runs tests/peers/<script> with "--folder <its own temporary folder>" and `arguments`,
    // and waits for its "ready <port>" line. Fails the test (and leaves port() 0) when it does not come.
    PeerProcess(const QString& script, const QStringList& arguments);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    int port() const { return listeningPort; }
    QString folder() const { return dir.path(); }
    QString file(const QString& name) const { return dir.filePath(name); }
    QByteArray readFile(const QString& name) const;
    // Runs the event loop until the file holds `text` (the peer got that far); false when it does not
    // within `ms`.
    bool waitForFile(const QString& name, const QByteArray& text, int ms = 30000) const;
    // One JSON object per line of a file the peer appends to.
    std::vector<QJsonObject> records(const QString& name) const;

private:
    QTemporaryDir dir;
    QProcess process;
    int listeningPort = 0;
};

// How long the event loop went at most without turning, while the meter lives: a 16 ms timer (a frame)
// notes the longest time between two of its firings.
class LoopGapMeter {
public:
    LoopGapMeter();
    LoopGapMeter(const LoopGapMeter&) = delete;
    LoopGapMeter& operator=(const LoopGapMeter&) = delete;
    qint64 worstMs() const { return std::max(worst, clock.elapsed() - last); }
    // Runs the event loop until the timer has fired `count` more times: the loop's own progress, as a
    // window's repaints would make it. False when it does not within 30 s.
    bool letTurn(int count = 20);

private:
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 worst = 0;
    int ticks = 0;
};

// The longest event-loop pause the tests accept. No libcurl call of the program takes more than a few
// milliseconds; the rest is the timer's lateness and a busy machine taking the processor away (up to
// about 360 ms seen in a sanitizer build while other builds ran). A call that waits for a server takes
// as long as the tests' shortest time-out, a second, or more.
constexpr qint64 longestPauseMs = 500;
// The longest that ending a transfer or connection may take on the user-interface thread. Ending one
// takes microseconds; a wait for the server's answer would take the whole hold of a peer that never
// answers (or libcurl's one-second poll at the least), so the margin is for a busy, slow machine.
constexpr qint64 longestCloseMs = 500;

// The system's temporary folder (TMPDIR) pointed at a new, empty folder while this lives, so that a test
// sees every temporary file the program makes there and leaves behind.
class OwnTemporaryFolder {
public:
    OwnTemporaryFolder();
    ~OwnTemporaryFolder();
    OwnTemporaryFolder(const OwnTemporaryFolder&) = delete;
    OwnTemporaryFolder& operator=(const OwnTemporaryFolder&) = delete;
    // The names of the files in it now.
    QStringList files() const;

private:
    QTemporaryDir dir;
    QByteArray before;
    bool wasSet = false;
};

// The decoded query of a recorded HTTP request as (key, value) pairs in order.
std::vector<std::pair<QString, QString>> queryPairs(const QJsonObject& request);

} // namespace testing_support
