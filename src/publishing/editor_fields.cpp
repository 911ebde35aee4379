/*
 * Reads what publishing needs from the editor's Dataset page: line fields by position in
 * txtDatabaseDetails, the description from txtDetails. Every reader throws std::runtime_error when
 * the editor or its widget is absent.
 */
#include "editor_fields.h"

#include "editor/edit_container.h"
#include "shell/main_window.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <stdexcept>

namespace publishing {

namespace {
QString lineText(size_t index)
{
    QLineEdit* field = openEditor().txtDatabaseDetails.at(index);
    if (!field)
        throw std::runtime_error("The editor's Dataset page is not available.");
    return field->text();
}
} // namespace

editContainer& openEditor()
{
    // The editor is the main window's container; a null pointer there means no dataset is open.
    editContainer* editor = windows::mainWindow()->myContainer.data();
    if (!editor)
        throw std::runtime_error("No dataset is open in the editor.");
    return *editor;
}

QString datasetNameField()
{
    return lineText(0);
}

QString userNameField()
{
    return lineText(1);
}

QString emailField()
{
    return lineText(2);
}

QString descriptionField()
{
    QPlainTextEdit* area = openEditor().txtDetails;
    if (!area)
        throw std::runtime_error("The editor's Dataset page is not available.");
    return area->toPlainText();
}

} // namespace publishing
