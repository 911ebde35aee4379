// The start menu: entry texts and colours, the release hit test, the entries' actions.
#include "support/window_support.h"

#include "app/app.h"
#include "app/main_window.h"
#include "core/session/app_module.h"
#include "core/storage/dataset_store.h"
#include "core/session/platform.h"
#include "support/editor_controls.h"
#include "ui/shared/captions.h"
#include "ui/shared/control_events.h"
#include "ui/editor/edit_container.h"
#include "ui/dialogs/new_dataset_window.h"
#include "ui/editor/open_editor.h"
#include "ui/shared/text_limits.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <memory>

using namespace testing_support;

namespace {

// Starts the editor, then shows the main window and waits until it is exposed, so the tests see
// laid-out labels with real sizes; TearDown hides it before the base class tears down.
class StartMenu : public StartedEditor {
protected:
    void SetUp() override
    {
        StartedEditor::SetUp();
        window = windows::mainWindow();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    void TearDown() override
    {
        window->hide();
        StartedEditor::TearDown();
    }

    // Entry colours are compared through the label palette's WindowText role.
    QColor colorOf(QLabel* label) { return label->palette().color(QPalette::WindowText); }
    // Entry i is the pair lblHeader[i] and lblDescription[i]; both must carry the same colour.
    void expectEntryColor(int i, const QColor& c)
    {
        EXPECT_EQ(colorOf(window->lblHeader[i]), c) << "title " << i;
        EXPECT_EQ(colorOf(window->lblDescription[i]), c) << "description " << i;
    }

    mainWindow* window = nullptr;
};

} // namespace

TEST_F(StartMenu, OpensWithTitlesInCapitalsOnTwoLinesAndYellowEntries)
{
    EXPECT_EQ(window->windowTitle(), "Quillory");
    EXPECT_EQ(window->size(), QSize(800, 600));
    // Each title is the entry's words in capitals, split over two lines by a newline.
    EXPECT_EQ(window->lblHeader[0]->text(), "NEW\nDATASET");
    EXPECT_EQ(window->lblHeader[1]->text(), "LOAD\nDATASET");
    EXPECT_EQ(window->lblHeader[2]->text(), "EXIT\nEDITOR");
    EXPECT_EQ(window->lblDescription[2]->text(), "Exit the Quillory");
    EXPECT_FALSE(window->canGameLogo->pixmap().isNull());
    EXPECT_FALSE(window->image_background_startmenu().isNull());
    // All three entries start yellow; the exact RGB values of the three colours are pinned below.
    for (int i = 0; i < 3; ++i)
        expectEntryColor(i, mainWindow::colYellow());
    EXPECT_EQ(mainWindow::colYellow(), QColor(243, 188, 24));
    EXPECT_EQ(mainWindow::colWhite(), QColor(254, 255, 255));
    EXPECT_EQ(mainWindow::colDarkGrey(), QColor(133, 143, 152));
}

TEST_F(StartMenu, EntryTextsFitTheirLabels)
{
    for (int i = 0; i < 3; ++i) {
        for (QLabel* label : { window->lblHeader[i], window->lblDescription[i] }) {
            SCOPED_TRACE(label->text().toStdString());
            // Measures the text wrapped at word breaks within the label's own width; a height
            // above the label's would mean a wrapped line is cut off.
            const QRect needed = QFontMetrics(label->font())
                                     .boundingRect(QRect(0, 0, label->width(), 0),
                                         Qt::AlignHCenter | Qt::TextWordWrap, label->text());
            EXPECT_LE(needed.width(), label->width());
            EXPECT_LE(needed.height(), label->height());
        }
    }
}

TEST_F(StartMenu, PointerEventsColourBothLabelsOfTheEntry)
{
    QLabel* description = window->lblDescription[1];
    // Entering the description colours the whole of entry 1 white and leaves entry 0 yellow;
    // pressing turns it dark grey, and leaving turns it yellow again.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(description, &enter);
    expectEntryColor(1, mainWindow::colWhite());
    expectEntryColor(0, mainWindow::colYellow());

    QTest::mousePress(description, Qt::LeftButton, {}, QPoint(5, 5));
    expectEntryColor(1, mainWindow::colDarkGrey());

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(description, &leave);
    expectEntryColor(1, mainWindow::colYellow());
}

TEST_F(StartMenu, ReleaseOutsideTheTitleRectangleOnlyTurnsTheEntryYellow)
{
    struct Case {
        int x, y;
    };
    // Bounds are inclusive: 200 x 70 is the last point inside.
    for (const Case c : { Case { 201, 70 }, Case { 200, 71 }, Case { -1, 10 }, Case { 10, -1 } }) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        // Drives the handlers directly with a point in the title's coordinates; each case lies one
        // pixel beyond the 200 by 70 rectangle, so the release only recolours and no modal dialog
        // opens.
        window->labelMouseDown(0);
        window->labelMouseUp(c.x, c.y, 0);
        expectEntryColor(0, mainWindow::colYellow());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST_F(StartMenu, ReleaseInsideEitherLabelOpensTheEntrysDialog)
{
    struct Case {
        int x, y;
        bool onDescription;
    };
    // A description label reports releases inside up to the title's 70 pixels.
    for (const Case c : { Case { 200, 70, false }, Case { 0, 0, false }, Case { 100, 65, true } }) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        QString seenClass;
        // Registered before the release, because the dialog it opens is modal and the release does
        // not return until this handler has closed it.
        whenModalShown([&](QWidget* dialog) {
            seenClass = dialog->metaObject()->className();
            dialog->close();
        });
        // Even the description label opens the dialog for (100, 65), because the hit test uses the
        // title's 70 pixel height.
        QLabel* label = c.onDescription ? window->lblDescription[0] : window->lblHeader[0];
        QTest::mousePress(label, Qt::LeftButton, {}, QPoint(c.x, c.y));
        QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(c.x, c.y));
        EXPECT_EQ(seenClass, "newDatasetWindow");
        // Not coloured again after the dialog closes.
        expectEntryColor(0, mainWindow::colWhite());
    }
}

