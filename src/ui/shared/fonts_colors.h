// The look of the windows' texts: the font a layout names, and the colour of a control's text.
#pragma once

class QColor;
class QFont;
class QWidget;

namespace ui {

// The system font at a size from a window's layout table. The layouts were drawn for screens on
// which a point is one pixel, so the size is set in pixels: on a 96-dpi screen points would grow
// every text by a third and cut it off in its fixed-size control.
QFont designFont(int points, bool bold = false);

// Sets the colour of a control's text (labels and fields alike).
void setTextColor(QWidget* control, const QColor& color);

} // namespace ui
