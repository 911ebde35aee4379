/*
 * Defines the shared state the header declares, starting with no connections, indexes of 0, a
 * false flag and an empty list; selectedLanguageCode returns an empty string for an index outside
 * languageItem.
 */
#include "app_module.h"

namespace appModule {

std::unique_ptr<SQLite::Database> editorDB;
std::unique_ptr<SQLite::Database> gameDB;
int64_t intSelectedDataset = 0;
int64_t intSelectedLanguage = 0;
bool isJustOpenedDatabase = false;
std::vector<languageClass> languageItem;

QString selectedLanguageCode()
{
    if (intSelectedLanguage < 0 || intSelectedLanguage >= static_cast<int64_t>(languageItem.size()))
        return QString();
    return languageItem[static_cast<size_t>(intSelectedLanguage)].languageCode;
}

} // namespace appModule
