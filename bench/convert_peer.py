#!/usr/bin/env python3
"""The conversion a user would write instead of kl8-export convert, for bench/convert_full.sh.

    convert_peer.py pandas|stdlib csv|jsonl|sqlite RECORD OUT

The same columns as kl8-export convert (draw_number, date, time, extra_number, n1..n20; numbers
as integers; a header row; a table "draws" keyed by draw number with an index on the date).
pandas: read_csv(encoding='gbk', header=None), then to_csv, to_json(lines=True) or to_sql
through the sqlite3 module. stdlib: the csv, json and sqlite3 modules, a row at a time.
"""
import csv
import json
import sqlite3
import sys

NAMES = ["draw_number", "date", "time", "extra_number"] + [f"n{i}" for i in range(1, 21)]


def with_pandas(form, record, out):
    import pandas as pd

    frame = pd.read_csv(record, encoding="gbk", header=None)
    when = frame[1].str.split(" ", n=1, expand=True)
    frame.insert(1, "date", when[0])
    frame.insert(2, "time", when[1])
    frame = frame.drop(columns=[1])
    frame.columns = NAMES
    if form == "csv":
        frame.to_csv(out, index=False)
    elif form == "jsonl":
        frame.to_json(out, orient="records", lines=True)
    else:
        db = sqlite3.connect(out)
        frame.to_sql("draws", db, index=False, if_exists="append")
        db.execute("CREATE INDEX IF NOT EXISTS draws_date ON draws (date)")
        db.commit()


def rows(record):
    with open(record, encoding="gbk", newline="") as f:
        for fields in csv.reader(f):
            date, time = fields[1].split(" ", 1)
            yield [int(fields[0]), date, time, int(fields[2])] + [int(x) for x in fields[3:]]


def with_stdlib(form, record, out):
    if form == "sqlite":
        db = sqlite3.connect(out)
        columns = ", ".join(f"{n} INTEGER NOT NULL" for n in NAMES[4:])
        db.execute("CREATE TABLE IF NOT EXISTS draws (draw_number INTEGER PRIMARY KEY, "
                   f"date TEXT NOT NULL, time TEXT NOT NULL, extra_number INTEGER NOT NULL, {columns})")
        db.execute("CREATE INDEX IF NOT EXISTS draws_date ON draws (date)")
        db.executemany(f"INSERT OR IGNORE INTO draws VALUES ({', '.join('?' * len(NAMES))})",
                       rows(record))
        db.commit()
        return
    with open(out, "w", encoding="utf-8", newline="") as f:
        if form == "csv":
            writer = csv.writer(f, lineterminator="\n")
            writer.writerow(NAMES)
            writer.writerows(rows(record))
        else:
            for row in rows(record):
                f.write(json.dumps(dict(zip(NAMES, row)), separators=(",", ":")) + "\n")


if __name__ == "__main__":
    engine, form, record, out = sys.argv[1:5]
    (with_pandas if engine == "pandas" else with_stdlib)(form, record, out)
