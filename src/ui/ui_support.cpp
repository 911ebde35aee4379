#include "ui_support.h"

#include "core/language_module.h"
#include "core/platform.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QTextEdit>
#include <QTimer>
#include <QValidator>
#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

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

namespace {
// The grapheme cluster boundaries of a text, from 0 to its length.
std::vector<int> characterBoundaries(const QString& text)
{
    std::vector<int> boundaries { 0 };
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at != -1; at = finder.toNextBoundary())
        boundaries.push_back(static_cast<int>(at));
    return boundaries;
}
} // namespace

int characterCount(const QString& text)
{
    return static_cast<int>(characterBoundaries(text).size()) - 1;
}

bool dropOverflow(QPlainTextEdit* area, int maxCharacters)
{
    const QString text = area->toPlainText();
    const std::vector<int> boundaries = characterBoundaries(text);
    const int excess = static_cast<int>(boundaries.size()) - 1 - maxCharacters;
    if (excess <= 0)
        return false;
    // The characters just typed or pasted stand before the cursor; when fewer stand there, the rest
    // goes from after it. (Document positions are the plain text's indexes.)
    QTextCursor cursor = area->textCursor();
    const std::ptrdiff_t atCursor
        = std::upper_bound(boundaries.begin(), boundaries.end(), cursor.position()) - boundaries.begin() - 1;
    const size_t first = static_cast<size_t>(std::max<std::ptrdiff_t>(atCursor - excess, 0));
    cursor.joinPreviousEditBlock();
    cursor.setPosition(boundaries[first]);
    cursor.setPosition(boundaries[first + static_cast<size_t>(excess)], QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.endEditBlock();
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

bool isControl(QChar c)
{
    return platform::hasControlCharacters(QString(c));
}

// Each run of control characters becomes one blank; `pos`, when given, follows the text it stood in.
QString blanksForControls(const QString& text, int* pos = nullptr)
{
    if (!platform::hasControlCharacters(text))
        return text;
    QString kept;
    kept.reserve(text.size());
    int keptPos = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (pos && i == *pos)
            keptPos = static_cast<int>(kept.size());
        if (!isControl(text[i]))
            kept += text[i];
        else if (i == 0 || !isControl(text[i - 1]))
            kept += QLatin1Char(' ');
    }
    if (pos) {
        if (*pos >= text.size())
            keptPos = static_cast<int>(kept.size());
        *pos = keptPos;
    }
    return kept;
}

// Catches control characters that come in by any way the guard below does not see (text set by the
// program). Changing the text here costs the field its undo, so the guard cleans what the user puts in
// before it arrives.
class SingleLineValidator : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int& pos) const override
    {
        input = blanksForControls(input, &pos);
        return Acceptable;
    }
};

// What of `inserted`, put in place of text[start, start + removed), keeps the text within `maxCharacters`
// characters, or within its present length when that is longer: it is cut after its last whole character
// that fits.
QString fitInsertion(const QString& text, int start, int removed, const QString& inserted, int maxCharacters)
{
    start = std::clamp(start, 0, static_cast<int>(text.size()));
    removed = std::clamp(removed, 0, static_cast<int>(text.size()) - start);
    const int room = std::max(maxCharacters, characterCount(text));
    const QString before = text.left(start);
    const QString after = text.mid(start + removed);
    const auto fits = [&](int end) { return characterCount(before + inserted.left(end) + after) <= room; };
    if (fits(static_cast<int>(inserted.size())))
        return inserted;
    const std::vector<int> boundaries = characterBoundaries(inserted);
    const auto firstTooLong
        = std::partition_point(boundaries.begin(), boundaries.end(), [&](int end) { return fits(end); });
    return firstTooLong == boundaries.begin() ? QString() : inserted.left(*(firstTooLong - 1));
}

// The text a key types, as a text control decides it; empty for a key that types nothing. In a text
// area Return and Enter type a line break.
QString typedText(const QKeyEvent* key, bool area)
{
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (area && isReturnKey(key) && !(modifiers & Qt::ControlModifier))
        return QStringLiteral("\n");
    const QString text = key->text();
    if (text.isEmpty() || platform::hasControlCharacters(text))
        return QString();
    // Ctrl and Ctrl+Shift are shortcuts; Ctrl+Alt is AltGr on some keyboards and types.
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
        return QString();
    return text;
}

// An input method's text put in place of [start, start + removed) of `text`, cut to what fits.
void fitInputMethodText(QInputMethodEvent* input, const QString& text, int start, int removed, int maxCharacters,
    const std::function<QString(const QString&)>& clean = nullptr)
{
    if (input->commitString().isEmpty())
        return;
    const QString committed = clean ? clean(input->commitString()) : input->commitString();
    input->setCommitString(fitInsertion(text, start + input->replacementStart(), removed + input->replacementLength(),
                               committed, maxCharacters),
        input->replacementStart(), input->replacementLength());
}

