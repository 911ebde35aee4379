-- Template database schema. Every new dataset starts as a copy of this file,
-- and dataset creation then adds an isChanged column to the fifteen game
-- tables, so none of them may declare one here.
--
-- The editor joins with unqualified column names, so a column name used in a
-- join's SELECT, WHERE or ORDER BY lives in only one of the joined tables
-- (tblLanguagePlayerPositions therefore has no ID column of its own).

CREATE TABLE tblLanguages (
    languageCode text NOT NULL PRIMARY KEY,
    languageName text NOT NULL
);

CREATE TABLE tblRegions (
    ID integer NOT NULL PRIMARY KEY,   -- 0 is the world level, then 1, 2, ... without gaps
    description text,
    shortCode text,
    fifaCode text,                     -- the association's name
    cupImage text
);

CREATE TABLE tblLanguageRegions (
    ID integer NOT NULL PRIMARY KEY,
    regionID integer NOT NULL REFERENCES tblRegions (ID),
    languageCode text NOT NULL REFERENCES tblLanguages (languageCode),
    regionName text,
    cupName text,
    cupShortName text,
    titleHolderName text
);

CREATE TABLE tblCountries (
    ID integer NOT NULL PRIMARY KEY,
    description text,
    regionID integer NOT NULL REFERENCES tblRegions (ID),
    fifaCode text,                     -- short name, at most 3 characters
    pictureHex text,
    pictureSqr text,
    pictureRect text,
    foundedYear integer,
    joinedFIFAYear integer,
    colorDark text,                    -- home colour "r;g;b"
    colorLight text,                   -- away colour "r;g;b"
    fifaPoints integer,                -- the editor writes decimal text; integer affinity reads it back the same
    prestige integer
);

CREATE TABLE tblLanguageCountries (
    ID integer NOT NULL PRIMARY KEY,
    countryID integer NOT NULL REFERENCES tblCountries (ID),
    languageCode text NOT NULL REFERENCES tblLanguages (languageCode),
    countryName text
);

CREATE TABLE tblPlayers (
    ID integer NOT NULL PRIMARY KEY,
    firstName text,
    lastName text,
    countryID integer NOT NULL REFERENCES tblCountries (ID),
    picture text,                      -- "player01.png" ... "player25.png"
    skill integer,                     -- 1..12, at most talent + 6
    talent integer,                    -- 1..6
    birthday text,                     -- "YYYY-MM-DD"
    position integer NOT NULL          -- tblLanguagePlayerPositions.positionID
);

CREATE TABLE tblLanguagePlayerPositions (
    positionID integer NOT NULL,
    languageCode text NOT NULL REFERENCES tblLanguages (languageCode),
    positionName text
);

CREATE TABLE tblCurrencies (
    ID integer NOT NULL PRIMARY KEY,
    currencyCode text,
    currencySymbol text,
    exchangeRate real                  -- units per one game credit
);

CREATE TABLE tblInjuries (
    ID integer NOT NULL PRIMARY KEY,
    description text,
    minDays integer,
    maxDays integer,
    probability real
);

CREATE TABLE tblLanguageInjuries (
    ID integer NOT NULL PRIMARY KEY,
    injuryID integer NOT NULL REFERENCES tblInjuries (ID),
    languageCode text NOT NULL,
    injuryName text
);

CREATE TABLE tblLanguagePractice (
    ID integer NOT NULL PRIMARY KEY,
    practiceID integer NOT NULL,
    languageCode text NOT NULL,
    practiceName text
);

CREATE TABLE tblLanguageSkills (
    ID integer NOT NULL PRIMARY KEY,
    skillID integer NOT NULL,
    languageCode text NOT NULL,
    skillName text
);

CREATE TABLE tblLanguageTeamPositions (
    ID integer NOT NULL PRIMARY KEY,
    teamPositionID integer NOT NULL,
    languageCode text NOT NULL,
    teamPositionName text
);

CREATE TABLE tblVenues (
    ID integer NOT NULL PRIMARY KEY,
    countryID integer REFERENCES tblCountries (ID),
    capacity integer,
    openedYear integer
);

CREATE TABLE tblLanguageVenues (
    ID integer NOT NULL PRIMARY KEY,
    venueID integer NOT NULL REFERENCES tblVenues (ID),
    languageCode text NOT NULL,
    venueName text,
    cityName text
);

CREATE TABLE tblSettings (
    ID integer NOT NULL PRIMARY KEY,
    settingName text NOT NULL,
    settingValue text
);

-- The editor's lookups: one language's rows by key, and a country's players
-- in position order.
CREATE UNIQUE INDEX idxLanguageRegions ON tblLanguageRegions (languageCode, regionID);
CREATE UNIQUE INDEX idxLanguageCountries ON tblLanguageCountries (languageCode, countryID);
CREATE UNIQUE INDEX idxLanguagePlayerPositions ON tblLanguagePlayerPositions (languageCode, positionID);
CREATE INDEX idxPlayersCountry ON tblPlayers (countryID, position, skill);
CREATE INDEX idxCountriesRegion ON tblCountries (regionID);
