#include "editor_files.h"

#include "core/session/local_texts.h"
#include "core/session/platform.h"

#include <QDir>

namespace startup {

namespace {
// How long a statement waits for another program's lock on a database before it fails.
constexpr int busyTimeoutMs = 5000;
} // namespace

std::unique_ptr<SQLite::Database> openConnection(const QString& path, int flags)
{
    return std::make_unique<SQLite::Database>(path.toStdString(), flags, busyTimeoutMs);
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
