/*
 * Implements a table widget that draws its own square picture grid: the pictures and captions live
 * in the two public arrays indexed by row and column, and the delegate hands each cell to the
 * grid's paint handlers. setGridSize reshapes the arrays and the columns together, but the row
 * count is left to the caller. A mouse press moves the current cell and emits pictureClicked with
 * the cell's picture number instead of changing the selection, and SetCurrentIcon then writes into
 * that current cell. The row height is set on the first showing.
 */
#include "icon_grid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <algorithm>

namespace {
// Width and height in pixels of every cell, used for the columns and, on the first showing, for
// the default row height.
constexpr int cellSize = 100;

// Hands every cell's painting to the grid's paint handlers.
class IconGridDelegate : public QStyledItemDelegate {
public:
    explicit IconGridDelegate(IconGrid* grid)
        : QStyledItemDelegate(grid)
        , grid(grid)
    {
    }

    // Moves the origin to the cell's top-left corner and clips to the cell, so the handlers draw
    // from (0,0) and cannot paint over neighbouring cells. save and restore undo this before the
    // fallback, which expects the original coordinates. Qt's default painting runs only when a
    // handler returns false; both handlers here always return true.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->translate(option.rect.topLeft());
        painter->setClipRect(QRect(QPoint(0, 0), option.rect.size()));
        painter->setFont(option.font);
        const bool background = grid->Event_CellBackgroundPaint(*painter, option.rect.size(), index.row(),
            index.column());
        // The text handler gets 0,0 as its position because the painter already stands at the
        // cell's corner.
        const bool text = grid->Event_CellTextPaint(*painter, index.row(), index.column(), 0, 0);
        painter->restore();
        if (!background || !text)
            QStyledItemDelegate::paint(painter, option, index);
    }

private:
    IconGrid* grid;
};
} // namespace

