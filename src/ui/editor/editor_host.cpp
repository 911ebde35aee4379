/*
 * Keeps one registered function that finds the editor host and calls it on every use; editorHost
 * throws when it is unset or yields null, while hostWindow returns null instead.
 */
#include "editor_host.h"

#include <stdexcept>

namespace ui {

namespace {
std::function<EditorHost*()>& registeredHost()
{
    static std::function<EditorHost*()> host;
    return host;
}
} // namespace

void setEditorHost(std::function<EditorHost*()> host)
{
    registeredHost() = std::move(host);
}

EditorHost& editorHost()
{
    EditorHost* host = registeredHost() ? registeredHost()() : nullptr;
    if (!host)
        throw std::runtime_error("The start menu that hosts the editor is missing.");
    return *host;
}

QWidget* hostWindow()
{
    EditorHost* host = registeredHost() ? registeredHost()() : nullptr;
    return host ? host->hostWindow() : nullptr;
}

} // namespace ui
