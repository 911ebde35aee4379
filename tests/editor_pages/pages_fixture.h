// The Countries and Players pages open in an editor over the small game database of pages_data.h.
#pragma once

#include "pages_data.h"
#include "support/cases.h"
#include "support/editor_controls.h"
#include "support/window_support.h"
#include "ui/editor/edit_container.h"
#include "ui/pages/countries_page.h"
#include "ui/pages/dataset_page.h"
#include "ui/pages/players_page.h"
#include "ui/pages/regions_page.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <SQLiteCpp/Database.h>
#include <cstdint>
#include <gtest/gtest.h>
#include <ostream>

using appModule::session;
using testing_support::controls;
using testing_support::typeAndLeave;

namespace pages_test {

// The order in which Tab visits `controls`, walking the focus chain from the first of them;
// a control that takes no Tab focus is never visited.
QList<QWidget*> tabVisits(const QList<QWidget*>& controls);

// PagesData plus an editor whose Countries and Players pages are open (region pop-ups on row 0),
// stored in the start menu as the editor shown.
class PagesEditor : public PagesData {
protected:
    void SetUp() override;
    void TearDown() override;

    // The Players page on Germany (region Europe), its first player shown.
    void showGermanyOnPlayersPage();
    // A focus-in event, the field emptied, then typing (each key reaches the key handler); a focus-out
    // event. For Return and focus events without a shown window; typeAndLeave gives the real focus.
    void typeInto(QLineEdit* field, const QString& text);
    void leave(QWidget* field);
    // Shows the start menu with the editor as the active window on tab `page`, for clicks and focus.
    void showActive(int page);

    editContainer* editor = nullptr;
};

} // namespace pages_test
