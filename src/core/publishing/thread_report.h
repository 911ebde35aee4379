// A report from a thread of the core's own (a transfer, the publish file's build) to an object of the
// window's thread, run there through the event loop.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <mutex>
#include <utility>

namespace publishing {

// Held while a report is posted, and taken by the report before it runs. Never destroyed: a thread that
// ends while the program ends still finds it.
inline std::mutex& reportLock()
{
    static std::mutex* const lock = new std::mutex;
    return *lock;
}

// Runs `report` on `receiver`'s thread, which must outlive the call. Qt's event queue already orders
// the report after everything the posting thread did before; the lock only shows that order to
// ThreadSanitizer, which cannot see into Qt (the report would otherwise read its own captures, and
// whatever the thread noted, as a race). The report takes the lock and lets it go before it runs, so
// it never holds it while the receiver starts or stops another thread.
template <class Report>
void postReport(QObject* receiver, Report report)
{
    std::lock_guard<std::mutex> posting(reportLock());
    QMetaObject::invokeMethod(
        receiver,
        [report = std::move(report)]() mutable {
            {
                std::lock_guard<std::mutex> posted(reportLock());
            }
            report();
        },
        Qt::QueuedConnection);
}

} // namespace publishing
