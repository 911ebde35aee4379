// What start-up says when the program cannot go on: through the one message seam, as plain text, in a
// box that wraps its words within the screen.
#include "support/window_support.h"

#include "app/app.h"
#include "core/session/language_module.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <functional>
#include <optional>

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
