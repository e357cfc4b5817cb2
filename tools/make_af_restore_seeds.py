#!/usr/bin/env python3
"""Seeds of fuzz/AFRestore: save records of an articulated figure's physics,
big-endian as the save game writes them. Each seed is a little-endian length
of the string file (empty here), then the state file: an empty object list,
the base physics record (owner, clip mask, gravity and its normal, no
contacts), then the figure's record: current and saved state, the bodies,
the master body, the constraints (a spring with its anchors and constants), settings and flags.

Seeds of fuzz/AFConstraintRestore: a byte choosing the kind (0 spring, 1 cone
limit, 2 pyramid limit, 3 the base alone, 4 fixed, 5 ball-and-socket with a
cone limit, 6 universal, 7 hinge, 8 slider, 9 plane), then an empty object list and the kind's
own record.

  make_af_restore_seeds.py [CORPUS_DIR]   (default fuzz/corpus)"""
import os
import struct
import sys


def i32(v):
    return struct.pack(">i", v)


def f32(*values):
    return b"".join(struct.pack(">f", v) for v in values)


def boolean(v):
    return b"\x01" if v else b"\x00"


IDENTITY = (1, 0, 0, 0, 1, 0, 0, 0, 1)


def body(origin=(0, 0, 0), mass=64.0):
    inertia = mass * 8.0 / 12.0
    return (f32(0.005, 0.005, 0.8, 0.4) + i32(1) + f32(0, 0, 0) + f32(0, 0, 0) + f32(0, 0) + f32(mass, 1.0 / mass) +
            f32(0, 0, 0) + f32(inertia, 0, 0, 0, inertia, 0, 0, 0, inertia) +
            f32(1 / inertia, 0, 0, 0, 1 / inertia, 0, 0, 0, 1 / inertia) + f32(*origin) + f32(*IDENTITY) +
            f32(1, 2, 3, 0, 0, 1) + f32(0, 0, -64000, 0, 0, 0) + f32(*origin) + f32(*IDENTITY))


def state(at_rest=-1):
    return i32(at_rest) + f32(0.5, 1.5, 0.016) + f32(0, 0, 0, 0, 0, 0)


def figure(bodies=3, types=(2, 2, 10), master=False, tail=True):
    out = i32(0)  # no objects
    out += i32(0) + i32(1) + f32(0, 0, -1066) + f32(0, 0, -1) + i32(0) + i32(0)
    out += state() + state(3000)
    out += i32(bodies) + b"".join(body((0, 0, 16.0 * k)) for k in range(bodies))
    out += boolean(master) + (body((5, 5, 5)) if master else b"")
    out += i32(len(types))
    for t in types:
        out += i32(t)
        if t == 10:
            # a spring: anchors, stretch, compression, damping, rest, minimum and maximum length
            out += f32(1, 0, 0) + f32(0, 0, 90) + f32(1.5, 1, 0.5, 8, 2, 40)
    if tail:
        out += boolean(True) + f32(0.005, 0.005, 0.8, 0.4, 0, -1) + f32(10, 15, 20, 20) + f32(1, 10, 10, -1, -1)
        out += f32(500, 1) + f32(0, 0) + f32(0, 0, 0, 0) + f32(0, 0, 0, 0)
        out += b"".join(boolean(v) for v in (1, 1, 1, 1, 0, 0, 0))
    return struct.pack("<I", 0) + out


def constraint_seeds():
    spring = i32(10) + f32(1, 0, 0) + f32(0, 0, 9) + f32(1.5, 1, 0.5, 8, 2, 40)
    cone = i32(13) + f32(0, 0, 0) + f32(0, 0, 1) + f32(0, 1, 0) + f32(0.5, 0.5, 0.866, 0)
    pyramid = (i32(14) + f32(0, 0, 0) + f32(1, 0, 0, 0, 1, 0, 0, 0, 1) + f32(0, 1, 0) + f32(0.7, 0.8, 0.4, 0.3, 0.9, 0.95) +
               f32(0.1))
    fixed = i32(1) + f32(0, 0, 10) + f32(1, 0, 0, 0, 1, 0, 0, 0, 1)
    ball = i32(2) + f32(0, 0, 5) + f32(0, 0, -5) + f32(0.3) + cone
    universal = i32(3) + f32(0, 0, 5) + f32(0, 0, 5) + f32(0, 0, 1) + f32(0, 0, -1) + f32(1, 0, 0) + f32(1, 0, 0) + f32(0.2)
    hinge_head = i32(4) + f32(0, 0, 5) + f32(0, 0, -5) + f32(1, 0, 0) + f32(1, 0, 0) + f32(1, 0, 0, 0, 1, 0, 0, 0, 1) + f32(0.1)
    slider = i32(6) + f32(0, 0, 1) + f32(0, 0, 0) + f32(1, 0, 0, 0, 1, 0, 0, 0, 1)
    plane = i32(9) + f32(0, 0, 0) + f32(0, 0, -10) + f32(0, 0, 1)
    return {
        "slider": b"\x08" + i32(0) + slider,
        "plane": b"\x09" + i32(0) + plane,
        "plane_for_slider": b"\x08" + i32(0) + plane,
        "fixed": b"\x04" + i32(0) + fixed,
        "ball_with_cone": b"\x05" + i32(0) + ball,
        "ball_without_its_cone": b"\x05" + i32(0) + ball[:4 + 28],
        "universal": b"\x06" + i32(0) + universal,
        "hinge_steering_friction": b"\x07" + i32(0) + hinge_head + b"\x00" + b"\x01" + f32(30, 4, 1e-7) + b"\x01" + i32(12),
        "hinge_limit_made_on_restore": b"\x07" + i32(0) + hinge_head + b"\x01" + cone + b"\x00" + b"\x00",
        "hinge_bad_flag": b"\x07" + i32(0) + hinge_head + b"\x07" + cone,
        "spring": b"\x00" + i32(0) + spring,
        "cone": b"\x01" + i32(0) + cone,
        "pyramid": b"\x02" + i32(0) + pyramid,
        "base": b"\x03" + i32(0) + i32(11),
        "cone_for_spring": b"\x00" + i32(0) + cone,
        "spring_cut": b"\x00" + i32(0) + spring[:20],
        "far_spring": b"\x00" + i32(0) + i32(10) + f32(1e30, -1e30, 3e38) + f32(0, 0, 0) + f32(1e30, 1e30, 1, 1, 0, 1e30),
    }


def main(argv):
    corpus = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz",
                                                        "corpus")
    kinds = os.path.join(corpus, "AFConstraintRestore")
    os.makedirs(kinds, exist_ok=True)
    for name, data in constraint_seeds().items():
        with open(os.path.join(kinds, name), "wb") as f:
            f.write(data)
    root = os.path.join(corpus, "AFRestore")
    os.makedirs(root, exist_ok=True)
    seeds = {
        "whole": figure(),
        "with_master": figure(master=True),
        "two_bodies": figure(bodies=2),
        "hinge_for_joint": figure(types=(4, 2, 10)),
        "spring_for_joint": figure(types=(10, 2, 10)),
        "four_constraints": figure(types=(2, 2, 10, 2)),
        "cut_before_settings": figure(tail=False),
        "huge_body_count": figure()[:4 + 4 + 40 + 80] + i32(0x7fffffff),
    }
    for name, data in seeds.items():
        with open(os.path.join(root, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
