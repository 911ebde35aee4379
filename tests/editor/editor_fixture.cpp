#include "editor_fixture.h"

#include "app/main_window.h"
#include "core/app_module.h"
#include "core/dataset_store.h"
#include "ui/edit_container.h"
#include "ui/open_editor.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <SQLiteCpp/Statement.h>

using appModule::session;

namespace editor_tests {

void OpenEditor::SetUp()
{
    StartedEditor::SetUp();
    openNewDataset(QStringLiteral("EN"));
}

void OpenEditor::openNewDataset(const QString& languageCode)
{
    datasets::NewDatasetInput input;
    input.name = QStringLiteral("My League");
    input.description = QStringLiteral("Spring edition");
    input.userName = QStringLiteral("Alex Doe");
    input.email = QStringLiteral("alex@example.org");
    input.languageIndex = languageIndex(languageCode);
    ASSERT_GE(input.languageIndex, 0);
    datasetID = datasets::createDataset(session(), input);
    window = windows::mainWindow();
    window->show();
    activateWindow();
    editor = datasets::openEditor();
    ASSERT_NE(editor, nullptr);
}

void OpenEditor::reopen()
{
    session().intSelectedDataset = datasetID;
    datasets::connectGameDatabase(session(), datasetID);
    activateWindow();
    editor = datasets::openEditor();
}

void OpenEditor::activateWindow()
{
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

void OpenEditor::TearDown()
{
    // An editor a test left open is dropped with its connection; the next test starts from the menu.
    if (window) {
        if (editContainer* left = window->myContainer.data())
            delete left;
        session().isChanged = false;
        window->setEntriesEnabled(true);
    }
    StartedEditor::TearDown();
}

int64_t OpenEditor::languageIndex(const QString& code) const
{
    const auto& languages = session().languageItem;
    for (size_t i = 0; i < languages.size(); ++i)
        if (languages[i].languageCode == code)
            return static_cast<int64_t>(i);
    return -1;
}

QString OpenEditor::gameFile() const
{
    const QString file = committedValue(editorFile(), "SELECT datasetDatabaseFile FROM tblDatasets WHERE ID = ?",
        { QVariant::fromValue(datasetID) })
                             .toString();
    return QDir(home->editorFolder()).filePath(file);
}

QString OpenEditor::editorFile() const
{
    return QDir(home->editorFolder()).filePath(QStringLiteral("editor_database.db"));
}

} // namespace editor_tests
