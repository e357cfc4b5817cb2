#!/usr/bin/env python3
"""Reads and writes the game's network bytes on its own, from their layout:
bit fields packed low bit first (a negative width is a signed field), strings
and raw bytes at the next byte boundary.

  gamenet.py entity HEX TYPEBITS DEFBITS     snapshot entity header (+ state bits left)
  gamenet.py portals HEX                     portal-state object
  gamenet.py shaderparms HEX                 the 12 global shader parameters
  gamenet.py player HEX FIELDS               player state, FIELDS e.g. "armor:8,health:-16"
  gamenet.py lastframe HEX                   last-client-frame object
  gamenet.py gamestate HEX                   the match's game-state object
  gamenet.py reliable TYPE HEX               one game reliable message
  gamenet.py encode TYPE JSON                a reliable message from its fields, as hex
  gamenet.py afsnapshot HEX                  an articulated figure's physics state
  gamenet.py item HEX                        a pickup's state: its hidden bit
  gamenet.py moveableitem HEX                a moveable pickup's: its rigid body, then the hidden bit
  gamenet.py glassevent HEX                  a glass pane's decal or shatter event: point and vector
  gamenet.py bind HEX                        an entity's 24-bit binding field
  gamenet.py entityevent HEX KIND            an entity event message with its data: KIND startsound,
                                             stopsound, damageeffect, teleport (a player start's event 2:
                                             the player's 12-bit entity number), powerup (a player's event 5:
                                             index and ms, signed 16 bits each), knockback (a player's event
                                             9: velocity and ms) or none
  gamenet.py light HEX                       a light's state: static physics, binding, level, colours
  gamenet.py mover HEX                       a scripted mover's state: its pose, then both stages
  gamenet.py binarymover HEX                 a door's, platform's or other binary mover's: its pose, then its
                                             state
  gamenet.py periodicmover HEX               a rotater's, bobber's, pendulum's or riser's: its pose, then its
                                             binding
  gamenet.py ammo HEX                        a player's ammunition counts and clips
  gamenet.py encodeammo JSON                 the same from {"ammo": [16 counts], "clips": [32 clips]}, as hex
  gamenet.py moveable HEX                    a prop's or rolling barrel's state: its rigid body alone
  gamenet.py explodingbarrel HEX             an exploding barrel's: its rigid body, then the hidden bit
  gamenet.py barrelevent HEX                 the exploding barrel's event 2: the explosion's game time
  gamenet.py teamflag HEX                    a team flag's state: carried and dropped bits, its binding, its rigid
                                             body, then the hidden bit
  gamenet.py flagevent HEX                   a team flag's entity event message: 5 its taker (12 bits), 6 the
                                             carrier's death (1 bit), 7 and 8 nothing
  gamenet.py staticentity HEX                a static model's state: static physics, binding, colour, GUI state,
                                             then the hidden bit
  gamenet.py emitter HEX                     a particle emitter's: the stopped bit, then shader parameters 8 and
                                             4 as raw floats
  gamenet.py beam HEX                        a beam's state: static physics, binding, colour, then its end point
                                             (shader parameters 8 to 10) as raw floats
  gamenet.py projectile HEX                  a projectile's state: its owner's handle, state, hidden bit, then its
                                             rigid body
  gamenet.py entityevent HEX projectileeffect  a projectile's event 2: the hit's point, normal, material index and
                                             velocity
  gamenet.py seeds                           fuzz seeds for the game's network readers
  gamenet.py playerrecord HEX DEFBITS        a player's entity record alone
  gamenet.py playerobject HEX TYPEBITS DEFBITS
                                             a player's snapshot object: the entity header, then its record
  gamenet.py playerstate HEX                 a "Player State" object
  gamenet.py weapon HEX                      a weapon's record: clip, world model, light and firing bits
  gamenet.py netevent HEX KIND               an entity event message: KIND freefly (a player's event 8),
                                             spectate (6), pickupname (7), weaponskin (a weapon's 4) or none
  gamenet.py encodeplayerrecord JSON DEFBITS, encodeplayerstate JSON, encodeweapon JSON
                                             the same from their fields, as {"hex": ...}
  gamenet.py playerseeds                     fuzz seeds for the player and weapon readers

Decoded results print as one line of JSON with sorted keys."""
import json
import os
import struct
import sys


class BitWriter:
    def __init__(self):
        self.data = bytearray()
        self.bit = 0  # bits used in the last byte; 0 when it is full or absent

    def bits(self, value, width):
        n = abs(width)
        if not 1 <= n <= 32:
            raise ValueError("bad width %d" % width)
        value &= (1 << n) - 1
        for i in range(n):
            if self.bit == 0:
                self.data.append(0)
            self.data[-1] |= ((value >> i) & 1) << self.bit
            self.bit = (self.bit + 1) % 8
        return self

    def align(self):
        self.bit = 0
        return self

    def raw(self, data):
        self.align()
        self.data += bytes(data)
        return self

    def string(self, text, make7bit=True):
        data = text.encode("latin-1") if isinstance(text, str) else bytes(text)
        if make7bit:
            data = bytes(c if c < 128 else ord(".") for c in data)
        return self.raw(data + b"\0")

    def float32(self, f):
        return self.bits(struct.unpack("<I", struct.pack("<f", f))[0], 32)

    def delta_dict(self, pairs):
        for key, value in pairs:
            self.string(key)
            self.string(value)
        return self.string("").string("")

    def bytes(self):
        return bytes(self.data)


