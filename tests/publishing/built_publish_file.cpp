/*
 * Starts a publish-file build on a database and waits up to 30 seconds, processing events, for its
 * finished report. The lambda records the report and any failure, then the built text is copied.
 */
#include "built_publish_file.h"

#include "core/publishing/publish_file.h"

#include <QTest>
#include <gtest/gtest.h>

namespace testing_support {

BuiltPublishFile buildPublishFile(const QString& databasePath)
{
    BuiltPublishFile built;
    publishing::PublishFileBuild build;
    QObject::connect(&build, &publishing::PublishFileBuild::finished, [&](const QString& failure) {
        built.reported = true;
        built.failure = failure;
    });
    build.start(databasePath);
    EXPECT_TRUE(QTest::qWaitFor([&] { return built.reported; }, 30000)) << "the build did not report its end";
    built.bytes = build.text().toStdString();
    return built;
}

} // namespace testing_support
