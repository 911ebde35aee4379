// The host-key setting looked at beside the window before the verification mail goes: the known-hosts
// file is read on a thread of its own, so that no file, however slow or whatever it is, holds the window.
#pragma once

#include "core/publishing/publishing_settings.h"

#include <QObject>
#include <QString>
#include <memory>

namespace publishing {

class HostKeyCheckJob;
struct HostKeyLook;

class HostKeyCheck : public QObject {
    Q_OBJECT
public:
    explicit HostKeyCheck(QObject* parent = nullptr);
    // Lets the check go, as cancel() does.
    ~HostKeyCheck() override;

    // Starts looking at the settings' host key setting; once. Throws when no thread can start.
    void start(const Settings& settings);
    // Nothing is reported any more; the thread ends by itself once its read is done.
    void cancel();

signals:
    // What the upload lacks to check the server's key, for the user (missingHostKey); empty when nothing.
    void finished(const QString& missing);

private:
    friend class HostKeyCheckJob;
    void deliver(const HostKeyLook& look);

    std::shared_ptr<HostKeyCheckJob> job;
    Settings settings;
};

} // namespace publishing
