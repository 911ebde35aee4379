// The pages' SQL and value formats against a real game database.
#include "pages_data.h"

#include "core/session/app_module.h"
#include "core/storage/pages_store.h"

#include <QLocale>
#include <stdexcept>

using namespace pages_test;

namespace {
// Collects the names in the order the query returned them, so the comparison below checks ordering
// as well as membership.
QStringList names(const std::vector<countryClass>& countries)
{
    QStringList result;
    for (const countryClass& country : countries)
        result << country.countryName;
    return result;
}
} // namespace

class PagesStore : public PagesData {};

// Row 0 is the world level and returns every country with a name in the language. Rows 1 and 2
// filter by regionID, region 3 has no countries, and row -1 or the unknown code XX return nothing.
// Each list is sorted by the name in the language, so DE lists Deutschland before Frankreich.
TEST_F(PagesStore, RegionRowFiltersCountriesInTheLanguageByName)
{
    struct Case {
        const char* language;
        int64_t row;
        QStringList expected;
    };
    const Case cases[] = {
        { "EN", 0, { "France", "Germany", "Ghana", "Nigeria" } },
        { "EN", 1, { "France", "Germany" } },
        { "EN", 2, { "Ghana", "Nigeria" } },
        { "EN", 3, {} },
        { "EN", -1, {} },
        { "DE", 1, { "Deutschland", "Frankreich" } },
        { "XX", 0, {} },
    };
    for (const Case& c : cases) {
        const auto countries = pages::countriesOfRegion(game(), c.language, c.row);
        EXPECT_EQ(names(countries), c.expected) << c.language << " row " << c.row;
        for (const countryClass& country : countries) {
            // Only region rows above 0 are checked, because row 0 returns countries from every
            // region.
            if (c.row > 0) {
                EXPECT_EQ(country.regionID, c.row);
            }
        }
    }
    // In English Europe is sorted by name, so France (ID 2) comes before Germany (ID 1). Germany
    // sits at index 1, which shows the order is by name, not by ID.
    const auto europe = pages::countriesOfRegion(game(), "EN", 1);
    ASSERT_EQ(europe.size(), 2u);
    EXPECT_EQ(europe[1].countryID, Germany);
}

TEST_F(PagesStore, CountryValuesAndMissingCountry)
{
    // Names come in the requested language, and fifaPoints comes back as text, not as a number.
    const auto germany = pages::countryValues(game(), "DE", Germany);
    ASSERT_TRUE(germany);
    EXPECT_EQ(germany->countryName, "Deutschland");
    EXPECT_EQ(germany->fifaCode, "GER");
    EXPECT_EQ(germany->fifaPoints, "1705");
    EXPECT_EQ(germany->colorDark, "20;20;20");
    EXPECT_EQ(germany->pictureSqr, "flag_sqr_ger.png");
    // An unknown country ID and a language with no name row both give an empty result rather than
    // a partial one.
    EXPECT_FALSE(pages::countryValues(game(), "EN", 999));
    EXPECT_FALSE(pages::countryValues(game(), "XX", Germany));
}

// Each write sets isChanged to 1 on the one row it changes: the DE name write leaves the EN row of
// the same country unmarked.
TEST_F(PagesStore, WritesMarkOnlyTheirRow)
{
    pages::writeCountryName(game(), France, "DE", "Gallien");
    EXPECT_EQ(value("tblLanguageCountries", "countryName", "countryID", France, "DE"), "Gallien");
    EXPECT_EQ(value("tblLanguageCountries", "countryName", "countryID", France, "EN"), "France");
    EXPECT_EQ(changedMark("tblLanguageCountries", "countryID", France, "DE"), 1);
    EXPECT_EQ(markedRows("tblLanguageCountries"), 1);

    pages::writeCountryText(game(), pages::CountryColumn::colorLight, Ghana, "1;2;3");
    EXPECT_EQ(value("tblCountries", "colorLight", "ID", Ghana), "1;2;3");
    EXPECT_EQ(markedRows("tblCountries"), 1);

    // Two writes to the same player row still leave a single marked row.
    pages::writePlayerNumber(game(), pages::PlayerNumberColumn::talent, Kroos, 2);
    pages::writePlayerText(game(), pages::PlayerTextColumn::picture, Kroos, "player14.png");
    EXPECT_EQ(value("tblPlayers", "talent", "ID", Kroos), "2");
    EXPECT_EQ(value("tblPlayers", "picture", "ID", Kroos), "player14.png");
    EXPECT_EQ(markedRows("tblPlayers"), 1);
}

