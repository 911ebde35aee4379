// The publish file as the program builds it for an upload, run to its end: for the tests that check its
// bytes, or compare what a server received with them.
#pragma once

#include <QString>
#include <string>

namespace testing_support {

struct BuiltPublishFile {
    bool reported = false;
    // Empty when the text is complete, else what the build said went wrong.
    QString failure;
    // The text once the build has reported success.
    std::string bytes;
};

// Builds the publish file of the game database at `databasePath` on the build's own thread, as Publish
// does, and waits for its report (a test failure when none comes).
BuiltPublishFile buildPublishFile(const QString& databasePath);

} // namespace testing_support
