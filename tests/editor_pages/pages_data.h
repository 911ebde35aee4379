// A small game database and resources folder for the Countries and Players pages:
// four regions (the last without countries), four countries (one without players, one whose
// flags are missing), players with tied skills and one whose position has no name.
#pragma once

#include "core/session/app_module.h"
#include "support/test_support.h"

#include <QString>
#include <QTemporaryDir>
#include <SQLiteCpp/Database.h>
#include <cstdint>
#include <gtest/gtest.h>

namespace pages_test {

enum Country : int64_t { Germany = 1, France = 2, Nigeria = 3, Ghana = 4 };
enum Player : int64_t { Neuer = 10, Kroos = 11, Musiala = 12, Goretzka = 13, Rudiger = 14, Havertz = 15,
    Mbappe = 20, Osimhen = 30 };

// Builds the game database (connected as gameDB, English selected) and a resources folder with
// the 25 player pictures, two flags and an unreadable picture.
class PagesData : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The game database the fixture built.
    SQLite::Database& game() { return appModule::session().openGameDB(); }
    // Reads one value of one row, as text.
    QString value(const char* table, const char* column, const char* keyColumn, int64_t key,
        const QString& languageCode = QString());
    int64_t changedMark(const char* table, const char* keyColumn, int64_t key, const QString& languageCode = QString());
    int64_t markedRows(const char* table);

    QTemporaryDir folder;
    QString previousResources;
};

} // namespace pages_test
