/*
 * Looks up a language's display name by its code in the session's language list, and gives an
 * empty string when the code is not found.
 */
#include "language_module.h"

#include "core/session/app_module.h"

#include <vector>

namespace languageModule {

QString getLanguageName(const QString& languageCode)
{
    const std::vector<languageClass>& languages = appModule::session().languageItem;
    const int64_t found = appModule::findLanguage(languages, languageCode);
    return found < 0 ? QString() : languages[static_cast<size_t>(found)].languageName;
}

} // namespace languageModule
