#include "editor_page.h"

#include "core/storage/editor_store.h"
#include "core/session/language_module.h"
#include "ui/shared/captions.h"
#include "ui/shared/fonts_colors.h"
#include "ui/shared/guarded.h"

#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <array>
#include <exception>
#include <stdexcept>

using appModule::session;

namespace editorPages {

EditorPage::EditorPage(EditorFrame& frame)
    : frame(frame)
{
}

void EditorPage::createControls(QPoint pageOrigin)
{
    origin = pageOrigin;
    makeControls();
}

void EditorPage::placeControl(QWidget* control, const char* name, int index, int left, int top, int width, int height)
{
    control->setObjectName(index < 0 ? QString::fromLatin1(name) : QString::fromLatin1(name) + QString::number(index));
    if (control->parentWidget() != this)
        control->setParent(this);
    control->setGeometry(left - origin.x(), top - origin.y(), width, height);
    control->show();
}

void EditorPage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Only the tab panel hides a page itself; the editor or its window hiding leaves the focus as it is.
    if (event->spontaneous() || !isHidden())
        return;
    QWidget* last = focusWidget();
    // A list or button keeps its place; without one the panel would pick the page's first field.
    if (last && last != this && !ui::isTextField(last))
        return;
    // A hidden widget given the focus keeps it for later instead of taking it now.
    setFocus(Qt::OtherFocusReason);
}

void EditorPage::wireFields(std::span<QLineEdit* const> fields, const std::function<void(int64_t)>& gotFocus,
    const std::function<void(int64_t)>& lostFocus, const std::function<bool(int64_t, QKeyEvent*)>& keyDown)
{
    for (size_t i = 0; i < fields.size(); ++i) {
        const auto index = static_cast<int64_t>(i);
        ui::ControlEvents* events = ui::events(fields[i]);
        events->onGotFocus = [gotFocus, index] { gotFocus(index); };
        events->onLostFocus = [lostFocus, index] { lostFocus(index); };
        events->onKeyDown = [keyDown, index](QKeyEvent* key) { return keyDown(index, key); };
        connect(fields[i], &QLineEdit::textEdited, this, ui::guarded([this] { markChanged(); }));
    }
}

void EditorPage::selectFieldOnFocus(std::span<QLineEdit* const> fields, int64_t index)
{
    if (index >= 0 && index < static_cast<int64_t>(fields.size()))
        ui::selectWholeTextOnFocus(fields[static_cast<size_t>(index)]);
}

bool EditorPage::writeOnReturn(const QKeyEvent* key, const std::function<void()>& write)
{
    if (ui::isReturnKey(key))
        write();
    else
        markChanged();
    return false;
}

void EditorPage::showStoredText(QLineEdit* field, const QString& text)
{
    field->setText(text);
    // setText leaves the cursor at the end, which scrolls a long text to its end.
    field->setCursorPosition(0);
}

namespace {
// The first cause of an error, which a page's own error wraps, in the user's words.
QString causeOf(const std::exception& error)
{
    try {
        std::rethrow_if_nested(error);
    } catch (const std::exception& cause) {
        return causeOf(cause);
    }
    return editorStore::failureReason(error);
}
} // namespace

std::optional<QString> EditorPage::reloadPage()
{
    try {
        showStoredValues();
        return std::nullopt;
    } catch (const std::exception& error) {
        // A record that cannot be read is no longer shown; choosing it again reads it again.
        return causeOf(error);
    }
}

void EditorPage::readEach(std::initializer_list<std::function<void()>> reads)
{
    std::exception_ptr first;
    for (const std::function<void()>& read : reads) {
        try {
            read();
        } catch (const std::exception&) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

void EditorPage::storeEdit(const std::function<void()>& write, const QString& where)
{
    try {
        write();
    } catch (const editorStore::TransactionLost& lost) {
        throw std::runtime_error(frame.recoverLostEdits(lost).toStdString());
    } catch (const std::exception& error) {
        // Nothing was stored: the page shows what is stored again, so what is on screen is what
        // Save keeps; or, when that cannot be read either, says so.
        const std::optional<QString> unread = reloadPage();
        const QString shown = unread
            ? QStringLiteral("The stored values cannot be read right now either (%1), so the page may still show "
                             "the change: once that is solved, choose the record again.")
                  .arg(*unread)
            : QStringLiteral("The page shows the stored values again; make the change again once that is solved.");
        // Nested, so that whoever needs the engine's code (a failed opening) still finds it.
        std::throw_with_nested(std::runtime_error(QStringLiteral("The change was not stored: %1. %2")
                                                      .arg(editorStore::failureReason(error, where), shown)
                                                      .toStdString()));
    }
}

void EditorPage::readOrShowNothing(const QString& what, const std::function<void()>& read,
    const std::function<void()>& showNothing)
{
    try {
        if (SQLite::Database* game = session().gameDB.get())
            editorStore::transactionStep(*game, read);
        else
            read();
    } catch (const editorStore::TransactionLost& lost) {
        showNothing();
        throw std::runtime_error(frame.recoverLostEdits(lost).toStdString());
    } catch (const std::exception& error) {
        showNothing();
        std::throw_with_nested(
            std::runtime_error(QStringLiteral("The %1 could not be read: %2. Nothing is shown in its place; "
                                              "choose it again to try once more.")
                                   .arg(what, editorStore::failureReason(error))
                                   .toStdString()));
    }
}

QLabel* EditorPage::makeLabel(int points, bool bold, const QColor& color)
{
    auto* label = new QLabel(QStringLiteral("Untitled"));
    label->setTextFormat(Qt::PlainText);
    label->setFont(ui::designFont(points, bold));
    ui::setTextColor(label, color);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}

void EditorPage::showHeader(QLabel* header, int64_t index)
{
    static constexpr localText captions[3] = { &languageModule::localText_Regions, &languageModule::localText_Countries,
        &languageModule::localText_Players };
    if (index >= 0 && index < 3)
        header->setText(captions[index](QString()));
}

} // namespace editorPages
