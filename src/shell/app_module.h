// Application state shared by every window, and the record classes that carry rows through lists.
#pragma once

#include <QDateTime>
#include <QString>
#include <SQLiteCpp/Database.h>
#include <cstdint>
#include <memory>
#include <vector>

struct languageClass {
    QString languageCode;
    QString languageName;
};

struct regionClass {
    int64_t regionID = 0;
    QString regionName;
};

struct countryClass {
    int64_t regionID = 0;
    int64_t countryID = 0;
    QString countryName;
};

struct playerClass {
    QString fullName;
    int64_t playerID = 0;
    QString positionString;
    int64_t skill = 0;
};

struct datasetClass {
    QString strName;
    QString strDescription;
    QString strUserName;
    QString strEmail;
    int64_t intLanguageCode = 0; // the language index, not a code
    QDateTime datPublished;
    QString strFileNameUpload;
    int64_t intID = 0;
};

namespace appModule {

// Open for the whole run once start-up has set it.
extern std::unique_ptr<SQLite::Database> editorDB;
// The open dataset's game database; reset (closed) when the editor is left.
extern std::unique_ptr<SQLite::Database> gameDB;
extern int64_t intSelectedDataset;
extern int64_t intSelectedLanguage;
extern bool isJustOpenedDatabase;
extern std::vector<languageClass> languageItem;

// The language code of the language in use, or empty when the index is out of range.
QString selectedLanguageCode();

} // namespace appModule
