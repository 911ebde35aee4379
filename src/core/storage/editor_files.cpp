#include "editor_files.h"

#include "core/session/local_texts.h"
#include "core/session/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace startup {

namespace {
// How long a statement waits for another program's lock on a database before it fails.
constexpr int busyTimeoutMs = 5000;

// Why the file cannot be opened for writing, as the system says it (an errno), or 0 when it can be now.
// Opened through the engine's own call, so that the answer is what the engine met; never waiting, as
// for a pipe put in its place.
int writeRefusal(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::faccessat(AT_FDCWD, native.constData(), W_OK, AT_EACCESS) != 0)
        return errno;
    using OpenCall = int (*)(const char*, int, int);
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    const auto engineOpen = vfs && vfs->iVersion >= 3 && vfs->xGetSystemCall
        ? reinterpret_cast<OpenCall>(vfs->xGetSystemCall(vfs, "open"))
        : nullptr;
    const int flags = O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;
    const int descriptor = engineOpen ? engineOpen(native.constData(), flags, 0) : ::open(native.constData(), flags);
    if (descriptor < 0)
        return errno;
    ::close(descriptor);
    return 0;
}
} // namespace

std::unique_ptr<SQLite::Database> openConnection(const QString& path, int flags)
{
    return std::make_unique<SQLite::Database>(path.toStdString(), flags, busyTimeoutMs);
}

QString resolvedFolderPath(const QString& path)
{
    const QFileInfo file(path);
    const QString folder = file.dir().canonicalPath();
    return folder.isEmpty() ? path : QDir(folder).filePath(file.fileName());
}

std::unique_ptr<SQLite::Database> openFolderDatabase(const QString& path, int flags)
{
    return openConnection(resolvedFolderPath(path), flags | SQLite::OPEN_NOFOLLOW);
}

std::optional<ReadOnlyOpening> readOnlyOpening(SQLite::Database& db)
{
    if (sqlite3_db_readonly(db.getHandle(), "main") != 1)
        return std::nullopt;
    // Only a file that may not be written is read-only.
    const int refusal = writeRefusal(QString::fromStdString(db.getFilename()));
    if (refusal == EACCES || refusal == EPERM || refusal == EROFS)
        return ReadOnlyOpening { true, QString() };
    return ReadOnlyOpening { false,
        refusal != 0 ? QString::fromLocal8Bit(std::strerror(refusal))
                     : QStringLiteral("the system refused it at first and allows it now") };
}

QString lockFileName()
{
    return QStringLiteral("editor.lock");
}

QString editorDatabaseName()
{
    return QStringLiteral("editor_database.db");
}

QString templatePath()
{
    return platform::resourcePath(QStringLiteral("input_database_editor.db"));
}

QString editorFolder()
{
    return QDir(platform::documentsFolder()).filePath(folderName());
}

QString folderName()
{
    QString game = languageModule::localText_GameTitle();
    QString app = languageModule::localText_AppTitle();
    game.remove(QLatin1Char(' '));
    app.remove(QLatin1Char(' '));
    return game + app;
}

} // namespace startup
