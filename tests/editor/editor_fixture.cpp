#include "editor_fixture.h"

#include "app/main_window.h"
#include "core/app_module.h"
#include "core/dataset_store.h"
#include "ui/edit_container.h"
#include "ui/open_editor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTest>
#include <SQLiteCpp/Statement.h>

using appModule::session;

namespace editor_tests {

namespace {

void answerFrom(std::shared_ptr<QStringList> captions, QStringList* seen)
{
    if (captions->isEmpty())
        return;
    testing_support::whenModalShown([captions, seen](QWidget* dialog) {
        const QString caption = captions->takeFirst();
        auto* box = qobject_cast<QMessageBox*>(dialog);
        if (!box) {
            ADD_FAILURE() << "the modal dialog is not a message box";
            dialog->close();
            return;
        }
        if (seen)
            seen->append(box->text());
        QAbstractButton* chosen = nullptr;
        for (QAbstractButton* button : box->buttons())
            if (caption.isEmpty() ? !chosen : button->text() == caption)
                chosen = button;
        if (!chosen) {
            ADD_FAILURE() << "no button " << caption.toStdString() << " in \"" << box->text().toStdString() << "\"";
            box->reject();
        } else {
            chosen->click();
        }
        answerFrom(captions, seen);
    });
}

} // namespace

void answerDialogs(const QStringList& captions, QStringList* seen)
{
    answerFrom(std::make_shared<QStringList>(captions), seen);
}

void typeAndLeave(QWidget* field, const QString& text, QWidget* next)
{
    // A closed message box may leave the window inactive, and an inactive window has no focus.
    if (!field->window()->isActiveWindow()) {
        field->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(field->window()));
    }
    field->setFocus();
    ASSERT_TRUE(field->hasFocus()) << "the field did not get the focus";
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClicks(field, lines[i]);
    }
    next->setFocus();
    ASSERT_FALSE(field->hasFocus());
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
