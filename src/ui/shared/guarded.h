// Handlers entered guarded: no exception crosses the event loop, and an error that reaches a handler
// shows as a message (or is kept while an ErrorCapture lives).
#pragma once

#include <QString>
#include <exception>
#include <type_traits>
#include <utility>

namespace ui {

// Shows an error that reached a handler: a message box with the error's message.
void reportError(const std::exception& error);
void reportError(const QString& message);

// While one lives, errors that reach handlers are kept instead of shown, so that a step which raises
// handlers (filling the editor) can fail as a whole with one message. Captures nest; the innermost
// one keeps the errors.
class ErrorCapture {
public:
    ErrorCapture();
    ~ErrorCapture();
    ErrorCapture(const ErrorCapture&) = delete;
    ErrorCapture& operator=(const ErrorCapture&) = delete;
    // Throws the first error kept, if any.
    void rethrowFirst() const;
    // Keeps the error being handled (or the message); false when no capture lives.
    static bool keep(const QString& message);

private:
    std::exception_ptr first;
    ErrorCapture* outer;
};

// Runs a handler so that no exception crosses the event loop.
template <class F>
void runGuarded(F&& handler)
{
    try {
        std::forward<F>(handler)();
    } catch (const std::exception& error) {
        reportError(error);
    }
}

// Calls a handler with the signal's arguments, or without them when it takes none. A template of its
// own, so that both calls depend on the arguments' types and only the one taken is compiled: Clang
// checks a call that depends on nothing where it is written, and refuses handler() for a handler
// that needs arguments.
template <class F, class... Args>
void callHandler(F& handler, Args&&... args)
{
    if constexpr (std::is_invocable_v<F&, Args...>)
        handler(std::forward<Args>(args)...);
    else
        handler();
}

// Wraps a handler for connect(): the returned callable runs it guarded. A handler that takes
// none of the signal's arguments is called without them.
template <class F>
auto guarded(F handler)
{
    return [handler = std::move(handler)](auto&&... args) mutable {
        runGuarded([&] { callHandler(handler, std::forward<decltype(args)>(args)...); });
    };
}

} // namespace ui
