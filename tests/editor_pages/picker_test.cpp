// The icon grid and the player-picture picker, shown offscreen over an editor on the Players page.
#include "pages_fixture.h"

#include "app/main_window.h"
#include "core/session/app_module.h"
#include "core/storage/pages_store.h"
#include "core/session/platform.h"
#include "support/window_support.h"
#include "ui/dialogs/icon_grid.h"
#include "ui/pages/page_controls.h"
#include "ui/dialogs/select_picture_window.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

using appModule::session;

using namespace pages_test;
using testing_support::whenModalShown;

namespace {
// Scrolls the cell into view first, since visualRect of a cell outside the viewport gives no point
// that a click could reach, then clicks its centre.
void clickCell(IconGrid* grid, int row, int column)
{
    const QModelIndex cell = grid->model()->index(row, column);
    grid->scrollTo(cell);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
}

// Paints one cell into a transparent image and expects the handler to report that it painted. It
// returns the colour of one pixel near the corner, which shows whether the current-cell mark was
// drawn.
QColor paintedCentre(IconGrid& grid, int row, int column, QSize size = QSize(100, 100))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    EXPECT_TRUE(grid.Event_CellBackgroundPaint(painter, size, row, column));
    painter.end();
    return image.pixelColor(2, 2); // a corner spot that the 100 x 100 picture leaves free only when absent
}
} // namespace

// setGridSize(n) makes Icons and IconText n by n and gives the grid n columns 100 pixels wide. The
// sizes 5, 3 and 0 check both growing and shrinking, down to an empty grid.
TEST(IconGrid, GridSizeShapesArraysAndColumns)
{
    IconGrid grid;
    EXPECT_EQ(grid.GridSize(), 0);
    for (int n : { 5, 3, 0 }) {
        grid.setGridSize(n);
        EXPECT_EQ(grid.columnCount(), n);
        ASSERT_EQ(grid.Icons.size(), size_t(n));
        ASSERT_EQ(grid.IconText.size(), size_t(n));
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(grid.Icons[i].size(), size_t(n));
            EXPECT_EQ(grid.IconText[i].size(), size_t(n));
            EXPECT_EQ(grid.columnWidth(i), 100);
        }
    }
}

TEST(IconGrid, PaintsOnlyCellsWithPicturesAndMarksTheCurrentOne)
{
    IconGrid grid;
    grid.setGridSize(2);
    QPixmap small(20, 20);
    small.fill(Qt::blue);
    grid.Icons[0][0] = small;
    grid.Icons[1][1] = small;
    // Cell (0, 0) is current before any click: grey mark around the picture.
    EXPECT_EQ(paintedCentre(grid, 0, 0), QColor(192, 192, 192));
    // Cell (1, 1) has a picture but is not current, so nothing is drawn at the corner pixel.
    EXPECT_EQ(paintedCentre(grid, 1, 1).alpha(), 0);
    // Outside the grid and cells without a picture draw nothing, also when current.
    EXPECT_EQ(paintedCentre(grid, 5, 0).alpha(), 0);
    grid.setGridSize(2);
    grid.Event_CellClick(0, 1, 0, 0);
    EXPECT_EQ(paintedCentre(grid, 0, 1).alpha(), 0);
    EXPECT_EQ(paintedCentre(grid, 0, 0).alpha(), 0);
    // SetCurrentIcon fills the current cell.
    grid.SetCurrentIcon(small, "caption");
    EXPECT_EQ(paintedCentre(grid, 0, 1), QColor(192, 192, 192));
    // The caption goes to IconText at the current cell, the one clicked at (0, 1).
    EXPECT_EQ(grid.IconText[0][1], "caption");
}

// Numbers run row by row from 1: row * size + column + 1. So (2, 3) gives 2 * 5 + 3 + 1 = 14 and
// (4, 4) gives 25. Any cell outside the grid gives 0, and after resizing to 3, (2, 2) gives 2 * 3
// + 2 + 1 = 9.
TEST(IconGrid, PictureNumbersFollowTheGrid)
{
    IconGrid grid;
    grid.setGridSize(5);
    struct Case {
        int row, column;
        int64_t number;
    };
    for (const Case& c : { Case { 0, 0, 1 }, Case { 2, 3, 14 }, Case { 4, 2, 23 }, Case { 4, 3, 24 },
             Case { 4, 4, 25 }, Case { 5, 0, 0 }, Case { 0, 5, 0 }, Case { -1, 0, 0 } })
        EXPECT_EQ(grid.pictureNumber(c.row, c.column), c.number) << c.row << "," << c.column;
    grid.setGridSize(3);
    EXPECT_EQ(grid.pictureNumber(2, 2), 9);
}

