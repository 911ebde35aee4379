/*
 * Searches the language list ignoring letter case; the loop runs to the end, so the last match
 * wins.
 */
#include "records.h"

namespace appModule {

int64_t findLanguage(const std::vector<languageClass>& languages, const QString& code)
{
    int64_t found = -1;
    for (size_t i = 0; i < languages.size(); ++i)
        if (languages[i].languageCode.compare(code, Qt::CaseInsensitive) == 0)
            found = static_cast<int64_t>(i);
    return found;
}

} // namespace appModule
