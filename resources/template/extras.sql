-- Game tables the editor copies with the template but never shows.
-- Kept small; per-language tables carry every template language.

INSERT INTO tblCurrencies (ID, currencyCode, currencySymbol, exchangeRate) VALUES
    (1, 'EUR', '€', 1.0),
    (2, 'USD', '$', 1.08),
    (3, 'GBP', '£', 0.85);

INSERT INTO tblInjuries (ID, description, minDays, maxDays, probability) VALUES
    (1, 'Muscle strain', 7, 21, 0.05),
    (2, 'Ankle sprain', 10, 35, 0.03),
    (3, 'Knee ligament', 60, 240, 0.005);

INSERT INTO tblLanguageInjuries (ID, injuryID, languageCode, injuryName) VALUES
    (1, 1, 'EN', 'Muscle strain'),  (2, 2, 'EN', 'Ankle sprain'),       (3, 3, 'EN', 'Knee ligament tear'),
    (4, 1, 'DE', 'Muskelzerrung'),  (5, 2, 'DE', 'Sprunggelenkverletzung'), (6, 3, 'DE', 'Bänderriss im Knie'),
    (7, 1, 'FR', 'Élongation'),     (8, 2, 'FR', 'Entorse de la cheville'), (9, 3, 'FR', 'Rupture des ligaments du genou'),
    (10, 1, 'ES', 'Distensión muscular'), (11, 2, 'ES', 'Esguince de tobillo'), (12, 3, 'ES', 'Rotura de ligamentos de rodilla'),
    (13, 1, 'IT', 'Stiramento'),    (14, 2, 'IT', 'Distorsione alla caviglia'), (15, 3, 'IT', 'Rottura dei legamenti del ginocchio');

INSERT INTO tblLanguagePractice (ID, practiceID, languageCode, practiceName) VALUES
    (1, 1, 'EN', 'Fitness'),     (2, 2, 'EN', 'Tactics'),     (3, 3, 'EN', 'Set pieces'),
    (4, 1, 'DE', 'Kondition'),   (5, 2, 'DE', 'Taktik'),      (6, 3, 'DE', 'Standardsituationen'),
    (7, 1, 'FR', 'Condition physique'), (8, 2, 'FR', 'Tactique'), (9, 3, 'FR', 'Coups de pied arrêtés'),
    (10, 1, 'ES', 'Preparación física'), (11, 2, 'ES', 'Táctica'), (12, 3, 'ES', 'Balón parado'),
    (13, 1, 'IT', 'Preparazione atletica'), (14, 2, 'IT', 'Tattica'), (15, 3, 'IT', 'Calci piazzati');

INSERT INTO tblLanguageSkills (ID, skillID, languageCode, skillName) VALUES
    (1, 1, 'EN', 'Goalkeeping'), (2, 2, 'EN', 'Defending'),   (3, 3, 'EN', 'Passing'),     (4, 4, 'EN', 'Finishing'),
    (5, 1, 'DE', 'Torwartspiel'), (6, 2, 'DE', 'Verteidigung'), (7, 3, 'DE', 'Passspiel'), (8, 4, 'DE', 'Abschluss'),
    (9, 1, 'FR', 'Jeu de gardien'), (10, 2, 'FR', 'Défense'), (11, 3, 'FR', 'Passes'),     (12, 4, 'FR', 'Finition'),
    (13, 1, 'ES', 'Portería'),   (14, 2, 'ES', 'Defensa'),    (15, 3, 'ES', 'Pase'),       (16, 4, 'ES', 'Definición'),
    (17, 1, 'IT', 'Parate'),     (18, 2, 'IT', 'Difesa'),     (19, 3, 'IT', 'Passaggio'),  (20, 4, 'IT', 'Finalizzazione');

INSERT INTO tblLanguageTeamPositions (ID, teamPositionID, languageCode, teamPositionName) VALUES
    (1, 1, 'EN', 'Captain'),       (2, 2, 'EN', 'Vice-captain'),     (3, 3, 'EN', 'Penalty taker'),
    (4, 1, 'DE', 'Kapitän'),       (5, 2, 'DE', 'Vizekapitän'),      (6, 3, 'DE', 'Elfmeterschütze'),
    (7, 1, 'FR', 'Capitaine'),     (8, 2, 'FR', 'Vice-capitaine'),   (9, 3, 'FR', 'Tireur de penalty'),
    (10, 1, 'ES', 'Capitán'),      (11, 2, 'ES', 'Vicecapitán'),     (12, 3, 'ES', 'Lanzador de penaltis'),
    (13, 1, 'IT', 'Capitano'),     (14, 2, 'IT', 'Vicecapitano'),    (15, 3, 'IT', 'Rigorista');

-- countryID values refer to rows of countries.csv in file order (1 = first row).
INSERT INTO tblVenues (ID, countryID, capacity, openedYear) VALUES
    (1, 1, 75000, 2005),
    (2, 2, 80000, 1998),
    (3, 3, 81000, 1947);

INSERT INTO tblLanguageVenues (ID, venueID, languageCode, venueName, cityName) VALUES
    (1, 1, 'EN', 'North Arena', 'Munich'),      (2, 2, 'EN', 'National Stadium', 'Paris'),   (3, 3, 'EN', 'Royal Ground', 'Madrid'),
    (4, 1, 'DE', 'Nordarena', 'München'),       (5, 2, 'DE', 'Nationalstadion', 'Paris'),    (6, 3, 'DE', 'Königliches Stadion', 'Madrid'),
    (7, 1, 'FR', 'Arène du Nord', 'Munich'),    (8, 2, 'FR', 'Stade national', 'Paris'),     (9, 3, 'FR', 'Stade royal', 'Madrid'),
    (10, 1, 'ES', 'Arena Norte', 'Múnich'),     (11, 2, 'ES', 'Estadio Nacional', 'París'),  (12, 3, 'ES', 'Estadio Real', 'Madrid'),
    (13, 1, 'IT', 'Arena Nord', 'Monaco di Baviera'), (14, 2, 'IT', 'Stadio Nazionale', 'Parigi'), (15, 3, 'IT', 'Stadio Reale', 'Madrid');

INSERT INTO tblSettings (ID, settingName, settingValue) VALUES
    (1, 'seasonStartYear', '2025'),
    (2, 'squadSize', '22'),
    (3, 'matchMinutes', '90');
