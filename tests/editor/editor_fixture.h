// Fixtures of the editor tests: a small game database made by hand for the store, and a real
// dataset opened in the real editor (offscreen) for the window tests.
#pragma once

#include "support/cases.h"
#include "support/editor_controls.h"
#include "support/window_support.h"
#include "ui/pages/countries_page.h"
#include "ui/pages/dataset_page.h"
#include "ui/pages/players_page.h"
#include "ui/pages/regions_page.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <SQLiteCpp/Database.h>
#include <cstdint>
#include <memory>
#include <optional>

class editContainer;
class mainWindow;
class QPixmap;
class QPushButton;
class QWidget;

namespace editor_tests {

using testing_support::committedValue;
using testing_support::controls;
using testing_support::typeAndLeave;
using testing_support::valueOn;

using testing_support::withReplies;
using Reply = ui::Reply;

// What a picture shows, comparable as text.
QString pictureKey(const QPixmap& picture);

// A field of the editor as a case of a parameterised test: its control's name, which names the case
// too, and the page it is on.
struct FieldOnPage {
    const char* name;
    int page;
};

// Where a click into a control lands: a text area's viewport, any other control itself.
QWidget* clickTarget(QWidget* control);

// The editor open on a newly created English dataset, its window shown and active.
class OpenEditor : public testing_support::StartedEditor {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates a dataset in `languageCode` and opens it in the editor.
    void openNewDataset(const QString& languageCode);
    // Opens the dataset again (or the dataset `id`), as the load-dataset dialog does.
    void reopen(std::optional<int64_t> id = std::nullopt);
    void activateWindow();

    QString gameFile() const;
    QString editorFile() const;

    // Values read through a separate connection, so only what is committed counts: from the game
    // database, a column of the dataset's row in the editor database, and a column of a region's
    // texts in a language.
    QVariant committedGame(const QString& sql, const QVariantList& params = {}) const;
    QVariant committedEditor(const char* column) const;
    QString committedRegion(const char* column, int64_t regionID, const char* language = "EN") const;

    // Presses a frame button as a user does, with a click (which leaves the focus where it is).
    void press(QPushButton* button);
    // True once the editor is gone from the window.
    bool editorGone() const;

    editContainer* editor = nullptr;
    mainWindow* window = nullptr;
    int64_t datasetID = 0;
};

} // namespace editor_tests
