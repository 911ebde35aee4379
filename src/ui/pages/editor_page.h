// What the four pages of the editor share: their place in the editor's tab panel, how a page reports
// an edit, and how a failed read or write of the page's record is handled.
#pragma once

#include "core/session/app_module.h"
#include "ui/shared/control_events.h"
#include "ui/shared/text_limits.h"

#include <QPoint>
#include <QWidget>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>

class QColor;
class QKeyEvent;
class QLabel;
class QLineEdit;

namespace editorPages {

// What a page needs of the editor around it.
class EditorFrame {
public:
    // After SQLite dropped a transaction by itself: every page shows what is stored, new transactions
    // are begun where none is open, and the returned message tells the user what was lost.
    virtual QString recoverLostEdits(const std::exception& cause) = 0;

protected:
    ~EditorFrame() = default;
};

// One page of the editor's tab panel. It owns its controls and their handlers; no code outside the
// page reaches its controls. The editor builds each page once and fills it at every opening.
class EditorPage : public QWidget {
    Q_OBJECT
    // Places the region pop-up on its page and reads the countries as the page reads its records.
    friend class RegionCountryChooser;

public:
    // Makes the page's controls, placed by the editor's coordinates on a page whose top-left corner
    // stands at `origin` in the editor.
    void createControls(QPoint origin);

    // Leaves the page as built, holding nothing of a dataset: no record, no rows, nothing selected.
    // Writes nothing and runs no handler that reads.
    virtual void showNoDataset() = 0;

    // Shows the stored values of the page's record and list rows again; never throws. When they
    // cannot all be read, the page shows no record and the result is why, in the user's words.
    std::optional<QString> reloadPage();

    // The limit of fields that have none of their own.
    static constexpr int noFieldLimit = ui::noCharacterLimit;
    // Shows a stored text in a field from its beginning. The text goes in whole, also when it is
    // longer than the field's limit; typing then never lengthens it (ui::singleLine).
    static void showStoredText(QLineEdit* field, const QString& text);

signals:
    // The user changed something on the page; the editor marks the dataset changed.
    void edited();

protected:
    explicit EditorPage(EditorFrame& frame);

    // A page that the tab panel hides takes the place of its focused field as the control to get the
    // focus back when the page is shown again, so that no field gets it without the user.
    void hideEvent(QHideEvent* event) override;

    virtual void makeControls() = 0;
    // Shows the stored values of the record and the list rows; may throw.
    virtual void showStoredValues() = 0;
    // Runs every read, also those after one that fails, then throws the first failure.
    static void readEach(std::initializer_list<std::function<void()>> reads);

    // Marks the dataset changed.
    void markChanged() { emit edited(); }

    // Turns a control of the page on or off. One turned off with the focus (a field, or the Next that
    // found nothing to show) leaves it with the page, not with the next control of the focus chain.
    void setControlEnabled(QWidget* control, bool enabled) { ui::setEnabledKeepingFocus(control, enabled, this); }

    // Wires a control set of edit fields to the page's handlers of the set, each called with the
    // member's index: GotFocus, LostFocus and KeyDown. An edit without a key (the context menu's
    // paste, a drop) marks the dataset changed too, or leaving the field would drop it.
    template <class Page>
    void wireFieldSet(std::span<QLineEdit* const> fields, void (Page::*gotFocus)(int64_t),
        void (Page::*lostFocus)(int64_t), bool (Page::*keyDown)(int64_t, QKeyEvent*))
    {
        auto* page = static_cast<Page*>(this);
        wireFields(
            fields, [page, gotFocus](int64_t index) { (page->*gotFocus)(index); },
            [page, lostFocus](int64_t index) { (page->*lostFocus)(index); },
            [page, keyDown](int64_t index, QKeyEvent* key) { return (page->*keyDown)(index, key); });
    }
    // The set's GotFocus: selects the whole text of member `index`, when the set has one.
    static void selectFieldOnFocus(std::span<QLineEdit* const> fields, int64_t index);
    // The set's KeyDown: Return writes the field (`write`), any other key marks the dataset changed.
    // The key goes on to the field either way.
    bool writeOnReturn(const QKeyEvent* key, const std::function<void()>& write);

    // Puts a control on this page at a place in the editor's coordinates, named as the editor names
    // it: a control-set member by its set's name and index ("txtRegionEdit3"), a control alone by its
    // name (index -1).
    template <class W>
    W* place(W* control, const char* name, int index, int left, int top, int width, int height)
    {
        placeControl(control, name, index, left, top, width, height);
        return control;
    }

    // Runs one write of an edit. A failed write stores nothing: the page shows its stored values
    // again, or says that they cannot be read either, and the error names `where` the write went. A
    // lost transaction is recovered (EditorFrame::recoverLostEdits).
    void storeEdit(const std::function<void()>& write, const QString& where = QStringLiteral("the dataset's database"));
    // Runs one read that the page shows. When it fails, `showNothing` leaves the page without a record
    // (and without a selected row), so no edit can reach a record other than the one on screen.
    void readOrShowNothing(const QString& what, const std::function<void()>& read,
        const std::function<void()>& showNothing);

    // A label as the layout makes them: "Untitled" until its open handler runs, in the design font,
    // not selectable and never focused.
    static QLabel* makeLabel(int points, bool bold, const QColor& color);
    // The header of the Regions (0), Countries (1) or Players (2) page: lblHeader_Open.
    static void showHeader(QLabel* header, int64_t index);

    EditorFrame& frame;

private:
    void wireFields(std::span<QLineEdit* const> fields, const std::function<void(int64_t)>& gotFocus,
        const std::function<void(int64_t)>& lostFocus, const std::function<bool(int64_t, QKeyEvent*)>& keyDown);
    void placeControl(QWidget* control, const char* name, int index, int left, int top, int width, int height);

    QPoint origin;
    // Detaches the handlers of the page's controls before the controls are destroyed.
    ui::HandlerScope handlerScope { this };
};

} // namespace editorPages
