#!/usr/bin/env python3
"""Reads the network snapshots of static and rigid-body physics on its own, from
their layout, with the game's bit reader of tools/gamenet.py.

  physics_snapshot.py static HEX      twelve raw floats: origin, compressed axis, the local
                                      pose's differences; and the state a client makes of them
  physics_snapshot.py rigidbody HEX   position and compressed orientation as raw floats, then
                                      the linear momentum as three 16-bit small floats
  physics_snapshot.py parametric HEX  seven raw floats: origin and the full quaternion x, y, z, w
  physics_snapshot.py player HEX      origin as raw floats, velocity as three 16-bit small floats,
                                      the local origin's differences as raw floats (240 bits)
  physics_snapshot.py monster HEX     as the player, then the push velocity as three small floats,
                                      the rest time as a 32-bit int and the ground bit (321 bits)

Every float prints as its value and as its 32-bit pattern ("..._bits"), so a caller
can compare to the bit. Arithmetic is done in single precision, as the game does.
Decoded results print as one line of JSON with sorted keys."""
import json
import math
import os
import struct
import sys

sys.dont_write_bytecode = True  # the checkout stays as it is: no cache beside the module
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gamenet import BitReader  # noqa: E402

MOMENTUM_EXPONENT_BITS = 8
MOMENTUM_MANTISSA_BITS = 7
ACTOR_VELOCITY_EXPONENT_BITS = 5
ACTOR_VELOCITY_MANTISSA_BITS = 10


def f32(x):
    """x rounded to single precision; past the range it is an infinity, as in float arithmetic."""
    try:
        return struct.unpack("<f", struct.pack("<f", x))[0]
    except OverflowError:
        return math.copysign(math.inf, x)


def bits_of(f):
    return struct.unpack("<I", struct.pack("<f", f))[0]


def float_of(bits):
    return struct.unpack("<f", struct.pack("<I", bits & 0xFFFFFFFF))[0]


def implied_w(x, y, z):
    """The scalar part of a compressed quaternion: sqrt(|1 - (x^2 + y^2 + z^2)|), never negative."""
    s = f32(f32(f32(x * x) + f32(y * y)) + f32(z * z))
    return f32(math.sqrt(abs(f32(1.0 - s))))


def small_float(field, e, m):
    """Decodes a small float: mantissa in the low m bits, then e - 1 bits of exponent magnitude,
    the exponent's sign, and the number's sign on top. Built as the IEEE pattern it stands for."""
    magnitude = (field >> m) & ((1 << (e - 1)) - 1)
    negative_exponent = (field >> (e + m - 1)) & 1
    sign = (field >> (e + m)) & 1
    exponent = -magnitude if negative_exponent else magnitude
    ieee = (sign << 31) | (((exponent + 127) & 0xFF) << 23) | ((field & ((1 << m) - 1)) << (23 - m))
    return {"field": field, "sign": sign, "exponent": exponent, "mantissa": field & ((1 << m) - 1),
            "value": float_of(ieee), "bits": ieee}


def raw_floats(r, n):
    words = [r.bits(32) for _ in range(n)]
    return [w if w is not None else 0 for w in words]


def finish(r, out):
    out["complete"] = not r.overflowed
    out["bits_read"] = r.pos
    out["bits_left"] = r.left()
    return out


def decode_static(data):
    r = BitReader(data)
    words = raw_floats(r, 12)
    v = [float_of(w) for w in words]
    origin, cquat, origin_delta, cquat_delta = v[0:3], v[3:6], v[6:9], v[9:12]
    local_origin = [f32(o + d) for o, d in zip(origin, origin_delta)]
    local_cquat = [f32(q + d) for q, d in zip(cquat, cquat_delta)]
    out = {"words": words, "origin": origin, "cquat": cquat, "local_origin_delta": origin_delta,
           "local_cquat_delta": cquat_delta, "local_origin": local_origin, "local_cquat": local_cquat,
           "axis_w": implied_w(*cquat), "local_axis_w": implied_w(*local_cquat)}
    for key in ("origin", "cquat", "local_origin_delta", "local_cquat_delta", "local_origin", "local_cquat"):
        out[key + "_bits"] = [bits_of(f) for f in out[key]]
    out["axis_w_bits"], out["local_axis_w_bits"] = bits_of(out["axis_w"]), bits_of(out["local_axis_w"])
    return finish(r, out)


def decode_rigid_body(data):
    r = BitReader(data)
    words = raw_floats(r, 6)
    v = [float_of(w) for w in words]
    width = 1 + MOMENTUM_EXPONENT_BITS + MOMENTUM_MANTISSA_BITS
    fields = [r.bits(width) for _ in range(3)]
    momentum = [small_float(f if f is not None else 0, MOMENTUM_EXPONENT_BITS, MOMENTUM_MANTISSA_BITS)
                for f in fields]
    out = {"position": v[0:3], "position_bits": words[0:3], "cquat": v[3:6], "cquat_bits": words[3:6],
           "axis_w": implied_w(*v[3:6])}
    out["axis_w_bits"] = bits_of(out["axis_w"])
    for key in ("field", "sign", "exponent", "mantissa", "value", "bits"):
        out["momentum_" + key] = [mo[key] for mo in momentum]
    return finish(r, out)


def decode_parametric(data):
    r = BitReader(data)
    words = raw_floats(r, 7)
    v = [float_of(w) for w in words]
    out = {"origin": v[0:3], "origin_bits": words[0:3], "quat": v[3:7], "quat_bits": words[3:7]}
    return finish(r, out)


def small_floats(r, n, e, m, out, name):
    fields = [r.bits(1 + e + m) for _ in range(n)]
    values = [small_float(f if f is not None else 0, e, m) for f in fields]
    out[name] = [v["value"] for v in values]
    out[name + "_bits"] = [v["bits"] for v in values]


def decode_actor_start(r, out):
    words = raw_floats(r, 3)
    out["origin"], out["origin_bits"] = [float_of(w) for w in words], words
    small_floats(r, 3, ACTOR_VELOCITY_EXPONENT_BITS, ACTOR_VELOCITY_MANTISSA_BITS, out, "velocity")
    deltas = raw_floats(r, 3)
    out["local_origin_delta"], out["local_origin_delta_bits"] = [float_of(w) for w in deltas], deltas
    out["local_origin"] = [f32(o + d) for o, d in zip(out["origin"], out["local_origin_delta"])]


def decode_player(data):
    r = BitReader(data)
    out = {}
    decode_actor_start(r, out)
    return finish(r, out)


def decode_monster(data):
    r = BitReader(data)
    out = {}
    decode_actor_start(r, out)
    small_floats(r, 3, ACTOR_VELOCITY_EXPONENT_BITS, ACTOR_VELOCITY_MANTISSA_BITS, out, "push_velocity")
    rest = r.bits(32)
    rest = 0 if rest is None else rest
    out["at_rest"] = rest - (1 << 32) if rest & 0x80000000 else rest
    ground = r.bits(1)
    out["on_ground"] = ground == 1
    return finish(r, out)


DECODERS = {"static": decode_static, "rigidbody": decode_rigid_body, "parametric": decode_parametric,
            "player": decode_player, "monster": decode_monster}


def main(argv):
    if len(argv) != 3 or argv[1] not in DECODERS:
        print(__doc__)
        return 2
    data = bytes.fromhex(argv[2])
    out = DECODERS[argv[1]](data)
    print(json.dumps(out, sort_keys=True))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
