// A list box that shows pictures as a square grid of 100 x 100 cells with a caption under each,
// a light-grey mark on the current cell, and a click that reports the picture its cell shows.
#pragma once

#include <QPixmap>
#include <QString>
#include <QTableWidget>
#include <cstdint>
#include <vector>

class QPainter;

class IconGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit IconGrid(QWidget* parent = nullptr);

    // Indexed [row][column]; both always GridSize x GridSize.
    std::vector<std::vector<QPixmap>> Icons;
    std::vector<std::vector<QString>> IconText;

    int64_t GridSize() const { return mGridSize; }
    // Reshapes both arrays and the columns (each 100 pixels wide); a negative size counts as 0.
    void setGridSize(int64_t size);

    int64_t currentRow() const { return mCurrentRow; }

    // Replaces the picture and caption of the current cell and redraws it.
    void SetCurrentIcon(const QPixmap& picture, const QString& text);

    // The list box's events, handled by the grid itself. The paint handlers draw into a painter
    // whose origin is the cell's top-left corner; `size` is the cell's size.
    bool Event_CellBackgroundPaint(QPainter& g, QSize size, int64_t row, int64_t column);
    bool Event_CellTextPaint(QPainter& g, int64_t row, int64_t column, int x, int y);
    bool Event_KeyDown(const QString& key);
    bool Event_CellClick(int64_t row, int64_t column, int x, int y);
    void Event_Open();

    // The picture number that a cell stands for (1 = top-left, row by row); 0 outside the grid.
    int64_t pictureNumber(int64_t row, int64_t column) const;

signals:
    // A click on a cell of the grid, with the number of the picture it shows.
    void pictureClicked(int64_t number);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int64_t mCurrentRow = 0;
    int64_t mCurrentColumn = 0;
    int64_t mGridSize = 0;
    bool opened = false;
};