TEST_F(StartMenu, ReleaseIsReportedToThePressedLabelWithItsIndex)
{
    // Pressed on entry 0 and released over entry 1: the release reaches entry 0, outside it.
    QLabel* first = window->lblHeader[0];
    QTest::mousePress(first, Qt::LeftButton, {}, QPoint(10, 10));
    // The centre of entry 1 expressed in entry 0's coordinates: the release is sent to the label
    // that took the press, with a point outside its rectangle.
    const QPoint overSecond = window->lblHeader[1]->geometry().center() - first->geometry().topLeft();
    QTest::mouseRelease(first, Qt::LeftButton, {}, overSecond);
    // Entry 0 turns yellow because the release fell outside it, entry 1 stays yellow because it
    // never saw the press, and no dialog opens.
    expectEntryColor(0, mainWindow::colYellow());
    expectEntryColor(1, mainWindow::colYellow());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(StartMenu, AWindowManagerCloseLeavesTheStartMenuShown)
{
    // Without a close box only Exit Editor ends the program; a hidden start menu would leave it running unseen.
    ASSERT_TRUE(window->windowHandle());
    // Closes the window the way a window manager would; processEvents delivers the close before
    // visibility is checked.
    window->windowHandle()->close();
    QApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
}

TEST_F(StartMenu, DisabledEntriesAreReenabledTogether)
{
    // A single call disables or enables all six labels, titles and descriptions alike.
    window->setEntriesEnabled(false);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(window->lblHeader[i]->isEnabled());
        EXPECT_FALSE(window->lblDescription[i]->isEnabled());
    }
    window->setEntriesEnabled(true);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(window->lblHeader[i]->isEnabled() && window->lblDescription[i]->isEnabled());
}

TEST(Application, ItsOpenStepNamesTheEditorFolderAfterTheGameAndTheEditor)
{
    TempHome home;
    // The test program's QCoreApplication is an App, so the open step can be run on it directly.
    App* app = static_cast<App*>(QCoreApplication::instance());
    app->Event_Open();
    // The open step creates the editor folder under the home's documents and opens the editor
    // database; releaseEditorFolder lets it go so later starts can take it.
    EXPECT_TRUE(QFileInfo(QDir(home.documents()).filePath("SolvantaQuillory")).isDir());
    EXPECT_TRUE(appModule::session().editorDB);
    app->releaseEditorFolder();
}

TEST(Application, ReportsTheProjectsVersion)
{
    // The version is compared with the build's own project version macro.
    EXPECT_EQ(QCoreApplication::applicationVersion(), QStringLiteral(QUILLORY_PROJECT_VERSION));
}

TEST(Windows, DefaultInstanceLivesUntilItsWindowCloses)
{
    // Repeated calls return the same main window, and the marker set through one pointer is read
    // back through the next call; clearing it with an empty QVariant removes the property again.
    mainWindow* first = windows::mainWindow();
    first->setProperty("marked", true);
    EXPECT_EQ(windows::mainWindow(), first);
    EXPECT_TRUE(windows::mainWindow()->property("marked").toBool());
    first->setProperty("marked", QVariant());

    // A dialog that closes itself is forgotten: the next call builds a fresh one.
    QPointer<newDatasetWindow> dialog = windows::newDatasetWindow();
    EXPECT_EQ(windows::newDatasetWindow(), dialog.data());
    // Closing queues the dialog's deletion; processing the posted DeferredDelete events runs it,
    // so the QPointer turns null and the next call must build a new dialog.
    dialog->close();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
    EXPECT_NE(windows::newDatasetWindow(), nullptr);
    // The freshly built dialog is closed so that no open dialog carries over into later tests.
    windows::newDatasetWindow()->close();
}

