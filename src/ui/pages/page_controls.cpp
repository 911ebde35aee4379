/*
 * Supplies shared helpers and small widgets for the editor pages: a cached loader for pictures in
 * the resources folder, a helper that puts a picture into a label or empties it, a hook that keeps
 * a list's current row selected, and two painted widgets. A failed load gives an empty pixmap,
 * which showPicture turns into a cleared label.
 */
#include "page_controls.h"

#include "core/session/platform.h"
#include "ui/shared/guarded.h"

#include <QAbstractItemView>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QDateTime>
#include <QPixmapCache>
#include <QToolButton>

QPixmap resourcePicture(const QString& fileName)
{
    if (!platform::isPlainFileName(fileName))
        return QPixmap();
    const QString path = platform::resourcePath(fileName);
    const QFileInfo file(path);
    if (!file.isFile())
        return QPixmap();
    // Decoded once while the file stays as it is: every opening shows the same flags and pictures.
    const QString key = QStringLiteral("resourcePicture:%1:%2:%3")
                            .arg(path)
                            .arg(file.size())
                            .arg(file.lastModified().toMSecsSinceEpoch());
    QPixmap picture;
    // The key changes whenever the file's size or modification time does, so an edited file misses
    // the cache and is decoded again.
    if (QPixmapCache::find(key, &picture))
        return picture;
    if (!picture.load(path))
        return QPixmap();
    QPixmapCache::insert(key, picture);
    return picture;
}

UpDownArrows::UpDownArrows(QWidget* parent)
    : QWidget(parent)
    , upArrow(new QToolButton(this))
    , downArrow(new QToolButton(this))
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    upArrow->setArrowType(Qt::UpArrow);
    downArrow->setArrowType(Qt::DownArrow);
    for (QToolButton* arrow : { upArrow, downArrow }) {
        arrow->setFocusPolicy(Qt::NoFocus);
        arrow->setAutoRaise(false);
    }
    connect(upArrow, &QToolButton::clicked, this, &UpDownArrows::up);
    connect(downArrow, &QToolButton::clicked, this, &UpDownArrows::down);
}

void UpDownArrows::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // With a height of 21, half is 10: the up arrow gets rows 0–9 and the down arrow rows 10–20,
    // so the odd pixel goes to the lower button.
    const int half = height() / 2;
    upArrow->setGeometry(0, 0, width(), half);
    downArrow->setGeometry(0, half, width(), height() - half);
}

ColorRect::ColorRect(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void ColorRect::setFillColor(const QColor& color)
{
    fill = color;
    update();
}

void ColorRect::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), fill);
    painter.setPen(QColor(150, 150, 150, 230));
    painter.setBrush(Qt::NoBrush);
    // Shrinking by one pixel on the right and bottom keeps the border's far edges inside the
    // widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void showPicture(QLabel* well, const QPixmap& picture)
{
    if (picture.isNull())
        well->clear();
    else
        well->setPixmap(picture);
}

void keepRowSelected(QAbstractItemView* list)
{
    // The view needs its model before this call, because only the selection model present now is
    // watched.
    QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, list, ui::guarded([list] {
        QItemSelectionModel* selection = list->selectionModel();
        // Only an emptied selection with a valid current index is restored; the whole current row
        // is selected again.
        if (!selection->hasSelection() && selection->currentIndex().isValid())
            selection->select(selection->currentIndex(), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }));
}
