#!/usr/bin/python3
"""Hand-made lobby datagrams for a running party lobby that the lobby must
drop: reliable messages and connectionless ones from a slot, state or role
that may not send them.

  lobby_inject.py host hostPort ownPort
      joins the party host at 127.0.0.1:hostPort from 127.0.0.2:ownPort as a
      peer with one user, waits for the two bytes "GO" from the host, then
      sends what only the host's slot may send, what a host never takes, and
      datagrams from a stranger at 127.0.0.3.
  lobby_inject.py peer ownPort
      plays the host that a party peer joins at 127.0.0.2:ownPort: before
      answering it sends what a connecting slot may not send, then answers,
      waits for "GO" from the peer and sends what only a host may take, and
      datagrams from a stranger at 127.0.0.3.
A lobby tells machines apart by their IP address alone, so the injector and
its stranger each have an address of their own on the loopback network.

Each datagram it sends prints "INJECT name"; then "EXPECT n", the number of
them the lobby must count as dropped; "DONE" at the end. It stops by itself
after --seconds (default 60) and on SIGTERM."""

import argparse
import select
import signal
import socket
import struct
import sys
import time

PARTY = 0
OOB = 1
SESSION_ID = 0x1235  # in-band identifiers of the party lobby end in binary 01
OTHER_SESSION_ID = 0x2345
USER_HANDLE = 0x301
HOST_USER_HANDLE = 0x101  # the harness host's user in the test's script


class Bits:
    """A bit message as the lobby writes it: fields least significant bit first, blocks of bytes and texts
    starting at a byte."""

    def __init__(self):
        self.data = bytearray()
        self.bit = 0

    def bits(self, value, n):
        for i in range(n):
            if self.bit == 0:
                self.data.append(0)
            self.data[-1] |= ((value >> i) & 1) << self.bit
            self.bit = (self.bit + 1) & 7
        return self

    def byte(self, v):
        return self.bits(v & 0xff, 8)

    def short(self, v):
        return self.bits(v & 0xffff, 16)

    def long(self, v):
        return self.bits(v & 0xffffffff, 32)

    def raw(self, data):
        self.bit = 0
        self.data += data
        return self

    def text(self, s):
        return self.raw(s.encode() + b'\0')


class LZW:
    """The reliable block's coder: 9 to 12 bit codes, least significant bit first, a fresh dictionary
    once the codes would need 13 bits."""

    def __init__(self):
        self.dict = {}
        self.next = 256
        self.width = 9
        self.word = -1
        self.buffer = 0
        self.count = 0
        self.out = bytearray()

    def emit(self, code):
        self.buffer |= code << self.count
        self.count += self.width
        while self.count > 7:
            self.out.append(self.buffer & 0xff)
            self.buffer >>= 8
            self.count -= 8

    def bump(self):
        if self.next == 1 << self.width:
            self.width += 1
            if self.width > 12:
                self.next, self.width = 256, 9
                self.dict.clear()
                return True
        return False

    def write(self, data):
        for k in data:
            code = k if self.word == -1 else self.dict.get((self.word, k), -1)
            if code >= 0:
                self.word = code
                continue
            self.emit(self.word)
            if not self.bump():
                self.dict[(self.word, k)] = self.next
                self.next += 1
            self.word = k

    def end(self):
        if self.word != -1:
            self.emit(self.word)
        if self.count > 0:
            self.out.append(self.buffer & 0xff)
        return bytes(self.out)


def connectionless(oob_type, body=b''):
    return struct.pack('<HB', PARTY + 1, OOB | (oob_type << 2)) + body


def inband(session_id, sequence, messages):
    """An in-band datagram carrying reliable messages (type byte and body each) from sequence on."""
    lzw = LZW()
    lzw.write(struct.pack('<I', sequence & 0xffffffff))
    for m in messages:
        lzw.write(struct.pack('<H', len(m)) + m)
    block = lzw.end()
    return struct.pack('<HB', session_id, len(messages) << 2) + struct.pack('<h', len(block)) + block


def keep_alive(session_id):
    return struct.pack('<HB', session_id, 0)


def user_record(handle, name, peer_index=-1):
    b = Bits().raw(bytes(12))  # the address; the host puts the sender's own there
    b.long(handle).byte(PARTY).long(peer_index).short(0).long(0).text(name)
    return b.bits(0, 4).bits(0, 2).bits(0, 1).bits(0, 1).data


def match_parms(map_name, slots):
    b = Bits()
    for v in (-1, -1, -1, -1):  # mode, map, two reserved
        b.byte(v)
    b.byte(slots).byte(0).text(map_name)
    return b.byte(0).data  # no server information


def hello(session_id, users):
    b = Bits().long(0).short(session_id).bits(0, 1).byte(len(users))
    for handle, name in users:
        b.raw(user_record(handle, name))
    return connectionless(0, bytes(b.data))