TEST(Windows, SelectWholeTextCountsCharactersNotBytes)
{
    QLineEdit field;
    // Seven characters but more bytes in UTF-8, so a selection that counted bytes would differ.
    field.setText(QString::fromUtf8("Ünïcödé"));
    ui::selectWholeText(&field);
    EXPECT_EQ(field.selectionStart(), 0);
    EXPECT_EQ(field.selectedText().length(), 7);
    field.clear();
    // On an empty field the selection is empty as well.
    ui::selectWholeText(&field);
    EXPECT_EQ(field.selectedText().length(), 0);

    QPushButton cancel("design caption");
    // Whatever caption the button was given, it is replaced by "Cancel".
    ui::setCancelCaption(&cancel);
    EXPECT_EQ(cancel.text(), "Cancel");
}

TEST(Windows, SingleLineFieldsTurnEachRunOfControlCharactersIntoOneBlank)
{
    QLineEdit field;
    ui::singleLine(&field);
    // Each run of control characters, such as CR LF, a tab, NUL, DEL or ESC, becomes one blank; a
    // leading run gives a leading blank and a trailing one a trailing blank.
    const struct {
        QString given, shown;
    } cases[] = {
        { "World Cup", "World Cup" },
        { "World\r\nCup", "World Cup" },
        { QString("a\tb") + QChar(0) + "c" + QChar(0x7f), "a b c " },
        { "\n\nlead", " lead" },
        { QString::fromUtf8("Zürich\x1b"), QString::fromUtf8("Zürich ") },
    };
    for (const auto& c : cases) {
        field.setText(c.given);
        EXPECT_EQ(field.text(), c.shown) << c.given.toStdString();
    }
    // Pasted in the middle, the cursor stays after what was pasted.
    field.setText("ab");
    field.setCursorPosition(1);
    // "\r\nX\r\n" becomes " X " and goes in at position 1 of "ab", giving "a X b" with the cursor
    // at 1 + 3 = 4.
    field.insert("\r\nX\r\n");
    EXPECT_EQ(field.text(), "a X b");
    EXPECT_EQ(field.cursorPosition(), 4);
}

TEST_F(StartMenu, OnceShownItBuildsTheEditorHiddenAndTheFirstOpeningOnlyFillsIt)
{
    editContainer* built = nullptr;
    // The editor is built only after the start menu has shown, so the test polls until the child
    // container exists; it is hidden, and myContainer stays empty because building is not opening.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (built = window->findChild<editContainer*>()) != nullptr; }));
    EXPECT_FALSE(built->isVisible());
    EXPECT_FALSE(window->myContainer);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(window->lblHeader[i]->isEnabled());

    datasets::NewDatasetInput input;
    input.name = QStringLiteral("First");
    input.languageIndex = appModule::session().intSelectedLanguage;
    // The first opening fills and shows the container that was already built rather than a new
    // one.
    datasets::createAndOpenDataset(input);
    EXPECT_EQ(window->myContainer.data(), built);
    EXPECT_TRUE(built->isVisible());
    // Exit clears myContainer again and hides the container.
    controls(built).cmdExit()->click();
    EXPECT_FALSE(window->myContainer);
    EXPECT_FALSE(built->isVisible());
}

TEST(StartMenuPictures, APictureMissingAtFirstIsReadAtTheNextPaintAndOnceReadIsKept)
{
    // The editor is built in the start menu beforehand, so the window below builds none of its own.
    datasets::prepareEditor(windows::mainWindow());
    // An empty resources folder, so the window first shows with both pictures missing.
    QTemporaryDir resources;
    platform::setResourcesFolder(resources.path());
    // A null pointer with a deleter serves as a scope guard: when the test ends, even through a
    // failed ASSERT, the deleter points the resources folder back at the built one.
    const std::shared_ptr<void> backToTheBuilt(
        nullptr, [](void*) { platform::setResourcesFolder(QStringLiteral(QUILLORY_RESOURCES_DIR)); });
    mainWindow window;
    struct Picture {
        const char* file;
        QSize size;
        QPoint shownAt; // a point of the window that shows the picture
    };
    // Each shownAt point lies inside the area where its picture is drawn: (5, 5) in the background
    // and (155, 25) in the logo.
    const Picture pictures[] = {
        { "image_background_startmenu.png", QSize(800, 600), QPoint(5, 5) },
        { "Trelmark_Logo_EN.png", QSize(500, 200), QPoint(155, 25) },
    };
    const auto putPictures = [&](const QColor& color) {
        for (const Picture& p : pictures) {
            QImage picture(p.size, QImage::Format_RGB32);
            picture.fill(color);
            ASSERT_TRUE(picture.save(resources.filePath(p.file)));
        }
    };
    const auto expectShown = [&](const QColor& color, bool shown) {
        // grab() paints the window, so each call is the "next paint" that reads any picture it
        // still lacks.
        const QImage painted = window.grab().toImage();
        for (const Picture& p : pictures)
            EXPECT_EQ(painted.pixelColor(p.shownAt) == color, shown) << p.file;
    };

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // No red anywhere before the files exist.
    expectShown(Qt::red, false);

    // Put in place after the window showed without them: the next paint reads them.
    putPictures(Qt::red);
    expectShown(Qt::red, true);

    // Once read, a picture is not read again.
    putPictures(Qt::blue);
    // The files are blue now but red is still painted: once read, a picture is kept and the file
    // is not read again.
    expectShown(Qt::red, true);
}
