#!/usr/bin/env python3
"""The job as a user would script it with requests and re: fetch each day's draw-list page
over one session, match the draw-row pattern case-insensitively, append one line of the 23
fields per row (code page 936, CR LF).

    harvest_peer.py HOST:PORT FIRST_DAY LAST_DAY OUT_FILE
"""
import datetime
import re
import sys

import requests

I4 = " " * 16 + "\t" * 4
I5 = " " * 16 + "\t" * 5 + " " * 40
BALL = '<span class="ball_1">(.*)</span>'
ROW = "\n" + "\n".join(
    [I4 + '<td class="td1">(.*)</td>', I4 + '<td class="td2">', I4 + I4 + "(.*)",
     I4 + I4 + "</td>", I4 + '<td class="td2">', I5 + '<span class="ball_extra">(.*)</span>',
     " " * 52 + "\t" * 4 + "</td>", I4 + '<td class="td3"><span class="result">', I5 + BALL]
    + [" " * 76 + BALL] * 19
    + [" " * 52 + "\t" * 4 + "</span></td>", " " * 16 + "\t" * 3 + "</tr>"])


def main():
    host, first, last, out_path = sys.argv[1:5]
    day = datetime.date.fromisoformat(first)
    end = datetime.date.fromisoformat(last)
    rx = re.compile(ROW, re.IGNORECASE)
    session = requests.Session()
    with open(out_path, "ab") as out:
        while day <= end:
            url = f"http://{host}/lottery/draw/list/543?d={day.year}/{day.month}/{day.day}"
            page = session.get(url).content.decode("gbk", errors="replace")
            for m in rx.finditer(page):
                out.write((",".join(m.groups()) + "\r\n").encode("gbk", errors="replace"))
            day += datetime.timedelta(days=1)


if __name__ == "__main__":
    main()