IconGrid::IconGrid(QWidget* parent)
    : QTableWidget(parent)
{
    // The grid is the delegate's parent, so the delegate is deleted with the grid.
    setItemDelegate(new IconGridDelegate(this));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setShowGrid(false);
    // Whole rows, one at a time; the selection only shows as a white background drawn by the paint
    // handler.
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setDragEnabled(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::StyledPanel);
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

void IconGrid::setGridSize(int64_t size)
{
    // Negative sizes clamp to 0, so setGridSize(-3) leaves empty arrays and no columns. Both
    // arrays are resized in both dimensions to n by n, and entries in the overlapping part are
    // kept.
    const int64_t n = std::max<int64_t>(size, 0);
    mGridSize = n;
    const auto count = static_cast<size_t>(n);
    Icons.resize(count);
    for (auto& row : Icons)
        row.resize(count);
    IconText.resize(count);
    for (auto& row : IconText)
        row.resize(count);
    // Only the column count follows the grid size; rows at or beyond mGridSize are left blank by
    // the paint handler.
    setColumnCount(static_cast<int>(n));
    for (int column = 0; column < columnCount(); ++column)
        setColumnWidth(column, cellSize);
}

void IconGrid::SetCurrentIcon(const QPixmap& picture, const QString& text)
{
    // The current cell starts at 0,0, so before any click the top-left cell of a non-empty grid is
    // the one replaced.
    if (mCurrentRow < 0 || mCurrentColumn < 0)
        return;
    if (mCurrentRow >= mGridSize || mCurrentColumn >= mGridSize)
        return; // the grid shrank after the click; there is no such cell any more
    Icons[mCurrentRow][mCurrentColumn] = picture;
    IconText[mCurrentRow][mCurrentColumn] = text;
    // Repaints just this one cell's rectangle instead of the whole viewport.
    viewport()->update(visualRect(model()->index(static_cast<int>(mCurrentRow), static_cast<int>(mCurrentColumn))));
}

bool IconGrid::Event_CellBackgroundPaint(QPainter& g, QSize size, int64_t row, int64_t column)
{
    // Cells outside the grid, and cells without a picture, draw nothing but still return true, so
    // the delegate adds no default painting.
    if (row < 0 || column < 0 || row > mGridSize - 1 || column > mGridSize - 1)
        return true;
    const QPixmap& picture = Icons[row][column];
    const QString& caption = IconText[row][column];
    if (picture.isNull())
        return true;
    const int w = size.width();
    const int h = size.height();
    if (row < rowCount() && selectionModel()->isRowSelected(static_cast<int>(row), QModelIndex()))
        g.fillRect(0, 0, w, h, QColor(255, 255, 255));
    // The grey mark is drawn after the white row fill, so the current cell shows grey even in a
    // selected row.
    if (row == mCurrentRow && column == mCurrentColumn) {
        QPainterPath mark;
        // Corner arcs 10 pixels wide and high: radius 5.
        mark.addRoundedRect(QRectF(0, 0, w, h), 5, 5);
        g.fillPath(mark, QColor(192, 192, 192));
    }
    // Centres the picture and lifts it 5 pixels to leave room for the caption: a 64x64 picture in
    // a 100x100 cell is drawn at (18, 13).
    g.drawPixmap((w - picture.width()) / 2, (h - picture.height()) / 2 - 5, picture);
    const int textWidth = g.fontMetrics().horizontalAdvance(caption);
    g.setPen(QColor(0, 0, 0));
    // The caption is centred horizontally with its baseline 7 pixels above the bottom edge, at y =
    // 93 in a 100-pixel cell.
    g.drawText((w - textWidth) / 2, h - 7, caption);
    return true;
}

// Returns true so the delegate skips its default painting; the caption is already drawn by the
// background handler.
bool IconGrid::Event_CellTextPaint(QPainter&, int64_t, int64_t, int, int)
{
    return true;
}

// Every key counts as handled, so keyPressEvent passes none of them to the table's own navigation.
bool IconGrid::Event_KeyDown(const QString&)
{
    return true;
}

int64_t IconGrid::pictureNumber(int64_t row, int64_t column) const
{
    if (row < 0 || column < 0 || row >= mGridSize || column >= mGridSize)
        return 0;
    // Numbers run row by row from 1: in a 4x4 grid, row 2 column 1 gives 2*4+1+1 = 10.
    return row * mGridSize + column + 1;
}

bool IconGrid::Event_CellClick(int64_t row, int64_t column, int, int)
{
    // The current cell is stored even when outside the grid; SetCurrentIcon and the paint handler
    // check the bounds themselves.
    mCurrentRow = row;
    mCurrentColumn = column;
    // Every cell of the grid can be chosen, and the number is the picture the cell shows.
    if (const int64_t k = pictureNumber(row, column); k >= 1)
        emit pictureClicked(k);
    // Repaints the whole viewport so the mark disappears from the old current cell and appears on
    // the new one.
    viewport()->update();
    return true;
}

void IconGrid::Event_Open()
{
    // Rows added after the first showing also get 100 pixels, because this sets the default height
    // rather than individual rows.
    verticalHeader()->setDefaultSectionSize(cellSize);
}

void IconGrid::showEvent(QShowEvent* event)
{
    // The opened flag limits Event_Open to the first showing; later showings go straight to the
    // base class.
    if (!opened) {
        opened = true;
        Event_Open();
    }
    QTableWidget::showEvent(event);
}

void IconGrid::keyPressEvent(QKeyEvent* event)
{
    if (Event_KeyDown(event->text())) {
        // Handled: the grid moves nothing, and the key goes on to the dialog (Escape cancels it).
        event->ignore();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

void IconGrid::mousePressEvent(QMouseEvent* event)
{
    // Handled here: the click moves the current cell and never the list's selection.
    const QPoint p = event->position().toPoint();
    // A press on empty space below the rows hits no cell and changes nothing, but is still
    // accepted.
    if (const QModelIndex cell = indexAt(p); cell.isValid())
        Event_CellClick(cell.row(), cell.column(), p.x(), p.y());
    event->accept();
}

// The grid's selection never follows the mouse: a click only moves the current cell.
void IconGrid::mouseReleaseEvent(QMouseEvent* event)
{
    // Accepting without calling the base class keeps drag-selection and double-click handling from
    // reaching QTableWidget.
    event->accept();
}
void IconGrid::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
}
void IconGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}
