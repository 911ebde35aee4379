#include "text_limits.h"

#include "core/session/platform.h"
#include "ui/shared/control_events.h"
#include "ui/shared/guarded.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QValidator>
#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

namespace ui {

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
    const std::ptrdiff_t atCursor = std::upper_bound(boundaries.begin(), boundaries.end(), cursor.position())
        - boundaries.begin() - 1;
    const size_t first = static_cast<size_t>(std::max<std::ptrdiff_t>(atCursor - excess, 0));
    cursor.joinPreviousEditBlock();
    cursor.setPosition(boundaries[first]);
    cursor.setPosition(boundaries[first + static_cast<size_t>(excess)], QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.endEditBlock();
    area->setTextCursor(cursor);
    return true;
}

namespace {

bool isControl(QChar c, LineBreaks lineBreaks)
{
    if (lineBreaks == LineBreaks::Kept && (c == QLatin1Char('\n') || c == QLatin1Char('\r')))
        return false;
    return platform::hasControlCharacters(QString(c));
}

// The runs of control characters of a text, in order: where each starts and how long it is.
struct ControlRun {
    int start;
    int length;
};
std::vector<ControlRun> controlRuns(const QString& text, LineBreaks lineBreaks)
{
    std::vector<ControlRun> runs;
    if (!platform::hasControlCharacters(text))
        return runs;
    for (int i = 0; i < static_cast<int>(text.size()); ++i) {
        if (!isControl(text[i], lineBreaks))
            continue;
        if (!runs.empty() && runs.back().start + runs.back().length == i)
            ++runs.back().length;
        else
            runs.push_back({ i, 1 });
    }
    return runs;
}

// Each run of control characters becomes one blank; `pos`, when given, follows the text it stood in.
QString blanksForControlsAt(const QString& text, LineBreaks lineBreaks, int* pos)
{
    const std::vector<ControlRun> runs = controlRuns(text, lineBreaks);
    if (runs.empty())
        return text;
    QString kept;
    kept.reserve(text.size());
    int from = 0;
    int keptPos = pos ? *pos : 0;
    for (const ControlRun& run : runs) {
        kept += QStringView(text).mid(from, run.start - from);
        kept += QLatin1Char(' ');
        // A position inside or after the run moves back by what the run lost.
        if (pos && *pos > run.start)
            keptPos -= std::min(*pos - run.start, run.length) - 1;
        from = run.start + run.length;
    }
    kept += QStringView(text).mid(from);
    if (pos)
        *pos = keptPos;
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
        input = blanksForControlsAt(input, LineBreaks::Blanked, &pos);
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
    const auto firstTooLong = std::partition_point(boundaries.begin(), boundaries.end(),
        [&](int end) { return fits(end); });
    return firstTooLong == boundaries.begin() ? QString() : inserted.left(*(firstTooLong - 1));
}

// The text a key types, as a text control decides it; empty for a key that types nothing. In a text
// area Return and Enter type a line break.
QString typedText(const QKeyEvent* key, bool area)
{
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (area && isReturnKey(key) && !(modifiers & Qt::ControlModifier))
        return QStringLiteral("\n");
    QString text = key->text();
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
                maxCharacters, [](const QString& text) { return blanksForControls(text, LineBreaks::Blanked); });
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
        return fitInsertion(text, start, removed, blanksForControls(inserted, LineBreaks::Blanked), maxCharacters);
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
        fitInputMethodText(static_cast<QInputMethodEvent*>(event), control->toPlainText(), start, removed,
            maxCharacters, [](const QString& text) { return blanksForControls(text, LineBreaks::Kept); });
        return false;
    }
};

} // namespace

QString blanksForControls(const QString& text, LineBreaks lineBreaks)
{
    return blanksForControlsAt(text, lineBreaks, nullptr);
}

bool blankControls(QPlainTextEdit* area)
{
    // Document positions are the plain text's indexes; the last run goes first, so the earlier ones
    // keep theirs. The area's own cursor follows the edits.
    const std::vector<ControlRun> runs = controlRuns(area->toPlainText(), LineBreaks::Kept);
    if (runs.empty())
        return false;
    QTextCursor cursor(area->document());
    cursor.joinPreviousEditBlock();
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        cursor.setPosition(run->start);
        cursor.setPosition(run->start + run->length, QTextCursor::KeepAnchor);
        cursor.insertText(QStringLiteral(" "));
    }
    cursor.endEditBlock();
    return true;
}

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

} // namespace ui
