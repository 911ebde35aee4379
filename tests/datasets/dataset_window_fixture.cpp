/*
 * Sets up the start menu window for dataset tests and restores it afterwards. SetUp shows it with
 * its entries enabled, TearDown deletes any embedded editor container and re-enables the entries,
 * and startMenuEntriesEnabled reports whether they are enabled.
 */
#include "dataset_window_fixture.h"

#include "app/main_window.h"
#include "ui/editor/edit_container.h"

#include <QLabel>
#include <QPushButton>

namespace datasetTests {

void DatasetWindowFixture::SetUp()
{
    DatasetFixture::SetUp();
    mainWindow* window = windows::mainWindow();
    window->setEntriesEnabled(true);
    window->show();
}

void DatasetWindowFixture::TearDown()
{
    mainWindow* window = windows::mainWindow();
    // Checked first because a test may never have embedded an editor.
    if (window->myContainer)
        delete window->myContainer.data();
    window->setEntriesEnabled(true);
    DatasetFixture::TearDown();
}

bool DatasetWindowFixture::startMenuEntriesEnabled() const
{
    mainWindow* window = windows::mainWindow();
    // Only the first three entries are checked; one disabled header or description label makes the
    // result false.
    for (int i = 0; i < 3; ++i)
        if (!window->lblHeader[i]->isEnabled() || !window->lblDescription[i]->isEnabled())
            return false;
    return true;
}

} // namespace datasetTests
