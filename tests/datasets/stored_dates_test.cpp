// Stored dates and date-times read back as they were written, whatever the time zone now in effect,
// and the dates the program can store are the ones that read back.
#include "support/cases.h"
#include "support/test_support.h"

#include "core/session/language_module.h"
#include "core/session/platform.h"

#include <QDateTime>
#include <ostream>
#include <gtest/gtest.h>

using testing_support::InTimeZone;

namespace {

struct StoredMoment {
    const char* name;
    const char* zone;   // the zone in effect when the text is read
    const char* stored; // as a database holds it
    const char* moment; // the wall clock it stands for, in SQL date-time form
};

// Wall-clock times that the zone skips or repeats, beside ordinary ones.
const StoredMoment storedMoments[] = {
    { "ordinary moment", "UTC", "2024-03-05 14:07:09", "2024-03-05 14:07:09" },
    { "spring-forward gap", "Europe/Berlin", "2026-03-29 02:30:00", "2026-03-29 02:30:00" },
    { "gap written with T", "Europe/Berlin", "2026-03-29T02:30:00", "2026-03-29 02:30:00" },
    { "gap without seconds", "Europe/Berlin", "2026-03-29 02:30", "2026-03-29 02:30:00" },
    { "gap with milliseconds", "Europe/Berlin", "2026-03-29 02:30:00.250", "2026-03-29 02:30:00" },
    { "repeated autumn hour", "Europe/Berlin", "2026-10-25 02:30:00", "2026-10-25 02:30:00" },
    { "whole day skipped", "Pacific/Apia", "2011-12-30 12:00:00", "2011-12-30 12:00:00" },
    { "bare date on a midnight gap", "America/Sao_Paulo", "2018-11-04", "2018-11-04 00:00:00" },
};

void PrintTo(const StoredMoment& c, std::ostream* out)
{
    *out << c.name;
}

class StoredDateTime : public testing::TestWithParam<StoredMoment> {};

} // namespace

TEST_P(StoredDateTime, ReadsBackAsWrittenAndIsShownAsInAnyOtherZone)
{
    const StoredMoment& c = GetParam();
    QString shownInUtc;
    {
        const InTimeZone utc("UTC");
        shownInUtc = platform::shownStoredDateTime(platform::parseSqlDateTime(c.stored));
    }
    const InTimeZone zone(c.zone);
    const QDateTime read = platform::parseSqlDateTime(c.stored);
    ASSERT_TRUE(read.isValid());
    EXPECT_EQ(platform::sqlDateTime(read), c.moment);
    EXPECT_EQ(platform::parseSqlDate(c.stored), read.date());
    EXPECT_EQ(platform::shownStoredDateTime(read), shownInUtc);
}

INSTANTIATE_TEST_SUITE_P(Zones, StoredDateTime, testing::ValuesIn(storedMoments), testing_support::CaseNames());

class UnreadableStoredDate : public testing::TestWithParam<const char*> {};

TEST_P(UnreadableStoredDate, ReadsAsNoDateAndIsShownAsNotReadable)
{
    EXPECT_FALSE(platform::parseSqlDateTime(GetParam()).isValid());
    EXPECT_FALSE(platform::parseSqlDate(GetParam()).isValid());
    EXPECT_EQ(platform::shownStoredDateTime(platform::parseSqlDateTime(GetParam())),
        languageModule::localText_UnreadableDate());
}

INSTANTIATE_TEST_SUITE_P(Texts, UnreadableStoredDate,
    testing::Values("", "soon", "2024-02-30 10:00:00", "2024-03-05 24:00:00", "2024-03-05 14:07:09 CET",
        "2024-03-05x", "-0001-12-01", "10000-01-01"),
    testing_support::CaseNames());

TEST(StorableDates, ExactlyTheDatesWhoseStoredTextReadsBack)
{
    const struct {
        QDate date;
        bool readsBack;
    } cases[] = {
        { platform::firstStorableDate(), true },
        { platform::lastStorableDate(), true },
        { QDate(2000, 2, 29), true },
        { platform::firstStorableDate().addDays(-1), false }, // 31 December of the year before 1
        { platform::lastStorableDate().addDays(1), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::sqlDate(c.date).toStdString());
        EXPECT_EQ(platform::parseSqlDate(platform::sqlDate(c.date)) == c.date, c.readsBack);
    }
}
