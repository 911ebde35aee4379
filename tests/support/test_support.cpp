#include "test_support.h"

#include "shell/app.h"
#include "shell/app_module.h"
#include "shell/platform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <SQLiteCpp/Database.h>
#include <condition_variable>
#include <future>
#include <mutex>
#include <unistd.h>

namespace testing_support {

TempHome::TempHome()
{
    resetAppState();
    qputenv("HOME", dir.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (dir.path() + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (dir.path() + "/.local/share").toUtf8());
    qputenv("XDG_CACHE_HOME", (dir.path() + "/.cache").toUtf8());
    QDir(dir.path()).mkpath("Documents");
}

TempHome::~TempHome()
{
    resetAppState();
}

QString TempHome::documents() const
{
    return dir.path() + "/Documents";
}

QString TempHome::editorFolder() const
{
    return documents() + "/SolvantaQuillory";
}

void resetAppState()
{
    // A program started again on the same folder (a child process, a later open step) may take it.
    if (App* app = theApp())
        app->releaseEditorFolder();
    appModule::Session& session = appModule::session();
    session.transactions.reset();
    session.gameDB.reset();
    session.editorDB.reset();
    session.intSelectedDataset = 0;
    session.intSelectedLanguage = 0;
    session.isJustOpenedDatabase = false;
    session.isChanged = false;
    session.languageItem.clear();
}

void runOpenStep()
{
    if (App* app = theApp()) {
        app->Event_Open();
        return;
    }
    const QString folder = QDir(platform::documentsFolder()).filePath(startup::folderName());
    QDir().mkpath(folder);
    startup::openEditorDatabase(appModule::session(), folder);
    startup::readLanguages(appModule::session(), platform::resourcePath("input_database_editor.db"));
}

void StartedEditor::SetUp()
{
    home = std::make_unique<TempHome>();
    runOpenStep();
}

void StartedEditor::TearDown()
{
    // Close every window the test left open, then forget the state.
    for (QWidget* w : QApplication::topLevelWidgets())
        w->close();
    QApplication::processEvents();
    home.reset();
}

void whenModalShown(std::function<void(QWidget*)> act, int timeoutMs)
{
    auto timer = new QTimer;
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act, elapsed, timeoutMs] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            act(modal);
        } else if (elapsed->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal dialog appeared";
        }
    });
    timer->start();
}

void answerNextMessageBox(const QString& buttonCaption, QString* seenText)
{
    whenModalShown([buttonCaption, seenText](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        if (!box) {
            ADD_FAILURE() << "the modal dialog is not a message box";
            return;
        }
        if (seenText)
            *seenText = box->text();
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == buttonCaption) {
                button->click();
                return;
            }
        }
        ADD_FAILURE() << "no button " << buttonCaption.toStdString();
        box->reject();
    });
}

void escapeNextModal(QString* seenText)
{
    whenModalShown([seenText](QWidget* dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(dialog); box && seenText)
            *seenText = box->text();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
}

struct OutsideLock::Shared {
    std::mutex mutex;
    std::condition_variable released;
    bool done = false;
};

OutsideLock::OutsideLock(const QString& databaseFile, std::chrono::milliseconds hold)
    : shared(std::make_shared<Shared>())
{
    std::promise<void> locked;
    std::future<void> lockedFuture = locked.get_future();
    holder = std::thread([file = databaseFile.toStdString(), hold, shared = shared, locked = std::move(locked)]() mutable {
        bool signalled = false;
        try {
            SQLite::Database db(file, SQLite::OPEN_READWRITE);
            db.exec("BEGIN EXCLUSIVE;");
            locked.set_value();
            signalled = true;
            std::unique_lock<std::mutex> lock(shared->mutex);
            shared->released.wait_for(lock, hold, [&] { return shared->done; });
            db.exec("ROLLBACK;");
        } catch (...) {
            if (!signalled)
                locked.set_exception(std::current_exception());
        }
    });
    try {
        lockedFuture.get();
    } catch (const std::exception& error) {
        ADD_FAILURE() << "the outside lock was not taken: " << error.what();
    }
}

OutsideLock::~OutsideLock()
{
    release();
}

void OutsideLock::release()
{
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->done = true;
    }
    shared->released.notify_all();
    if (holder.joinable())
        holder.join();
}

AsOrdinaryUser::AsOrdinaryUser()
{
    if (geteuid() != 0)
        return;
    ok = setegid(ordinaryUser) == 0 && seteuid(ordinaryUser) == 0;
    switched = ok;
    if (!ok)
        setegid(0);
}

AsOrdinaryUser::~AsOrdinaryUser()
{
    if (switched) {
        seteuid(0);
        setegid(0);
    }
}

void makeReachable(const QString& path, const QString& upTo)
{
    QString folder = QFileInfo(path).isDir() ? path : QFileInfo(path).absolutePath();
    const QString top = QFileInfo(upTo).absoluteFilePath();
    while (true) {
        QFile::setPermissions(folder, QFile::permissions(folder) | QFileDevice::ExeOther | QFileDevice::ReadOther
                | QFileDevice::ExeGroup | QFileDevice::ReadGroup);
        if (QFileInfo(folder).absoluteFilePath() == top || folder == QFileInfo(folder).absolutePath())
            break;
        folder = QFileInfo(folder).absolutePath();
    }
}

void setModeForEveryone(const QString& path, bool writable)
{
    QFileDevice::Permissions mode = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (QFileInfo(path).isDir())
        mode |= QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    if (writable)
        mode |= QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    QFile::setPermissions(path, mode);
}

} // namespace testing_support