// A click reports the picture of its cell to whoever holds the grid; a click outside the grid reports none.
TEST(IconGrid, AClickReportsThePictureOfItsCell)
{
    // The click at (5, 0) lies outside the 5 by 5 grid and emits nothing, so the spy holds one
    // signal, carrying 14.
    IconGrid grid;
    grid.setGridSize(5);
    QSignalSpy clicked(&grid, &IconGrid::pictureClicked);
    grid.Event_CellClick(2, 3, 0, 0);
    grid.Event_CellClick(5, 0, 0, 0);
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked[0][0].value<int64_t>(), 14);
}

// Shows the Players page on Germany with the player of ID 11 selected, whose picture is
// player04.png. Save is turned off and Publish on, so a test can see whether OK in the picker
// switches both.
class Picker : public PagesEditor {
protected:
    void SetUp() override
    {
        PagesEditor::SetUp();
        if (HasFatalFailure())
            return;
        showGermanyOnPlayersPage();
        // Row 2 because the list is ordered by position, skill and last name: IDs 10, 14, then 11.
        controls(editor).lstPlayers()->setCurrentIndex(controls(editor).lstPlayers()->model()->index(2, 0)); // Kroos
        ASSERT_EQ(editor->playersPage().selectedPlayer(), Kroos);
        controls(editor).cmdSave()->setEnabled(false);
        controls(editor).cmdPublish()->setEnabled(true);
        session().isChanged = false;
    }

    // Opens the picker from the page and runs `act` on it while it is shown.
    void withPicker(std::function<void(selectPictureWindow*)> act)
    {
        bool acted = false;
        whenModalShown([&](QWidget* dialog) {
            auto* picker = qobject_cast<selectPictureWindow*>(dialog);
            ASSERT_NE(picker, nullptr);
            acted = true;
            act(picker);
            if (picker->isVisible()) {
                ADD_FAILURE() << "the picker is still open";
                picker->close();
            }
        });
        controls(editor).cmdChangePicture()->click();
        EXPECT_TRUE(acted);
    }

    // Reads the picture the page's image label shows, for comparison with resource pictures.
    QImage shownPicture() const { return controls(editor).imgPlayer()->pixmap().toImage(); }
};

// Before any click the first picture is already the selected one.
TEST_F(Picker, ShowsTwentyFivePicturesInFiveRowsAndFiveColumns)
{
    withPicker([](selectPictureWindow* picker) {
        EXPECT_EQ(picker->size(), QSize(560, 400));
        EXPECT_EQ(picker->windowTitle(), "Untitled");
        EXPECT_EQ(picker->lblHeader->text(), "Please select a picture for the player");
        EXPECT_EQ(picker->cmdOK->text(), "OK");
        EXPECT_EQ(picker->cmdCancel->text(), "Cancel");
        IconGrid* grid = picker->lstPictures;
        EXPECT_EQ(grid->rowCount(), 5);
        EXPECT_EQ(grid->columnCount(), 5);
        EXPECT_EQ(grid->rowHeight(0), 100);
        const QImage last = grid->Icons[4][4].toImage();
        EXPECT_EQ(last, resourcePicture("player25.png").toImage());
        EXPECT_EQ(grid->Icons[0][0].toImage(), resourcePicture("player01.png").toImage());
        EXPECT_EQ(picker->intSelectedPicture, 1);
        picker->cmdCancel->click();
    });
}

