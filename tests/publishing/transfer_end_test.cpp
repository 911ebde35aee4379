// The program's end with a transfer's thread still running past the end's wait (late_job_child): what
// the thread goes on to use, the list of running threads and the TLS library, is still there, and the
// program ends as it should.
#include <QProcess>
#include <gtest/gtest.h>

TEST(TransferThreadsAtTheEnd, AThreadThatOutlastsTheEndsWaitFindsWhatItUsesStillThere)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral(QUILLORY_LATE_JOB_CHILD), {});
    // However long the machine takes: the program's own waits bound its end.
    ASSERT_TRUE(child.waitForFinished(-1));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("ending with the job under way")) << output.toStdString();
    EXPECT_TRUE(output.contains("the late job's digest is right")) << output.toStdString();
}