class Injector:
    def __init__(self, own_port, seconds):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(('127.0.0.2', own_port))
        self.stranger = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.stranger.bind(('127.0.0.3', own_port))
        self.end = time.monotonic() + seconds
        self.sequence = 1
        self.expected = 0
        self.last_sent = 0.0

    def receive(self, seconds):
        """The next datagram to the own port, or None after that long or at the deadline."""
        until = min(time.monotonic() + seconds, self.end)
        while True:
            left = until - time.monotonic()
            if left <= 0:
                return None, None
            readable, _, _ = select.select([self.sock, self.stranger], [], [], left)
            for s in readable:
                data, source = s.recvfrom(65536)
                if s is self.sock:
                    return data, source

    def send(self, to, data, name=None, dropped=True, stranger=False):
        (self.stranger if stranger else self.sock).sendto(data, to)
        self.last_sent = time.monotonic()
        if name is not None:
            print('INJECT', name, flush=True)
            self.expected += 1 if dropped else 0
            time.sleep(0.05)

    def reliable(self, to, session_id, name, msg_type, body=b'', stranger=False):
        self.send(to, inband(session_id, self.sequence, [bytes([msg_type]) + body]), name, stranger=stranger)
        self.sequence += 1

    def await_go(self, to, session_id):
        """Keep-alives until the lobby says "GO"; false at the deadline."""
        while time.monotonic() < self.end:
            if time.monotonic() - self.last_sent > 1.0:
                self.send(to, keep_alive(session_id))
            data, source = self.receive(0.2)
            if data == b'GO':
                return True
        print('NO GO', flush=True)
        return False

    def idle(self, to, session_id):
        """Keep-alives until the deadline, so the slot stays while the lobby is looked at."""
        while time.monotonic() < self.end:
            if time.monotonic() - self.last_sent > 1.0:
                self.send(to, keep_alive(session_id))
            self.receive(0.2)


def probe_host(host_port, own_port, seconds):
    inj = Injector(own_port, seconds)
    host = ('127.0.0.1', host_port)
    admitted = False
    while not admitted and time.monotonic() < inj.end:
        inj.send(host, hello(SESSION_ID, [(USER_HANDLE, 'injector')]))
        until = time.monotonic() + 1.0
        while not admitted and time.monotonic() < until:
            data, source = inj.receive(until - time.monotonic())
            admitted = data is not None and source == host and len(data) >= 3 and \
                struct.unpack_from('<H', data)[0] == SESSION_ID
    if not admitted:
        print('NOT ADMITTED', flush=True)
        return 1
    print('ADMITTED', flush=True)
    if not inj.await_go(host, SESSION_ID):
        return 1

    sid = SESSION_ID
    host_user = struct.pack('<IB', HOST_USER_HANDLE, PARTY)
    own_user = struct.pack('<IB', USER_HANDLE, PARTY)
    # only the host's slot may send these, and this slot is a peer's
    inj.reliable(host, sid, 'hello_answer', 0, bytes(Bits().long(1).long(0).data))
    inj.reliable(host, sid, 'user_connected', 1, bytes([1]) + user_record(0x666, 'intruder', 1))
    inj.reliable(host, sid, 'user_disconnected', 2, bytes([1]) + host_user)
    inj.reliable(host, sid, 'start_loading', 3)
    inj.reliable(host, sid, 'connect_and_move', 8, bytes(16))
    inj.reliable(host, sid, 'party_connect_ok', 9)
    inj.reliable(host, sid, 'party_leave_game_lobby', 10)
    inj.reliable(host, sid, 'host_match_parms', 11, match_parms('hijacked', 2))
    inj.reliable(host, sid, 'update_match_parms', 12, struct.pack('<i', 1))
    inj.reliable(host, sid, 'user_connect_denied', 14, struct.pack('<I', HOST_USER_HANDLE))
    inj.reliable(host, sid, 'disconnect_request_for_another', 15, bytes([1]) + host_user)
    inj.reliable(host, sid, 'kick_player', 16)
    inj.reliable(host, sid, 'match_finished', 17)
    inj.reliable(host, sid, 'end_match', 18)
    inj.reliable(host, sid, 'end_match_premature', 19)
    inj.reliable(host, sid, 'update_session_user', 21, bytes(24))
    inj.reliable(host, sid, 'reserved_23', 23)
    inj.reliable(host, sid, 'ping_values', 25, bytes([1]) + host_user + struct.pack('<h', 999))
    inj.reliable(host, sid, 'arbitrate', 27)
    inj.reliable(host, sid, 'arbitrate_ok', 28)
    inj.reliable(host, sid, 'post_stats', 29, bytes(8))
    inj.reliable(host, sid, 'migration_game_data', 30, bytes(8))
    inj.reliable(host, sid, 'start_match_game_lobby_host', 31, match_parms('hijacked', 2))
    inj.reliable(host, sid, 'player_to_player_as_another', 33, host_user + own_user + b'x')
    # connectionless ones a host never takes, from this slot's address
    inj.send(host, connectionless(10, struct.pack('<II', 0, 0)), 'bandwidth_test_to_host')
    inj.send(host, connectionless(4), 'resource_list_to_party')
    inj.send(host, connectionless(40), 'unknown_connectionless')
    # in-band ones with an identifier that is not this slot's
    inj.send(host, inband(OTHER_SESSION_ID, 1, [bytes([34]) + b'x']), 'inband_wrong_session')
    # from an address with no slot
    inj.send(host, connectionless(1), 'goodbye_from_stranger', stranger=True)
    inj.reliable(host, sid, 'inband_from_stranger', 34, b'x', stranger=True)
    # a new request from this address whose users do not fit: refused with a goodbye, the slot stays
    too_many = [(0x400 + i, 'crowd%d' % i) for i in range(7)]
    inj.send(host, hello(OTHER_SESSION_ID, too_many), 'rehello_that_does_not_fit', dropped=False)
    print('EXPECT', inj.expected, flush=True)
    inj.idle(host, sid)
    return 0