// PagesData::TearDown restores the folder saved in SetUp, so switching to the shipped pictures
// here does not carry into later tests.
TEST_F(Picker, EveryPictureIsWholeAndTheChosenCellIsMarkedAroundItsPicture)
{
    // The shipped pictures, not the fixture's (the fixture puts its own folder back afterwards).
    platform::setResourcesFolder(QStringLiteral(QUILLORY_RESOURCES_DIR));
    withPicker([](selectPictureWindow* picker) {
        IconGrid* grid = picker->lstPictures;
        // Cell (1, 2) holds picture 1 * 5 + 2 + 1 = 8.
        clickCell(grid, 1, 2);
        ASSERT_EQ(picker->intSelectedPicture, 8);
        const auto paint = [grid](int row, int column) {
            QImage cell(100, 100, QImage::Format_ARGB32);
            cell.fill(Qt::transparent);
            QPainter painter(&cell);
            grid->Event_CellBackgroundPaint(painter, cell.size(), row, column);
            return cell;
        };
        for (int row = 0; row < 5; ++row)
            for (int column = 0; column < 5; ++column) {
                if (row == 1 && column == 2)
                    continue;
                // Without the mark only the picture is drawn: all of it, inside the cell.
                const QImage cell = paint(row, column);
                // The union of all non-transparent pixels is the bounding box of what was drawn.
                // It must match the picture's own size, so the picture is neither scaled nor
                // clipped, and it must stay one pixel clear of each cell edge.
                QRect drawn;
                for (int y = 0; y < 100; ++y)
                    for (int x = 0; x < 100; ++x)
                        if (qAlpha(cell.pixel(x, y)) > 0)
                            drawn |= QRect(x, y, 1, 1);
                EXPECT_EQ(drawn.size(), grid->Icons[row][column].size()) << row << "," << column;
                EXPECT_TRUE(QRect(1, 1, 98, 98).contains(drawn)) << row << "," << column;
            }
        // The chosen cell's grey mark shows on all four sides of its picture.
        const QImage chosen = paint(1, 2);
        // One point near each edge, at x 3 and 96 and y 2 and 97, must show the grey mark.
        for (const QPoint& side : { QPoint(3, 50), QPoint(96, 50), QPoint(50, 2), QPoint(50, 97) })
            EXPECT_EQ(chosen.pixelColor(side), QColor(192, 192, 192)) << side.x() << "," << side.y();
        picker->cmdCancel->click();
    });
}

namespace {
// A cell the user clicks (none when its row is -1), and the picture it holds.
struct ChosenCell {
    // Gives the case name that CaseNames turns into the test's name.
    const char* name;
    int row, column;
    const char* picture;
};
} // namespace

// Each case runs the whole picker flow once, on its own fresh fixture.
class PickerOk : public Picker, public testing::WithParamInterface<ChosenCell> {};

TEST_P(PickerOk, OkStoresAndShowsTheChosenPicture)
{
    const ChosenCell& c = GetParam();
    withPicker([&](selectPictureWindow* picker) {
        // A row of -1 skips the click, so OK keeps the default first picture.
        if (c.row >= 0)
            clickCell(picker->lstPictures, c.row, c.column);
        // Keys move nothing: the choice stays.
        QTest::keyClick(picker->lstPictures, Qt::Key_Left);
        QTest::keyClick(picker->lstPictures, Qt::Key_Return);
        EXPECT_TRUE(picker->isVisible()) << "Return on the grid must not press a button";
        // Tab past Cancel to OK; Return presses it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(picker));
        picker->lstPictures->setFocus(Qt::TabFocusReason);
        // The focus order is grid, Cancel, OK, so two Tabs reach OK.
        QTest::keyClick(picker->lstPictures, Qt::Key_Tab);
        QTest::keyClick(picker->cmdCancel, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), picker->cmdOK);
        QTest::keyClick(picker->cmdOK, Qt::Key_Return);
    });
    // Outside loading, OK writes the name to the player row and marks only that row. It also
    // enables Save and disables Publish, the reverse of the fixture's setting.
    EXPECT_EQ(value("tblPlayers", "picture", "ID", Kroos), c.picture);
    EXPECT_EQ(changedMark("tblPlayers", "ID", Kroos), 1);
    EXPECT_EQ(markedRows("tblPlayers"), 1);
    EXPECT_EQ(shownPicture(), resourcePicture(c.picture).toImage()) << c.picture;
    EXPECT_TRUE(session().isChanged);
    EXPECT_TRUE(controls(editor).cmdSave()->isEnabled());
    EXPECT_FALSE(controls(editor).cmdPublish()->isEnabled());
}

