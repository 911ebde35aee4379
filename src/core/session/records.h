// The record classes that carry rows through lists, and the search of the language list.
#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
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

// Index of the last language whose code equals `code` (letter case ignored), or -1.
int64_t findLanguage(const std::vector<languageClass>& languages, const QString& code);

} // namespace appModule
