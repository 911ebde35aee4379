/*
 * Sets up and drives the real editor for tests. SetUp creates an English dataset through the
 * session and opens it in the shown, active main window. reopen selects a dataset again,
 * reconnects its game database and opens a new editor. TearDown deletes any editor container still
 * in the window before the base teardown. The committed readers find the dataset's game file
 * through the editor database and read by file path, apart from the session's connections.
 */
#include "editor_fixture.h"

#include "app/main_window.h"
#include "core/session/app_module.h"
#include "core/storage/dataset_store.h"
#include "core/storage/editor_store.h"
#include "ui/editor/edit_container.h"
#include "ui/editor/open_editor.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <SQLiteCpp/Statement.h>

using appModule::session;

namespace editor_tests {

QString pictureKey(const QPixmap& picture)
{
    // Converting to ARGB32 first makes equal pixels hash alike whatever format the pixmap held;
    // the MD5 of the raw bits is returned as hex text.
    const QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    return QString::fromLatin1(QCryptographicHash::hash(
        QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()), QCryptographicHash::Md5)
                                   .toHex());
}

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
    input.languageIndex = editorStore::findLanguage(session().languageItem, languageCode);
    // A negative index stops this method before any dataset is created.
    ASSERT_GE(input.languageIndex, 0);
    datasetID = datasets::createDataset(session(), input);
    window = windows::mainWindow();
    window->show();
    activateWindow();
    editor = datasets::openEditor();
    ASSERT_NE(editor, nullptr);
}

void OpenEditor::reopen(std::optional<int64_t> id)
{
    // With no id, the dataset made by openNewDataset is opened again; the selection is set first
    // because connectGameDatabase is given it.
    session().intSelectedDataset = id.value_or(datasetID);
    datasets::connectGameDatabase(session(), session().intSelectedDataset);
    activateWindow();
    editor = datasets::openEditor();
    ASSERT_NE(editor, nullptr);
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
        // myContainer is a guarded pointer, null once the editor is gone, so a test that exited
        // leaves nothing to delete.
        if (editContainer* left = window->myContainer.data())
            delete left;
        session().isChanged = false;
        window->setEntriesEnabled(true);
    }
    StartedEditor::TearDown();
}

QString OpenEditor::gameFile() const
{
    // The game file's name is kept in the dataset's row of the editor database and lies in the
    // editor folder.
    const QString file = committedValue(editorFile(), "SELECT datasetDatabaseFile FROM tblDatasets WHERE ID = ?",
        { QVariant::fromValue(datasetID) })
                             .toString();
    return QDir(home->editorFolder()).filePath(file);
}

QString OpenEditor::editorFile() const
{
    return QDir(home->editorFolder()).filePath(QStringLiteral("editor_database.db"));
}

QVariant OpenEditor::committedGame(const QString& sql, const QVariantList& params) const
{
    return committedValue(gameFile(), sql, params);
}

QVariant OpenEditor::committedEditor(const char* column) const
{
    // The column is put into the SQL text and only the ID is bound, so it must name a column of
    // tblDatasets.
    return committedValue(editorFile(), QStringLiteral("SELECT %1 FROM tblDatasets WHERE ID = ?").arg(column),
        { QVariant::fromValue(datasetID) });
}

QString OpenEditor::committedRegion(const char* column, int64_t regionID, const char* language) const
{
    return committedGame(
        QStringLiteral("SELECT %1 FROM tblLanguageRegions WHERE regionID = ? AND languageCode = ?").arg(column),
        { QVariant::fromValue(regionID), QString::fromLatin1(language) })
        .toString();
}

void OpenEditor::press(QPushButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

QWidget* clickTarget(QWidget* control)
{
    // A scroll area's viewport receives the mouse events, not its frame.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(control))
        return area->viewport();
    return control;
}

bool OpenEditor::editorGone() const
{
    // Flushing deferred deletions first lets an editor that called deleteLater be gone when the
    // pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return window->myContainer.isNull();
}

} // namespace editor_tests
