#include "ui_support.h"

#include "core/language_module.h"
#include "core/platform.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QValidator>
#include <stdexcept>

namespace ui {

namespace {
QWidget* dialogParent(QWidget* parent)
{
    if (parent)
        return parent;
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

// A box titled with the editor's title, showing its text as plain text: messages carry texts from
// outside (a server's reply, a database engine's message, file and dataset names), which must never
// be read as markup that loads pictures or shows links.
void prepareBox(QMessageBox& box, const QString& text)
{
    box.setWindowTitle(languageModule::localText_AppTitle());
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
}
} // namespace

void reportError(const std::exception& error)
{
    reportError(QString::fromUtf8(error.what()));
}

void reportError(const QString& message)
{
    if (!ErrorCapture::keep(message))
        showMessage(message);
}

namespace {
ErrorCapture* innermostCapture = nullptr;
} // namespace

ErrorCapture::ErrorCapture()
    : outer(innermostCapture)
{
    innermostCapture = this;
}

ErrorCapture::~ErrorCapture()
{
    innermostCapture = outer;
}

void ErrorCapture::rethrowFirst() const
{
    if (first)
        std::rethrow_exception(first);
}

bool ErrorCapture::keep(const QString& message)
{
    if (!innermostCapture)
        return false;
    if (!innermostCapture->first) {
        // Inside a handler's catch the error itself is kept, with its kind and code.
        innermostCapture->first = std::current_exception();
        if (!innermostCapture->first)
            innermostCapture->first = std::make_exception_ptr(std::runtime_error(message.toStdString()));
    }
    return true;
}

Answers& answers()
{
    static Answers theAnswers;
    return theAnswers;
}

void Answers::turnOn(std::function<void(const QString& problem)> complainTo)
{
    on = true;
    complain = std::move(complainTo);
}

void Answers::turnOff()
{
    on = false;
    complain = nullptr;
    clear();
}

void Answers::push(Reply reply)
{
    queue.push_back(reply);
}

void Answers::clear()
{
    queue.clear();
    texts.clear();
}

Reply Answers::take(const QString& text, bool question)
{
    texts << text;
    const auto refuse = [&](const QString& problem) {
        if (complain)
            complain(problem + QStringLiteral(": \"") + text + QLatin1Char('"'));
        return Reply::Dismiss;
    };
    if (queue.empty()) {
        if (!question && acknowledge) {
            acknowledge(text);
            return Reply::Ok;
        }
        return refuse(question ? QStringLiteral("a question with no reply queued")
                               : QStringLiteral("a message with no reply queued"));
    }
    const Reply reply = queue.front();
    queue.pop_front();
    if (question && reply == Reply::Ok)
        return refuse(QStringLiteral("OK queued for a question"));
    if (!question && (reply == Reply::Yes || reply == Reply::No))
        return refuse(QStringLiteral("Yes or No queued for a message"));
    return reply;
}

void showMessage(const QString& text, QWidget* parent)
{
    if (answers().isOn()) {
        answers().take(text, false);
        return;
    }
    QMessageBox box(dialogParent(parent));
    prepareBox(box, text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

bool askYesNo(const QString& question, QWidget* parent)
{
    if (answers().isOn())
        return answers().take(question, true) == Reply::Yes;
    QMessageBox box(dialogParent(parent));
    prepareBox(box, question);
    QPushButton* yes = box.addButton(languageModule::localText_Yes(), QMessageBox::AcceptRole);
    QPushButton* no = box.addButton(languageModule::localText_No(), QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

namespace {
// A question whose Escape key and close box dismiss it instead of pressing No.
class DismissableQuestion : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->matches(QKeySequence::Cancel)) {
            reject();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override
    {
        // QMessageBox would count a close as its escape button, No.
        QDialog::closeEvent(event);
    }
};
} // namespace

Answer askYesNoOrDismiss(const QString& question, QWidget* parent)
{
    if (answers().isOn()) {
        switch (answers().take(question, true)) {
        case Reply::Yes:
            return Answer::Yes;
        case Reply::No:
            return Answer::No;
        default:
            return Answer::Dismissed;
        }
    }
    DismissableQuestion box(dialogParent(parent));
    prepareBox(box, question);
    QPushButton* yes = box.addButton(languageModule::localText_Yes(), QMessageBox::AcceptRole);
    QPushButton* no = box.addButton(languageModule::localText_No(), QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    box.exec();
    if (box.clickedButton() == yes)
        return Answer::Yes;
    return box.clickedButton() == no ? Answer::No : Answer::Dismissed;
}

bool isReturnKey(const QKeyEvent* key)
{
    return key
        && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->text() == QStringLiteral("\r"));
}

QFont designFont(int points, bool bold)
{
    QFont font = QApplication::font();
    if (points > 0)
        font.setPixelSize(points);
    font.setBold(bold);
    return font;
}

void setTextColor(QWidget* control, const QColor& color)
{
    QPalette palette = control->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    control->setPalette(palette);
}

void selectWholeText(QWidget* textControl)
{
    if (auto* line = qobject_cast<QLineEdit*>(textControl)) {
        line->setSelection(0, line->text().length());
    } else if (auto* area = qobject_cast<QPlainTextEdit*>(textControl)) {
        area->selectAll();
    } else if (auto* rich = qobject_cast<QTextEdit*>(textControl)) {
        rich->selectAll();
    }
}

namespace {

QString textOf(const QWidget* control)
{
    if (auto* line = qobject_cast<const QLineEdit*>(control))
        return line->text();
    if (auto* area = qobject_cast<const QPlainTextEdit*>(control))
        return area->toPlainText();
    if (auto* rich = qobject_cast<const QTextEdit*>(control))
        return rich->toPlainText();
    return QString();
}

bool hasSelectedText(const QWidget* control)
{
    if (auto* line = qobject_cast<const QLineEdit*>(control))
        return line->hasSelectedText();
    if (auto* area = qobject_cast<const QPlainTextEdit*>(control))
        return area->textCursor().hasSelection();
    if (auto* rich = qobject_cast<const QTextEdit*>(control))
        return rich->textCursor().hasSelection();
    return false;
}

// Selects a text control's whole text once the click that gave it the focus is over. It watches the
// control and, for a text area, its viewport (which gets the mouse events), and goes at the first
// release or when the focus leaves.
class SelectAfterClick : public QObject {
public:
    static QString name() { return QStringLiteral("selectAfterClick"); }

    explicit SelectAfterClick(QWidget* control)
        : QObject(control)
        , control(control)
        , before(textOf(control))
    {
        setObjectName(name());
        control->installEventFilter(this);
        if (auto* area = qobject_cast<QAbstractScrollArea*>(control))
            area->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            // The control handles the release after this filter; select once it has.
            QTimer::singleShot(0, control, guarded([control = control, before = before] {
                if (control->hasFocus() && textOf(control) == before && !hasSelectedText(control))
                    selectWholeText(control);
            }));
            finish();
        } else if (event->type() == QEvent::FocusOut) {
            finish();
        }
        return false;
    }

private:
    void finish()
    {
        control->removeEventFilter(this);
        if (auto* area = qobject_cast<QAbstractScrollArea*>(control))
            area->viewport()->removeEventFilter(this);
        deleteLater();
    }

    QWidget* control;
    QString before;
};

} // namespace

bool dropOverflow(QPlainTextEdit* area, int maxLength)
{
    const int excess = area->document()->characterCount() - 1 - maxLength;
    if (excess <= 0)
        return false;
    QTextCursor cursor = area->textCursor();
    const int end = cursor.position();
    const int start = end >= excess ? end - excess : 0;
    cursor.setPosition(start);
    cursor.setPosition(start + excess, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    area->setTextCursor(cursor);
    return true;
}

void selectWholeTextOnFocus(QWidget* textControl)
{
    const auto* mapper = textControl->findChild<ControlEvents*>(QString(), Qt::FindDirectChildrenOnly);
    if (mapper && mapper->focusReason() == Qt::MouseFocusReason) {
        // At most one watcher: a second focus by click before the first click ended replaces it.
        for (QObject* pending : textControl->findChildren<QObject*>(SelectAfterClick::name(), Qt::FindDirectChildrenOnly))
            delete pending;
        new SelectAfterClick(textControl);
        return;
    }
    selectWholeText(textControl);
}

void setCancelCaption(QPushButton* button)
{
    button->setText(languageModule::localText_Cancel());
}

namespace {
class SingleLineValidator : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int& pos) const override
    {
        if (!platform::hasControlCharacters(input))
            return Acceptable;
        const auto isControl = [](QChar c) { return platform::hasControlCharacters(QString(c)); };
        QString kept;
        kept.reserve(input.size());
        int keptPos = 0;
        for (qsizetype i = 0; i < input.size(); ++i) {
            if (i == pos)
                keptPos = static_cast<int>(kept.size());
            if (!isControl(input[i]))
                kept += input[i];
            else if (i == 0 || !isControl(input[i - 1]))
                kept += QLatin1Char(' ');
        }
        if (pos >= input.size())
            keptPos = static_cast<int>(kept.size());
        input = kept;
        pos = keptPos;
        return Acceptable;
    }
};
} // namespace

QLineEdit* singleLine(QLineEdit* field)
{
    field->setValidator(new SingleLineValidator(field));
    return field;
}

ControlEvents::ControlEvents(QWidget* control)
    : QObject(control)
{
    control->installEventFilter(this);
}

void ControlEvents::detach()
{
    onEnter = nullptr;
    onExit = nullptr;
    onMouseDown = nullptr;
    onMouseUp = nullptr;
    onGotFocus = nullptr;
    onLostFocus = nullptr;
    onKeyDown = nullptr;
}

namespace {
// A focus change that only steps away and comes back by itself: another window became active, or a
// pop-up opened and closed. For the handlers the control keeps the focus through it.
bool passingFocusChange(Qt::FocusReason reason)
{
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason
        || reason == Qt::MenuBarFocusReason;
}
} // namespace

bool ControlEvents::eventFilter(QObject* watched, QEvent* event)
{
    bool consumed = false;
    runGuarded([&] {
        switch (event->type()) {
        case QEvent::Enter:
            if (onEnter)
                onEnter();
            break;
        case QEvent::Leave:
            if (onExit)
                onExit();
            break;
        case QEvent::MouseButtonPress:
            if (onMouseDown) {
                const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
                consumed = onMouseDown(p.x(), p.y());
            }
            break;
        case QEvent::MouseButtonRelease:
            if (onMouseUp) {
                const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
                onMouseUp(p.x(), p.y());
                consumed = true;
            }
            break;
        case QEvent::FocusIn: {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            lastFocusReason = reason;
            if (onGotFocus && !passingFocusChange(reason))
                onGotFocus();
            break;
        }
        case QEvent::FocusOut:
            if (onLostFocus && !passingFocusChange(static_cast<QFocusEvent*>(event)->reason()))
                onLostFocus();
            break;
        case QEvent::KeyPress:
            if (onKeyDown)
                consumed = onKeyDown(static_cast<QKeyEvent*>(event));
            break;
        default:
            break;
        }
    });
    return consumed || QObject::eventFilter(watched, event);
}

ControlEvents* events(QWidget* control)
{
    if (auto* existing = control->findChild<ControlEvents*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new ControlEvents(control);
}

void HandlerScope::close()
{
    for (QObject* part : owner->findChildren<QObject*>()) {
        if (auto* mapper = qobject_cast<ControlEvents*>(part))
            mapper->detach();
        else
            QObject::disconnect(part, nullptr, owner, nullptr);
    }
}

} // namespace ui
