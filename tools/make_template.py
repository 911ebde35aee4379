#!/usr/bin/python3
"""Builds the template game database input_database_editor.db from the text
files in resources/template, and the list of pictures the template names.

    make_template.py --out DB [--pictures-list FILE] [--large] [--data DIR]

Only the standard library is used, so the build can run it with the system
Python. Output is deterministic: every random choice comes from a generator
seeded with the country's code, so a rebuild gives the same rows.

--large adds synthetic countries ("Country 065", ...) and enough players for
scale tests; their flags reuse the flag files of the real countries, so the
large file works with the same resources folder.
"""

import argparse
import configparser
import csv
import datetime
import os
import random
import sqlite3
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_DATA = os.path.join(HERE, os.pardir, "resources", "template")

# Players' ages are taken against a fixed day so that rebuilds do not drift.
REFERENCE_DAY = datetime.date(2025, 7, 1)
MIN_AGE, MAX_AGE = 17, 38

POSITIONS = (1, 2, 3, 4)                 # goalkeeper, defender, midfielder, forward
SQUAD_SHARE = {1: 3, 2: 7, 3: 7, 4: 5}   # of a 22-player squad
PLAYER_PICTURES = 25

SHIPPED_PLAYERS_PER_COUNTRY = 22
LARGE_COUNTRIES = 240
LARGE_PLAYERS_PER_COUNTRY = 210          # 240 x 210 = 50,400 players

# Names of synthetic countries in the large template, per language.
SYNTHETIC_COUNTRY = {"EN": "Country", "DE": "Land", "FR": "Pays", "ES": "País", "IT": "Paese"}


class DataError(Exception):
    pass


def read_csv(path):
    with open(path, encoding="utf-8", newline="") as f:
        return list(csv.DictReader(f))


def read_name_pools(path):
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    with open(path, encoding="utf-8") as f:
        parser.read_file(f)

    def names(section, key):
        text = parser[section].get(key, "")
        return [n.strip() for n in text.replace("\n", " ").split(",") if n.strip()]

    pools = {}
    for section in parser.sections():
        own_first, own_last = names(section, "first"), names(section, "last")
        mixed_first, mixed_last = [], []
        for other in names(section, "mix"):
            if other not in parser:
                raise DataError(f"name pool {section}: unknown mix pool {other}")
            mixed_first += names(other, "first")
            mixed_last += names(other, "last")
        if not own_first or not own_last:
            raise DataError(f"name pool {section}: needs first and last names")
        pools[section] = (dedupe(own_first), dedupe(own_last),
                          dedupe(mixed_first), dedupe(mixed_last))
    return pools


def dedupe(items):
    return list(dict.fromkeys(items))


def read_flags(path):
    designs = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            code, _, design = line.partition(" ")
            if not design.strip():
                raise DataError(f"{path}:{number}: flag {code} has no design")
            if code in designs:
                raise DataError(f"{path}:{number}: flag {code} given twice")
            designs[code] = design.strip()
    return designs


def pick_name(rng, pool):
    own_first, own_last, mixed_first, mixed_last = pool
    # A pool's own names dominate; mixed-in pools add some variety.
    first = rng.choice(mixed_first if mixed_first and rng.random() < 0.3 else own_first)
    last = rng.choice(mixed_last if mixed_last and rng.random() < 0.3 else own_last)
    return first, last


def squad_positions(count):
    """Position codes for a squad of count players, in the 3/7/7/5 shape."""
    total = sum(SQUAD_SHARE.values())
    result = []
    for position in POSITIONS[:-1]:
        result += [position] * round(count * SQUAD_SHARE[position] / total)
    result += [POSITIONS[-1]] * (count - len(result))
    return result


def make_players(rng, pool, prestige, count):
    used = set()
    for position in squad_positions(count):
        for _ in range(100):
            first, last = pick_name(rng, pool)
            if (first, last) not in used:
                break
        used.add((first, last))
        talent = min(6, max(1, round(rng.gauss(1 + prestige * 0.45, 1.0))))
        skill = min(12, talent + 6, max(1, round(rng.gauss(prestige + 1, 1.8))))
        # Goalkeepers peak later than outfield players.
        age = min(MAX_AGE, max(MIN_AGE, round(rng.gauss(28.5 if position == 1 else 26.0, 4.0))))
        # Born between one day after (age + 1) years and exactly age years before
        # the reference day, so the age on that day is exactly age.
        born = REFERENCE_DAY.replace(year=REFERENCE_DAY.year - age) \
            - datetime.timedelta(days=rng.randint(0, 364))
        picture = f"player{rng.randint(1, PLAYER_PICTURES):02d}.png"
        yield first, last, picture, skill, talent, born.isoformat(), position


