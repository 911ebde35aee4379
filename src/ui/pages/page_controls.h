// Small controls of the Countries page: the up-down arrows beside the ranking points and the
// painted colour rectangles.
#pragma once

#include <QColor>
#include <QWidget>

class QAbstractItemView;
class QKeyEvent;
class QLabel;
class QPixmap;
class QToolButton;

// Once a row is selected the user cannot clear the selection: a Ctrl-click on the selected row
// selects the current row again.
void keepRowSelected(QAbstractItemView* list);

// A picture from the resources folder by its bare file name; an empty picture when the name
// is not a plain file name or the file is missing or unreadable.
QPixmap resourcePicture(const QString& fileName);

// Shows a picture in a well; an empty picture leaves the well empty.
void showPicture(QLabel* well, const QPixmap& picture);

// The text colour of the pages' field captions.
inline QColor captionColor()
{
    return QColor(17, 33, 46);
}

// Two small arrow buttons, one above the other; they never take the keyboard focus,
// so a click leaves the focus where it was.
class UpDownArrows : public QWidget {
    Q_OBJECT
public:
    explicit UpDownArrows(QWidget* parent = nullptr);
    QToolButton* upButton() const { return upArrow; }
    QToolButton* downButton() const { return downArrow; }

signals:
    void up();
    void down();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* upArrow;
    QToolButton* downArrow;
};

// A rectangle filled with one colour (transparency included) and a one-pixel border.
class ColorRect : public QWidget {
    Q_OBJECT
public:
    explicit ColorRect(QWidget* parent = nullptr);
    QColor fillColor() const { return fill; }
    void setFillColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill = Qt::white;
};
