/*
 * Sends an error report either to the innermost live ErrorCapture or to a message shown to the
 * user. Captures nest through innermostCapture, each linking the one outside it, so they must be
 * destroyed in the reverse order of their creation.
 */
#include "guarded.h"

#include "ui/shared/messages.h"

#include <stdexcept>

namespace ui {

void reportError(const std::exception& error)
{
    reportError(QString::fromUtf8(error.what()));
}

void reportError(const QString& message)
{
    if (!ErrorCapture::keep(message))
        showMessage(message);
}

namespace {
ErrorCapture* innermostCapture = nullptr;
} // namespace

ErrorCapture::ErrorCapture()
    : outer(innermostCapture)
{
    innermostCapture = this;
}

ErrorCapture::~ErrorCapture()
{
    innermostCapture = outer;
}

void ErrorCapture::rethrowFirst() const
{
    if (first)
        std::rethrow_exception(first);
}

// Returns false when no capture is live. Only the first error is stored; later errors are dropped
// but still count as kept, so no message shows for them.
bool ErrorCapture::keep(const QString& message)
{
    if (!innermostCapture)
        return false;
    if (!innermostCapture->first) {
        // Inside a handler's catch the error itself is kept, with its kind and code.
        innermostCapture->first = std::current_exception();
        // Outside a catch no exception is current, so the message is stored as a runtime_error.
        if (!innermostCapture->first)
            innermostCapture->first = std::make_exception_ptr(std::runtime_error(message.toStdString()));
    }
    return true;
}

} // namespace ui
