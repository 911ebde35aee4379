/*
 * Builds the panels that the publishing dialog swaps in and out. Each panel is a fixed-size widget
 * with its own background. embedIn reparents it into the dialog, shows it and only then runs its
 * openControls hook, and closePanel detaches it and defers its deletion. The two status panels
 * share a read-only text area whose font shrinks until the message fits. The code panel shows the
 * terms text, a code field and Publish Now, which emits codeEntered only for a code of at least
 * four characters.
 */
#include "status_panels.h"

#include "core/publishing/verification.h"

#include "core/session/language_module.h"
#include "ui/shared/fonts_colors.h"
#include "ui/shared/guarded.h"
#include "ui/shared/messages.h"
#include "ui/shared/text_limits.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>

using namespace languageModule;

namespace {

// Text colours editing areas and WindowText colours labels, so one call serves either kind. Base
// is the editing background.
void setColors(QWidget* control, const QColor& text, const QColor& background)
{
    QPalette palette = control->palette();
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, background);
    control->setPalette(palette);
}

// Tab moves the focus on instead of typing a tab, and lines never scroll sideways, so wrapping
// decides the height.
QPlainTextEdit* readOnlyArea(QWidget* parent, int left, int top, int width, int height)
{
    auto* area = new QPlainTextEdit(parent);
    area->setGeometry(left, top, width, height);
    area->setReadOnly(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setTabChangesFocus(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return area;
}

constexpr int statusFontSize = 20;
constexpr int smallestStatusFontSize = 10;

// The largest size, from the design size down, at which `text` fits the area without scrolling.
int fittingFontSize(const QPlainTextEdit* area, const QString& text)
{
    // The area's own size: its viewport is laid out only once the panel is shown.
    const QRect room = area->contentsRect();
    // An off-screen copy with the area's margin, wrap mode and width measures the text's height at
    // each size without touching the visible area.
    QTextDocument probe;
    probe.setDocumentMargin(area->document()->documentMargin());
    QTextOption option = area->document()->defaultTextOption();
    option.setWrapMode(area->wordWrapMode());
    probe.setDefaultTextOption(option);
    probe.setPlainText(text);
    probe.setTextWidth(room.width());
    // Sizes 20 down to 11 are tried in turn. A text that first fits at 18 gets 18, and one that
    // fits at none gets 10, where the vertical scroll bar takes over.
    for (int size = statusFontSize; size > smallestStatusFontSize; --size) {
        probe.setDefaultFont(ui::designFont(size, true));
        if (probe.size().height() <= room.height())
            return size;
    }
    return smallestStatusFontSize;
}

} // namespace

publishingPanel::publishingPanel(int width, int height, const QColor& background)
{
    setFixedSize(width, height);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, background);
    setPalette(palette);
}

void publishingPanel::embedIn(QWidget* window, int left, int top)
{
    // Reparenting hides a widget, so show must follow it. openControls runs last, once the panel
    // sits visibly inside the window.
    setParent(window);
    move(left, top);
    show();
    raise();
    openControls();
}

void publishingPanel::closePanel()
{
    // The panel is detached at once, so the window no longer holds it. deleteLater waits until
    // control returns to the event loop, so a handler of this panel may still finish.
    hide();
    setParent(nullptr);
    deleteLater();
}

statusPanel::statusPanel()
    : publishingPanel(500, 200, Qt::white)
{
    txtMessage = readOnlyArea(this, 20, 20, 460, 160);
    txtMessage->setObjectName(QStringLiteral("txtMessage"));
    // A long address or server message breaks anywhere rather than running off the right edge.
    txtMessage->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    txtMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The status text is not reachable by Tab or by a click.
    txtMessage->setFocusPolicy(Qt::NoFocus);
    txtMessage->setFont(ui::designFont(statusFontSize, true));
    setColors(txtMessage, Qt::black, Qt::white);
}

QString statusPanel::messageText() const
{
    return txtMessage->toPlainText();
}

void statusPanel::setMessageText(const QString& text)
{
    // The area has no room to scroll in comfortably: a long error text gets a smaller type instead.
    txtMessage->setFont(ui::designFont(fittingFontSize(txtMessage, text), true));
    txtMessage->setPlainText(text);
}

void sendingEmailContainer::txtMessage_Open()
{
    setMessageText(publishing::sendingText(emailField));
}

enterCodeContainer::enterCodeContainer()
    : publishingPanel(640, 400, QColor(0x66, 0x70, 0x78))
{
    const QColor light(0xFE, 0xFF, 0xFF);
    txtPublishText = readOnlyArea(this, 20, 20, 600, 250);
    txtPublishText->setObjectName(QStringLiteral("txtPublishText"));
    txtPublishText->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    txtPublishText->setFont(ui::designFont(14));
    setColors(txtPublishText, light, QColor(0x67, 0x71, 0x79));

    lblLabelCode = new QLabel(this);
    lblLabelCode->setObjectName(QStringLiteral("lblLabelCode"));
    lblLabelCode->setTextFormat(Qt::PlainText);
    lblLabelCode->setGeometry(215, 300, 100, 40);
    lblLabelCode->setFont(ui::designFont(24, true));
    setColors(lblLabelCode, light, Qt::transparent);

    txtCode = ui::singleLine(new QLineEdit(this), 4);
    txtCode->setObjectName(QStringLiteral("txtCode"));
    txtCode->setGeometry(315, 300, 100, 40);
    txtCode->setAlignment(Qt::AlignCenter);
    txtCode->setFont(ui::designFont(24, true));
    setColors(txtCode, QColor(0xC7, 0x23, 0x0F), Qt::white);

    cmdPublish = new QPushButton(this);
    cmdPublish->setObjectName(QStringLiteral("cmdPublish"));
    cmdPublish->setGeometry(215, 352, 200, 30);
    // An error thrown by the handler is handled by runGuarded instead of leaving the signal.
    connect(cmdPublish, &QPushButton::clicked, this, [this] { ui::runGuarded([this] { cmdPublish_Action(); }); });

    // Keyboard order: the code field, then Publish Now, then the terms.
    setTabOrder(txtCode, cmdPublish);
    setTabOrder(cmdPublish, txtPublishText);
}

void enterCodeContainer::openControls()
{
    txtPublishText_Open();
    lblLabelCode_Open();
    txtCode_Open();
    cmdPublish_Open();
}

void enterCodeContainer::txtPublishText_Open()
{
    // A line break on screen (Qt's text areas break lines at LF, not at a lone CR).
    txtPublishText->setPlainText(localText_PublishText()
                                     .replace(QLatin1String("_NEWLINE_"), QString(QLatin1Char('\n')))
                                     .replace(QLatin1String("_GAMETITLE_"), localText_GameTitle().toUpper()));
}

void enterCodeContainer::lblLabelCode_Open()
{
    lblLabelCode->setText(localText_Code().toUpper());
}

void enterCodeContainer::txtCode_Open()
{
    // Each embedding starts with an empty code field.
    txtCode->clear();
}

void enterCodeContainer::cmdPublish_Open()
{
    cmdPublish->setText(localText_publishNow());
    // Set once the panel is inside the dialog, so that Return presses it.
    cmdPublish->setDefault(true);
}

void enterCodeContainer::cmdPublish_Action()
{
    const QString code = txtCode->text();
    // The length counts every character as typed, spaces included. Four or more characters pass.
    if (code.length() < 4) {
        ui::showMessage(localText_CodeError());
        return;
    }
    // Only a code that passed the length check leaves the panel.
    emit codeEntered(code);
}