// Players come ordered by position, then by skill from high to low, then by last name. IDs 11 and
// 12 tie on position 3 and skill 11 and are ordered by last name, and ID 13 with skill 9 follows
// them.
TEST_F(PagesStore, PlayersByPositionSkillAndLastNameWithNamedPositions)
{
    const auto players = pages::playersOfCountry(game(), "EN", Germany);
    std::vector<int64_t> ids;
    for (const playerClass& player : players)
        ids.push_back(player.playerID);
    // Havertz's position has no name and is left out.
    EXPECT_EQ(ids, (std::vector<int64_t> { Neuer, Rudiger, Kroos, Musiala, Goretzka }));
    EXPECT_EQ(players[0].fullName, "Manuel Neuer");
    EXPECT_EQ(players[0].positionString, "GK");
    EXPECT_EQ(players[2].skill, 11);
    // The position name follows the requested language for the same player.
    EXPECT_EQ(pages::playersOfCountry(game(), "DE", Germany)[0].positionString, "TW");
    // Country 4 has no players, so the list is empty rather than an error.
    EXPECT_TRUE(pages::playersOfCountry(game(), "EN", Ghana).empty());
}

TEST_F(PagesStore, PlayerValues)
{
    const auto neuer = pages::playerValues(game(), Neuer);
    ASSERT_TRUE(neuer);
    EXPECT_EQ(neuer->lastName, "Neuer");
    EXPECT_EQ(neuer->birthday, "1986-03-27");
    EXPECT_EQ(neuer->picture, "player03.png");
    EXPECT_EQ(neuer->skill, 10);
    EXPECT_EQ(neuer->talent, 5);
    // An unknown player ID gives an empty result.
    EXPECT_FALSE(pages::playerValues(game(), 999));
}

// colorTriple drops the alpha channel. parseColorTriple reads the first three parts and ignores
// any extra ones; fewer than three parts, empty text or non-numbers give no colour.
TEST(PagesFormats, ColourTriples)
{
    EXPECT_EQ(pages::colorTriple(QColor(18, 52, 86, 40)), "18;52;86");
    EXPECT_EQ(pages::colorTriple(Qt::black), "0;0;0");
    struct Case {
        const char* text;
        std::optional<QColor> expected;
    };
    const Case cases[] = {
        { "255;0;0", QColor(255, 0, 0) },
        { "1;2;3;4", QColor(1, 2, 3) },
        { "1;2", std::nullopt },
        { "", std::nullopt },
        { "a;b;c", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(pages::parseColorTriple(c.text), c.expected) << c.text;
}

// Under a German default locale a locale-aware parse would read "1.705" as a grouped number. The
// expected results show that parsing trims spaces, throws invalid_argument on letters and on
// either separator, and writes 12345 without grouping. The default locale is set back to C at the
// end.
TEST(PagesFormats, RankingPointsAreLocaleFreeWholeNumbers)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(pages::parseRankingPoints(" 1705 "), 1705);
    EXPECT_EQ(pages::rankingPointsText(12345), "12345");
    for (const char* bad : { "", "12a", "1.705", "1,5" })
        EXPECT_THROW(pages::parseRankingPoints(bad), std::invalid_argument) << bad;
    QLocale::setDefault(QLocale::c());
}

// Under this locale digits could be written with other characters; the expected names show ASCII
// digits padded to two places.
TEST(PagesFormats, PictureNamesUseTheCLocale)
{
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    EXPECT_EQ(pages::playerPictureName(1), "player01.png");
    EXPECT_EQ(pages::playerPictureName(25), "player25.png");
    QLocale::setDefault(QLocale::c());
}
