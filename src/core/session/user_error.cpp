/*
 * Passes the user's message to std::runtime_error, encoded as UTF-8.
 */
#include "user_error.h"

UserError::UserError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}
