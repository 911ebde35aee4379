// The dataset tests' start menu: shown with its entries enabled and no editor embedded.
#pragma once

#include "dataset_fixture.h"
#include "support/window_support.h"

#include <QString>
#include <QStringList>
#include <QTimer>

namespace datasetTests {

class DatasetWindowFixture : public DatasetFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    bool startMenuEntriesEnabled() const;
};

// True once the editor container is really built (not the placeholder).
bool editorBuilt();

// Waits for the next message box (only a QMessageBox counts), hands its text to `seenText`
// and presses the button with `caption`.
void answerMessageBox(const QString& caption, QString* seenText = nullptr);

// Answers every message box that appears while it lives with its default button and keeps the texts,
// so that a test sees how many boxes a step showed.
class MessageBoxes {
public:
    MessageBoxes();
    QStringList seen;

private:
    QTimer timer;
};

} // namespace datasetTests
