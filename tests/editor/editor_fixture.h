// Fixtures of the editor tests: a small game database made by hand for the store, and a real
// dataset opened in the real editor (offscreen) for the window tests.
#pragma once

#include "support/editor_controls.h"
#include "support/window_support.h"
#include "ui/countries_page.h"
#include "ui/dataset_page.h"
#include "ui/players_page.h"
#include "ui/regions_page.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <SQLiteCpp/Database.h>
#include <cstdint>
#include <memory>

class editContainer;
class mainWindow;
class QWidget;

namespace editor_tests {

using testing_support::committedValue;
using testing_support::controls;
using testing_support::typeAndLeave;
using testing_support::valueOn;

using testing_support::withReplies;
using Reply = ui::Reply;

// The editor open on a newly created English dataset, its window shown and active.
class OpenEditor : public testing_support::StartedEditor {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates a dataset in `languageCode` and opens it in the editor.
    void openNewDataset(const QString& languageCode);
    // Opens the dataset again, as the load-dataset dialog does.
    void reopen();
    void activateWindow();
    int64_t languageIndex(const QString& code) const;

    QString gameFile() const;
    QString editorFile() const;

    editContainer* editor = nullptr;
    mainWindow* window = nullptr;
    int64_t datasetID = 0;
};

} // namespace editor_tests
