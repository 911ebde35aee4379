// The dataset tests' start menu: shown with its entries enabled and no editor embedded.
#pragma once

#include "dataset_fixture.h"
#include "support/window_support.h"

#include <QString>
#include <QStringList>

namespace datasetTests {

class DatasetWindowFixture : public DatasetFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    bool startMenuEntriesEnabled() const;
};

} // namespace datasetTests
