/*
 * Creates the application object and runs its open step. The editor folder's name is built from
 * the localised game and app titles, and the folder is created under the user's documents folder.
 * The editor database there is opened or created, and the language list is read from the bundled
 * template database. Event_Open must run before editorFolder() is of use, since folderString stays
 * empty until then. Every SQLite error is rethrown as a std::runtime_error that names the file and
 * carries SQLite's own message.
 */
#include "app.h"

#include "app_module.h"
#include "language_module.h"
#include "platform.h"

#include <QDir>
#include <QFileInfo>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <stdexcept>

namespace {
// Set by the App constructor; theApp() returns nullptr until an App exists.
App* theInstance = nullptr;

std::runtime_error failure(const QString& what, const std::exception& cause)
{
    // Joins context and cause, e.g. "The editor database cannot be opened (/d/editor_database.db)"
    // and "file is not a database" become one message separated by ": ".
    return std::runtime_error((what + QStringLiteral(": ") + QString::fromUtf8(cause.what())).toStdString());
}
} // namespace

App::App(int& argc, char** argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Quillory"));
    setApplicationVersion(QStringLiteral("1.0.0.1"));
    theInstance = this;
}

App* theApp()
{
    return theInstance;
}

QString App::editorFolder() const
{
    return QDir(platform::documentsFolder()).filePath(folderString);
}

void App::Event_Open()
{
    // Set before editorFolder() is called below, because that call joins this name to the
    // documents folder.
    folderString = startup::folderName();

    const QString folder = editorFolder();
    // mkpath also creates missing parent folders; a folder that already exists is used as it is.
    if (!QFileInfo::exists(folder) && !QDir().mkpath(folder))
        throw std::runtime_error(("The editor folder cannot be created: " + folder).toStdString());

    startup::openEditorDatabase(folder);
    startup::readLanguages(platform::resourcePath(QStringLiteral("input_database_editor.db")));
}

namespace startup {

QString folderName()
{
    QString game = languageModule::localText_GameTitle();
    QString app = languageModule::localText_AppTitle();
    // Spaces are dropped from both titles, e.g. "Game X" and "Data Editor" give "GameXDataEditor".
    game.remove(QLatin1Char(' '));
    app.remove(QLatin1Char(' '));
    return game + app;
}

void openEditorDatabase(const QString& editorFolder)
{
    const QString path = QDir(editorFolder).filePath(QStringLiteral("editor_database.db"));
    try {
        if (QFileInfo::exists(path)) {
            appModule::editorDB = std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READWRITE);
            // Touch the file so that an unreadable one fails here, not later.
            appModule::editorDB->execAndGet("SELECT count(*) FROM sqlite_master;");
        } else {
            // A missing database is created with an empty tblDatasets table.
            appModule::editorDB = std::make_unique<SQLite::Database>(
                path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            appModule::editorDB->exec(
                "CREATE TABLE tblDatasets (ID integer NOT NULL PRIMARY KEY AUTOINCREMENT, datasetName text, "
                "datasetDescription text, datasetUserName text, datasetUserEmail text, datasetDatabaseFile text, "
                "datasetLanguageCode text, datasetCreated datetime, datasetUpdated datetime, datasetPublishCode "
                "integer, datasetPublished datetime);");
        }
    } catch (const std::exception& error) {
        throw failure(QStringLiteral("The editor database cannot be opened (") + path + QLatin1Char(')'), error);
    }
}

void readLanguages(const QString& templatePath)
{
    try {
        SQLite::Database templateDB(templatePath.toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement query(templateDB,
            "SELECT languageCode, languageName FROM tblLanguages ORDER BY languageName;");
        // Rows arrive in languageName order and are appended to whatever languageItem already
        // holds.
        while (query.executeStep()) {
            languageClass entry;
            entry.languageCode = platform::columnText(query, "languageCode");
            entry.languageName = platform::columnText(query, "languageName");
            appModule::languageItem.push_back(entry);
            // The EN row, matched case-insensitively, becomes the selected language: reading DE,
            // EN, FR gives index 1. Without an EN row the index keeps its value, which is 0 at
            // start.
            if (entry.languageCode.compare(QLatin1String("EN"), Qt::CaseInsensitive) == 0)
                appModule::intSelectedLanguage = static_cast<int64_t>(appModule::languageItem.size()) - 1;
        }
    } catch (const std::exception& error) {
        throw failure(QStringLiteral("The language list cannot be read from the template database (")
                + templatePath + QLatin1Char(')'),
            error);
    }
}

} // namespace startup
