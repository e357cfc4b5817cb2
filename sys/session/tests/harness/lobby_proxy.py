#!/usr/bin/python3
"""A UDP proxy between a joining lobby harness and its host that damages the
line: it holds datagrams back so later ones pass them, sends some twice,
cuts some short and replaces some with noise of the same length. The joiner
connects to the listening port; the proxy talks to the host from a port of
its own. Rolls come from the seed, so one seed gives one pattern of damage
for one order of datagrams. At the end (the time is up, or SIGTERM) it
prints one "name count" line each.

usage: lobby_proxy.py listenPort hostAddress:hostPort upstreamPort seed
           [--reorder r] [--duplicate r] [--truncate r] [--corrupt r] [--seconds s]
rates are fractions of the datagrams each way, 0 to 1."""

import argparse
import random
import select
import signal
import socket
import sys
import time

HOLD_SECONDS = 0.05  # a held datagram goes on by then even if nothing passes it


class Line:
    """One direction: what it sends from and to, and the datagram it holds back."""

    def __init__(self, sock, name):
        self.sock = sock
        self.name = name
        self.to = None
        self.held = None  # (bytes, release time)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('listen', type=int)
    parser.add_argument('host')
    parser.add_argument('upstream', type=int)
    parser.add_argument('seed', type=int)
    parser.add_argument('--reorder', type=float, default=0.0)
    parser.add_argument('--duplicate', type=float, default=0.0)
    parser.add_argument('--truncate', type=float, default=0.0)
    parser.add_argument('--corrupt', type=float, default=0.0)
    parser.add_argument('--seconds', type=float, default=60.0)
    args = parser.parse_args()
    host_ip, host_port = args.host.rsplit(':', 1)

    rng = random.Random(args.seed)
    counts = {'forwarded': 0, 'reordered': 0, 'duplicated': 0, 'truncated': 0, 'corrupted': 0}

    def stop(signum, frame):
        # timeout hands its signal on twice (to us, then to its group): a second one
        # must not cut short the summary the first one asked for
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        raise SystemExit(0)

    signal.signal(signal.SIGTERM, stop)

    joiner_side = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    joiner_side.bind(('127.0.0.1', args.listen))
    host_side = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    host_side.bind(('127.0.0.1', args.upstream))
    # datagrams from the joiner go out of the host side, and the other way round
    to_host = Line(host_side, 'up')
    to_host.to = (host_ip, int(host_port))
    to_joiner = Line(joiner_side, 'down')
    print('LISTENING', args.listen, flush=True)

    def send(line, data):
        if line.to is not None:
            try:
                line.sock.sendto(data, line.to)
            except OSError:
                pass  # the other end went away; the lobbies time out on their own

    def release(line):
        if line.held is not None:
            send(line, line.held[0])
            line.held = None

    def forward(line, data):
        counts['forwarded'] += 1
        roll = rng.random()
        edge = args.corrupt
        if roll < edge:
            counts['corrupted'] += 1
            data = bytes(rng.randrange(256) for _ in data)
        elif roll < edge + args.truncate:
            counts['truncated'] += 1
            data = data[:rng.randrange(len(data))] if len(data) > 1 else b''
        edge += args.truncate
        if roll >= edge and roll < edge + args.duplicate:
            counts['duplicated'] += 1
            send(line, data)
            send(line, data)
            release(line)
            return
        edge += args.duplicate
        if roll >= edge and roll < edge + args.reorder and line.held is None:
            counts['reordered'] += 1
            line.held = (data, time.monotonic() + HOLD_SECONDS)
            return
        send(line, data)
        release(line)  # what was held now arrives after this one

    end = time.monotonic() + args.seconds
    try:
        while time.monotonic() < end:
            readable, _, _ = select.select([joiner_side, host_side], [], [], 0.01)
            for sock in readable:
                try:
                    data, source = sock.recvfrom(65536)
                except OSError:
                    continue
                if sock is joiner_side:
                    to_joiner.to = source
                    forward(to_host, data)
                elif source == to_host.to:
                    forward(to_joiner, data)
            now = time.monotonic()
            for line in (to_host, to_joiner):
                if line.held is not None and line.held[1] <= now:
                    release(line)
    finally:
        for name in ('forwarded', 'reordered', 'duplicated', 'truncated', 'corrupted'):
            print(name, counts[name])
        sys.stdout.flush()


if __name__ == '__main__':
    main()
