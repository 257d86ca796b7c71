#!/usr/bin/env python3
"""Reads a record file and what kl8-export convert made of it, and compares them field by field.

    convert_read_back.py RECORD csv|jsonl|sqlite OUT [HEADER]

RECORD's lines (code page 936, CR LF, 23 fields) are the expected draws: draw number, the date
and HH:MM of field 2, the extra number and the twenty numbers, each read as an integer. The CSV
is read with the csv module (HEADER: en, zh or none, the header row expected), the JSON Lines
with the json module, the database with the sqlite3 module (ordered by draw number). Prints
"same N draws" and exits 0 when they agree, else prints the first difference and exits 1.
"""
import csv
import json
import sqlite3
import sys

EN = ["draw_number", "date", "time", "extra_number"] + [f"n{i}" for i in range(1, 21)]
ZH = ["期号", "日期", "时间", "附加号"] + [f"号码{i}" for i in range(1, 21)]


def expected_draws(record):
    draws = []
    with open(record, "rb") as f:
        for raw in f.read().split(b"\r\n"):
            if not raw:
                continue
            fields = raw.decode("gbk").split(",")
            date, time = fields[1].split(" ")
            draws.append([int(fields[0]), date, time[:5], int(fields[2])] +
                         [int(x) for x in fields[3:]])
    return draws


def as_draw(values):
    return [int(values[0]), values[1], values[2]] + [int(v) for v in values[3:]]


def main():
    record, form, out = sys.argv[1:4]
    header = sys.argv[4] if len(sys.argv) > 4 else "en"
    expected = expected_draws(record)
    if form == "csv":
        with open(out, newline="", encoding="utf-8") as f:
            rows = list(csv.reader(f))
        if header != "none":
            want = EN if header == "en" else ZH
            if rows[0] != want:
                print(f"header {rows[0]} is not {want}")
                return 1
            rows = rows[1:]
        got = [as_draw(r) for r in rows]
    elif form == "jsonl":
        got = []
        with open(out, encoding="utf-8") as f:
            for line in f:
                obj = json.loads(line)
                if list(obj) != EN:
                    print(f"keys {list(obj)} are not {EN}")
                    return 1
                if not all(isinstance(obj[k], int) for k in EN if k not in ("date", "time")):
                    print(f"a number is not a JSON number: {line}")
                    return 1
                got.append([obj[k] for k in EN])
    else:
        db = sqlite3.connect(out)
        if db.execute("PRAGMA user_version").fetchone()[0] != 1:
            print("user_version is not 1")
            return 1
        got = [list(r) for r in db.execute("SELECT * FROM draws ORDER BY draw_number")]
        expected.sort(key=lambda d: d[0])
    for i, (e, g) in enumerate(zip(expected, got)):
        if e != g:
            print(f"draw {i + 1}: expected {e}, got {g}")
            return 1
    if len(expected) != len(got):
        print(f"{len(expected)} draws in the record file, {len(got)} converted")
        return 1
    print(f"same {len(got)} draws")
    return 0


if __name__ == "__main__":
    sys.exit(main())
