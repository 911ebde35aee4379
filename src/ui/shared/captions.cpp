/*
 * Sets a dialog's Cancel button text from the localised texts.
 */
#include "captions.h"

#include "core/session/language_module.h"

#include <QPushButton>

namespace ui {

void setCancelCaption(QPushButton* button)
{
    button->setText(languageModule::localText_Cancel());
}

} // namespace ui
