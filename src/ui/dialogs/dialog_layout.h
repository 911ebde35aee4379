// Building blocks the two dataset dialogs share: fixed-size modal frames, labels, fields and buttons.
#pragma once

#include "ui/shared/guarded.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <utility>

class QDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace dialogLayout {

// Caption colour of the small explanatory labels (RGB 43, 61, 80).
inline QColor captionGrey()
{
    return QColor(43, 61, 80);
}

// A movable modal dialog of a fixed size, with a title bar and no title-bar buttons.
void applyFrame(QDialog* dialog, int width, int height, const QColor& background);

// A label of the system font at `points`; several lines when `multiLine`, breaking a word too long for a
// line inside it.
QLabel* label(QWidget* parent, int left, int top, int width, int height, int points, bool bold, const QColor& color,
    bool multiLine = false);
// A field or area that holds at most `maxCharacters` characters.
QLineEdit* textField(QWidget* parent, int left, int top, int width, int height, int points, int maxCharacters);
QPlainTextEdit* textArea(QWidget* parent, int left, int top, int width, int height, int points, int maxCharacters);
// A push button that Return presses while it has the focus.
QPushButton* button(QWidget* parent, int left, int top, int width, int height);

// The start menu's two-line entry text as one line: every "_NEWLINE_" becomes one blank.
QString oneLine(QString text);

// Runs a window's open handlers on its first showing only.
template <class F>
void openOnce(bool& opened, F&& handlers)
{
    if (opened)
        return;
    opened = true;
    ui::runGuarded(std::forward<F>(handlers));
}

// A closing dialog is no longer its class's current window: the next accessor call builds a new one,
// even before the closed one has been deleted.
template <class W>
void forgetClosing(QPointer<W>& slot, W* window)
{
    if (slot == window)
        slot.clear();
}

} // namespace dialogLayout
