// languageModule: the localised texts (local_texts.h) and the name of a language, read from the
// session's language list.
#pragma once

#include "core/session/local_texts.h"

#include <QString>

namespace languageModule {

// Name of the language with that code (letter case ignored; the last match wins), or empty.
QString getLanguageName(const QString& languageCode);

} // namespace languageModule