def parse_hello(data):
    """The session identifier and the user records of a connection request, or None."""
    if len(data) < 11 or struct.unpack_from('<H', data)[0] != PARTY + 1 or data[2] != OOB:
        return None
    session_id = struct.unpack_from('<H', data, 7)[0]
    count = (data[9] >> 1) | ((data[10] & 1) << 7)  # after the one-bit invite flag
    records = []
    at = 11
    for _ in range(count):
        end = data.find(b'\0', at + 27)
        if end < 0 or end + 2 > len(data):
            return None
        records.append(bytearray(data[at:end + 2]))
        at = end + 2
    return session_id, records


def probe_peer(own_port, seconds):
    inj = Injector(own_port, seconds)
    request = None
    while request is None and time.monotonic() < inj.end:
        data, source = inj.receive(1.0)
        request = parse_hello(data) if data is not None else None
    if request is None:
        print('NO HELLO', flush=True)
        return 1
    peer = source
    sid, records = request
    print('HELLO', sid, len(records), flush=True)

    # the host's slot is still connecting: nothing but the answer counts
    inj.reliable(peer, sid, 'user_connected_while_connecting', 1, bytes([1]) + user_record(0x666, 'intruder'))
    inj.reliable(peer, sid, 'ping_values_while_connecting', 25, bytes(8))
    inj.reliable(peer, sid, 'game_reliable_while_connecting', 34, b'x')
    # a stranger is not the host
    inj.reliable(peer, sid, 'inband_from_stranger', 34, b'x', stranger=True)
    inj.send(peer, connectionless(1), 'goodbye_from_stranger', stranger=True)
    inj.send(peer, connectionless(10, struct.pack('<II', 0, 0)), 'bandwidth_test_from_stranger', stranger=True)

    # the answer: the peer's index, the party token, the match and the users, the host's first
    answer = Bits().long(1).long(0x1234).raw(match_parms('fakearena', 8)).byte(1 + len(records))
    answer.raw(user_record(0x501, 'fakehost'))
    for record in records:
        record[17:21] = struct.pack('<i', 1)
        answer.raw(bytes(record))
    inj.reliable(peer, sid, None, 0, bytes(answer.data))
    if not inj.await_go(peer, sid):
        return 1

    # what a host takes from its peers, sent by the host to a peer
    own_user = bytes(records[0][12:17])
    inj.reliable(peer, sid, 'hello_answer_again', 0, bytes(answer.data))
    inj.reliable(peer, sid, 'disconnect_request_to_peer', 15, bytes([1]) + own_user)
    inj.reliable(peer, sid, 'session_user_modified_to_peer', 20, bytes(24))
    inj.reliable(peer, sid, 'bandwidth_results_to_peer', 26, bytes(8))
    inj.reliable(peer, sid, 'inband_from_stranger_once_connected', 34, b'x', stranger=True)
    # a peer admits no one: a goodbye, and nothing else changes
    inj.send(peer, hello(OTHER_SESSION_ID, [(0x402, 'crowd')]), 'hello_to_peer', dropped=False)
    print('EXPECT', inj.expected, flush=True)
    inj.idle(peer, sid)
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('mode', choices=['host', 'peer'])
    parser.add_argument('ports', type=int, nargs='+')
    parser.add_argument('--seconds', type=float, default=60.0)
    args = parser.parse_args()

    def stop(signum, frame):
        # timeout hands its signal on twice (to us, then to its group): a second one
        # must not cut short the summary the first one asked for
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        raise SystemExit(0)

    signal.signal(signal.SIGTERM, stop)
    try:
        if args.mode == 'host':
            result = probe_host(args.ports[0], args.ports[1], args.seconds)
        else:
            result = probe_peer(args.ports[0], args.seconds)
    finally:
        print('DONE', flush=True)
    sys.exit(result)


if __name__ == '__main__':
    main()