// A limit in characters on a text control: it sees what the user puts in before the control does.
template <class Control>
class TextLimit : public QObject {
public:
    TextLimit(Control* control, int maxCharacters)
        : QObject(control)
        , control(control)
        , maxCharacters(maxCharacters)
    {
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Only the events that put text in: the others also come while the control is destroyed,
        // when it can no longer be asked anything.
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::InputMethod:
        case QEvent::ContextMenu:
        case QEvent::MouseButtonRelease:
        case QEvent::Drop:
            break;
        default:
            return false;
        }
        if (control->isReadOnly())
            return false;
        bool consumed = false;
        runGuarded([&] { consumed = filter(event); });
        return consumed;
    }
    // True when the event is consumed.
    virtual bool filter(QEvent* event) = 0;

    Control* control;
    int maxCharacters;
};

// Holds a single-line field to its limit in characters. It sees every way the user puts text in
// (keys, the paste key, the context menu's Paste, the middle button's paste, an input method, a drop)
// before the field does, and lets in only what fits, without control characters, by the field's own
// editing, so its undo stays whole.
class CharacterLimit : public TextLimit<QLineEdit> {
public:
    using TextLimit::TextLimit;

private:
    bool filter(QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->matches(QKeySequence::Paste)) {
                paste(QClipboard::Clipboard);
                return true;
            }
            const QString typed = typedText(key, false);
            // A key types one character: it goes in whole or not at all.
            return !typed.isEmpty() && fitted(typed) != typed;
        }
        case QEvent::InputMethod: {
            const Replaced at = replaced();
            fitInputMethodText(static_cast<QInputMethodEvent*>(event), control->text(), at.start, at.length,
                maxCharacters, [](const QString& text) { return blanksForControls(text); });
            return false;
        }
        case QEvent::ContextMenu:
            if (control->contextMenuPolicy() != Qt::DefaultContextMenu)
                return false;
            showContextMenu(static_cast<QContextMenuEvent*>(event));
            return true;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton
                && QGuiApplication::clipboard()->supportsSelection()) {
                // The press has put the cursor where the text goes.
                control->deselect();
                paste(QClipboard::Selection);
                return true;
            }
            return false;
        case QEvent::Drop:
            return drop(static_cast<QDropEvent*>(event));
        default:
            return false;
        }
    }

    // What an insertion replaces: the selection, or nothing at the cursor.
    struct Replaced {
        int start;
        int length;
    };
    Replaced replaced() const
    {
        if (control->hasSelectedText())
            return { control->selectionStart(), static_cast<int>(control->selectedText().size()) };
        return { control->cursorPosition(), 0 };
    }

    // What of `inserted` fits in place of the selection (or at the cursor).
    QString fitted(const QString& inserted) const
    {
        const Replaced at = replaced();
        return fit(control->text(), at.start, at.length, inserted);
    }

    // What of `inserted` fits in place of text[start, start + removed), without control characters.
    QString fit(const QString& text, int start, int removed, const QString& inserted) const
    {
        return fitInsertion(text, start, removed, blanksForControls(inserted), maxCharacters);
    }

    void paste(QClipboard::Mode mode)
    {
        const QString clip = QGuiApplication::clipboard()->text(mode);
        if (clip.isEmpty() && !control->hasSelectedText())
            return;
        const QString part = fitted(clip);
        // What fits as it is goes in by the field's own paste.
        if (part == clip && mode == QClipboard::Clipboard) {
            control->paste();
            return;
        }
        // Else as the field's own paste does it: one step of undo of its own.
        newUndoStep();
        control->insert(part);
        newUndoStep();
    }

    // Ends the step of undo that typing adds to: a cursor move ends it. (Replacing a selection ends
    // it by itself.)
    void newUndoStep()
    {
        if (control->hasSelectedText() || control->text().isEmpty())
            return;
        const int at = control->cursorPosition();
        control->setCursorPosition(at > 0 ? at - 1 : 1);
        control->setCursorPosition(at);
    }

    void showContextMenu(const QContextMenuEvent* event)
    {
        QMenu* menu = control->createStandardContextMenu();
        if (!menu)
            return;
        for (QAction* action : menu->actions()) {
            const bool wasPaste = QObject::disconnect(action, &QAction::triggered, control, &QLineEdit::paste)
                || QObject::disconnect(action, SIGNAL(triggered()), control, SLOT(paste()));
            if (wasPaste)
                QObject::connect(action, &QAction::triggered, control,
                    guarded([limit = QPointer<CharacterLimit>(this)] {
                        if (limit)
                            limit->paste(QClipboard::Clipboard);
                    }));
        }
        // As the field's own menu: shown without waiting, gone when closed.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }

    bool drop(QDropEvent* event)
    {
        const QString dropped = event->mimeData()->text();
        // A text moved or copied within the field keeps its length.
        if (dropped.isEmpty() || event->source() == control)
            return false;
        const int at = control->cursorPositionAt(event->position().toPoint());
        const QString part = fit(control->text(), at, 0, dropped);
        if (part == dropped)
            return false;
        event->acceptProposedAction();
        control->setCursorPosition(at);
        control->insert(part);
        control->setSelection(at, static_cast<int>(part.size()));
        return true;
    }
};

