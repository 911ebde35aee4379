// A started editor with a start menu, plus helpers to look into the editor folder and its databases.
#pragma once

#include "support/test_support.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <ostream>

class QWidget;

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace datasetTests {

// Started editor whose start menu is shown with its entries enabled and no editor embedded.
class DatasetFixture : public testing_support::StartedEditor {
protected:
    void SetUp() override;
    void TearDown() override;

    QString editorFolder() const { return home->editorFolder(); }
    // The game database files in the editor folder, sorted.
    QStringList gameFiles() const;
    int64_t datasetRows() const;
    // Registers a dataset row directly, for list and delete cases; returns its ID.
    int64_t insertDataset(const QString& name, const QString& file, const QString& languageCode = "EN",
        const QString& updated = "2024-03-05 14:07:09", const QString& description = "about it");
    QString datasetColumn(int64_t id, const char* column) const;
    bool startMenuEntriesEnabled() const;
    // True while either database has a transaction open.
    static bool inTransaction(bool game);
};

// True once the editor container is really built (not the placeholder).
bool editorBuilt();

// Columns of a table of an SQLite file.
QStringList columnsOf(const QString& databaseFile, const QString& table);

// Serves the program a template made from the real one, changed by `change` (SQL on the copy),
// or no template at all when `missing`. The real resources folder is back when it ends.
class TemplateOverride {
public:
    explicit TemplateOverride(const QString& changeSql, bool missing = false);
    ~TemplateOverride();

private:
    QTemporaryDir dir;
    QString previous;
};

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

// Processes events until `done` holds or the time runs out; returns `done()`.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 3000);

} // namespace datasetTests
