// A started session, plus helpers to look into the editor folder and its databases.
#pragma once

#include "core/storage/dataset_store.h"
#include "support/test_support.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QByteArray>
#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <sys/resource.h>
#include <thread>

namespace datasetTests {

// The moment the store tests create their datasets at.
inline const QDateTime moment(QDate(2024, 3, 5), QTime(9, 5, 3));
// The index of a language code in languageItem, or -1.
int64_t languageIndexOf(const QString& code);
// A new dataset's input in English.
datasets::NewDatasetInput someInput();

// A started session with the editor folder and its databases.
class DatasetFixture : public testing_support::StartedEditor {
protected:
    QString editorFolder() const { return home->editorFolder(); }
    // The game database files in the editor folder, sorted.
    QStringList gameFiles() const;
    int64_t datasetRows() const;
    // Registers a dataset row directly, for list and delete cases; returns its ID.
    int64_t insertDataset(const QString& name, const QString& file, const QString& languageCode = "EN",
        const QString& updated = "2024-03-05 14:07:09", const QString& description = "about it");
    QString datasetColumn(int64_t id, const char* column) const;
    // True while either database has a transaction open.
    static bool inTransaction(bool game);
    // No game file, no row, no game connection, no editor transaction, not loading.
    void expectNothingLeft();
};

// While it lives, SQLite's reads (or writes, or opens for writing) of every file whose path contains
// `part` (or, with Ending, ends in it) fail with the system error `error`, as a failing disk (EIO) or a
// user's exhausted quota (EDQUOT) makes them fail: the engine's own calls are replaced, for connections
// opened before as well. Every other call goes on to the one replaced, the editor folder's gate for opens.
// An open for writing that fails makes SQLite open the file for reading instead.
class FailingFileCalls {
public:
    enum Kind { Reads, Writes, WriteOpens };
    enum Match { Containing, Ending };
    FailingFileCalls(Kind kind, const QString& part, int error, Match match = Containing);
    ~FailingFileCalls();
    FailingFileCalls(const FailingFileCalls&) = delete;
    FailingFileCalls& operator=(const FailingFileCalls&) = delete;
};

// While it lives, the process may open no more files than it holds now: the next open fails with
// EMFILE ("Too many open files").
class NoMoreFileDescriptors {
public:
    NoMoreFileDescriptors();
    ~NoMoreFileDescriptors();
    NoMoreFileDescriptors(const NoMoreFileDescriptors&) = delete;
    NoMoreFileDescriptors& operator=(const NoMoreFileDescriptors&) = delete;

private:
    rlimit before {};
};

// Should the step under test open the named pipe and wait there for its other end, opens that end once
// `bound` has passed (and again until it ends), so that the test fails, saying so, instead of waiting for
// ever. A step that never opens the pipe never meets the bound.
class PipeRescue {
public:
    explicit PipeRescue(const QString& pipe, std::chrono::seconds bound = std::chrono::seconds(20));
    ~PipeRescue();
    PipeRescue(const PipeRescue&) = delete;
    PipeRescue& operator=(const PipeRescue&) = delete;

private:
    QByteArray path;
    std::mutex lock;
    std::condition_variable ending;
    bool ended = false;
    bool needed = false;
    std::thread rescuer;
};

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

} // namespace datasetTests
