#!/usr/bin/python3
"""The menu list's two scrolling rules, as a table for the list tests to check.

    tools/menu_list_model.py

Prints one line a case over a grid of list sizes, windows, positions and
deltas:

    index  INDEX OFFSET WINDOW COUNT DELTA ALLOW WRAP  NEWINDEX NEWOFFSET
    offset INDEX OFFSET WINDOW COUNT DELTA             NEWINDEX NEWOFFSET

written from the rules alone (moving the focus by options, with or without
wrapping, and by pages), not from the engine's code. A forward wrap that
returns the window to the top still places the focus inside the window.
"""


def by_index(index, offset, window, count, delta, allow, wrap):
    n = index + delta
    o = offset
    if delta > 0 and n >= count:
        if not allow:
            n = count - 1
        elif not wrap:
            n = 0
        else:
            n -= count
            if n - o < window:
                o = 0 if n < o else o
                if n - o < window:
                    return n, o
    elif delta <= 0 and n < 0:
        if not allow:
            n = 0
        elif not wrap:
            n = count - 1
        else:
            n += count
    if n - o >= window:
        o = n - window + 1
    elif n < o:
        o = n
    return n, o


def by_offset(index, window, count, delta):
    last = max(count - window, 0)
    n = max(index + delta, 0)
    if n >= count:
        return count - 1, last
    return n, min(last, n)


def main():
    lines = []
    for count in (1, 2, 3, 4, 5, 10, 20):
        for window in (1, 4, 10):
            for index in range(count):
                # every window that holds the focus, and the top
                offsets = sorted({o for o in range(max(count - window, 0) + 1) if o <= index < o + window} | {0})
                for offset in offsets:
                    for delta in (-25, -11, -10, -4, -3, -1, 0, 1, 2, 3, 4, 9, 10, 11, 25):
                        for allow in (0, 1):
                            for wrap in (0, 1):
                                n, o = by_index(index, offset, window, count, delta, allow, wrap)
                                lines.append("index %d %d %d %d %d %d %d %d %d" %
                                             (index, offset, window, count, delta, allow, wrap, n, o))
                        n, o = by_offset(index, window, count, delta)
                        lines.append("offset %d %d %d %d %d %d %d" % (index, offset, window, count, delta, n, o))
    print("\n".join(lines))


if __name__ == "__main__":
    main()