// Refuses what a key or an input method would type into a text area beyond its limit, before the area
// takes it in, so a refused key leaves no step of undo behind.
class AreaTypingLimit : public TextLimit<QPlainTextEdit> {
public:
    using TextLimit::TextLimit;

private:
    bool filter(QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::InputMethod)
            return false;
        const QTextCursor cursor = control->textCursor();
        const int start = cursor.selectionStart();
        const int removed = cursor.selectionEnd() - start;
        if (event->type() == QEvent::KeyPress) {
            const QString typed = typedText(static_cast<QKeyEvent*>(event), true);
            return !typed.isEmpty()
                && fitInsertion(control->toPlainText(), start, removed, typed, maxCharacters) != typed;
        }
        fitInputMethodText(
            static_cast<QInputMethodEvent*>(event), control->toPlainText(), start, removed, maxCharacters);
        return false;
    }
};

// Return and Enter click the button they are pressed on.
class ReturnPresses : public QObject {
public:
    explicit ReturnPresses(QPushButton* button)
        : QObject(button)
        , button(button)
    {
        button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (!isReturnKey(key) || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // One press, one action: a held key does not repeat it.
        if (!key->isAutoRepeat() && button->isEnabled())
            button->click();
        return true;
    }

private:
    QPushButton* button;
};

} // namespace

QLineEdit* singleLine(QLineEdit* field, int maxCharacters)
{
    field->setValidator(new SingleLineValidator(field));
    // The field's own limit counts UTF-16 units and would cut a character in half; the limit in
    // characters replaces it.
    field->setMaxLength(std::numeric_limits<int>::max());
    new CharacterLimit(field, maxCharacters);
    return field;
}

void refuseTypingBeyond(QPlainTextEdit* area, int maxCharacters)
{
    new AreaTypingLimit(area, maxCharacters);
}

QPushButton* pressOnReturn(QPushButton* button)
{
    // Return on the button is handled here; the dialog must not make the focused button its default.
    button->setAutoDefault(false);
    new ReturnPresses(button);
    return button;
}

bool isTextField(const QWidget* control)
{
    return qobject_cast<const QLineEdit*>(control) || qobject_cast<const QPlainTextEdit*>(control)
        || qobject_cast<const QTextEdit*>(control);
}

ControlEvents::ControlEvents(QWidget* control)
    : QObject(control)
{
    control->installEventFilter(this);
    // A text area takes its clicks in its viewport.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(control))
        area->viewport()->installEventFilter(this);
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
    auto* control = static_cast<QWidget*>(parent());
    if (watched != control) {
        // The viewport of a text area: only a click, which may be the user coming back into the area.
        if (event->type() == QEvent::MouseButtonPress)
            runGuarded([&] { clickAfterComingBack(static_cast<QMouseEvent*>(event)); });
        return QObject::eventFilter(watched, event);
    }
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
            clickAfterComingBack(static_cast<QMouseEvent*>(event));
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
            if (reason == Qt::ActiveWindowFocusReason) {
                backWithWindow = true;
            } else if (!passingFocusChange(reason)) {
                backWithWindow = false;
                if (onGotFocus)
                    onGotFocus();
            }
            break;
        }
        case QEvent::FocusOut: {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (!passingFocusChange(reason)) {
                backWithWindow = false;
                if (onLostFocus)
                    onLostFocus();
            }
            break;
        }
        case QEvent::KeyPress:
            backWithWindow = false;
            if (onKeyDown)
                consumed = onKeyDown(static_cast<QKeyEvent*>(event));
            break;
        default:
            break;
        }
    });
    return consumed || QObject::eventFilter(watched, event);
}

void ControlEvents::clickAfterComingBack(const QMouseEvent* press)
{
    if (!backWithWindow || press->button() != Qt::LeftButton)
        return;
    backWithWindow = false;
    // The click, not the window, brings the user into the control.
    lastFocusReason = Qt::MouseFocusReason;
    if (onGotFocus)
        onGotFocus();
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
