#!/usr/bin/python3
"""Reads a capture of two lobby harnesses on loopback and prints what it saw,
one "name value" line each: connection requests, goodbyes, bandwidth-test
datagrams and their spacing, and the longest silence of each side once the
bandwidth test is over.

usage: lobby_capture.py capture.pcap hostPort joinerPort"""

import sys

import dpkt


def classify(payload):
    """('oob', type) for a connectionless datagram, ('proc', value) for an
    out-of-band body of a connection, ('inband', 0) or ('fragment', 0)."""
    if len(payload) < 3:
        return ('short', 0)
    sid = payload[0] | (payload[1] << 8)
    header = payload[2]
    if 1 <= sid <= 3:
        return ('oob', header >> 2)
    body = payload[2:]
    if header & 3 == 3:
        return ('fragment', 0)
    if header & 3 == 2 and len(body) >= 6:
        header = body[5]
    if header & 3 == 1:
        return ('proc', header >> 2)
    return ('inband', 0)


def main():
    path, host_port, joiner_port = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    datagrams = []
    with open(path, 'rb') as f:
        for ts, buf in dpkt.pcap.Reader(f):
            ip = dpkt.ethernet.Ethernet(buf).data
            if not isinstance(ip, dpkt.ip.IP) or not isinstance(ip.data, dpkt.udp.UDP):
                continue
            udp = ip.data
            ends = (udp.sport, udp.dport)
            if ends == (host_port, joiner_port):
                side = 'host'
            elif ends == (joiner_port, host_port):
                side = 'joiner'
            else:
                continue
            datagrams.append((ts * 1000.0, side, bytes(udp.data), classify(bytes(udp.data))))

    hellos = [d for d in datagrams if d[1] == 'joiner' and d[3] == ('oob', 0)]
    goodbyes = [d for d in datagrams if d[3][0] == 'oob' and d[3][1] in (1, 2, 3)]
    tests = [d for d in datagrams if d[1] == 'host' and d[3] == ('proc', 10)]
    print('datagrams', len(datagrams))
    print('hellos', len(hellos))
    print('goodbyes', len(goodbyes))
    print('bandwidth_packets', len(tests))
    gaps = [b[0] - a[0] for a, b in zip(tests, tests[1:])]
    print('bandwidth_min_gap_ms', int(min(gaps)) if gaps else -1)
    print('bandwidth_span_ms', int(tests[-1][0] - tests[0][0]) if tests else -1)
    print('bandwidth_size', len(tests[0][2]) if tests else -1)
    end = tests[-1][0] if tests else (datagrams[0][0] if datagrams else 0)
    last = datagrams[-1][0] if datagrams else 0
    for side in ('host', 'joiner'):
        times = [d[0] for d in datagrams if d[1] == side and d[0] > end + 1000]
        silences = [b - a for a, b in zip(times, times[1:])]
        print(side + '_idle_datagrams', len(times))
        print(side + '_longest_silence_ms', int(max(silences)) if silences else -1)
    print('idle_window_ms', int(last - end))


if __name__ == '__main__':
    main()
