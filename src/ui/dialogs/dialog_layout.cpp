/*
 * Builds the widgets the dataset dialogs place by hand: a fixed-size modal frame, labels,
 * single-line fields, text areas and buttons, each placed by absolute left, top, width and height.
 * Each builder creates its widget as a child of the given parent, sets its geometry, font and
 * palette, and returns it, so the caller keeps only the pointer. Fields and areas get black text
 * on a white base and a character limit through the shared text-limit helpers.
 */
#include "dialog_layout.h"

#include "ui/shared/control_events.h"
#include "ui/shared/fonts_colors.h"
#include "ui/shared/text_limits.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextOption>

namespace dialogLayout {

namespace {
// Sets both the base and the text colour, so a field stays black on white whatever palette it
// inherits; used for line edits and text areas alike.
void whiteField(QWidget* field)
{
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    field->setPalette(palette);
}

// A label of several lines that breaks a word too long for a line inside it, as a text area does,
// instead of cutting it off at the right edge.
class WrappingLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Draws the text itself instead of using QLabel's painting, whose word wrap breaks only
    // between words; WrapAtWordBoundaryOrAnywhere lets an overlong word break inside it. The event
    // is ignored, so the whole contents rectangle is redrawn.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(font());
        // The disabled colour group is used when the label is disabled, so the text greys out as a
        // plain QLabel's would.
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
        QTextOption option(alignment());
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        painter.drawText(QRectF(contentsRect()), text(), option);
    }
};

// Blanks control characters, line breaks kept, as every text area does, and refuses characters beyond
// the limit.
void limitLength(QPlainTextEdit* area, int maxCharacters)
{
    ui::refuseTypingBeyond(area, maxCharacters);
    // The area is the connection's context object, so the handler is disconnected when the area is
    // destroyed; it runs after any change of the text, including text set by code.
    QObject::connect(area, &QPlainTextEdit::textChanged, area, [area, maxCharacters] {
        ui::blankControls(area);
        ui::dropOverflow(area, maxCharacters);
    });
}
} // namespace

void applyFrame(QDialog* dialog, int width, int height, const QColor& background)
{
    // CustomizeWindowHint with only WindowTitleHint keeps the title bar but shows no minimize,
    // maximize or close buttons.
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    dialog->setFixedSize(width, height);
    dialog->setModal(true);
    // The dialog deletes itself once closed, so any pointer kept to it must tolerate its deletion.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPalette palette = dialog->palette();
    palette.setColor(QPalette::Window, background);
    dialog->setPalette(palette);
    // Without autofill the Window colour set above would not be painted behind the children.
    dialog->setAutoFillBackground(true);
}

QLabel* label(QWidget* parent, int left, int top, int width, int height, int points, bool bold, const QColor& color,
    bool multiLine)
{
    // Only multi-line labels use WrappingLabel; single-line ones keep QLabel's own painting.
    auto* result = multiLine ? new WrappingLabel(parent) : new QLabel(parent);
    result->setGeometry(left, top, width, height);
    result->setFont(ui::designFont(points, bold));
    QPalette palette = result->palette();
    palette.setColor(QPalette::WindowText, color);
    result->setPalette(palette);
    result->setWordWrap(multiLine);
    // Multi-line text starts at the top edge; single-line text is centred vertically within its
    // height.
    result->setAlignment(Qt::AlignLeft | (multiLine ? Qt::AlignTop : Qt::AlignVCenter));
    result->setAttribute(Qt::WA_TranslucentBackground);
    // Plain text keeps markup in localized strings from being interpreted, and no interaction
    // flags mean the text cannot be selected.
    result->setTextFormat(Qt::PlainText);
    result->setTextInteractionFlags(Qt::NoTextInteraction);
    return result;
}

QLineEdit* textField(QWidget* parent, int left, int top, int width, int height, int points, int maxCharacters)
{
    auto* field = ui::singleLine(new QLineEdit(parent), maxCharacters);
    field->setGeometry(left, top, width, height);
    field->setFont(ui::designFont(points, false));
    whiteField(field);
    return field;
}

QPlainTextEdit* textArea(QWidget* parent, int left, int top, int width, int height, int points, int maxCharacters)
{
    auto* area = new QPlainTextEdit(parent);
    area->setGeometry(left, top, width, height);
    area->setFont(ui::designFont(points, false));
    // The vertical bar is always shown and the horizontal one never, with wrapping at the widget
    // width, so long text flows downwards.
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab moves the focus instead of inserting a tab, so the dialog's tab order continues through
    // the area.
    area->setTabChangesFocus(true);
    whiteField(area);
    limitLength(area, maxCharacters);
    return area;
}

QPushButton* button(QWidget* parent, int left, int top, int width, int height)
{
    auto* result = ui::pressOnReturn(new QPushButton(parent));
    result->setGeometry(left, top, width, height);
    return result;
}

QString oneLine(QString text)
{
    // The string is taken by value, so replace edits a copy; "Load_NEWLINE_dataset" becomes "Load
    // dataset".
    return text.replace(QStringLiteral("_NEWLINE_"), QStringLiteral(" "));
}

} // namespace dialogLayout