def flag_files(code):
    stem = code.lower()
    return f"flag_sqr_{stem}.png", f"flag_hex_{stem}.png", f"flag_rect_{stem}.png"


def synthetic_code(index):
    # "XAA", "XAB", ...: three characters like the real short names.
    letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    return "X" + letters[index // 26 % 26] + letters[index % 26]


def build(data_dir, out_path, pictures_list, large):
    languages = read_csv(os.path.join(data_dir, "languages.csv"))
    codes = [row["languageCode"] for row in languages]
    regions = read_csv(os.path.join(data_dir, "regions.csv"))
    region_texts = read_csv(os.path.join(data_dir, "region_texts.csv"))
    countries = read_csv(os.path.join(data_dir, "countries.csv"))
    positions = read_csv(os.path.join(data_dir, "positions.csv"))
    pools = read_name_pools(os.path.join(data_dir, "name_pools.ini"))
    designs = read_flags(os.path.join(data_dir, "flags.txt"))

    region_ids = [int(r["ID"]) for r in regions]
    if region_ids != list(range(len(regions))):
        raise DataError("regions.csv: IDs must run 0, 1, 2, ... in file order")
    require_every_language("region_texts.csv", region_texts, "regionID",
                           [str(i) for i in region_ids], codes)
    require_every_language("positions.csv", positions, "positionID",
                           [str(p) for p in POSITIONS], codes)
    for row in countries:
        code = row["code"]
        if not 1 <= int(row["regionID"]) < len(regions):
            raise DataError(f"countries.csv: {code} has a region outside 1..{len(regions) - 1}")
        if len(code) > 3:
            raise DataError(f"countries.csv: short name {code} is longer than 3 characters")
        if row["namePool"] not in pools:
            raise DataError(f"countries.csv: {code} uses unknown name pool {row['namePool']}")
        if code not in designs:
            raise DataError(f"flags.txt: no design for {code}")
        for lang in codes:
            if not row.get(lang, "").strip():
                raise DataError(f"countries.csv: {code} has no name in {lang}")

    countries = [dict(row) for row in countries]
    if large:
        real = list(countries)
        for index in range(len(real), LARGE_COUNTRIES):
            base = real[index % len(real)]
            rng = random.Random(f"synthetic-{index}")
            row = dict(base)
            row.update(code=synthetic_code(index),
                       regionID=str(1 + index % (len(regions) - 1)),
                       fifaPoints=str(rng.randint(800, 1600)),
                       prestige=str(rng.randint(1, 6)),
                       flagOf=base["code"])
            for lang in codes:
                row[lang] = f"{SYNTHETIC_COUNTRY.get(lang, 'Country')} {index + 1:03d}"
            countries.append(row)
    players_per_country = LARGE_PLAYERS_PER_COUNTRY if large else SHIPPED_PLAYERS_PER_COUNTRY

    tmp_path = out_path + ".tmp"
    if os.path.exists(tmp_path):
        os.remove(tmp_path)
    db = sqlite3.connect(tmp_path)
    with open(os.path.join(data_dir, "schema.sql"), encoding="utf-8") as f:
        db.executescript(f.read())

    with db:
        db.executemany("INSERT INTO tblLanguages (languageCode, languageName) VALUES (?, ?)",
                       [(r["languageCode"], r["languageName"]) for r in languages])
        db.executemany("INSERT INTO tblRegions (ID, description, shortCode, fifaCode, cupImage) "
                       "VALUES (?, ?, ?, ?, ?)",
                       [(int(r["ID"]), r["description"], r["shortCode"], r["association"],
                         r["cupImage"]) for r in regions])
        db.executemany("INSERT INTO tblLanguageRegions (ID, regionID, languageCode, regionName, "
                       "cupName, cupShortName, titleHolderName) VALUES (?, ?, ?, ?, ?, ?, ?)",
                       [(i, int(r["regionID"]), r["languageCode"], r["regionName"], r["cupName"],
                         r["cupShortName"], r["titleHolderName"])
                        for i, r in enumerate(sorted_by_language(region_texts, "regionID", codes), 1)])
        db.executemany("INSERT INTO tblLanguagePlayerPositions (positionID, languageCode, "
                       "positionName) VALUES (?, ?, ?)",
                       [(int(r["positionID"]), r["languageCode"], r["positionName"])
                        for r in sorted_by_language(positions, "positionID", codes)])

        language_rows, player_rows = [], []
        for country_id, row in enumerate(countries, 1):
            sqr, hexagon, rect = flag_files(row.get("flagOf", row["code"]))
            db.execute("INSERT INTO tblCountries (ID, description, regionID, fifaCode, pictureHex, "
                       "pictureSqr, pictureRect, foundedYear, joinedFIFAYear, colorDark, colorLight, "
                       "fifaPoints, prestige) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       (country_id, row["EN"], int(row["regionID"]), row["code"], hexagon, sqr, rect,
                        int(row["foundedYear"]), int(row["joinedFIFAYear"]), row["colorDark"],
                        row["colorLight"], int(row["fifaPoints"]), int(row["prestige"])))
            for lang in codes:
                language_rows.append((country_id, lang, row[lang]))
            rng = random.Random(f"players-{row['code']}")
            for player in make_players(rng, pools[row["namePool"]], int(row["prestige"]),
                                       players_per_country):
                first, last, picture, skill, talent, birthday, position = player
                player_rows.append((first, last, country_id, picture, skill, talent, birthday,
                                    position))
        language_rows.sort(key=lambda r: (codes.index(r[1]), r[0]))
        db.executemany("INSERT INTO tblLanguageCountries (ID, countryID, languageCode, countryName) "
                       "VALUES (?, ?, ?, ?)",
                       [(i, *r) for i, r in enumerate(language_rows, 1)])
        db.executemany("INSERT INTO tblPlayers (ID, firstName, lastName, countryID, picture, skill, "
                       "talent, birthday, position) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       [(i, *r) for i, r in enumerate(player_rows, 1)])

        with open(os.path.join(data_dir, "extras.sql"), encoding="utf-8") as f:
            db.executescript(f.read())
    db.execute("ANALYZE")
    db.commit()
    db.execute("VACUUM")
    db.close()
    os.replace(tmp_path, out_path)

    if pictures_list:
        lines = []
        for row in countries:
            if "flagOf" in row:
                continue
            lines.append("\t".join(("flag", *flag_files(row["code"]), designs[row["code"]])))
        for r in regions:
            lines.append("\t".join(("cup", r["cupImage"], r["cupColor"], r["shortCode"])))
        write_if_changed(pictures_list, "\n".join(lines) + "\n")
    return len(countries), len(countries) * players_per_country


def require_every_language(name, rows, key, keys, codes):
    seen = {}
    for row in rows:
        pair = (row[key], row["languageCode"])
        if row["languageCode"] not in codes:
            raise DataError(f"{name}: unknown language {row['languageCode']}")
        if pair in seen:
            raise DataError(f"{name}: {key} {pair[0]} appears twice for {pair[1]}")
        seen[pair] = row
    for k in keys:
        for lang in codes:
            if (k, lang) not in seen:
                raise DataError(f"{name}: {key} {k} has no row for {lang}")
    for k, _ in seen:
        if k not in keys:
            raise DataError(f"{name}: unknown {key} {k}")


def sorted_by_language(rows, key, codes):
    return sorted(rows, key=lambda r: (codes.index(r["languageCode"]), int(r[key])))


def write_if_changed(path, text):
    # Leaving an unchanged list untouched keeps the pictures from being redrawn.
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True, help="database file to write")
    parser.add_argument("--pictures-list", help="also write the list of flag and cup pictures")
    parser.add_argument("--large", action="store_true", help="build the large scale-test template")
    parser.add_argument("--data", default=DEFAULT_DATA, help="folder of the template's text files")
    args = parser.parse_args()
    try:
        countries, players = build(args.data, args.out, args.pictures_list, args.large)
    except (DataError, OSError, sqlite3.Error, KeyError, ValueError) as error:
        print(f"make_template: {error}", file=sys.stderr)
        return 1
    print(f"make_template: {args.out}: {countries} countries, {players} players")
    return 0


if __name__ == "__main__":
    sys.exit(main())