class BitReader:
    def __init__(self, data):
        self.data = bytes(data)
        self.pos = 0  # in bits
        self.overflowed = False

    def left(self):
        return len(self.data) * 8 - self.pos

    def bits(self, width):
        n = abs(width)
        if n > self.left():
            self.overflowed = True
            return None
        value = 0
        for i in range(n):
            byte = self.data[(self.pos + i) // 8]
            value |= ((byte >> ((self.pos + i) % 8)) & 1) << i
        self.pos += n
        if width < 0 and value & (1 << (n - 1)):
            value -= 1 << n
        return value

    def align(self):
        self.pos = (self.pos + 7) // 8 * 8

    def raw(self, n):
        self.align()
        start = self.pos // 8
        got = self.data[start:start + n]
        self.pos += len(got) * 8
        return got

    def string(self, size=128):
        """As the game reads into a buffer of size: at most size - 1 characters, '%' as '.'."""
        self.align()
        out = bytearray()
        while self.left() >= 8:
            c = self.data[self.pos // 8]
            self.pos += 8
            if c in (0, 255):
                break
            if len(out) < size - 1:
                out.append(ord(".") if c == ord("%") else c)
        return out.decode("latin-1")

    def float32(self):
        v = self.bits(32)
        return None if v is None else struct.unpack("<f", struct.pack("<I", v))[0]

    def delta_dict(self):
        pairs = {}
        while True:
            key = self.string(1024)
            if key == "":
                break
            pairs[key] = self.string(1024)
        while self.string(1024) != "":
            pass
        return pairs


# ---- snapshot objects ----------------------------------------------------------------

def decode_entity(data, type_bits, def_bits):
    r = BitReader(data)
    if not data:
        return {"deleted": True}
    out = {"spawn_id": r.bits(20), "type_num": r.bits(type_bits), "def_number": r.bits(def_bits),
           "prediction_key": r.bits(-32)}
    out["complete"] = not r.overflowed
    out["state_bits"] = r.left()
    return out


def decode_portals(data, bits_per_portal=3):
    r = BitReader(data)
    count = r.bits(-32)
    states = []
    while count is not None and len(states) < count and r.left() >= bits_per_portal:
        states.append(r.bits(bits_per_portal))
    return {"count": count, "states": states}


def decode_shader_parms(data):
    r = BitReader(data)
    parms = []
    while r.left() >= 32 and len(parms) < 12:
        parms.append(r.float32())
    return {"parms": parms}


def decode_player(data, fields):
    r = BitReader(data)
    out = {}
    for name, width in fields:
        out[name] = r.bits(width)
    out["complete"] = not r.overflowed
    return out


def decode_game_state(data):
    r = BitReader(data)
    out = {"users": [{"handle": r.bits(32), "type": r.bits(8)} for _ in range(8)], "state": r.bits(8),
           "next_switch": r.bits(-32), "tourney": [r.bits(-16), r.bits(-16)]}
    out["players"] = [{"frags": r.bits(-10), "team_frags": r.bits(-10), "wins": r.bits(7), "ping": r.bits(10)}
                      for _ in range(8)]
    out["flag_points"] = [r.bits(-16), r.bits(-16)]
    out["flag_carrier"] = [r.bits(-16), r.bits(-16)]
    out["complete"] = not r.overflowed
    return out


def small_float(bits, exponent_bits=5, mantissa_bits=10):
    """A compressed float: sign, then the exponent's sign and magnitude, then the mantissa."""
    magnitude = (bits >> mantissa_bits) & ((1 << (exponent_bits - 1)) - 1)
    if (bits >> (exponent_bits + mantissa_bits - 1)) & 1:
        magnitude = -magnitude
    mantissa = bits & ((1 << mantissa_bits) - 1)
    value = (1.0 + mantissa / float(1 << mantissa_bits)) * 2.0 ** magnitude
    return -value if (bits >> (exponent_bits + mantissa_bits)) & 1 else value


def small_float_bits(f, exponent_bits=5, mantissa_bits=10):
    """The compressed form of a float of normal range (for seeds)."""
    mantissa, exponent = abs(f), 0
    while mantissa >= 2.0:
        mantissa, exponent = mantissa / 2.0, exponent + 1
    while mantissa < 1.0:
        mantissa, exponent = mantissa * 2.0, exponent - 1
    field = ((1 << (exponent_bits - 1)) if exponent < 0 else 0) | abs(exponent)
    bits = (field << mantissa_bits) | int((mantissa - 1.0) * (1 << mantissa_bits))
    return bits | ((1 << (exponent_bits + mantissa_bits)) if f < 0 else 0)


def decode_af_snapshot(data):
    r = BitReader(data)
    out = {"at_rest": r.bits(-32), "no_move_time": r.float32(), "activate_time": r.float32(),
           "push_velocity": [small_float(r.bits(16)) for _ in range(6)], "num_bodies": r.bits(8), "bodies": []}
    for _ in range(out["num_bodies"] or 0):
        if r.left() < 6 * 32 + 6 * 16:
            break
        out["bodies"].append({"origin": [r.float32() for _ in range(3)], "cquat": [r.float32() for _ in range(3)],
                              "velocity": [small_float(r.bits(16)) for _ in range(6)]})
    out["complete"] = not r.overflowed
    out["bits_left"] = r.left()
    return out


def af_snapshot(bodies, at_rest=-1, no_move=0.0, activate=0.0, push=(1, 1, 1, 1, 1, 1), count=None):
    w = BitWriter().bits(at_rest, 32).float32(no_move).float32(activate)
    for v in push:
        w.bits(small_float_bits(v), 16)
    w.bits(len(bodies) if count is None else count, 8)
    for origin, quat, velocity in bodies:
        for f in list(origin) + list(quat):
            w.float32(f)
        for v in velocity:
            w.bits(small_float_bits(v), 16)
    return w.bytes()


def decode_glass_event(data):
    r = BitReader(data)
    fields = [r.bits(32) for _ in range(6)]
    if None in fields:
        raise ValueError("a glass event holds six 32-bit values")
    values = struct.unpack("<6f", struct.pack("<6I", *fields))
    return {"point": list(values[:3]), "vector": list(values[3:]), "left": r.left()}


def decode_item(data, body=False):
    """A moveable item's rigid body goes first: position and compressed orientation as raw floats, then the
    linear momentum's three compressed fields of 16 bits."""
    r = BitReader(data)
    out = {}
    if body:
        out["position"] = [r.float32() for _ in range(3)]
        out["cquat"] = [r.float32() for _ in range(3)]
        out["momentum_bits"] = [r.bits(16) for _ in range(3)]
    out["hidden"] = r.bits(1)
    out["complete"] = not r.overflowed
    out["bits_left"] = r.left()
    return out


def decode_mover(data):
    """A scripted mover's physics pose (origin and full quaternion as raw floats), then the translation's and the
    rotation's stage in 3 bits each, the binding in 24 (master 12, orientated 1, kind 2, number 9) and the GUI
    state in 8."""
    r = BitReader(data)
    out = {"origin": [r.float32() for _ in range(3)], "quat": [r.float32() for _ in range(4)],
           "linear_stage": r.bits(3), "angular_stage": r.bits(3)}
    bind = r.bits(24)
    if bind is not None:
        out["bind"] = {"master": bind & 4095, "orientated": (bind >> 12) & 1, "kind": (bind >> 13) & 3,
                       "number": bind >> 15}
    out["gui_state"] = r.bits(8)
    out["complete"] = not r.overflowed
    out["bits_left"] = r.left()
    return out


def decode_binary_mover(data):
    """A binary mover's physics pose (as the scripted mover's), its state in 3 bits (0 to 3 are the four a
    mover has) and the binding in 24."""
    r = BitReader(data)
    out = {"origin": [r.float32() for _ in range(3)], "quat": [r.float32() for _ in range(4)], "state": r.bits(3)}
    bind = r.bits(24)
    if bind is not None:
        out["bind"] = {"master": bind & 4095, "orientated": (bind >> 12) & 1, "kind": (bind >> 13) & 3,
                       "number": bind >> 15}
    out["complete"] = not r.overflowed
    out["bits_left"] = r.left()
    return out


def decode_periodic_mover(data):
    """A periodic mover's physics pose (origin and full quaternion as raw floats), then the binding in 24."""
    r = BitReader(data)
    out = {"origin": [r.float32() for _ in range(3)], "quat": [r.float32() for _ in range(4)]}
    bind = r.bits(24)
    if bind is not None:
        out["bind"] = decode_bind_bits(bind)
    out["complete"] = not r.overflowed
    out["bits_left"] = r.left()
    return out


PROJECTILE_STATES = ["spawned", "created", "launched", "fizzled", "exploded"]


def decode_projectile(data):
    """The owner's handle (entity number below, spawn count above), the state, the hidden bit, the rigid body."""
    r = BitReader(data)
    owner = r.bits(32)
    state = r.bits(3)
    out = {"owner": None if owner is None else owner & 0xFFF, "owner_spawn": None if owner is None else owner >> 12,
           "state": state, "state_name": PROJECTILE_STATES[state] if state is not None and state < 5 else "unknown",
           "hidden": r.bits(1), "position": [r.float32() for _ in range(3)],
           "cquat": [r.float32() for _ in range(3)], "momentum_bits": [r.bits(16) for _ in range(3)]}
    out["complete"] = not r.overflowed
    out["bits_left"] = r.left()
    return out


def decode_moveable(data, hidden):
    """A prop's snapshot is its rigid body's; an exploding barrel adds the hidden bit."""
    r = BitReader(data)
    out = {"position": [r.float32() for _ in range(3)], "cquat": [r.float32() for _ in range(3)],
           "momentum_bits": [r.bits(16) for _ in range(3)]}
    if hidden:
        out["hidden"] = r.bits(1)
    out["complete"] = not r.overflowed
    out["bits_left"] = r.left()
    return out


AMMO_TYPES = 16
AMMO_BITS = 12
AMMO_UNLIMITED = (1 << AMMO_BITS) - 1  # the top value of the field stands for a count below 0
CLIP_SLOTS = 32
CLIP_BITS = 7


def decode_ammo(data):
    r = BitReader(data)
    ammo = []
    for _ in range(AMMO_TYPES):
        v = r.bits(AMMO_BITS)
        ammo.append(-1 if v == AMMO_UNLIMITED else v)
    clips = [r.bits(-CLIP_BITS) for _ in range(CLIP_SLOTS)]
    return {"ammo": ammo, "clips": clips, "complete": not r.overflowed, "bits_left": r.left()}


def encode_ammo(ammo, clips):
    """Counts below 0 travel as unlimited, others are held below it; clips are held to the signed field."""
    w = BitWriter()
    for a in ammo:
        w.bits(AMMO_UNLIMITED if a < 0 else min(a, AMMO_UNLIMITED - 1), AMMO_BITS)
    lo, hi = -(1 << (CLIP_BITS - 1)), (1 << (CLIP_BITS - 1)) - 1
    for c in clips:
        w.bits(max(lo, min(c, hi)), -CLIP_BITS)
    return bytes(w.data)


def decode_barrel_event(data):
    r = BitReader(data)
    time = r.bits(-32)
    if time is None:
        raise ValueError("the explosion event holds one 32-bit time")
    return {"time": time, "bits_left": r.left()}


def decode_team_flag(data):
    r = BitReader(data)
    out = {"carried": r.bits(1), "dropped": r.bits(1), "bind": decode_bind_bits(r.bits(24)),
           "position": [r.float32() for _ in range(3)], "cquat": [r.float32() for _ in range(3)],
           "momentum_bits": [r.bits(16) for _ in range(3)], "hidden": r.bits(1)}
    out["complete"] = not r.overflowed
    out["bits_left"] = r.left()
    return out


def decode_flag_event(data):
    """The entity event header of the reliable message, then the flag's own parameters from its data bytes."""
    out = decode_reliable(14, data)
    params = BitReader(bytes(out.get("params", [])))
    if out["event"] == 5:
        out["taker"] = params.bits(12)
    elif out["event"] == 6:
        out["died"] = params.bits(1)
    elif out["event"] not in (7, 8):
        raise ValueError("event %d is none of the flag's" % out["event"])
    out["params_complete"] = not params.overflowed
    out["params_bits_left"] = params.left()
    return out


def decode_last_frame(data):
    return {"client_time": BitReader(data).bits(-32)}


# ---- reliable messages ---------------------------------------------------------------

NAMES = {0: "SYNC_CVARS", 2: "CHAT", 3: "TEAM_CHAT", 4: "SOUND_EVENT", 5: "SOUND_INDEX", 6: "MESSAGE_EVENT",
         7: "DROP_WEAPON", 8: "RESTART", 9: "TOURNEY_LINE", 10: "VOICE_CHAT", 11: "START_STATE",
         12: "WARMUP_TIME", 13: "SPECTATE", 14: "ENTITY_EVENT", 15: "LOBBY_COUNTDOWN", 16: "RESPAWN_AVAILABLE",
         17: "MATCH_START_TIME", 18: "ACHIEVEMENT", 19: "HIT_REPORT"}

# Types whose payload is fixed fields: (name, width) in order.
FIELDS = {
    4: [("event", 8)],
    5: [("index", -32)],
    6: [("event", 8), ("parm1", 8), ("parm2", 8)],
    9: [("line", 8)],
    10: [("index", -32), ("team", 1)],
    12: [("time", -32)],
    13: [("spectate", 1)],
    15: [("countdown", -32)],
    16: [("unused", 8)],
    17: [("time", -32)],
    18: [("player", 8), ("achievement", 8)],
    19: [("attacker", -16), ("victim", -16), ("dir_x", "f"), ("dir_y", "f"), ("dir_z", "f"), ("def_index", -32),
         ("scale", "f"), ("location", -32)],
}


def decode_reliable(msg_type, data):
    r = BitReader(data)
    out = {"type": msg_type, "name": NAMES.get(msg_type, "UNKNOWN")}
    if msg_type == 0:
        out["cvars"] = r.delta_dict()
    elif msg_type in (2, 3):
        out["sender"] = r.string()
        out["text"] = r.string()
    elif msg_type in (7, 8):
        pass
    elif msg_type == 11:
        out["state"] = r.bits(8)
        out["start_time"] = r.bits(-32)
        out["frag_limit"] = r.bits(-16)
        players = []
        while len(players) < 8:
            client = r.bits(8)
            if client is None or client >= 8:
                break
            players.append({"client": client, "powerups": r.bits(15), "spectating": r.bits(1)})
        out["players"] = players
    elif msg_type == 14:
        out["handle"] = r.bits(-32)
        out["entity"] = out["handle"] & 0xfff
        out["spawn_id"] = (out["handle"] >> 12) & 0xfffff
        out["event"] = r.bits(8)
        out["time"] = r.bits(-32)
        out["size"] = r.bits(8)
        if out["size"]:
            out["params"] = list(r.raw(out["size"]))
    elif msg_type in FIELDS:
        for name, width in FIELDS[msg_type]:
            out[name] = r.float32() if width == "f" else r.bits(width)
    out["complete"] = not r.overflowed
    return out


def encode_reliable(msg_type, fields):
    w = BitWriter()
    if msg_type == 0:
        w.delta_dict(sorted(fields.get("cvars", {}).items()))
    elif msg_type in (2, 3):
        w.string(fields.get("sender", ""), True)
        w.string(fields.get("text", ""), False)
    elif msg_type == 11:
        w.bits(fields.get("state", 0), 8).bits(fields.get("start_time", 0), 32).bits(fields.get("frag_limit", 0), -16)
        for p in fields.get("players", []):
            w.bits(p["client"], 8).bits(p.get("powerups", 0), 15).bits(p.get("spectating", 0), 1)
        w.bits(8, 8)
    elif msg_type == 14:
        params = fields.get("params", [])
        handle = fields.get("handle", (fields.get("spawn_id", 0) << 12) | fields.get("entity", 0))
        w.bits(handle, 32).bits(fields.get("event", 0), 8).bits(fields.get("time", 0), 32)
        w.bits(fields.get("size", len(params)), 8)
        if params:
            w.raw(params)
    elif msg_type in FIELDS:
        for name, width in FIELDS[msg_type]:
            if width == "f":
                w.float32(fields.get(name, 0.0))
            else:
                w.bits(fields.get(name, 0), width)
    return w.bytes()


# ---- entities and lights -----------------------------------------------------------------

BIND_KINDS = {0: "origin", 1: "joint", 2: "body", 3: "origin"}


def decode_bind_bits(value):
    master = value & 0xFFF
    if master == 0xFFF:
        return {"kind": "none", "master": master, "number": 0, "orientated": False}
    return {"kind": BIND_KINDS[(value >> 13) & 3], "master": master, "number": value >> 15,
            "orientated": bool((value >> 12) & 1)}


def decode_bind(data):
    return decode_bind_bits(BitReader(data).bits(24))


def small_float(value, exponent_bits=5, mantissa_bits=10):
    """The game's reduced float: sign on top, then the exponent with its own sign bit, then the mantissa."""
    e, m = exponent_bits, mantissa_bits
    magnitude = (value >> m) & ((1 << (e - 1)) - 1)
    factor = -1 if (value >> (e + m - 1)) & 1 else 1
    exp_field = (magnitude * factor + 127) & 0xFF
    sign = (value >> (e + m)) & 1
    mantissa = (value & ((1 << m) - 1)) << (23 - m)
    return struct.unpack("<f", struct.pack("<I", (sign << 31) | (exp_field << 23) | mantissa))[0]


def unpack_color(value, channels):
    return [round(((value >> (8 * i)) & 0xFF) / 255.0, 4) for i in range(channels)]


def bits_to_dir(value, bits=24):
    """A unit direction, a sign bit over a magnitude per component, x highest."""
    per = bits // 3
    out = []
    for i in (2, 1, 0):
        field = (value >> (i * per)) & ((1 << per) - 1)
        sign = -1.0 if field >> (per - 1) else 1.0
        out.append(sign * (field & ((1 << (per - 1)) - 1)) / ((1 << (per - 1)) - 1))
    length = sum(c * c for c in out) ** 0.5
    return [round(c / length, 3) if length > 0 else 0.0 for c in out]


def decode_entity_event(data, kind):
    r = BitReader(data)
    handle = r.bits(32)
    out = {"entity": handle & 0xFFF, "event": r.bits(8), "time": r.bits(-32), "size": r.bits(8)}
    if kind == "startsound":
        out.update({"sound": r.bits(32), "channel": r.bits(8)})
    elif kind == "stopsound":
        out.update({"channel": r.bits(8)})
    elif kind == "teleport":
        out.update({"player": r.bits(12)})
    elif kind == "powerup":
        out.update({"powerup": r.bits(-16), "duration": r.bits(-16)})
    elif kind == "knockback":
        out.update({"velocity": [r.float32() for _ in range(3)], "knockback_ms": r.bits(8)})
    elif kind == "projectileeffect":
        out.update({"point": [r.float32() for _ in range(3)], "normal": bits_to_dir(r.bits(24)),
                    "material": r.bits(-32), "velocity": [small_float(r.bits(16)) for _ in range(3)]})
    elif kind == "damageeffect":
        out.update({"joint": r.bits(-16), "origin": [r.float32() for _ in range(3)],
                    "normal": bits_to_dir(r.bits(24)), "dir": bits_to_dir(r.bits(24)),
                    "damage_def": r.bits(32), "material": r.bits(32)})
    out["overflowed"] = r.overflowed or r.left() >= 8
    if not out["overflowed"]:
        del out["overflowed"]
    return out


def decode_light(data):
    r = BitReader(data)
    physics = [r.float32() for _ in range(12)]
    out = {"origin": physics[0:3], "bind": decode_bind_bits(r.bits(24)), "level": r.bits(8),
           "color": unpack_color(r.bits(32), 3),
           "radius": [small_float(r.bits(16)) for _ in range(3)],
           "parms": unpack_color(r.bits(32), 4), "parm3": small_float(r.bits(16)),
           "parm4": r.bits(-32), "parm7": r.bits(-16), "entity_color": unpack_color(r.bits(32), 4)}
    out["overflowed"] = r.overflowed
    return out


def decode_static_entity(data):
    r = BitReader(data)
    physics = [r.float32() for _ in range(12)]
    out = {"origin": physics[0:3], "quat": physics[3:6], "bind": decode_bind_bits(r.bits(24)),
           "color": unpack_color(r.bits(32), 4), "gui": r.bits(8), "hidden": bool(r.bits(1))}
    out["overflowed"] = r.overflowed or r.left() >= 8
    return out


def decode_beam(data):
    r = BitReader(data)
    physics = [r.float32() for _ in range(12)]
    out = {"origin": physics[0:3], "quat": physics[3:6], "bind": decode_bind_bits(r.bits(24)),
           "color": unpack_color(r.bits(32), 4), "end": [r.float32() for _ in range(3)]}
    out["overflowed"] = r.overflowed or r.left() >= 8
    return out


def decode_emitter(data):
    r = BitReader(data)
    out = {"stopped": bool(r.bits(1)), "stop_time": r.float32(), "time_offset": r.float32()}
    out["overflowed"] = r.overflowed or r.left() >= 8
    return out


# ---- fuzz seeds ----------------------------------------------------------------------

def entity_object(spawn_id, type_num, def_number, key, state=b"", type_bits=8, def_bits=-8):
    w = BitWriter().bits(spawn_id, 20).bits(type_num, type_bits).bits(def_number, def_bits).bits(key, 32)
    return w.bytes() + state


def light_snapshot(level=1, color=0x00407fff, radius=0x5b80, bind=0xFFF, cut=None):
    w = BitWriter()
    for v in (8.0, 16.0, 32.0) + (0.0,) * 9:
        w.float32(v)
    w.bits(bind, 24).bits(level, 8).bits(color, 32)
    for _ in range(3):
        w.bits(radius, 16)
    w.bits(color, 32).bits(0x3c00, 16).bits(-5, -32).bits(1, -16).bits(0xff00ff00, 32)
    data = w.bytes()
    return data if cut is None else data[:cut]


def entity_network_seeds():
    """Records of a kind byte, a length byte and the bytes (fuzz/EntityNetwork.cpp)."""
    def rec(kind, data):
        return bytes([kind, len(data)]) + data
    up = 0x1FF  # a packed direction's z
    damage = (BitWriter().bits(1, -16).float32(1.0).float32(2.0).float32(3.0).bits(up, 24).bits(up, 24)
              .bits(1, 32).bits(0, 32).bytes())
    far_joint = (BitWriter().bits(-32768, -16).float32(0.0).float32(0.0).float32(0.0).bits(up, 24).bits(up, 24)
                 .bits(999999, 32).bits(-1, 32).bytes())
    return {
        "bind_joint": rec(0, BitWriter().bits(2 | 1 << 13 | 1 << 15, 24).bytes()),
        "bind_self": rec(0, BitWriter().bits(1, 24).bytes()),
        "bind_none": rec(0, BitWriter().bits(0xFFF, 24).bytes()) + rec(1, b"\xff\x80\x00\xff"),
        "gui_twice": rec(2, b"\x05") + rec(2, b"\x05") + rec(2, b"\x06"),
        "light": rec(3, light_snapshot()) + rec(3, light_snapshot(level=0)) + rec(3, light_snapshot(level=200)),
        "light_cut": rec(3, light_snapshot(cut=50)),
        "light_huge_radius": rec(3, light_snapshot(radius=0x7fff, bind=2)),
        "sounds": rec(4, BitWriter().bits(0, 32).bits(1, 8).bytes()) + rec(5, b"\x02") + rec(4, b"\x01"),
        "damage": rec(6, damage) + rec(6, far_joint) + rec(6, damage[:9]),
        "break": rec(6, b""),
    }


def light_restore_seeds():
    """A light's own save record (fuzz/LightRestore.cpp): the string file's length, the strings, the state."""
    def be32(v):
        return struct.pack(">i", v)

    def bef(v):
        return struct.pack(">f", v)
    state = be32(0)  # no objects
    state += b"".join(bef(v) for v in (1, 0, 0, 0, 1, 0, 0, 0, 1))  # axis
    state += b"".join(bef(v) for v in (1, 2, 3)) + be32(0) + be32(0) + bytes([0, 0, 1, 0])
    state += b"".join(bef(v) for v in (300, 300, 300) + (0,) * 18) + be32(0) + be32(-1)
    state += b"".join(bef(v) for v in (1, 1, 1, 1) + (0,) * 8) + be32(0)
    tail = bytes([0]) + b"".join(bef(v) for v in (0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1)) + be32(-1)
    def light(levels, level, fade_end=0):
        return (state + tail + be32(levels) + be32(level) + b"".join(bef(v) for v in (1, 1, 1)) + bytes([0]) +
                be32(1) + be32(0) + be32(0) + b"".join(bef(v) for v in (1, 1, 1, 1, 0, 0, 0, 1)) + be32(0) +
                be32(fade_end) + bytes([0]))
    return {
        "full": be32(0) + light(3, 3),
        "fading": be32(0) + light(2, 1, 5000),
        "level_past_levels": be32(0) + light(2, 9),
        "no_levels": be32(0) + light(0, 0),
        "cut": be32(0) + light(3, 3)[:80],
        "object_past_list": be32(0) + light(3, 3)[:-55] + be32(7) + light(3, 3)[-51:],
    }


def write_seeds(root):
    """fuzz/AFSnapshot: figure snapshots.
    fuzz/GameClientSnapshot: records of a 16-bit object number, a length byte and the object's bytes.
    fuzz/GameReliableMessage: a role byte (even host, odd client), a type byte, then the payload.
    fuzz/MoverSnapshot: runs of scripted-mover states."""
    snap = os.path.join(root, "GameClientSnapshot")
    rel = os.path.join(root, "GameReliableMessage")
    os.makedirs(snap, exist_ok=True)
    os.makedirs(rel, exist_ok=True)

    def obj(num, data):
        return struct.pack("<HB", num, len(data)) + data

    portals = BitWriter().bits(1000, 32).bits(5, 3).bits(2, 3).bytes()
    state = BitWriter()
    for slot in range(8):
        state.bits(slot + 1 if slot < 2 else 0, 32).bits(2 if slot < 2 else 255, 8)
    state.bits(3, 8).bits(5000, 32).bits(-1, -16).bits(-1, -16)
    for slot in range(8):
        state.bits(400, -10).bits(-100, -10).bits(100, 7).bits(999, 10)
    state.bits(2, -16).bits(1, -16).bits(1, -16).bits(-1, -16)
    seeds = {
        "portals": obj(2, portals),
        "shader_parms": obj(1, b"".join(struct.pack("<f", x) for x in (1, 0.5, 0, 2))),
        "entity_new": obj(11 + 20, entity_object(7, 1, -1, -1)),
        "entity_deleted": obj(11 + 20, entity_object(7, 1, -1, -1)) + obj(11 + 20, b""),
        "entity_header_cut": obj(11 + 30, b"\x07\x00"),
        "client_local": obj(11 + 3900, entity_object(7, 1, -1, -1)),
        "last_frame": obj(4107, struct.pack("<i", 1234)),
        "game_state": obj(0, state.bytes()),
    }
    for name, data in seeds.items():
        with open(os.path.join(snap, name), "wb") as f:
            f.write(data)
    messages = {
        "client_chat": (1, 2, {"sender": "host", "text": "hello %s"}),
        "client_cvars": (1, 0, {"cvars": {"pm_walkspeed": "150", "developer": "1"}}),
        "client_event": (1, 14, {"entity": 9, "spawn_id": 3, "event": 7, "time": 10, "params": [1, 2, 3]}),
        "client_event_too_big": (1, 14, {"entity": 9, "spawn_id": 3, "event": 7, "size": 200}),
        "client_sound": (1, 5, {"index": 2}),
        "host_chat": (0, 3, {"sender": "me", "text": "team"}),
        "host_event": (0, 14, {"entity": 9, "spawn_id": 3, "event": 7, "time": 500, "params": [4]}),
        "host_hit": (0, 19, {"attacker": 1, "victim": 9, "dir_x": 1.0, "def_index": 2, "scale": 1.0, "location": 0}),
        "host_hit_far": (0, 19, {"attacker": 1, "victim": 30000, "def_index": 999999, "location": 77}),
        "host_spectate": (0, 13, {"spectate": 1}),
        "host_voice": (0, 10, {"index": 3, "team": 1}),
        "client_start_state": (1, 11, {"state": 3, "start_time": 100, "frag_limit": 20,
                                       "players": [{"client": 0, "powerups": 3, "spectating": 1}]}),
        "client_warmup": (1, 12, {"time": 9000}),
        "client_match_start": (1, 17, {"time": 50}),
        "client_achievement": (1, 18, {"player": 1, "achievement": 65}),
        "client_achievement_far": (1, 18, {"player": 200, "achievement": 255}),
    }
    for name, (role, msg_type, fields) in messages.items():
        with open(os.path.join(rel, name), "wb") as f:
            f.write(bytes([role, msg_type]) + encode_reliable(msg_type, fields))

    # fuzz/AFSnapshot: one snapshot of a figure, read into a figure of three bodies
    af = os.path.join(root, "AFSnapshot")
    os.makedirs(af, exist_ok=True)
    body = ((0.0, 0.0, 16.0), (0.0, 0.0, 0.0), (1.0, -2.0, 0.5, 0.25, 1.0, -1.0))
    turned = ((32.0, -8.0, 16.0), (0.0, 0.0, 0.7071), (1.0, 1.0, 1.0, 1.0, 1.0, 1.0))
    figures = {
        "three_bodies": af_snapshot([body, turned, body]),
        "resting": af_snapshot([body, body, turned], at_rest=5000, no_move=1.5, activate=3.0),
        "two_bodies": af_snapshot([body, turned]),
        "count_says_three_of_two": af_snapshot([body, turned], count=3),
        "cut": af_snapshot([body, turned, body])[:40],
        "far_away": af_snapshot([((1e30, -1e30, 3e38), (0.9, 0.9, 0.9), body[2])] * 3),
    }
    for name, data in figures.items():
        with open(os.path.join(af, name), "wb") as f:
            f.write(data)

    for folder, seeds in (("EntityNetwork", entity_network_seeds()), ("LightRestore", light_restore_seeds())):
        path = os.path.join(root, folder)
        os.makedirs(path, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(path, name), "wb") as f:
                f.write(data)
    movers_dir = os.path.join(root, "MoverSnapshot")
    os.makedirs(movers_dir, exist_ok=True)

    def run(*snapshots):
        w = BitWriter()
        for origin, linear, angular, bind in snapshots:
            for f in list(origin) + [0.0, 0.0, 0.0, 1.0]:
                w.float32(f)
            w.bits(linear, 3).bits(angular, 3).bits(bind, 24).bits(7, 8)
        return w.bytes()

    nan, inf = float("nan"), float("inf")
    unbound = 4095
    movers = {
        "moving": run(((10, 20, 30), 0, 1, unbound), ((12, 20, 30), 1, 1, unbound), ((14, 20, 30), 3, 3, unbound)),
        "stage_past_last": run(((0, 0, 0), 7, 5, unbound), ((nan, 0, inf), 4, 2, unbound)),
        # the target's mover is slot 0 with two entities in slots 1 and 2: bound to slot 2 orientated, to itself,
        # to a joint and a body slot 1 does not have, by the undefined kind 3, to slot 1, then loose
        "bound": run(((0, 0, 0), 0, 0, 2 | 1 << 12), ((0, 0, 0), 0, 0, 0), ((0, 0, 0), 0, 0, 1 | 1 << 13 | 5 << 15),
                     ((0, 0, 0), 0, 0, 1 | 2 << 13), ((0, 0, 0), 0, 0, 2 | 3 << 13), ((0, 0, 0), 0, 0, 1),
                     ((0, 0, 0), 0, 0, unbound)),
    }
    for name, data in movers.items():
        with open(os.path.join(movers_dir, name), "wb") as f:
            f.write(data)

    def binary_run(*snapshots):
        w = BitWriter()
        for origin, state, bind in snapshots:
            for f in list(origin) + [0.0, 0.0, 0.0, 1.0]:
                w.float32(f)
            w.bits(state, 3).bits(bind, 24)
        return w.bytes()

    binary = {
        # a door's states in the order a server sends them, then states past the four
        "binary_states": binary_run(((0, 0, 0), 0, unbound), ((0, 0, 0), 2, unbound), ((0, 10, 0), 2, unbound),
                                    ((0, 56, 0), 1, unbound), ((0, 40, 0), 3, unbound), ((0, 0, 0), 0, unbound)),
        "binary_past_four": binary_run(((0, 0, 0), 4, unbound), ((0, 0, 0), 7, unbound), ((nan, 0, 0), 5, 2),
                                       ((0, 0, 0), 3, 1 | 1 << 12)),
    }
    for name, data in binary.items():
        with open(os.path.join(movers_dir, name), "wb") as f:
            f.write(data)

    # fuzz/ProjectileSnapshot: a definition byte, then records of owner, state, hidden bit and body;
    # fuzz/ProjectileEvents: events of a number byte, a size byte and the payload
    write_projectile_seeds(root)


def projectile_records(*records):
    """Records packed one after another, as a run of snapshots reads them."""
    w = BitWriter()
    for r in records:
        w.bits(r[0], 32).bits(r[1], 3).bits(r[2], 1)
        for f in list(r[3]) + [0.0, 0.0, 0.0]:
            w.float32(f)
        for _ in range(3):
            w.bits(0x3c00, 16)
    return w.bytes()


def projectile_effect(point, normal_bits, material, velocity_bits=(0x5c00, 0x0, 0x3c00)):
    w = BitWriter()
    for f in point:
        w.float32(f)
    w.bits(normal_bits, 24).bits(material, -32)
    for v in velocity_bits:
        w.bits(v, 16)
    return w.bytes()


def write_projectile_seeds(root):
    nan, inf = float("nan"), float("inf")
    here = (10.0, 20.0, 30.0)
    snapshots = {
        # spawned, launched, fizzled, back to launched (a new flight), exploded
        "flight": b"\x00" + projectile_records((0, 0, 0, here), (0, 2, 0, here), (0, 3, 1, here), (0, 2, 0, here),
                                                (0, 4, 1, here)),
        "straight_to_exploded": b"\x00" + projectile_records((0, 4, 1, here)),
        "states_past_five": b"\x00" + projectile_records((0, 7, 0, here), (0, 5, 1, here), (0, 6, 0, here)),
        "vanishing": b"\x01" + projectile_records((0, 4, 0, here), (0, 1, 0, here), (0, 7, 0, here)),
        "guided_far_owner": b"\x02" + projectile_records((0xFFFFFFFF, 2, 0, (nan, inf, -inf)), (4095, 4, 0, here)),
        "qvz": b"\x03" + projectile_records((1, 2, 0, here), (1, 4, 0, here), (1, 0, 0, here)),
        "cut": b"\x00" + projectile_records((0, 2, 0, here))[:20],
    }
    effects = {
        "impact": bytes([2, 25]) + projectile_effect(here, 0x7F0000, 0),
        "no_material": bytes([2, 25]) + projectile_effect(here, 0x00007F, -1),
        "material_past_list": bytes([2, 25]) + projectile_effect(here, 0x7F7F7F, 1 << 30),
        "material_negative": bytes([2, 25]) + projectile_effect((nan, inf, 0.0), 0xFFFFFF, -99),
        "cut_impact": bytes([2, 25]) + projectile_effect(here, 0x7F0000, 0)[:9],
        "sounds_and_others": bytes([0, 5, 1, 0, 0, 0, 3, 1, 1, 3, 9, 0, 200, 2]) + b"\xff" * 2,
    }
    for folder, seeds in (("ProjectileSnapshot", snapshots), ("ProjectileEvents", effects)):
        path = os.path.join(root, folder)
        os.makedirs(path, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(path, name), "wb") as f:
                f.write(data)


# ---- players and weapons -------------------------------------------------------------

PLAYER_CONDITIONS = ["crouch", "onground", "onladder", "jump", "weapon_fired", "attack_held"]


def read_player_physics(r):
    origin = [r.float32() for _ in range(3)]
    velocity = [None if v is None else small_float(v) for v in (r.bits(16) for _ in range(3))]
    local = [r.float32() for _ in range(3)]
    return {"origin": origin, "velocity": velocity, "local_delta": local}


def read_player_record(r, def_bits):
    out = {"physics": read_player_physics(r), "bind": r.bits(24)}
    q = [r.float32() for _ in range(3)]
    out["view_quat"] = q
    if None not in q:
        out["view_w"] = abs(1.0 - (q[0] * q[0] + q[1] * q[1] + q[2] * q[2])) ** 0.5
    out["delta_view_angles"] = [r.float32() for _ in range(3)]
    out["health"] = r.bits(-16)
    out["damage_def"] = r.bits(def_bits)
    d = r.bits(9)
    out["damage_dir"] = None if d is None else bits_to_dir(d, 9)
    out["damage_location"] = r.bits(-16)
    out["ideal_weapon"] = r.bits(-6)
    out["weapon_bits"] = r.bits(32)
    out["weapon"] = r.bits(32)
    out["flashlight"] = r.bits(32)
    out["spectator"] = r.bits(4)
    out["hit_toggle"] = r.bits(1)
    out["weapon_gone"] = r.bits(1)
    out["lagged"] = r.bits(1)
    out["team"] = r.bits(-16)
    out["respawn_event"] = r.bits(3)
    out["carrying_flag"] = r.bits(1)
    out["enviro_light"] = r.bits(32)
    out["conditions"] = {name: r.bits(1) for name in PLAYER_CONDITIONS}
    out["buttons"] = r.bits(8)
    out["forward_move"] = r.bits(-8)
    out["right_move"] = r.bits(-8)
    out["spectating"] = r.bits(1)
    out["complete"] = not r.overflowed
    out["bits_left"] = r.left()
    return out


def decode_player_record(data, def_bits):
    """A player's entity record alone."""
    return read_player_record(BitReader(data), def_bits)


def decode_player_object(data, type_bits, def_bits):
    """A player's snapshot object: the entity header, then its record."""
    r = BitReader(data)
    header = {"spawn_id": r.bits(20), "type_num": r.bits(type_bits), "def_number": r.bits(def_bits),
              "prediction_key": r.bits(-32)}
    out = read_player_record(r, def_bits)
    out["header"] = header
    return out


def encode_player_record(fields, def_bits):
    """A player's entity record from its fields; any left out are zero."""
    f = dict(fields)
    w = BitWriter()
    phys = f.get("physics", {})
    for v in phys.get("origin", [0, 0, 0]):
        w.float32(v)
    for v in phys.get("velocity", [0, 0, 0]):
        # zero travels as the smallest magnitude, as the game writes it
        w.bits(small_float_bits(v) if v != 0 else ((1 << 5) - 2) << 10 | 1, 16)
    for v in phys.get("local_delta", [0, 0, 0]):
        w.float32(v)
    w.bits(f.get("bind", 0xFFF), 24)
    for v in f.get("view_quat", [0, 0, 0]):
        w.float32(v)
    for v in f.get("delta_view_angles", [0, 0, 0]):
        w.float32(v)
    w.bits(f.get("health", 100), -16).bits(f.get("damage_def", -1), def_bits).bits(f.get("damage_dir", 0), 9)
    w.bits(f.get("damage_location", 0), -16).bits(f.get("ideal_weapon", -1), -6)
    w.bits(f.get("weapon_bits", 0), 32).bits(f.get("weapon", 0), 32).bits(f.get("flashlight", 0), 32)
    w.bits(f.get("spectator", 0), 4).bits(f.get("hit_toggle", 0), 1).bits(f.get("weapon_gone", 0), 1)
    w.bits(f.get("lagged", 0), 1).bits(f.get("team", 0), -16).bits(f.get("respawn_event", 0), 3)
    w.bits(f.get("carrying_flag", 0), 1).bits(f.get("enviro_light", 0), 32)
    conditions = f.get("conditions", {})
    for name in PLAYER_CONDITIONS:
        w.bits(conditions.get(name, 0), 1)
    w.bits(f.get("buttons", 0), 8).bits(f.get("forward_move", 0), -8).bits(f.get("right_move", 0), -8)
    w.bits(f.get("spectating", 0), 1)
    data = w.bytes()
    cut = f.get("cut_bytes")
    return data[:cut] if cut is not None else data


def decode_player_state(data):
    r = BitReader(data)
    out = {"bob_cycle": r.bits(8), "step_up_time": r.bits(-32), "step_up_delta": r.float32(),
           "weapon_bits": r.bits(32), "armor": r.bits(8)}
    ammo = []
    for _ in range(AMMO_TYPES):
        v = r.bits(AMMO_BITS)
        ammo.append(-1 if v == AMMO_UNLIMITED else v)
    out["ammo"] = ammo
    out["clips"] = [r.bits(-CLIP_BITS) for _ in range(CLIP_SLOTS)]
    out["complete"] = not r.overflowed
    out["bits_left"] = r.left()
    return out


def encode_player_state(fields):
    f = dict(fields)
    w = BitWriter().bits(f.get("bob_cycle", 0), 8).bits(f.get("step_up_time", 0), 32)
    w.float32(f.get("step_up_delta", 0.0)).bits(f.get("weapon_bits", 0), 32).bits(f.get("armor", 0), 8)
    data = bytes(w.data) + encode_ammo(f.get("ammo", [0] * AMMO_TYPES), f.get("clips", [0] * CLIP_SLOTS))
    cut = f.get("cut_bytes")
    return data[:cut] if cut is not None else data


def decode_weapon(data):
    r = BitReader(data)
    out = {"clip": r.bits(-7), "world_model": r.bits(32), "light_on": r.bits(1), "firing": r.bits(1)}
    out["complete"] = not r.overflowed
    return out


def encode_weapon(fields):
    f = dict(fields)
    return BitWriter().bits(f.get("clip", 0), -7).bits(f.get("world_model", 0), 32).bits(
        f.get("light_on", 0), 1).bits(f.get("firing", 0), 1).bytes()


def decode_net_event(data, kind):
    """An entity event message of the player or weapon kinds decode_entity_event does not know."""
    r = BitReader(data)
    handle = r.bits(32)
    out = {"entity": handle & 0xFFF, "event": r.bits(8), "time": r.bits(-32), "size": r.bits(8)}
    if out["size"]:
        r.align()
    if kind == "freefly":
        out.update({"origin": [r.float32() for _ in range(3)], "angles": [r.float32() for _ in range(3)]})
    elif kind == "spectate":
        out.update({"spectating": r.bits(1)})
    elif kind == "pickupname":
        out.update({"name": r.string(128)})
    elif kind == "weaponskin":
        out.update({"skin": r.bits(-32)})
    out["overflowed"] = r.overflowed or r.left() >= 8
    if not out["overflowed"]:
        del out["overflowed"]
    return out


def player_seeds(root):
    """fuzz/PlayerRecord, PlayerState, PlayerEvent, WeaponSnapshot, WeaponEvent and PlayerCorrection."""
    nan, inf = float("nan"), float("inf")
    def_bits = -8
    records = {
        "alive": encode_player_record({"physics": {"origin": [0, 0, 40]}, "health": 100, "ideal_weapon": 1,
                                       "weapon_bits": 3, "team": 1}, def_bits),
        "dead": encode_player_record({"health": 0, "respawn_event": 1, "spectator": 15}, def_bits),
        "hurt": encode_player_record({"health": 40, "damage_def": 3, "damage_dir": 0x1FF, "lagged": 1}, def_bits),
        "nonfinite": encode_player_record({"physics": {"origin": [nan, inf, 0]}, "view_quat": [0.9, 0.9, 0.9],
                                           "delta_view_angles": [nan, 0, inf]}, def_bits),
        "cut": encode_player_record({"health": 10, "cut_bytes": 40}, def_bits),
    }
    # each input: records, each a length byte and the bytes; even ones go to a remote player, odd to the own
    seeds = {"PlayerRecord": {name: bytes([len(d)]) + d for name, d in records.items()}}
    seeds["PlayerRecord"]["death_then_respawn"] = b"".join(
        bytes([len(records[k])]) + records[k] for k in ("alive", "dead", "alive"))
    states = {
        "full": encode_player_state({"armor": 200, "weapon_bits": 7, "ammo": [5] * AMMO_TYPES,
                                     "clips": [3] * CLIP_SLOTS}),
        "cut": encode_player_state({"armor": 9, "cut_bytes": 12}),
        "unlimited": encode_player_state({"ammo": [-1] * AMMO_TYPES, "clips": [-64, 63] * (CLIP_SLOTS // 2)}),
    }
    seeds["PlayerState"] = states

    def event(num, payload=b""):
        return bytes([num, len(payload)]) + payload

    seeds["PlayerEvent"] = {
        "powerup": event(5, BitWriter().bits(4, -16).bits(5000, -16).bytes()),
        "powerup_bad_index": event(5, BitWriter().bits(-3, -16).bits(100, -16).bytes()),
        "powerup_clear_past": event(5, BitWriter().bits(200, -16).bits(0, -16).bytes()),
        "knockback": event(9, BitWriter().float32(0).float32(0).float32(500).bits(200, 8).bytes()),
        "knockback_nan": event(9, BitWriter().float32(nan).float32(0).float32(inf).bits(200, 8).bytes()),
        "freefly": event(8, b"".join(struct.pack("<f", v) for v in (1, 2, 3, 0, 90, 0))),
        "spectate": event(6, b"\x01"),
        "pickupname": event(7, b"the_name\0"),
        "teleport": event(3),
        "camera": event(4),
        "damage_effect_short": event(2, b"\x01\x02"),
    }
    seeds["WeaponSnapshot"] = {
        "firing": b"".join(encode_weapon(w) for w in ({"clip": 8, "firing": 1}, {"clip": 7, "firing": 1},
                                                      {"clip": 7, "firing": 0, "light_on": 1})),
        "negative": encode_weapon({"clip": -64, "world_model": 0x7FFFFFFF}),
    }
    seeds["WeaponEvent"] = {
        "reload": event(2) + event(3),
        "skin": event(4, BitWriter().bits(-1, 32).bytes()),
        "skin_past": event(4, BitWriter().bits(99999, 32).bytes()),
        "base": event(0, b"\x01\x02\x03\x04\x05"),
    }

    def cmd(position, speed_squared, server_ms, client_ms):
        return struct.pack("<ffffii", position[0], position[1], position[2], speed_squared, server_ms, client_ms)

    seeds["PlayerCorrection"] = {
        # the remote player stands at (-100, 64, -511), a wall across x = 0
        "near": cmd((-90, 64, -511), 100.0, 100, 16) + cmd((-70, 70, -509), 40000.0, 116, 32),
        "into_wall": cmd((0, 64, -511), 100.0, 100, 16),
        "far": cmd((100000, 0, 41), 1e12, 100, 16),
        "nonfinite": cmd((nan, 64, inf), nan, 100, 16) + cmd((-100, 64, -511), -5.0, 116, 32),
        "old": cmd((-90, 64, -511), 100.0, -5, 16),
    }
    for target, files in seeds.items():
        path = os.path.join(root, target)
        os.makedirs(path, exist_ok=True)
        for name, data in files.items():
            with open(os.path.join(path, name), "wb") as f:
                f.write(data)


def player_main(cmd, argv):
    """The players' and weapons' commands; None for any other."""
    if cmd == "playerseeds":
        player_seeds(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz", "corpus"))
        return {}
    if cmd == "encodeplayerrecord":
        return {"hex": encode_player_record(json.loads(argv[2]), int(argv[3])).hex()}
    if cmd == "encodeplayerstate":
        return {"hex": encode_player_state(json.loads(argv[2])).hex()}
    if cmd == "encodeweapon":
        return {"hex": encode_weapon(json.loads(argv[2])).hex()}
    if cmd not in ("playerrecord", "playerobject", "playerstate", "weapon", "netevent"):
        return None
    data = bytes.fromhex(argv[2])
    if cmd == "playerrecord":
        return decode_player_record(data, int(argv[3]))
    if cmd == "playerobject":
        return decode_player_object(data, int(argv[3]), int(argv[4]))
    if cmd == "playerstate":
        return decode_player_state(data)
    if cmd == "weapon":
        return decode_weapon(data)
    return decode_net_event(data, argv[3])


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    cmd = argv[1]
    player_out = player_main(cmd, argv)
    if player_out is not None:
        print(json.dumps(player_out, sort_keys=True))
        return 0
    if cmd == "seeds":
        write_seeds(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz", "corpus"))
        return 0
    if cmd == "encode":
        print(encode_reliable(int(argv[2]), json.loads(argv[3])).hex())
        return 0
    if cmd == "encodeammo":
        fields = json.loads(argv[2])
        print(encode_ammo(fields["ammo"], fields["clips"]).hex())
        return 0
    data = bytes.fromhex(argv[2] if cmd != "reliable" else argv[3])
    if cmd == "entity":
        out = decode_entity(data, int(argv[3]), int(argv[4]))
    elif cmd == "portals":
        out = decode_portals(data)
    elif cmd == "shaderparms":
        out = decode_shader_parms(data)
    elif cmd == "player":
        fields = [(f.split(":")[0], int(f.split(":")[1])) for f in argv[3].split(",") if f]
        out = decode_player(data, fields)
    elif cmd == "gamestate":
        out = decode_game_state(data)
    elif cmd == "lastframe":
        out = decode_last_frame(data)
    elif cmd == "reliable":
        out = decode_reliable(int(argv[2]), data)
    elif cmd == "afsnapshot":
        out = decode_af_snapshot(data)
    elif cmd == "item":
        out = decode_item(data)
    elif cmd == "moveableitem":
        out = decode_item(data, True)
    elif cmd == "glassevent":
        out = decode_glass_event(data)
    elif cmd == "bind":
        out = decode_bind(data)
    elif cmd == "entityevent":
        out = decode_entity_event(data, argv[3])
    elif cmd == "light":
        out = decode_light(data)
    elif cmd == "staticentity":
        out = decode_static_entity(data)
    elif cmd == "emitter":
        out = decode_emitter(data)
    elif cmd == "beam":
        out = decode_beam(data)
    elif cmd == "mover":
        out = decode_mover(data)
    elif cmd == "binarymover":
        out = decode_binary_mover(data)
    elif cmd == "periodicmover":
        out = decode_periodic_mover(data)
    elif cmd == "projectile":
        out = decode_projectile(data)
    elif cmd == "ammo":
        out = decode_ammo(data)
    elif cmd == "moveable":
        out = decode_moveable(data, False)
    elif cmd == "explodingbarrel":
        out = decode_moveable(data, True)
    elif cmd == "barrelevent":
        out = decode_barrel_event(data)
    elif cmd == "teamflag":
        out = decode_team_flag(data)
    elif cmd == "flagevent":
        out = decode_flag_event(data)
    else:
        print(__doc__)
        return 2
    print(json.dumps(out, sort_keys=True))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
