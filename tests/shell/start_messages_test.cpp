// What start-up says when the program cannot go on: through the one message seam, as plain text, in a
// box that wraps its words within the screen; and the program's end, whatever box is up when it comes,
// in runs of the program of their own (ending_child).
#include "support/cases.h"
#include "support/window_support.h"

#include "app/app.h"
#include "core/session/language_module.h"

#include <QAbstractButton>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <csignal>
#include <functional>
#include <optional>
#include <vector>

using namespace testing_support;
using ui::Reply;

namespace {

App& app()
{
    return *static_cast<App*>(QCoreApplication::instance());
}

// An editor database that is no database: start-up's longest message.
void damageEditorDatabase(const TempHome& home)
{
    QDir().mkpath(home.editorFolder());
    QFile junk(home.editorFolder() + "/editor_database.db");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
}

// The program's start: the exit status it ends with, or nothing when it goes on. The editor folder
// this copy took is let go again.
std::optional<int> start()
{
    const std::optional<int> status = app().openOrSayWhy();
    app().releaseEditorFolder();
    return status;
}

} // namespace

TEST(StartMessages, EachReasonNotToGoOnIsSaidAsPlainTextThroughTheSeam)
{
    struct Case {
        const char* what;
        std::function<void(const TempHome& home)> make;
        std::optional<int> status;
        std::vector<const char*> saying; // empty: no message
        bool namesTheFile = false;
    };
    const Case cases[] = {
        { "damaged editor database", damageEditorDatabase, 1,
            { "Quillory cannot start.\n\n", "is not a database",
                "stay untouched in the editor folder, but the fresh list does not show them." },
            true },
        // Another copy holds the folder: said, and no failure.
        { "already running", [](const TempHome&) { runOpenStep(); }, 0, { "already running" } },
        { "nothing wrong", [](const TempHome&) {}, std::nullopt, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempHome home;
        c.make(home);
        std::optional<int> status;
        const QStringList seen = c.saying.empty() ? withReplies({}, [&] { status = start(); })
                                                  : withReplies({ Reply::Ok }, [&] { status = start(); });
        EXPECT_EQ(status, c.status);
        ASSERT_EQ(seen.size(), c.saying.empty() ? 0 : 1);
        for (const char* words : c.saying)
            EXPECT_TRUE(seen.first().contains(QString::fromUtf8(words))) << seen.first().toStdString();
        // As plain text: the file's name stands as it is, in no markup.
        if (c.namesTheFile) {
            EXPECT_TRUE(seen.first().contains("The file " + home.editorFolder() + "/editor_database.db is not"))
                << seen.first().toStdString();
        }
    }
}

TEST(StartMessages, ALongMessageWrapsItsWordsWithinTheScreen)
{
    TempHome home;
    damageEditorDatabase(home);
    const RealMessageBoxes real;
    bool shown = false;
    whenMessageBoxShown([&](QMessageBox* box) {
        shown = true;
        const QString text = box->text();
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_TRUE(text.contains(home.editorFolder() + "/editor_database.db")) << text.toStdString();
        // Far narrower than the screen: the words are wrapped, not the line cut at the box's edge.
        const int screenWidth = box->screen()->availableGeometry().width();
        EXPECT_LE(box->width(), screenWidth * 2 / 3) << "screen " << screenWidth;
        const auto* label = box->findChild<QLabel*>("qt_msgbox_label");
        ASSERT_TRUE(label);
        EXPECT_TRUE(label->wordWrap());
        // Every line of the text is there, over several lines of the label.
        EXPECT_GE(label->height(), 4 * label->fontMetrics().lineSpacing());
        EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(start(), 1);
    EXPECT_TRUE(shown);
}

namespace {

// How a run of the program (ending_child) comes to its end: what it does, what keeps its start from
// going on, the signal sent once its first box is up (none: it ends by itself), and what it says.
struct Ending {
    const char* name;
    const char* mode;
    enum Trouble { None, CannotStart, AnotherCopy } trouble;
    int signal;
    int status;
    const char* box; // the words of the one box shown; none: no box
    std::vector<const char*> answers;
};

void PrintTo(const Ending& c, std::ostream* out)
{
    *out << c.name;
}

const Ending endings[] = {
    { "Exit Editor", "exit-editor", Ending::None, 0, 0, nullptr, {} },
    { "cannot start, SIGTERM", "start", Ending::CannotStart, SIGTERM, 128 + SIGTERM, "Quillory cannot start.", {} },
    { "another copy runs, SIGHUP", "start", Ending::AnotherCopy, SIGHUP, 128 + SIGHUP, "already running", {} },
    { "another copy runs, SIGINT", "start", Ending::AnotherCopy, SIGINT, 128 + SIGINT, "already running", {} },
    // The box on the screen counts as dismissed, and no later box of its handler shows.
    { "a question, SIGTERM", "question", Ending::None, SIGTERM, 128 + SIGTERM, "the first question",
        { "dismissed", "ok", "no", "dismissed" } },
    { "a yes-no question, SIGINT", "yes-no-question", Ending::None, SIGINT, 128 + SIGINT, "the first question",
        { "no", "ok", "no", "dismissed" } },
    { "a message, SIGHUP", "message", Ending::None, SIGHUP, 128 + SIGHUP, "the first message",
        { "ok", "ok", "no", "dismissed" } },
};

// Every entry under `folder`, with its size, as a list to compare.
QStringList entriesUnder(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        entries << entry.filePath() + QLatin1Char(' ') + QString::number(entry.isDir() ? 0 : entry.size());
    }
    entries.sort();
    return entries;
}

class ProgramEnd : public ::testing::TestWithParam<Ending> { };

} // namespace

// Whatever ends the program, it ends through its one end, with the status a shell shows for the signal
// that ended it, even while a box of the start is up; a box on the screen then counts as dismissed, and
// none shows after it. A start that cannot go on leaves nothing behind.
TEST_P(ProgramEnd, EndsWithItsStatusWhateverBoxIsUp)
{
    const Ending& c = GetParam();
    TempHome home;
    if (c.trouble == Ending::CannotStart) {
        QFile inTheWay(home.editorFolder());
        ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
        inTheWay.write("notes");
    }
    if (c.trouble == Ending::AnotherCopy)
        runOpenStep();
    // Qt's runtime folder inside the home, so that the program leaves none in the temporary folder.
    const QString runtime = home.path() + "/runtime";
    ASSERT_TRUE(QDir().mkdir(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Where the program keeps its files; the rest of the home is the desktop libraries' (their caches).
    const QStringList before = entriesUnder(home.documents());

    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_RUNTIME_DIR", runtime);
    child.setProcessEnvironment(environment);
    // The signals as a desktop session leaves them to the programs it starts, whatever this test got.
    child.setChildProcessModifier([] {
        for (const int number : { SIGTERM, SIGHUP, SIGINT })
            ::signal(number, SIG_DFL);
    });
    child.start(QStringLiteral(QUILLORY_ENDING_CHILD), { c.mode });
    QByteArray output;
    if (c.signal != 0) {
        // Sent once the box is up, however long the child takes to get there.
        while (!output.contains("shown: ") && child.state() != QProcess::NotRunning) {
            child.waitForReadyRead(1000);
            output += child.readAll();
        }
        ASSERT_TRUE(output.contains("shown: ")) << output.toStdString();
        ASSERT_EQ(::kill(static_cast<pid_t>(child.processId()), c.signal), 0);
    }
    ASSERT_TRUE(child.waitForFinished(60000)) << "the program did not end";
    output += child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), c.status) << output.toStdString();

    QStringList shown;
    QStringList answers;
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith("shown: "))
            shown << QString::fromLocal8Bit(line.mid(7));
        if (line.startsWith("answered: "))
            answers << QString::fromLocal8Bit(line.mid(10));
    }
    ASSERT_EQ(shown.size(), c.box ? 1 : 0) << output.toStdString();
    if (c.box) {
        EXPECT_TRUE(shown.first().contains(c.box)) << shown.first().toStdString();
    }
    QStringList expectedAnswers;
    for (const char* answer : c.answers)
        expectedAnswers << answer;
    EXPECT_EQ(answers, expectedAnswers) << output.toStdString();

    if (c.trouble != Ending::None) {
        EXPECT_EQ(entriesUnder(home.documents()), before);
    } else {
        // The run let go of the editor folder: the next start takes it.
        resetAppState();
        EXPECT_NO_THROW(runOpenStep());
    }
    resetAppState();
}

INSTANTIATE_TEST_SUITE_P(Endings, ProgramEnd, ::testing::ValuesIn(endings), CaseNames());
