#include "pages_fixture.h"

#include "app/main_window.h"
#include "core/session/app_module.h"
#include "core/session/platform.h"
#include "support/window_support.h"

#include <QApplication>
#include <QComboBox>
#include <QColor>
#include <QFile>
#include <QFocusEvent>
#include <QImage>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

using appModule::session;

namespace pages_test {

QList<QWidget*> tabVisits(const QList<QWidget*>& controls)
{
    QList<QWidget*> visited;
    QWidget* control = controls.value(0);
    for (int step = 0; control && step < 1000 && visited.size() < controls.size(); ++step) {
        if (controls.contains(control) && !visited.contains(control) && (control->focusPolicy() & Qt::TabFocus))
            visited << control;
        control = control->nextInFocusChain();
    }
    return visited;
}

void PagesEditor::SetUp()
{
    PagesData::SetUp();
    if (HasFatalFailure())
        return;
    editor = new editContainer();
    windows::mainWindow()->myContainer = editor;
    // What opening a dataset does before the pages open: the regions of the dataset's language.
    editor->Region = { { 0, "World" }, { 1, "Europe" }, { 2, "Africa" }, { 3, "Oceania" } };
    // Embedding runs the pages' open handlers, which fill the region pop-ups and show the first
    // country and player while the dataset is still being loaded.
    session().isJustOpenedDatabase = true;
    editor->embedIn(windows::mainWindow());
    // Edits are written only inside the transaction that opening a dataset begins.
    session().gameDB->exec("BEGIN;");
    session().isChanged = false;
}

void PagesEditor::TearDown()
{
    delete editor;
    PagesData::TearDown();
}

void PagesEditor::showGermanyOnPlayersPage()
{
    controls(editor).cboRegion(1)->setCurrentIndex(1); // Europe: France, Germany
    controls(editor).cboCountries()->setCurrentIndex(1);
    ASSERT_EQ(editor->playersPage().selectedCountry(), Germany);
}

void PagesEditor::showActive(int page)
{
    controls(editor).tabEdit()->setCurrentIndex(page);
    mainWindow* window = windows::mainWindow();
    // The start menu stays shown once shown: the offscreen platform does not activate it again after a hide.
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }));
}

void PagesEditor::typeInto(QLineEdit* field, const QString& text)
{
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(field, &in);
    field->clear();
    QTest::keyClicks(field, text);
}

void PagesEditor::leave(QWidget* field)
{
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(field, &out);
}

} // namespace pages_test
