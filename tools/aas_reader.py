#!/usr/bin/env python3
"""Reads a text navigation file on its own and prints what the engine's
PrintInfo prints of it, but for the memory size:

    aas_reader.py <file>
    aas_reader.py --records <file>

prints "<n> areas", "<n> max tree depth", "<n> reachable areas",
"<n> reachabilities" and "<n> KB max routing cache", one a line, each
number right-aligned in six places; exits 1 with a message on a file it
cannot read. With --records, every record instead, one a line in file
order ("<section> <index> <fields>", numbers as %g prints them), each
area's reachabilities after it in the order the area keeps them (the
reverse of the file's) as "reach <area> <fields>" with a special one's
pairs at the end of its line.
"""

import re
import sys

TOKEN = re.compile(r'"[^"]*"|-?[0-9]*\.?[0-9]+(?:[eE][-+]?[0-9]+)?|[A-Za-z_][A-Za-z0-9_./]*|\S')


class Reader:
    def __init__(self, text):
        text = re.sub(r'//[^\n]*|/\*.*?\*/', ' ', text, flags=re.S)
        self.tokens = TOKEN.findall(text)
        self.at = 0

    def next(self):
        if self.at >= len(self.tokens):
            raise ValueError('unexpected end of file')
        self.at += 1
        return self.tokens[self.at - 1]

    def peek(self):
        return self.tokens[self.at] if self.at < len(self.tokens) else None

    def expect(self, text):
        t = self.next()
        if t != text:
            raise ValueError('expected %s, found %s' % (text, t))

    def maybe(self, text):
        if self.peek() == text:
            self.at += 1

    def int(self):
        t = self.next()
        if t == '-':
            return -int(self.next())
        return int(t)

    def float(self):
        t = self.next()
        if t == '-':
            return -float(self.next())
        return float(t)

    def vector(self, n):
        self.expect('(')
        v = [self.float() for _ in range(n)]
        self.expect(')')
        return v


def records(r, fields, vector=0):
    count = r.int()
    r.expect('{')
    rows = []
    for _ in range(max(count, 0)):
        r.int()
        if vector:
            rows.append(r.vector(vector))
        else:
            r.maybe('(')
            rows.append([r.int() for _ in range(fields)])
            r.maybe(')')
    r.expect('}')
    return rows


def g(v):
    return '%g' % v


def print_records(f):
    for section in ('planes', 'vertices', 'edges', 'edgeIndex', 'faces', 'faceIndex'):
        for i, row in enumerate(f.get(section, [])):
            print(section, i, ' '.join(g(v) for v in row))
    for i, (area, reach) in enumerate(f.get('areas', [])):
        print('areas', i, ' '.join(str(v) for v in area))
        for travel, to, start, end, edge, time, pairs in reach:
            fields = [str(travel), str(to)] + [g(v) for v in start + end] + [str(edge), str(time)]
            fields += ['%s=%s' % kv for kv in sorted(pairs.items())]
            print('reach', i, ' '.join(fields))
    for section in ('nodes', 'portals', 'portalIndex', 'clusters'):
        for i, row in enumerate(f.get(section, [])):
            print(section, i, ' '.join(str(v) for v in row))


def main():
    records = len(sys.argv) == 3 and sys.argv[1] == '--records'
    if len(sys.argv) != 2 and not records:
        sys.exit(__doc__)
    try:
        f = parse(open(sys.argv[-1]).read())
    except (ValueError, IndexError) as e:
        print('%s: %s' % (sys.argv[1], e), file=sys.stderr)
        sys.exit(1)
    if records:
        print_records(f)
        return
    areas, nodes, clusters, portals = f.get('areas', []), f.get('nodes', []), f.get('clusters', []), f.get('portals', [])
    depth = 0
    if len(nodes) > 1:
        stack = [(1, 1)]
        while stack:
            n, d = stack.pop()
            depth = max(depth, d)
            for c in nodes[n][1:3]:
                if c > 0:
                    stack.append((c, d + 1))
    reachable = sum(c[1] for c in clusters)
    squares = sum(c[1] * c[1] for c in clusters)
    print('%6d areas' % len(areas))
    print('%6d max tree depth' % depth)
    print('%6d reachable areas' % reachable)
    print('%6d reachabilities' % sum(len(a[1]) for a in areas))
    print('%6d KB max routing cache' % (((3 * (len(portals) * reachable + squares)) & 0xFFFFFFFF) >> 10))


def parse(text):
    r = Reader(text)
    r.expect('GorvAAS')
    if r.next().strip('"') != '1.07':
        raise ValueError('not version 1.07')
    r.int()
    f = {}
    fields = {'edges': 2, 'edgeIndex': 1, 'faceIndex': 1, 'portalIndex': 1, 'faces': 6, 'nodes': 3, 'portals': 5,
              'clusters': 4}
    while r.peek() is not None:
        section = r.next()
        if section in f:
            raise ValueError('second %s section' % section)
        if section == 'settings':
            r.expect('{')
            depth = 1
            while depth:
                t = r.next()
                depth += t == '{'
                depth -= t == '}'
            f[section] = True
        elif section in ('planes', 'vertices'):
            f[section] = records(r, 0, 4 if section == 'planes' else 3)
        elif section in fields:
            f[section] = records(r, fields[section])
        elif section == 'areas':
            count = r.int()
            r.expect('{')
            areas = []
            for _ in range(max(count, 0)):
                r.int()
                r.maybe('(')
                area = [r.int() for _ in range(6)]
                r.maybe(')')
                reach = []
                num = r.int()
                r.maybe('{')
                for _ in range(num):
                    travel, to = r.int(), r.int()
                    start, end = r.vector(3), r.vector(3)
                    edge, time = r.int(), r.int()
                    pairs = {}
                    if travel == 4096:
                        r.maybe('{')
                        while True:
                            key = r.next()
                            if key == '}':
                                break
                            pairs[key.strip('"')] = r.next().strip('"')
                    if not 1 <= to < count:
                        raise ValueError('reachability to area %d' % to)
                    reach.insert(0, (travel, to, start, end, edge, time, pairs))
                r.maybe('}')
                areas.append((area, reach))
            r.expect('}')
            f[section] = areas
        else:
            raise ValueError('bad token %s' % section)
    return f


if __name__ == '__main__':
    main()
