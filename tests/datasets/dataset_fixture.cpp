#include "dataset_fixture.h"

#include "editor/edit_container.h"
#include "shell/app_module.h"
#include "shell/main_window.h"
#include "shell/platform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

using appModule::session;

namespace datasetTests {

void DatasetFixture::SetUp()
{
    StartedEditor::SetUp();
    mainWindow* window = windows::mainWindow();
    window->setEntriesEnabled(true);
    window->show();
}

void DatasetFixture::TearDown()
{
    mainWindow* window = windows::mainWindow();
    if (window->myContainer)
        delete window->myContainer.data();
    window->setEntriesEnabled(true);
    StartedEditor::TearDown();
}

QStringList DatasetFixture::gameFiles() const
{
    return QDir(editorFolder()).entryList({ "game_database_*" }, QDir::Files, QDir::Name);
}

int64_t DatasetFixture::datasetRows() const
{
    return session().editorDB->execAndGet("SELECT count(*) FROM tblDatasets;").getInt64();
}

int64_t DatasetFixture::insertDataset(const QString& name, const QString& file, const QString& languageCode,
    const QString& updated, const QString& description)
{
    SQLite::Statement insert(*session().editorDB,
        "INSERT INTO tblDatasets (datasetName, datasetDescription, datasetDatabaseFile, datasetLanguageCode, "
        "datasetCreated, datasetUpdated, datasetPublishCode) VALUES (?, ?, ?, ?, ?, ?, 0);");
    platform::bindText(insert, 1, name);
    platform::bindText(insert, 2, description);
    platform::bindText(insert, 3, file);
    platform::bindText(insert, 4, languageCode);
    platform::bindText(insert, 5, updated);
    platform::bindText(insert, 6, updated);
    insert.exec();
    return session().editorDB->getLastInsertRowid();
}

QString DatasetFixture::datasetColumn(int64_t id, const char* column) const
{
    SQLite::Statement query(*session().editorDB,
        std::string("SELECT ") + column + " FROM tblDatasets WHERE ID = ?;");
    query.bind(1, id);
    if (!query.executeStep())
        return "<no row>";
    return query.getColumn(0).isNull() ? "<null>" : platform::columnText(query, 0);
}

bool DatasetFixture::startMenuEntriesEnabled() const
{
    mainWindow* window = windows::mainWindow();
    for (int i = 0; i < 3; ++i)
        if (!window->lblHeader[i]->isEnabled() || !window->lblDescription[i]->isEnabled())
            return false;
    return true;
}

bool DatasetFixture::inTransaction(bool game)
{
    SQLite::Database* db = game ? session().gameDB.get() : session().editorDB.get();
    return db && sqlite3_get_autocommit(db->getHandle()) == 0;
}

bool editorBuilt()
{
    editContainer probe;
    return probe.tabEdit != nullptr;
}

QStringList columnsOf(const QString& databaseFile, const QString& table)
{
    SQLite::Database db(databaseFile.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement query(db, "SELECT name FROM pragma_table_info(?);");
    platform::bindText(query, 1, table);
    QStringList names;
    while (query.executeStep())
        names << platform::columnText(query, 0);
    return names;
}

TemplateOverride::TemplateOverride(const QString& changeSql, bool missing)
    : previous(platform::resourcesFolder())
{
    const QString copy = dir.filePath("input_database_editor.db");
    if (!missing) {
        QFile::copy(platform::resourcePath("input_database_editor.db"), copy);
        QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (!changeSql.isEmpty()) {
            SQLite::Database db(copy.toStdString(), SQLite::OPEN_READWRITE);
            db.exec(changeSql.toStdString());
        }
    }
    platform::setResourcesFolder(dir.path());
}

TemplateOverride::~TemplateOverride()
{
    platform::setResourcesFolder(previous);
}

void answerMessageBox(const QString& caption, QString* seenText)
{
    auto* timer = new QTimer;
    auto deadline = std::make_shared<QDeadlineTimer>(5000);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, caption, seenText, deadline] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            if (deadline->hasExpired()) {
                timer->deleteLater();
                timer->stop();
                ADD_FAILURE() << "no message box appeared";
            }
            return;
        }
        timer->stop();
        timer->deleteLater();
        if (seenText)
            *seenText = box->text();
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == caption) {
                button->click();
                return;
            }
        }
        ADD_FAILURE() << "no button " << caption.toStdString() << " in the message box";
        box->reject();
    });
    timer->start();
}

MessageBoxes::MessageBoxes()
{
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [this] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box->property("answered").toBool())
            return;
        box->setProperty("answered", true);
        seen << box->text();
        if (QAbstractButton* button = box->defaultButton() ? static_cast<QAbstractButton*>(box->defaultButton()) : box->buttons().value(0))
            button->click();
        else
            box->reject();
    });
    timer.start();
}

bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(10);
    }
    return done();
}

} // namespace datasetTests