// The last cell, an inner cell (2 * 5 + 3 + 1 = 14) and no click at all, which keeps picture 1.
INSTANTIATE_TEST_SUITE_P(Cells, PickerOk,
    testing::Values(ChosenCell { "last cell", 4, 4, "player25.png" }, ChosenCell { "a cell inside", 2, 3, "player14.png" },
        ChosenCell { "no click, the first cell", -1, -1, "player01.png" }),
    testing_support::CaseNames());

// Four ways to leave the picker: clicking Cancel, Escape on the grid, Escape on OK, and Return on
// a focused Cancel. None of them may change the row, its mark, the shown picture or the changed
// flag.
TEST_F(Picker, CancelAndEscapeChangeNothing)
{
    const QImage before = shownPicture();
    withPicker([](selectPictureWindow* picker) {
        clickCell(picker->lstPictures, 1, 1);
        picker->cmdCancel->click();
    });
    withPicker([](selectPictureWindow* picker) {
        clickCell(picker->lstPictures, 3, 1);
        QTest::keyClick(picker->lstPictures, Qt::Key_Escape);
    });
    withPicker([](selectPictureWindow* picker) {
        picker->cmdOK->setFocus();
        QTest::keyClick(picker->cmdOK, Qt::Key_Escape);
    });
    withPicker([](selectPictureWindow* picker) {
        clickCell(picker->lstPictures, 3, 1);
        picker->cmdCancel->setFocus(Qt::TabFocusReason);
        QTest::keyClick(picker->cmdCancel, Qt::Key_Return);
    });
    EXPECT_EQ(value("tblPlayers", "picture", "ID", Kroos), "player04.png");
    EXPECT_EQ(markedRows("tblPlayers"), 0);
    EXPECT_EQ(shownPicture(), before);
    EXPECT_FALSE(session().isChanged);
}

// The loading flag is set while the picker is open, just before OK. Cell (0, 2) is picture 3, so
// the page shows player03.png and flags a change while the row keeps player04.png.
TEST_F(Picker, WhileLoadingOkShowsAndMarksButWritesNothing)
{
    withPicker([](selectPictureWindow* picker) {
        clickCell(picker->lstPictures, 0, 2);
        session().isJustOpenedDatabase = true;
        picker->cmdOK->click();
    });
    // The flag is cleared before reading so the checks run in the normal state.
    session().isJustOpenedDatabase = false;
    EXPECT_EQ(value("tblPlayers", "picture", "ID", Kroos), "player04.png");
    EXPECT_EQ(shownPicture(), resourcePicture("player03.png").toImage());
    EXPECT_TRUE(session().isChanged);
}

// Picture 7 sits in cell (1, 1), since 1 * 5 + 1 + 1 = 7; its neighbour (1, 2), picture 8, still
// loads. Choosing the empty cell stores its file name anyway, and the page's image well stays
// empty.
TEST_F(Picker, AMissingPictureFileLeavesTheGridCellAndTheWellEmpty)
{
    QFile::remove(folder.filePath("player07.png"));
    withPicker([](selectPictureWindow* picker) {
        EXPECT_TRUE(picker->lstPictures->Icons[1][1].isNull());
        EXPECT_FALSE(picker->lstPictures->Icons[1][2].isNull());
        clickCell(picker->lstPictures, 1, 1);
        picker->cmdOK->click();
    });
    EXPECT_TRUE(controls(editor).imgPlayer()->pixmap().isNull());
    EXPECT_EQ(value("tblPlayers", "picture", "ID", Kroos), "player07.png");
}

// Needs only the resources folder and database, not an open editor.
class PagePictures : public PagesData {};

// An empty pixmap comes back for a missing file, a file that is not an image, an empty name, and a
// name that leads outside the resources folder through .. or an absolute path.
TEST_F(PagePictures, MissingUnreadableOrOutsidePicturesAreEmpty)
{
    EXPECT_FALSE(resourcePicture("player01.png").isNull());
    for (const char* name : { "missing.png", "broken.png", "", "../game.db", "/etc/hostname" })
        EXPECT_TRUE(resourcePicture(name).isNull()) << name;
}
