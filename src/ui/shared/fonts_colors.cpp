/*
 * Builds fonts from the application font with a set pixel size and weight, and recolours a
 * control's text through its palette.
 */
#include "fonts_colors.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QWidget>

namespace ui {

QFont designFont(int points, bool bold)
{
    QFont font = QApplication::font();
    // A size of zero or less keeps the application font's own size.
    if (points > 0)
        font.setPixelSize(points);
    font.setBold(bold);
    return font;
}

void setTextColor(QWidget* control, const QColor& color)
{
    QPalette palette = control->palette();
    // Labels draw with WindowText and fields with Text.
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    control->setPalette(palette);
}

} // namespace ui
