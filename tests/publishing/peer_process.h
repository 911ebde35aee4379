// A protocol peer from tests/peers run for one test: started on a free loopback port, killed at the end.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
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
    // One JSON object per line of a file the peer appends to.
    std::vector<QJsonObject> records(const QString& name) const;

private:
    QTemporaryDir dir;
    QProcess process;
    int listeningPort = 0;
};

// The decoded query of a recorded HTTP request as (key, value) pairs in order.
std::vector<std::pair<QString, QString>> queryPairs(const QJsonObject& request);

} // namespace testing_support
