#!/usr/bin/env python3
"""An independent reader of a save game's state and string files, written from
the format alone: big-endian values, string references into a file of
length-prefixed strings, the records of engine structures and the event
queues. It walks the layout the save-game test writes and fails unless both
files are read to their exact end.

usage: read_savegame.py STATE STRINGS
       read_savegame.py --figure STATE STRINGS   the save of one articulated figure's physics
       read_savegame.py --af STATE STRINGS   an entity's articulated figure after the object list (the entity)
       read_savegame.py --animator STATE STRINGS   (an animator's record after the object list)
       read_savegame.py --ik STATE STRINGS   (a walking and a reaching IK record after the object list)
       read_savegame.py --items STATE STRINGS   (a pickup's record, then a moveable pickup's, after the object
                                                list)
       read_savegame.py --objectives STATE STRINGS   (a power-up's item and own records, an objective's, then a
                                                     completion's own, after the object list)
       read_savegame.py --glass STATE STRINGS   (a glass pane's own record after the object list)
       read_savegame.py --actors STATE STRINGS   (a player's physics, then a monster's, after the object list)
       read_savegame.py --light STATE STRINGS   (a light's own record after the object list)
       read_savegame.py --mover STATE STRINGS   (a scripted mover's own record after the object list)
       read_savegame.py --parametric STATE STRINGS   (a mover physics' own record, as one line of JSON by field
                                                     path, after an empty object list)
       read_savegame.py --doors STATE STRINGS   (a door's binary-mover and door records, then a platform's
                                                binary-mover and platform records, after the object list)
       read_savegame.py --elevator STATE STRINGS   (an elevator's own record after an empty object list)
       read_savegame.py --influence STATE STRINGS   (an influence target's own record after an empty object
                                                    list)
       read_savegame.py --actor STATE STRINGS   (an actor's own record after an empty object list)
       read_savegame.py --monster STATE STRINGS   (a monster's own record after an empty object list)
       read_savegame.py --moveables STATE STRINGS   (a prop's record, a rolling barrel's two and an exploding
                                                    barrel's three, after the object list)
       read_savegame.py --triggers STATE STRINGS   (a multiple, entity-name, timer, counter, hurt and touch
                                                   trigger's own records, then an entity fade's, a field of
                                                   view's and a tip's, after the object list)
       read_savegame.py --combatnode STATE STRINGS   (a combat node's own record after an empty object list)
       read_savegame.py --world STATE STRINGS   (the own records of a player start, an activator, a breakable, a
                                                force field, a vacuum separator, a switchable portal and the two
                                                navigation switches, after the object list)
       read_savegame.py --misc STATE STRINGS   (the own records of a static model, an emitter, a projectile
                                               shooter, a smoke and a text entity, after an empty object list)
       read_savegame.py --mounted STATE STRINGS   (the own records of a radio chatter, phantom objects and a
                                                  shockwave, after an empty object list; mounted objects and
                                                  weapons write none)
       read_savegame.py --effects STATE STRINGS   (the own records of two beams, a liquid, a shaking prop and an
                                                  earthquake, after an empty object list)
       read_savegame.py --camera STATE STRINGS   (a security camera's own record after an empty object list)
       read_savegame.py --view STATE STRINGS   (a player view's record with its seven full-screen effects, after
                                               an empty object list)
       read_savegame.py --weapon STATE STRINGS   (a weapon's own record after an empty object list)
       read_savegame.py --inventory STATE STRINGS   (a player's inventory record after an empty object list)
       read_savegame.py --player STATE STRINGS   (a player's own record, with its view, inventory, physics and
                                                 achievements, after an empty object list)
       read_savegame.py --harvest STATE STRINGS   (a harvestable's own record, then a harvestable body's, after an
                                                  empty object list)"""

import json
import struct
import sys

# Argument formats of the events the test queues.
EVENT_FORMATS = {"<saveTestAll>": "edfsvt", "<saveTestNone>": ""}
# The test's classes derived from the entity base, which saves its own block first.
ENTITY_CLASSES = {"EventNode"}
SLOT_SIZES = {"e": 8, "E": 8, "d": 8, "f": 8, "s": 128, "v": 16, "t": 249}


class Reader:
    def __init__(self, state, strings):
        self.state = state
        self.pos = 0
        self.entries = {}
        offset = 0
        while offset < len(strings):
            if offset + 4 > len(strings):
                raise ValueError("string file: cut length at %d" % offset)
            (n,) = struct.unpack_from("<i", strings, offset)
            if n < 0 or offset + 4 + n > len(strings):
                raise ValueError("string file: bad length at %d" % offset)
            self.entries[offset] = strings[offset + 4:offset + 4 + n].decode("latin-1")
            offset += 4 + n
        self.used = set()

    def take(self, n):
        if self.pos + n > len(self.state):
            raise ValueError("state file ends at %d, wanted %d more" % (len(self.state), n))
        data = self.state[self.pos:self.pos + n]
        self.pos += n
        return data

    def int(self):
        return struct.unpack(">i", self.take(4))[0]

    def short(self):
        return struct.unpack(">h", self.take(2))[0]

    def byte(self):
        return self.take(1)[0]

    def char(self):
        return struct.unpack(">b", self.take(1))[0]

    def bool(self):
        b = self.byte()
        if b > 1:
            raise ValueError("bool %d at %d" % (b, self.pos - 1))
        return b == 1

    def float(self):
        return struct.unpack(">f", self.take(4))[0]

    def floats(self, n):
        return [self.float() for _ in range(n)]

    def string(self):
        offset = self.int()
        if offset < 0:
            return ""
        if offset not in self.entries:
            raise ValueError("string reference %d is no entry" % offset)
        self.used.add(offset)
        return self.entries[offset]

    def dict(self):
        n = self.int()
        if n < 0:
            return None
        return [(self.string(), self.string()) for _ in range(n)]

    def winding(self):
        return [self.floats(5) for _ in range(self.int())]

    def gui(self):
        name = self.string()
        if name:
            raise ValueError("GUI state blocks are the GUI's own: the test writes none")
        return None

    def render_entity(self):
        r = {"model": self.string(), "entityNumber": self.int(), "bodyId": self.int(),
             "bounds": self.floats(6), "hide": [self.int() for _ in range(4)],
             "origin": self.floats(3), "axis": self.floats(9), "customMaterial": self.string(),
             "referenceMaterial": self.string(), "skin": self.string(), "emitter": self.int(),
             "parms": self.floats(12), "guis": [self.gui() for _ in range(3)],
             "depth": self.float(), "flags": [self.bool() for _ in range(4)],
             "forceUpdate": self.int(), "timeGroup": self.int(), "xray": self.int()}
        return r

    def render_light(self):
        return {"axis": self.floats(9), "origin": self.floats(3), "ids": [self.int(), self.int()],
                "flags": [self.bool() for _ in range(4)], "vectors": self.floats(21),
                "lightId": self.int(), "material": self.string(), "parms": self.floats(12),
                "emitter": self.int()}

    def render_view(self):
        view = {"viewId": self.int()}
        reserved = [self.int() for _ in range(4)]
        if reserved != [0, 0, 0, 0]:
            raise ValueError("reserved view integers %r" % reserved)
        view.update({"fov": self.floats(2), "origin": self.floats(3), "axis": self.floats(9),
                     "nearFlag": self.bool(), "time": self.int(), "parms": self.floats(12)})
        return view

    def ref_sound(self):
        return {"emitter": self.int(), "origin": self.floats(3), "listener": self.int(),
                "shader": self.string(), "diversity": self.float(), "wait": self.bool(),
                "parms": self.floats(4), "flags": self.int(), "class": self.int()}

    def script_object(self):
        name = self.string()
        if not name:
            return None
        size = self.int()
        if size < 0:
            raise ValueError("script object of %d bytes" % size)
        return {"type": name, "data": self.take(size)}

    def clip_model(self):
        if self.bool():
            raise ValueError("clip model states are the clip world's own: the test writes none")
        return None

    def static_physics(self):
        """The static physics: owner, world and local pose, clip model, master flags."""
        return {"self": self.int(), "origin": self.floats(3), "axis": self.floats(9),
                "localOrigin": self.floats(3), "localAxis": self.floats(9), "clipModel": self.clip_model(),
                "hasMaster": self.bool(), "isOrientated": self.bool()}

    def entity(self):
        """The entity base's record, in the order its class writes it."""
        e = {"entityNumber": self.int(), "entityDefNumber": self.int(), "spawnArgs": self.dict(),
             "name": self.string(), "scriptObject": self.script_object(), "thinkFlags": self.int(),
             "dormantStart": self.int(), "cinematic": self.bool(), "cameraTarget": self.int(),
             "health": self.int()}
        n = self.int()
        if n < 0 or n > 4096:
            raise ValueError("%d targets" % n)
        e["targets"] = [self.int() for _ in range(n)]
        flags = self.take(2)
        e["flags"] = flags[0] | (flags[1] << 8)
        if e["flags"] >> 14:
            raise ValueError("flag bits 0x%x past the fourteen" % e["flags"])
        e.update({"timeGroup": self.int(), "noGrab": self.bool(), "xrayEntity": self.render_entity(),
                  "xrayEntityHandle": self.int(), "xraySkin": self.string(),
                  "renderEntity": self.render_entity(), "modelDefHandle": self.int(),
                  "refSound": self.ref_sound(), "bindMaster": self.int(), "bindJoint": self.int(),
                  "bindBody": self.int(), "teamMaster": self.int(), "teamChain": self.int(),
                  "defaultPhysics": self.static_physics(), "numPVSAreas": self.int(),
                  "PVSAreas": [self.int() for _ in range(4)]})
        e["signals"] = None
        if self.bool():
            e["signals"] = []
            for _ in range(10):
                count = self.int()
                if count < 0 or count > 16:
                    raise ValueError("%d signals in a list" % count)
                e["signals"].append([(self.int(), self.string()) for _ in range(count)])
        e["mpGUIState"] = self.int()
        return e

    def usercmd(self):
        return {"buttons": self.byte(), "forward": self.char(), "right": self.char(),
                "angles": [self.short() for _ in range(3)], "mouse": [self.short(), self.short()],
                "impulse": self.byte(), "sequence": self.byte()}

    def contact(self):
        return {"type": self.int(), "point": self.floats(3), "normal": self.floats(3),
                "dist": self.float(), "contents": self.int(), "material": self.string(),
                "modelFeature": self.int(), "trmFeature": self.int(), "entityNum": self.int(),
                "id": self.int()}

    def trace(self):
        return {"fraction": self.float(), "end": self.floats(3), "axis": self.floats(9),
                "contact": self.contact()}

    def trace_model(self):
        trm = {"type": self.int(), "numVerts": self.int(), "verts": [self.floats(3) for _ in range(32)],
               "numEdges": self.int(),
               "edges": [(self.int(), self.int(), self.floats(3)) for _ in range(33)],
               "numPolys": self.int(), "polys": []}
        for _ in range(16):
            trm["polys"].append((self.floats(4), self.floats(6), self.int(), [self.int() for _ in range(16)]))
        trm.update({"offset": self.floats(3), "bounds": self.floats(6), "convex": self.bool()})
        if self.take(3) != b"\0\0\0":
            raise ValueError("trace model padding")
        return trm

    def event_trace(self):
        t = {"fraction": self.float(), "end": self.floats(3), "axis": self.floats(9),
             "type": self.int(), "point": self.floats(3), "normal": self.floats(3),
             "dist": self.float(), "contents": self.int(), "marker": self.int(),
             "entityNum": self.int(), "modelFeature": self.int(), "trmFeature": self.int(),
             "id": self.int()}
        if t["marker"]:
            t["materialName"] = self.take(128).split(b"\0")[0].decode("latin-1")
        return t

    def anim_blend(self):
        return {"start": self.int(), "end": self.int(), "offset": self.int(), "rate": self.float(),
                "fadeStart": self.int(), "fadeLength": self.int(), "fadeFrom": self.float(), "fadeTo": self.float(),
                "weights": self.floats(3), "cycle": self.short(), "frame": self.short(), "anim": self.short(),
                "move": self.bool(), "commands": self.bool()}

    def animator(self):
        a = {"modelDef": self.string(), "owner": self.int(), "jointMods": []}
        for _ in range(self.int()):
            a["jointMods"].append({"joint": self.int(), "axis": self.floats(9), "pos": self.floats(3),
                                   "posMode": self.int(), "axisMode": self.int()})
        a["joints"] = [self.floats(12) for _ in range(self.int())]
        a.update({"frameTime": self.int(), "finalFrame": self.bool(), "forceUpdate": self.bool(),
                  "frameBounds": self.floats(6), "poseWeight": self.float()})
        a["poseJoints"] = [self.int() for _ in range(self.int())]
        a["poseMods"] = [(self.int(), self.floats(9), self.floats(3)) for _ in range(self.int())]
        a["poseTransforms"] = [(self.floats(4), self.floats(3)) for _ in range(self.int())]
        a.update({"poseBounds": self.floats(6), "poseTime": self.int(), "removeOrigin": self.bool()})
        a["slots"] = [[self.anim_blend() for _ in range(3)] for _ in range(5)]
        return a

    def clip_model(self):
        if not self.bool():
            return None
        return {"enabled": self.bool(), "entity": self.int(), "id": self.int(), "owner": self.int(),
                "origin": self.floats(3), "axis": self.floats(9), "bounds": self.floats(6),
                "absBounds": self.floats(6), "material": self.string(), "contents": self.int(),
                "collisionModel": self.string(), "traceModel": self.int(), "renderModel": self.int(),
                "linked": self.bool(), "touchCount": self.int()}

    def item(self):
        """A pickup's own fields: its rest origin, spin and pulse flags, shell material and pulse state."""
        return {"restOrigin": self.floats(3), "spinning": self.bool(), "shellPulse": self.bool(),
                "pickupEnabled": self.bool(), "highlightMaterial": self.string(), "shellInView": self.bool(),
                "shellViewStartTime": self.int(), "shellLastCycle": self.int(), "shellLastViewTime": self.int()}

    def contact(self):
        return {"type": self.int(), "point": self.floats(3), "normal": self.floats(3), "dist": self.float(),
                "contents": self.int(), "material": self.string(), "modelFeature": self.int(),
                "trmFeature": self.int(), "entityNum": self.int(), "clipModelId": self.int()}

    def rigid_body_state(self):
        return {"atRest": self.int(), "lastTimeStep": self.float(), "localOrigin": self.floats(3),
                "localAxis": self.floats(9), "pushVelocity": self.floats(6), "externalForce": self.floats(3),
                "externalTorque": self.floats(3), "position": self.floats(3), "orientation": self.floats(9),
                "linearMomentum": self.floats(3), "angularMomentum": self.floats(3)}

    def rigid_body(self):
        """The physics base (owner, clip mask, gravity, contacts, touching entities), then the body's own."""
        b = {"self": self.int(), "clipMask": self.int(), "gravity": self.floats(3), "gravityNormal": self.floats(3)}
        b["contacts"] = [self.contact() for _ in range(self.int())]
        b["contactEntities"] = [self.int() for _ in range(self.int())]
        b.update({"current": self.rigid_body_state(), "saved": self.rigid_body_state(),
                  "friction": self.floats(3), "bouncyness": self.float(), "clipModel": self.clip_model(),
                  "mass": self.float(), "inverseMass": self.float(), "centerOfMass": self.floats(3),
                  "inertiaTensor": self.floats(9), "inverseInertiaTensor": self.floats(9),
                  "flags": [self.bool() for _ in range(6)]})
        return b

    def physics_base(self):
        """The owner, clip mask, gravity, contacts and touching entities."""
        b = {"self": self.int(), "clipMask": self.int(), "gravity": self.floats(3), "gravityNormal": self.floats(3)}
        b["contacts"] = [self.contact() for _ in range(self.int())]
        b["contactEntities"] = [self.int() for _ in range(self.int())]
        return b

    def actor_physics(self):
        b = self.physics_base()
        b.update({"clipModel": self.clip_model(), "clipModelAxis": self.floats(9), "mass": self.float(),
                  "invMass": self.float(), "master": self.int(), "masterYaw": self.float(),
                  "masterDeltaYaw": self.float(), "groundEntity": self.int()})
        return b

    def player_state(self):
        return {"origin": self.floats(3), "velocity": self.floats(3), "localOrigin": self.floats(3),
                "pushVelocity": self.floats(3), "stepUp": self.float(), "movementType": self.int(),
                "movementFlags": self.int(), "movementTime": self.int()}

    def player_physics(self):
        b = self.actor_physics()
        b.update({"current": self.player_state(), "saved": self.player_state(), "walkSpeed": self.float(),
                  "crouchSpeed": self.float(), "maxStepHeight": self.float(), "maxJumpHeight": self.float(),
                  "debugLevel": self.int(), "command": self.usercmd(), "inputForward": self.floats(3),
                  "tickMsec": self.int(), "tickSeconds": self.float(), "moveSpeed": self.float(),
                  "forwardDir": self.floats(3), "rightDir": self.floats(3), "isWalking": self.bool(),
                  "hasGroundPlane": self.bool(), "groundTrace": self.trace(), "groundMaterial": self.string(),
                  "onLadder": self.bool(), "ladderNormal": self.floats(3), "waterLevel": self.int(),
                  "waterType": self.int()})
        return b

    def monster_state(self):
        return {"origin": self.floats(3), "velocity": self.floats(3), "localOrigin": self.floats(3),
                "pushVelocity": self.floats(3), "onGround": self.bool(), "atRest": self.int()}

    def monster_physics(self):
        b = self.actor_physics()
        b.update({"current": self.monster_state(), "saved": self.monster_state(), "maxStepHeight": self.float(),
                  "floorCosineLimit": self.float(), "delta": self.floats(3), "deltaMoveForced": self.bool(),
                  "flyMove": self.bool(), "velocityMove": self.bool(), "impactDisabled": self.bool(),
                  "lastMoveResult": self.int(), "slideMoveEntity": self.int()})
        return b

    def parametric_state(self):
        """One pose of the parametric physics: times, poses, both extrapolations, both interpolations and the
        spline's distance interpolation (its duration before its deceleration)."""
        st = {"time": self.int(), "atRest": self.int(), "useSplineAngles": self.bool(), "origin": self.floats(3),
              "angles": self.floats(3), "axis": self.floats(9), "localOrigin": self.floats(3),
              "localAngles": self.floats(3)}
        for kind in ("linear", "angular"):
            st[kind + "Extrapolation"] = {"type": self.int(), "start": self.float(), "duration": self.float(),
                                          "base": self.floats(3), "baseSpeed": self.floats(3),
                                          "speed": self.floats(3)}
        for kind in ("linear", "angular"):
            st[kind + "Interpolation"] = {"times": self.floats(4), "start": self.floats(3), "end": self.floats(3)}
        st["splineInterpolate"] = {"times": self.floats(4), "from": self.float(), "to": self.float()}
        return st

    def parametric_own(self):
        """The mover physics' own record: its two poses, push settings, push trace and master flags."""
        return {"current": self.parametric_state(), "saved": self.parametric_state(), "isPusher": self.bool(),
                "clipModel": self.clip_model(), "pushFlags": self.int(), "pushResults": self.trace(),
                "isBlocked": self.bool(), "hasMaster": self.bool(), "isOrientated": self.bool()}

    def parametric(self):
        """The physics base, then the mover physics' own record."""
        b = self.physics_base()
        b.update(self.parametric_own())
        return b

    def mover(self):
        """A scripted mover's own record: its physics, both stage records, threads, destinations, times,
        flags, portal (with its state when there is one), GUI targets and the spline block."""
        m = {"physics": self.parametric()}
        for kind, rate in (("linearMove", "dir"), ("angularMove", "rate")):
            m[kind] = {"stage": self.int(), "acceleration": self.int(), "movement": self.int(),
                       "deceleration": self.int(), rate: self.floats(3)}
        m.update({"moveThread": self.int(), "rotateThread": self.int(), "destAngles": self.floats(3),
                  "angleDelta": self.floats(3), "destPosition": self.floats(3), "moveDelta": self.floats(3),
                  "moveSpeed": self.float(), "moveTime": self.int(), "decelTime": self.int(),
                  "accelTime": self.int(), "stopRotation": self.bool(), "useSplineAngles": self.bool(),
                  "lastCommand": self.int(), "damage": self.float(), "areaPortal": self.int()})
        m["portalState"] = self.int() if m["areaPortal"] > 0 else None
        n = self.int()
        if n < 0 or n > 4096:
            raise ValueError("%d GUI targets" % n)
        m["guiTargets"] = [self.int() for _ in range(n)]
        m["spline"] = None
        if self.bool():
            m["spline"] = {"entity": self.int(), "start": self.int(), "total": self.int(), "accel": self.int(),
                           "decel": self.int(), "turn": self.int()}
        return m

    def moveable_item(self):
        return {"rigidBody": self.rigid_body(), "pickupTrigger": self.clip_model(), "smokeTrail": self.string(),
                "smokeTrailStart": self.int(), "bounceSoundReadyTime": self.int()}

    def moveable(self):
        """A prop's fields, then its rigid body."""
        m = {"broken": self.string(), "damageDef": self.string(), "monsterDamageDef": self.string(),
             "attacker": self.int(), "collideFx": self.string(), "collideFxReadyTime": self.int(),
             "minDamageVelocity": self.float(), "maxDamageVelocity": self.float(),
             "flags": [self.bool() for _ in range(4)], "damageReadyTime": self.int(),
             "bounceSoundReadyTime": self.int(), "splineStart": self.int(), "splineDir": self.floats(3)}
        m["rigidBody"] = self.rigid_body()
        return m

    def barrel(self):
        b = {"radius": self.float(), "rollAxisIndex": self.int(), "prevOrigin": self.floats(3),
             "prevAxis": self.floats(9), "extraRollAngle": self.float(), "extraRollAxis": self.floats(9)}
        if b["rollAxisIndex"] not in (0, 1, 2):
            raise ValueError("roll axis %d" % b["rollAxisIndex"])
        return b

    def exploding_barrel(self):
        e = {"respawnOrigin": self.floats(3), "respawnAxis": self.floats(9), "state": self.int(),
             "particleHandle": self.int(), "lightHandle": self.int(), "particleEntity": self.render_entity(),
             "light": self.render_light(), "particleStartTime": self.int(), "lightStartTime": self.int(),
             "keyTime": self.float(), "stable": self.bool()}
        if e["state"] not in (0, 1, 2, 3):
            raise ValueError("barrel state %d" % e["state"])
        return e

    def ik(self):
        return {"initialized": self.bool(), "applied": self.bool(), "entity": self.int(), "anim": self.string(),
                "modelOffset": self.floats(3)}

    def ik_walk(self):
        w = self.ik()
        w["footModel"] = self.clip_model()
        w.update({"legs": self.int(), "enabled": self.int()})
        if not 0 <= w["legs"] <= 8:
            raise ValueError("%d legs" % w["legs"])
        for name in ("foot", "ankle", "knee", "hip", "dir"):
            w[name] = [self.int() for _ in range(8)]
        w["waist"] = self.int()
        w["hipForward"] = [self.floats(3) for _ in range(8)]
        w["kneeForward"] = [self.floats(3) for _ in range(8)]
        w["upperLength"] = self.floats(8)
        w["lowerLength"] = self.floats(8)
        w["upperToHip"] = [self.floats(9) for _ in range(8)]
        w["lowerToKnee"] = [self.floats(9) for _ in range(8)]
        w["tuning"] = self.floats(8)
        w.update({"tiltWaist": self.bool(), "usePivot": self.bool(), "pivotFoot": self.int(),
                  "pivotYaw": self.float(), "pivotPos": self.floats(3), "oldValid": self.bool(),
                  "oldWaist": self.float(), "oldAnkles": self.floats(8), "waistOffset": self.floats(3)})
        return w

    def ik_reach(self):
        a = self.ik()
        a.update({"arms": self.int(), "enabled": self.int()})
        if not 0 <= a["arms"] <= 2:
            raise ValueError("%d arms" % a["arms"])
        for name in ("hand", "elbow", "shoulder", "dir"):
            a[name] = [self.int() for _ in range(2)]
        a["shoulderForward"] = [self.floats(3) for _ in range(2)]
        a["elbowForward"] = [self.floats(3) for _ in range(2)]
        a["upperLength"] = self.floats(2)
        a["lowerLength"] = self.floats(2)
        a["upperToShoulder"] = [self.floats(9) for _ in range(2)]
        a["lowerToElbow"] = [self.floats(9) for _ in range(2)]
        return a

    def events(self):
        queues = []
        for fast in (False, True):
            queue = []
            for _ in range(self.int()):
                event = {"time": self.int(), "name": self.string(), "class": self.string(),
                         "object": self.int(), "size": self.int(), "args": []}
                fmt = EVENT_FORMATS[event["name"]]
                if event["size"] != sum(SLOT_SIZES[c] for c in fmt):
                    raise ValueError("event %s: size %d" % (event["name"], event["size"]))
                if fast:
                    event["args"] = self.take(event["size"])
                else:
                    for c in fmt:
                        if c in "eEd":
                            event["args"].append(self.int())
                        elif c == "f":
                            event["args"].append(self.float())
                        elif c == "s":
                            event["args"].append(self.string())
                        elif c == "v":
                            event["args"].append(self.floats(3))
                        elif c == "t":
                            event["args"].append(self.event_trace() if self.bool() else None)
                queue.append(event)
            queues.append(queue)
        return queues


def open_reader(state_path, strings_path):
    """A reader over a state file and its string file."""
    with open(state_path, "rb") as f:
        state = f.read()
    with open(strings_path, "rb") as f:
        strings = f.read()
    return Reader(state, strings)


def g(values):
    return " ".join("%.6g" % v for v in values)


def af_body(r):
    """One body of a figure: settings, mass properties, current state, rest pose."""
    b = {"friction": r.floats(3), "bouncyness": r.float(), "clipMask": r.int(), "frictionDir": r.floats(3),
         "motorDir": r.floats(3), "motor": r.floats(2), "mass": r.float(), "invMass": r.float(),
         "com": r.floats(3), "inertia": r.floats(9), "invInertia": r.floats(9), "origin": r.floats(3),
         "axis": r.floats(9), "velocity": r.floats(6), "force": r.floats(6), "restOrigin": r.floats(3),
         "restAxis": r.floats(9)}
    return b


def af_limit(r, kind):
    """A cone (13) or pyramid (14) limit's record after its type."""
    if kind == 13:
        return "cone %s | %s | %s | %s" % (g(r.floats(3)), g(r.floats(3)), g(r.floats(3)), g(r.floats(4)))
    return "pyramid %s | %s | %s | %s" % (g(r.floats(3)), g(r.floats(9)), g(r.floats(3)), g(r.floats(7)))


def af_limits(r):
    """The limits a joint's record carries unmarked: a record of type 13 or 14 follows, which no
    constraint of the figure's list has."""
    lines = []
    while r.pos + 4 <= len(r.state) and struct.unpack_from(">i", r.state, r.pos)[0] in (13, 14):
        lines.append(af_limit(r, r.int()))
    return lines


def af_constraint(r, kind):
    """The lines of one constraint's record after its type number."""
    if kind == 1:
        return ["fixed %s | %s" % (g(r.floats(3)), g(r.floats(9)))]
    if kind == 2:
        return ["ball %s | %s | %s" % (g(r.floats(3)), g(r.floats(3)), g([r.float()]))] + af_limits(r)
    if kind == 3:
        return ["universal %s | %s" % (" | ".join(g(r.floats(3)) for _ in range(6)), g([r.float()]))] + af_limits(r)
    if kind == 4:
        lines = ["hinge %s | %s | %s" % (" | ".join(g(r.floats(3)) for _ in range(4)), g(r.floats(9)), g([r.float()]))]
        if r.bool():
            lines.append(af_limit(r, r.int()))
        if r.bool():
            lines.append("steering %s" % g(r.floats(3)))
        if r.bool():
            lines.append("friction %d" % r.int())
        return lines
    if kind == 6:
        return ["slider %s | %s | %s" % (g(r.floats(3)), g(r.floats(3)), g(r.floats(9)))]
    if kind == 9:
        return ["plane %s | %s | %s" % (g(r.floats(3)), g(r.floats(3)), g(r.floats(3)))]
    if kind == 10:
        # a spring: its anchors, then stretch, compression, damping, rest, minimum and maximum length
        return ["spring %s | %s | %s" % (g(r.floats(3)), g(r.floats(3)), g(r.floats(6)))]
    return []


def af_state(r):
    return [r.int(), r.float(), r.float(), r.float()], r.floats(6)


def af_physics(r):
    """The figure physics: the base physics record, then the figure's own."""
    owner, mask, gravity, normal = r.int(), r.int(), r.floats(3), r.floats(3)
    contacts = [r.contact() for _ in range(r.int())]
    touching = [r.int() for _ in range(r.int())]
    print("base", owner, mask, g(gravity), len(contacts), len(touching))
    for label in ("current", "saved"):
        head, push = af_state(r)
        print(label, head[0], g(head[1:]), "|", g(push))
    bodies = [af_body(r) for _ in range(r.int())]
    for i, b in enumerate(bodies):
        print("body", i, g(b["friction"] + [b["bouncyness"]]), b["clipMask"], "mass", g([b["mass"], b["invMass"]]),
              "inertia", g([b["inertia"][0], b["inertia"][4], b["inertia"][8]]),
              "origin", g(b["origin"]), "velocity", g(b["velocity"]), "force", g(b["force"]))
    if r.bool():
        print("master", g(af_body(r)["origin"]))
    else:
        print("master none")
    types, extras = [], []
    for _ in range(r.int()):
        types.append(r.int())
        extras += af_constraint(r, types[-1])
    print("constraints", " ".join(str(t) for t in types))
    for line in extras:
        print(line)
    changed = r.bool()
    print("changed", changed, "friction", g(r.floats(4)), "mass", g(r.floats(2)))
    print("suspend", g(r.floats(4)), "tolerance", g(r.floats(3)), "time", g(r.floats(2)))
    print("impulse", g(r.floats(2)), "ramp", g(r.floats(2)))
    print("joint", g(r.floats(5)), "| contact", g(r.floats(5)))
    print("flags", " ".join(str(int(r.bool())) for _ in range(7)))


def figure_main(state_path, strings_path):
    """The layout the figure test writes: the object list (the figure alone), the trace-model cache,
    then the figure's record after its base physics record."""
    r = open_reader(state_path, strings_path)
    classes = [r.string() for _ in range(r.int())]
    print("objects", " ".join(classes))
    count = r.int()
    for _ in range(count):
        r.trace_model(), r.float(), r.floats(3), r.floats(9)
    print("tracemodels", count)
    for name in classes:
        if name != "kuPhysics_AF":
            raise ValueError("unexpected class %s" % name)
        af_physics(r)
    if r.pos != len(r.state):
        raise ValueError("state file: %d bytes left" % (len(r.state) - r.pos))
    print("end")


def af_record(r):
    """The figure: owner, name, bind state, base pose, times and flags, then its physics."""
    owner, name, bound = r.int(), r.string(), r.bool()
    base_origin, base_axis = r.floats(3), r.floats(9)
    pose_time, rest_time, loaded, active = r.int(), r.int(), r.bool(), r.bool()
    print("af", owner, name, int(bound), "base", g(base_origin), g(base_axis), "times", pose_time, rest_time,
          "loaded", int(loaded), "active", int(active))
    af_physics(r)


# Each figure class and its super class's records it follows.
FIGURE_ENTITIES = {
    "kuAFEntity_Base": [],
    "kuAFEntity_Gibbable": ["kuAFEntity_Base"],
    "kuAFEntity_Generic": ["kuAFEntity_Base", "kuAFEntity_Gibbable"],
    "kuAFEntity_WithAttachedHead": ["kuAFEntity_Base", "kuAFEntity_Gibbable"],
    # vehicles and the steam pipe write nothing of their own: they are built again on restore
    "kuAFEntity_Vehicle": ["kuAFEntity_Base"],
    "kuAFEntity_VehicleSimple": ["kuAFEntity_Base"],
    "kuAFEntity_VehicleFourWheels": ["kuAFEntity_Base"],
    "kuAFEntity_VehicleSixWheels": ["kuAFEntity_Base"],
    "kuAFEntity_VehicleAutomated": ["kuAFEntity_Base"],
    "kuAFEntity_SteamPipe": ["kuAFEntity_Base"],
    "kuAFEntity_ClawFourFingers": ["kuAFEntity_Base"],
    "kuAnimated": ["kuAFEntity_Base", "kuAFEntity_Gibbable"],
}


def figure_entity(r, cls):
    """The records a figure entity's classes write after the entity base's, super class first."""
    print("animator", r.animator()["modelDef"] or "-")
    for part in FIGURE_ENTITIES[cls] + [cls]:
        if part == "kuAFEntity_Base":
            saved, combat = r.int(), r.clip_model()
            origin, axis, bounce = r.floats(3), r.floats(9), r.int()
            print("figure entity", saved, "combat", int(combat is not None), "spawn", g(origin), g(axis),
                  "bounce", bounce)
            af_record(r)
        elif part == "kuAFEntity_Gibbable":
            print("gibbable gibbed", int(r.bool()), "combat", int(r.bool()), "thrown", int(r.bool()))
        elif part == "kuAFEntity_Generic":
            print("generic keepActive", int(r.bool()))
        elif part == "kuAFEntity_WithAttachedHead":
            print("head", r.int())
        elif part == "kuAFEntity_ClawFourFingers":
            # the four finger hinges' own records, claw1 to claw4
            for finger in range(4):
                kind = r.int()
                print("finger", finger + 1, kind, " / ".join(af_constraint(r, kind)))
        elif part == "kuAnimated":
            index, count, anim, blend = r.int(), r.int(), r.int(), r.int()
            joint, activator, activated = r.int(), r.int(), r.bool()
            print("animated index", index, "anims", count, "anim", anim, "blend", blend, "soundJoint", joint,
                  "activator", activator, "activated", int(activated))


def af_main(state_path, strings_path):
    """The layout the articulated-figure test writes: the object list (the figure's entity), the figure's
    record with its physics, then at close the trace-model cache and the entity's record."""
    r = open_reader(state_path, strings_path)
    classes = [r.string() for _ in range(r.int())]
    print("objects", " ".join(classes))
    af_record(r)
    count = r.int()
    for _ in range(count):
        r.trace_model(), r.float(), r.floats(3), r.floats(9)
    print("tracemodels", count)
    for cls in classes:
        e = r.entity()
        print("entity", cls, e["entityNumber"], e["name"] or "-")
        if cls in FIGURE_ENTITIES:
            figure_entity(r, cls)
    if r.pos != len(r.state):
        raise ValueError("state file: %d bytes left" % (len(r.state) - r.pos))
    print("end")


def end_with_trace_models(r):
    """At close: the game's trace-model cache with each model's mass properties, then nothing."""
    for _ in range(r.int()):
        r.trace_model()
        r.float(), r.floats(3), r.floats(9)
    if r.pos != len(r.state):
        raise ValueError("state file: %d bytes left" % (len(r.state) - r.pos))
    print("end")


def main_animator(state_path, strings_path):
    r = open_reader(state_path, strings_path)
    if r.int() != 0:
        raise ValueError("the animator's record follows an empty object list")
    a = r.animator()
    print("modeldef", a["modelDef"] or "-", "owner", a["owner"])
    for m in a["jointMods"]:
        print("jointmod", m["joint"], m["posMode"], m["axisMode"], " ".join("%g" % v for v in m["pos"]))
    print("joints", len(a["joints"]), " ".join("%.4f" % v for j in a["joints"] for v in j[3::4]))
    print("frame", a["frameTime"], int(a["finalFrame"]), int(a["forceUpdate"]), "%.4g" % a["poseWeight"])
    print("pose", len(a["poseJoints"]), len(a["poseMods"]), len(a["poseTransforms"]), a["poseTime"],
          int(a["removeOrigin"]))
    for c, channel in enumerate(a["slots"]):
        for i, b in enumerate(channel):
            if b["anim"]:
                print("slot", c, i, b["anim"], b["start"], b["end"], b["offset"], "%g" % b["rate"], b["cycle"],
                      b["frame"], int(b["move"]), int(b["commands"]), "%g" % b["fadeTo"])
    end_with_trace_models(r)


def main_ik(state_path, strings_path):
    r = open_reader(state_path, strings_path)
    classes = [r.string() for _ in range(r.int())]
    print("objects", " ".join(classes) or "-")
    w = r.ik_walk()
    a = r.ik_reach()
    for name, k in (("walk", w), ("reach", a)):
        print(name, int(k["initialized"]), int(k["applied"]), k["entity"], k["anim"] or "-",
              " ".join("%g" % v for v in k["modelOffset"]))
    foot = w["footModel"]
    print("foot", "-" if foot is None else "%d %s" % (foot["contents"], " ".join("%g" % v for v in foot["bounds"])))
    n = w["legs"]
    print("legs", n, w["enabled"], "waist", w["waist"])
    for i in range(n):
        print("leg", i, w["foot"][i], w["ankle"][i], w["knee"][i], w["hip"][i], w["dir"][i],
              "%.4f %.4f" % (w["upperLength"][i], w["lowerLength"][i]),
              " ".join("%.4f" % v for v in w["hipForward"][i] + w["kneeForward"][i]))
    print("tuning", " ".join("%g" % v for v in w["tuning"]), int(w["tiltWaist"]), int(w["usePivot"]))
    print("pivot", w["pivotFoot"], "%.4f" % w["pivotYaw"], " ".join("%.4f" % v for v in w["pivotPos"]))
    print("history", int(w["oldValid"]), "%.4f" % w["oldWaist"], " ".join("%.4f" % v for v in w["oldAnkles"][:n]),
          " ".join("%.4f" % v for v in w["waistOffset"]))
    print("arms", a["arms"], a["enabled"])
    for i in range(a["arms"]):
        print("arm", i, a["hand"][i], a["elbow"][i], a["shoulder"][i], a["dir"][i],
              "%.4f %.4f" % (a["upperLength"][i], a["lowerLength"][i]))
    end_with_trace_models(r)


def main_items(state_path, strings_path):
    r = open_reader(state_path, strings_path)
    if r.int() != 0:
        raise ValueError("the items' records follow an empty object list")
    for kind in ("item", "moveable"):
        i = r.item()
        print(kind, " ".join("%g" % v for v in i["restOrigin"]), int(i["spinning"]), int(i["shellPulse"]),
              int(i["pickupEnabled"]), i["highlightMaterial"] or "-", int(i["shellInView"]), i["shellViewStartTime"],
              i["shellLastCycle"], i["shellLastViewTime"])
    m = r.moveable_item()
    b = m["rigidBody"]
    print("body", "0x%x" % b["clipMask"], len(b["contacts"]), " ".join("%g" % v for v in b["current"]["position"]),
          " ".join("%g" % v for v in b["friction"]), "%g" % b["bouncyness"], "%g" % b["mass"],
          b["clipModel"]["contents"] if b["clipModel"] else "-")
    t = m["pickupTrigger"]
    print("trigger", "-" if t is None else "%d %s" % (t["contents"], " ".join("%g" % v for v in t["bounds"])))
    print("smoke", m["smokeTrail"] or "-", m["smokeTrailStart"], m["bounceSoundReadyTime"])
    end_with_trace_models(r)


def main_objectives(state_path, strings_path):
    r = open_reader(state_path, strings_path)
    if r.int() != 0:
        raise ValueError("the objectives' records follow an empty object list")
    r.item()
    print("powerup", r.int(), r.int())
    r.item()
    print("objective", " ".join("%g" % v for v in r.floats(3)), r.string() or "-")
    print("complete", " ".join("%g" % v for v in r.floats(3)))
    end_with_trace_models(r)


def main_moveables(state_path, strings_path):
    r = open_reader(state_path, strings_path)
    if r.int() != 0:
        raise ValueError("the props' records follow an empty object list")
    for kind in ("crate", "barrel", "exploding"):
        m = r.moveable()
        b = m["rigidBody"]
        print(kind, m["broken"] or "-", m["damageDef"] or "-", m["monsterDamageDef"] or "-", m["attacker"],
              m["collideFx"] or "-", m["collideFxReadyTime"], "%g" % m["minDamageVelocity"],
              "%g" % m["maxDamageVelocity"], " ".join(str(int(f)) for f in m["flags"]), m["damageReadyTime"],
              m["bounceSoundReadyTime"], m["splineStart"], " ".join("%g" % v for v in m["splineDir"]))
        print("body", "0x%x" % b["clipMask"], " ".join("%g" % v for v in b["current"]["position"]),
              "%g" % b["bouncyness"], b["clipModel"]["contents"] if b["clipModel"] else "-")
        if kind == "crate":
            continue
        rb = r.barrel()
        print("roll", "%g" % rb["radius"], rb["rollAxisIndex"], " ".join("%g" % v for v in rb["prevOrigin"]),
              "%g" % rb["extraRollAngle"])
        if kind == "barrel":
            continue
        e = r.exploding_barrel()
        print("explode", " ".join("%g" % v for v in e["respawnOrigin"]), e["state"], e["particleHandle"],
              e["lightHandle"], e["particleEntity"]["model"] or "-", e["light"]["material"] or "-",
              e["particleStartTime"], e["lightStartTime"], "%g" % e["keyTime"], int(e["stable"]))
    end_with_trace_models(r)


def main_glass(state_path, strings_path):
    with open(state_path, "rb") as f:
        state = f.read()
    with open(strings_path, "rb") as f:
        strings = f.read()
    r = Reader(state, strings)
    if r.int() != 0:
        raise ValueError("the glass record follows an empty object list")
    health = r.int()
    flag_bytes = r.take(2)
    flags = flag_bytes[0] | (flag_bytes[1] << 8)
    if flags >> 14:
        raise ValueError("entity flags 0x%x use undefined bits" % flags)
    material, decal = r.string(), r.string()
    params = r.floats(10)
    fx = r.string()
    bounds = r.floats(6)
    disabled, last_update, changed = r.bool(), r.int(), r.bool()
    model = r.string()
    count = r.int()
    if count < 0:
        raise ValueError("negative event count")
    print("glass", health, "flags 0x%x" % flags, material or "-", decal or "-", fx or "-", model or "-")
    print("params", " ".join("%g" % v for v in params))
    print("bounds", " ".join("%g" % v for v in bounds), int(disabled), last_update, int(changed))
    for _ in range(count):
        kind = r.int()
        if kind not in (2, 3):
            raise ValueError("event type %d" % kind)
        print("event", kind, " ".join("%g" % v for v in r.floats(6)))
    print("scratch", int(r.bool()))
    end_with_trace_models(r)


def main_actors(state_path, strings_path):
    r = open_reader(state_path, strings_path)
    if r.int() != 0:
        raise ValueError("the physics records follow an empty object list")
    p = r.player_physics()
    c = p["current"]
    print("player", g(c["origin"]), g(c["velocity"]), g(c["localOrigin"]), g(c["pushVelocity"]), "%g" % c["stepUp"],
          c["movementType"], "0x%x" % c["movementFlags"], c["movementTime"])
    print("speeds", g([p["walkSpeed"], p["crouchSpeed"], p["maxStepHeight"], p["maxJumpHeight"]]), p["debugLevel"])
    cmd = p["command"]
    print("command", cmd["forward"], cmd["right"], cmd["buttons"], g(p["inputForward"]))
    print("move", p["tickMsec"], "%g" % p["tickSeconds"], "%g" % p["moveSpeed"], int(p["isWalking"]),
          int(p["hasGroundPlane"]), "%g" % p["groundTrace"]["fraction"], p["groundMaterial"] or "-",
          int(p["onLadder"]), g(p["ladderNormal"]), p["waterLevel"], p["waterType"])
    print("actor", "%g" % p["mass"], "0x%x" % p["clipMask"],
          g(p["clipModel"]["bounds"]) if p["clipModel"] else "-")
    m = r.monster_physics()
    c = m["current"]
    print("monster", g(c["origin"]), g(c["velocity"]), int(c["onGround"]), c["atRest"])
    print("walk", "%g" % m["maxStepHeight"], "%g" % m["floorCosineLimit"], g(m["delta"]), int(m["deltaMoveForced"]),
          int(m["flyMove"]), int(m["velocityMove"]), int(m["impactDisabled"]), m["lastMoveResult"],
          m["slideMoveEntity"])
    end_with_trace_models(r)


def main_light(state_path, strings_path):
    r = open_reader(state_path, strings_path)
    objects = r.int()
    for _ in range(objects):
        r.string()
    light = r.render_light()
    print("light", " ".join("%g" % v for v in light["origin"]), "point" if light["flags"][2] else "projected",
          " ".join("%g" % v for v in light["vectors"][0:3]), light["material"] or "-",
          " ".join("%g" % v for v in light["parms"][0:8]))
    prelight = r.bool()
    offset, offset_axis = r.floats(3), r.floats(9)
    broken = r.string()
    level_count, level = r.int(), r.int()
    full = r.floats(3)
    break_when_activated = r.bool()
    per_toggle, count = r.int(), r.int()
    source = r.int()
    if source < 0 or source > objects:
        raise ValueError("sound source light %d outside the object list" % source)
    fade_from, fade_to = r.floats(4), r.floats(4)
    fade_start, fade_end = r.int(), r.int()
    stopped = r.bool()
    print("offset", " ".join("%g" % v for v in offset), " ".join("%g" % v for v in offset_axis), int(prelight))
    print("levels", level, "of", level_count, "colour", " ".join("%g" % v for v in full), "broken", broken or "-",
          "break", int(break_when_activated), "toggle", count, "of", per_toggle, "source", source)
    print("fade", " ".join("%g" % v for v in fade_from), "to", " ".join("%g" % v for v in fade_to), fade_start,
          fade_end, "stopped", int(stopped))
    end_with_trace_models(r)


def main_mover(state_path, strings_path):
    r = open_reader(state_path, strings_path)
    if r.int() != 0:
        raise ValueError("the mover's record follows an empty object list")
    m = r.mover()
    p = m["physics"]
    c = p["current"]
    print("physics", "pusher" if p["isPusher"] else "-", "0x%x" % p["clipMask"], " ".join("%g" % v for v in c["origin"]),
          "linear 0x%x %g %g" % (c["linearExtrapolation"]["type"], c["linearExtrapolation"]["start"],
                                 c["linearExtrapolation"]["duration"]),
          "angular 0x%x %g %g" % (c["angularExtrapolation"]["type"], c["angularExtrapolation"]["start"],
                                  c["angularExtrapolation"]["duration"]))
    for kind, rate in (("linearMove", "dir"), ("angularMove", "rate")):
        s = m[kind]
        print(kind, s["stage"], s["acceleration"], s["movement"], s["deceleration"], " ".join("%g" % v for v in s[rate]))
    print("threads", m["moveThread"], m["rotateThread"])
    print("dest", " ".join("%g" % v for v in m["destPosition"] + m["destAngles"]))
    print("times", "%g" % m["moveSpeed"], m["moveTime"], m["decelTime"], m["accelTime"], int(m["stopRotation"]),
          int(m["useSplineAngles"]), m["lastCommand"], "%g" % m["damage"])
    print("portal", m["areaPortal"], "-" if m["portalState"] is None else m["portalState"])
    print("guitargets", " ".join(str(t) for t in m["guiTargets"]) or "-")
    sp = m["spline"]
    print("spline", "-" if sp is None else "%d %d %d %d %d %d" % (sp["entity"], sp["start"], sp["total"], sp["accel"],
                                                               sp["decel"], sp["turn"]))
    end_with_trace_models(r)


def flat(tree, prefix=""):
    """A record's fields by their paths ("current.time", "pushResults.fraction", ...)."""
    out = {}
    for key, value in tree.items():
        if isinstance(value, dict):
            out.update(flat(value, prefix + key + "."))
        else:
            out[prefix + key] = value
    return out


def main_parametric(state_path, strings_path):
    r = open_reader(state_path, strings_path)
    if r.int() != 0:
        raise ValueError("the mover physics' record follows an empty object list")
    print(json.dumps(flat(r.parametric_own()), sort_keys=True))
    end_with_trace_models(r)


def main_periodic(state_path, strings_path):
    """A rotater's records (the periodic mover's, then its activator) and a bobber's."""
    r = open_reader(state_path, strings_path)
    if r.int() != 0:
        raise ValueError("the periodic movers' records follow an empty object list")
    for kind in ("rotater", "bobber"):
        damage = r.float()
        c = r.parametric()["current"]
        print(kind, "damage %g" % damage, "origin", " ".join("%g" % v for v in c["origin"]),
              "linear 0x%x %g %g" % (c["linearExtrapolation"]["type"], c["linearExtrapolation"]["start"],
                                     c["linearExtrapolation"]["duration"]),
              "angular 0x%x %g %g" % (c["angularExtrapolation"]["type"], c["angularExtrapolation"]["start"],
                                      c["angularExtrapolation"]["duration"]))
        if kind == "rotater":
            print("activatedBy", r.int())
    end_with_trace_models(r)


def main_elevator(state_path, strings_path):
    """An elevator's own record: its state, its floors (position, door and number each), the floors it is at,
    goes to and came from, the controls flag, the return time and floor and the last touch."""
    r = open_reader(state_path, strings_path)
    if r.int() != 0:
        raise ValueError("the elevator's record follows an empty object list")
    state = r.int()
    if not 0 <= state <= 2:
        raise ValueError("elevator state %d" % state)
    floors = count(r, "floor", 3 * 4 + 4 + 4)
    print("elevator state %d floors %d" % (state, floors))
    for _ in range(floors):
        pos, door, number = r.floats(3), r.string(), r.int()
        print("floor %d pos %s door %s" % (number, g(pos), door or "-"))
    current, pending, last = r.int(), r.int(), r.int()
    controls = r.bool()
    return_time, return_floor, touch = r.float(), r.int(), r.int()
    print("current %d pending %d last %d controlsDisabled %d return %g %d touch %d" %
          (current, pending, last, controls, return_time, return_floor, touch))
    end_with_trace_models(r)


def main_influence(state_path, strings_path):
    """An influence target's own record: its light, GUI-entity, speaker and static-model lists of entity
    numbers, the flash times and delay, the flash sounds, the view to switch to, the field-of-view blend, the
    faded and awaiting-restore flags and the saved GUI slots of each GUI entity."""
    r = open_reader(state_path, strings_path)
    if r.int() != 0:
        raise ValueError("the influence target's record follows an empty object list")
    for name in ("lights", "guis", "speakers", "statics"):
        numbers = [r.int() for _ in range(count(r, name, 4))]
        print(name, " ".join(str(n) for n in numbers) or "-")
    flash_in, flash_out, delay = r.float(), r.float(), r.float()
    sound_in, sound_out = r.string(), r.string()
    print("flash %g %g delay %g sounds %s %s" % (flash_in, flash_out, delay, sound_in or "-", sound_out or "-"))
    print("view", r.int())
    start, duration, fov_from, fov_to = r.floats(4)
    print("fov start %g duration %g from %g to %g" % (start, duration, fov_from, fov_to))
    faded, awaiting = r.bool(), r.bool()
    print("faded %d awaiting %d" % (faded, awaiting))
    saved = count(r, "saved GUI", 3 * 4)
    for _ in range(saved * 3):
        r.gui()
    print("savedGuis %d" % saved)
    end_with_trace_models(r)


def binary_mover(r):
    """A binary mover's own record: positions, state, team links, the five unused sound slots, timings,
    activator, team, flags, buddies, its physics, the portal (with its state when there is one), blocked and
    player-only flags and the GUI targets."""
    m = {"pos1": r.floats(3), "pos2": r.floats(3), "state": r.int(), "master": r.int(), "chain": r.int(),
         "sounds": [r.int() for _ in range(5)], "wait": r.float(), "damage": r.float(), "duration": r.int(),
         "accel": r.int(), "decel": r.int(), "activator": r.int(), "stateStart": r.int(), "team": r.string(),
         "enabled": r.bool(), "moveThread": r.int(), "updateStatus": r.int()}
    if not 0 <= m["state"] <= 3:
        raise ValueError("mover state %d" % m["state"])
    m["buddies"] = [r.string() for _ in range(count(r, "buddy", 4))]
    m["physics"] = r.parametric()
    m["portal"] = r.int()
    m["portalState"] = r.int() if m["portal"] != 0 else None
    m["blocked"], m["playerOnly"] = r.bool(), r.bool()
    m["guiTargets"] = [r.int() for _ in range(count(r, "GUI target", 4))]
    return m


def print_binary_mover(m):
    print("binary", " ".join("%g" % v for v in m["pos1"] + m["pos2"]), "state", m["state"], "team", m["team"] or "-",
          "refs", m["master"], m["chain"], "sounds", " ".join(str(v) for v in m["sounds"]))
    print("times wait %g damage %g duration %d accel %d decel %d start %d" %
          (m["wait"], m["damage"], m["duration"], m["accel"], m["decel"], m["stateStart"]))
    print("flags enabled %d thread %d status %d blocked %d playerOnly %d" %
          (m["enabled"], m["moveThread"], m["updateStatus"], m["blocked"], m["playerOnly"]))
    print("buddies", " ".join(m["buddies"]) or "-")
    c = m["physics"]["current"]
    print("physics", " ".join("%g" % v for v in c["origin"]), "linear 0x%x %g %g" %
          (c["linearExtrapolation"]["type"], c["linearExtrapolation"]["start"], c["linearExtrapolation"]["duration"]))
    print("portal", m["portal"], "-" if m["portalState"] is None else m["portalState"])
    print("guitargets", " ".join(str(t) for t in m["guiTargets"]) or "-")


def trigger_line(name, clip):
    if clip is None:
        print(name, "-")
    else:
        print(name, clip["id"], "0x%x" % clip["contents"], " ".join("%g" % v for v in clip["bounds"]))


def main_doors(state_path, strings_path):
    r = open_reader(state_path, strings_path)
    if r.int() != 0:
        raise ValueError("the doors' records follow an empty object list")
    print_binary_mover(binary_mover(r))
    size, crusher, no_touch, closed = r.float(), r.bool(), r.bool(), r.bool()
    buddy, next_sound = r.string(), r.int()
    local_origin, local_axis = r.floats(3), r.floats(9)
    requires, remove_item, sync_lock, axis = r.string(), r.int(), r.string(), r.int()
    if not 0 <= axis <= 2:
        raise ValueError("trigger axis %d" % axis)
    print("door size %g crusher %d noTouch %d areasClosed %d buddy %s sound %d" %
          (size, crusher, no_touch, closed, buddy or "-", next_sound))
    print("local", " ".join("%g" % v for v in local_origin + local_axis))
    print("requires %s remove %d sync %s axis %d" % (requires or "-", remove_item, sync_lock or "-", axis))
    trigger_line("trigger", r.clip_model())
    trigger_line("soundtrigger", r.clip_model())
    print("companion", r.int())
    print_binary_mover(binary_mover(r))
    trigger_line("plat", r.clip_model())
    print("local", " ".join("%g" % v for v in r.floats(3) + r.floats(9)))
    end_with_trace_models(r)


def anim_state(r):
    """One animation channel of an actor: owner, animator entity and thread references, state, blends, flags."""
    owner, entity, thread = r.int(), r.int(), r.int()
    state = r.string() or ""
    blend, last, channel = r.int(), r.int(), r.int()
    idle, disabled = r.bool(), r.bool()
    print("animstate %s %d %d %d idle %d disabled %d refs %d %d %d" %
          (state, blend, last, channel, idle, disabled, owner, entity, thread))


def count(r, what, size):
    n = r.int()
    if n < 0 or n * size > len(r.state) - r.pos:
        raise ValueError("bad %s count %d" % (what, n))
    return n


def main_actor(state_path, strings_path):
    r = open_reader(state_path, strings_path)
    if r.int() != 0:
        raise ValueError("the actor record follows an empty object list")
    team, rank = r.int(), r.int()
    print("team %d rank %d" % (team, rank))
    print("view", g(r.floats(9)))
    enemies = [r.int() for _ in range(count(r, "enemy", 4))]
    print("enemies %d" % len(enemies), " ".join(str(e) for e in enemies))
    print("fov %.6g" % r.float(), "eye", g(r.floats(3)), "model", g(r.floats(3)), "delta", g(r.floats(3)))
    print("pain", r.int(), r.int(), r.int())
    groups = [r.string() or "" for _ in range(count(r, "damage group", 4))]
    print("damage groups " + ",".join(groups))
    scales = r.floats(count(r, "damage scale", 4))
    print("damage scales " + g(scales))
    print("combat bbox %d head %d" % (r.bool(), r.int()))
    copies = []
    for _ in range(count(r, "copy joint", 12)):
        copies.append("%d:%d>%d" % (r.int(), r.int(), r.int()))
    print("copy joints " + " ".join(copies))
    print("joints eyes %d %d sound %d" % (r.int(), r.int(), r.int()))
    ik = r.ik_walk()
    print("ik legs %d" % ik["legs"])
    print("prefix %s pain %s" % (r.string() or "-", r.string() or "-"))
    print("blink", r.int(), r.int(), r.int(), r.int())
    print("thread %d" % r.int())
    print("wait %s" % (r.string() or "-"))
    for _ in range(3):
        anim_state(r)
    print("allow pain %d eye %d" % (r.bool(), r.bool()), "prevent pain", r.int())
    attachments = []
    for _ in range(count(r, "attachment", 8)):
        attachments.append("%d@%d" % (r.int(), r.int()))
    print("attachments " + " ".join(attachments))
    print("final boss %d" % r.bool())
    print("state %s next %s" % (r.string() or "-", r.string() or "-"))
    print("damage cap %d" % r.int())
    end_with_trace_models(r)


MOVE_TYPES = ["DEAD", "ANIM", "SLIDE", "FLY", "STATIC"]
MOVE_COMMANDS = ["NONE", "FACE_ENEMY", "FACE_ENTITY", "TO_ENEMY", "TO_ENEMYHEIGHT", "TO_ENTITY", "OUT_OF_RANGE",
                 "TO_ATTACK_POSITION", "TO_COVER", "TO_POSITION", "TO_POSITION_DIRECT", "SLIDE_TO_POSITION", "WANDER"]
MOVE_STATUSES = 9
TALK_STATES = ["NEVER", "DEAD", "OK", "BUSY"]


def move_state(r, name):
    """A monster's move: type, command and status, then its places, times and speeds, in field order."""
    kind, command, status = r.int(), r.int(), r.int()
    if not 0 <= kind < len(MOVE_TYPES) or not 0 <= command < len(MOVE_COMMANDS) or not 0 <= status < MOVE_STATUSES:
        raise ValueError("move %d %d %d out of range" % (kind, command, status))
    dest, direction = r.floats(3), r.floats(3)
    goal, goal_origin = r.int(), r.floats(3)
    area, start, duration = r.int(), r.int(), r.int()
    speed, rng, wander_yaw = r.floats(3)
    next_wander, block = r.int(), r.int()
    obstacle, last_origin, last_time, anim = r.int(), r.floats(3), r.int(), r.int()
    print("%s %s %s status %d dest %s dir %s goal %d area %d start %d duration %d speed %g range %g" %
          (name, MOVE_TYPES[kind], MOVE_COMMANDS[command], status, g(dest), g(direction), goal, area, start,
           duration, speed, rng))
    print("%s wander %g %d block %d obstacle %d last %s %d anim %d goal origin %s" %
          (name, wander_yaw, next_wander, block, obstacle, g(last_origin), last_time, anim, g(goal_origin)))


VIEW_EFFECTS = ["abysstime", "warp", "envirosuit", "doublevision", "multiplayer", "influencevision", "bloom"]


def view_record(r):
    """A player view: eight blobs, the double-vision and kick ends, the kick, the QVZ flag, six materials, the last
    damage time, three fade colours, the fade rate and end, the shake, the player, an unused view; then each
    full-screen effect's fader and the warp's and bloom's own values. Answers the lines that describe it."""
    lines = []
    for i in range(8):
        mtr = r.string()
        rect = r.floats(4)
        st = r.floats(4)
        finish, start = r.int(), r.int()
        drift = r.float()
        lines.append("blob %d %s rect %s st %s finish %d start %d drift %g" % (i, mtr or "-", g(rect), g(st), finish,
                                                                               start, drift))
    dv, kick = r.int(), r.int()
    lines.append("dv %d kick %d angles %s qvz %d" % (dv, kick, g(r.floats(3)), r.bool()))
    lines.append("materials " + " ".join(r.string() or "-" for _ in range(6)))
    lines.append("lastDamage %g" % r.float())
    fade, fade_to, fade_from = g(r.floats(4)), g(r.floats(4)), g(r.floats(4))
    rate, time = r.float(), r.int()
    lines.append("fade %s to %s from %s rate %g time %d" % (fade, fade_to, fade_from, rate, time))
    shake = g(r.floats(3))
    lines.append("shake %s player %d" % (shake, r.int()))
    view = r.render_view()
    lines.append("view %d" % view["viewId"])
    for name in VIEW_EFFECTS:
        time, state, alpha, msec = r.int(), r.int(), r.float(), r.int()
        line = "fx %s time %d state %d alpha %g fade %d" % (name, time, state, alpha, msec)
        if name == "warp":
            enabled = r.bool()
            line += " enabled %d start %d" % (enabled, r.int())
        elif name == "bloom":
            intensity = r.float()
            line += " intensity %g target %g" % (intensity, r.float())
        lines.append(line)
    return lines


def main_view(state_path, strings_path):
    """A player view's record after an empty object list."""
    r = open_reader(state_path, strings_path)
    if r.int() != 0:
        raise ValueError("the view record follows an empty object list")
    for line in view_record(r):
        print(line)
    end_with_trace_models(r)


def main_combatnode(state_path, strings_path):
    """A combat node: its distance band, the unused cone distance, its height band, the two cone normals, the
    offset of its apex and whether it is off."""
    r = open_reader(state_path, strings_path)
    if r.int() != 0:
        raise ValueError("the combat node record follows an empty object list")
    print("combatnode min %g max %g cone %g height %g %g" % tuple(r.floats(5)))
    print("cone left", g(r.floats(3)), "right", g(r.floats(3)))
    print("offset", g(r.floats(3)), "disabled %d" % r.bool())
    end_with_trace_models(r)


def main_monster(state_path, strings_path):
    r = open_reader(state_path, strings_path)
    if r.int() != 0:
        raise ValueError("the monster record follows an empty object list")
    print("travel 0x%x" % r.int())
    print("move state @%d" % r.pos)
    move_state(r, "move")
    move_state(r, "saved")
    print("kick %g ignore %d blocked %g %d %d" % (r.float(), r.bool(), r.float(), r.int(), r.int()))
    print("yaw", g(r.floats(7)))
    # an embedded object's chain: each class's own record once, the bases first
    p = r.monster_physics()
    print("physics", g(p["current"]["origin"]), "%g" % p["mass"], "0x%x" % p["clipMask"])
    fly = r.floats(4)
    offset = r.int()
    print("fly", g(fly), offset, g(r.floats(7)))
    print("allow move %d hidden %d gravity %d push %d hit %d" % tuple(r.bool() for _ in range(5)))
    print("times", r.int(), r.int(), "melee %g ratio %g" % (r.float(), r.float()))
    at = r.pos
    offsets = [g(r.floats(3)) for _ in range(count(r, "launch offset", 12))]
    print("launch offsets %d" % len(offsets), "@%d" % at)
    print("projectile %s" % (r.string() or "-"), g(r.floats(2)), g(r.floats(3)), g(r.floats(3)), r.int())
    print("attack %s" % (r.string() or "-"))
    chat = r.string()
    chat_times = [r.int() for _ in range(3)]
    talk = r.int()
    if not 0 <= talk < len(TALK_STATES):
        raise ValueError("talk state %d" % talk)
    print("chat %s" % (chat or "-"), *chat_times, "talk %s target %d" % (TALK_STATES[talk], r.int()))
    print("cinematics %d %d" % (r.int(), r.int()), "joint mod %d focus %d" % (r.bool(), r.int()), g(r.floats(3)),
          r.int(), r.int(), r.int())
    print("look", g(r.floats(15)))
    looks = []
    print("look count @%d" % r.pos)
    for _ in range(count(r, "look joint", 16)):
        looks.append("%d:%s" % (r.int(), g(r.floats(3))))
    print("look joints " + " ".join(looks))
    particles = []
    print("particle count @%d" % r.pos)
    for _ in range(count(r, "particle", 12)):
        particles.append("%s@%d:%d" % (r.string() or "-", r.int(), r.int()))
    print("particles " + " ".join(particles))
    print("restart %d bone axis %d" % (r.bool(), r.bool()))
    print("enemy %d" % r.int(), g(r.floats(12)), "flashlight %d" % r.bool())
    print("eye", g(r.floats(6)), g(r.floats(4)), r.int())
    print("joints", *[r.int() for _ in range(5)])
    print("own physics %d" % r.bool())
    emitters = []
    print("emitter count @%d" % r.pos)
    for _ in range(count(r, "emitter", 12)):
        name = r.string()
        if len(name) >= 64:
            raise ValueError("emitter name of %d characters" % len(name))
        emitters.append("%s:%d:%d" % (name, r.int(), r.int()))
    print("emitters " + " ".join(emitters))
    print("harvest %d" % r.int())
    end_with_trace_models(r)


def main_triggers(state_path, strings_path):
    r = open_reader(state_path, strings_path)
    for _ in range(r.int()):
        r.string()
    # each trigger's record starts with the base's: its script function's name
    func = r.string()
    wait, rnd, delay, random_delay = r.floats(4)
    next_time, requires, remove = r.int(), r.string(), r.int()
    flags = [r.bool() for _ in range(4)]
    print("multi", func or "-", g([wait, rnd, delay, random_delay]), next_time, requires or "-", remove,
          "".join(str(int(f)) for f in flags))
    func = r.string()
    floats, next_time, first = r.floats(4), r.int(), r.bool()
    name, partial = r.string(), r.bool()
    print("entityname", func or "-", g(floats), next_time, int(first), name, int(partial))
    func = r.string()
    rnd, wait, on, delay = r.float(), r.float(), r.bool(), r.float()
    print("timer", func or "-", g([rnd, wait]), int(on), g([delay]), r.string() or "-", r.string() or "-")
    func = r.string()
    print("counter", func or "-", r.int(), r.int(), g([r.float()]))
    func = r.string()
    on, delay, next_time = r.bool(), r.float(), r.int()
    print("hurt", func or "-", int(on), g([delay]), next_time)
    func = r.string()
    clip = r.clip_model()
    print("touch", func or "-", "clip" if clip is not None else "none",
          g(clip["bounds"]) if clip is not None else "")
    fade_from, fade_start, fade_end = r.floats(4), r.int(), r.int()
    print("fade", g(fade_from), fade_start, fade_end)
    print("fov", g(r.floats(4)))
    print("tip", g(r.floats(3)))
    end_with_trace_models(r)


FIELD_TYPES = ("uniform", "explosion", "implosion")
FIELD_APPLY = ("force", "velocity", "impulse")


def main_world(state_path, strings_path):
    r = open_reader(state_path, strings_path)
    if r.int() != 0:
        raise ValueError("the world entities' records follow an empty object list")
    print("start stage", r.int())
    print("activator stay_on", int(r.bool()))
    print("breakable count", r.int(), "next", r.int())
    kind, apply = r.int(), r.int()
    if not 0 <= kind < len(FIELD_TYPES) or not 0 <= apply < len(FIELD_APPLY):
        raise ValueError("force field type %d, apply type %d" % (kind, apply))
    magnitude, direction, torque = r.float(), r.floats(3), r.float()
    player_only, monster_only = r.bool(), r.bool()
    clip = r.clip_model()
    print("field", FIELD_TYPES[kind], FIELD_APPLY[apply], "%g" % magnitude, " ".join("%g" % v for v in direction),
          "%g" % torque, int(player_only), int(monster_only),
          "-" if clip is None else "clip %d %s" % (clip["contents"], " ".join("%g" % v for v in clip["bounds"])))
    print("vacuum separator portal", r.int(), "state", r.int())
    print("portal", r.int(), "closed", int(r.bool()))
    print("navigation portals disabled", int(r.bool()))
    print("obstacles disabled", int(r.bool()))
    end_with_trace_models(r)


def main_misc(state_path, strings_path):
    """The records of a static model, an emitter, a projectile shooter, a smoke and a text entity, in that order."""
    r = open_reader(state_path, strings_path)
    if r.int() != 0:
        raise ValueError("the records follow an empty object list")
    spawn_time, active = r.int(), r.bool()
    fade_from, fade_to = r.floats(4), r.floats(4)
    fade_start, fade_end, run_gui = r.int(), r.int(), r.bool()
    print("static spawned", spawn_time, "active", int(active), "fade", " ".join("%g" % v for v in fade_from), "to",
          " ".join("%g" % v for v in fade_to), fade_start, fade_end, "gui", int(run_gui))
    print("emitter stopped", int(r.bool()))
    delay, respawn, speed = r.int(), r.int(), r.float()
    direction, definition = r.floats(3), r.string()
    print("shooter delay", delay, "next", respawn, "speed %g" % speed, "dir", " ".join("%g" % v for v in direction),
          definition or "-")
    smoke_time, smoke, restart = r.int(), r.string(), r.bool()
    print("smoke", smoke or "-", "from", smoke_time, "restart", int(restart))
    text, oriented = r.string(), r.bool()
    print("text", repr(text), "oriented", int(oriented))
    end_with_trace_models(r)


# one target time per entity slot at most
MAX_GENTITIES = 1 << 12


def main_mounted(state_path, strings_path):
    """The records of a radio chatter, phantom objects and a shockwave, in that order."""
    r = open_reader(state_path, strings_path)
    if r.int() != 0:
        raise ValueError("the records follow an empty object list")
    print("chatter time %g" % r.float())
    end_time, throw_time, shake_time = r.int(), r.float(), r.float()
    shake_ang, speed, min_wait, max_wait = r.floats(3), r.float(), r.int(), r.int()
    target, n = r.int(), r.int()
    if not 0 <= n <= MAX_GENTITIES:
        raise ValueError("phantom target count %d" % n)
    times = [r.int() for _ in range(n)]
    spots = [r.floats(3) for _ in range(n)]
    print("phantom end", end_time, "throw %g shake %g" % (throw_time, shake_time), "ang",
          " ".join("%g" % v for v in shake_ang), "speed %g" % speed, "wait", min_wait, max_wait, "target", target)
    for t, p in zip(times, spots):
        print("  throw", t, "at", " ".join("%g" % v for v in p))
    active, start, duration = r.bool(), r.int(), r.int()
    sizes = r.floats(5)
    damaged, damage_size = r.bool(), r.float()
    print("shockwave active", int(active), "start", start, "duration", duration, "sizes",
          " ".join("%g" % v for v in sizes[:3]), "magnitude %g height %g" % (sizes[3], sizes[4]), "damaged",
          int(damaged), "front %g" % damage_size)
    end_with_trace_models(r)


def main_effects(state_path, strings_path):
    """Two beams' records, a liquid's (nothing), a shaking prop's and an earthquake's, in that order."""
    r = open_reader(state_path, strings_path)
    if r.int() != 0:
        raise ValueError("the records follow an empty object list")
    for _ in range(2):
        print("beam target", r.int(), "master", r.int())
    active = r.bool()
    p = r.parametric()
    a = p["current"]["angularExtrapolation"]
    print("shaking active", int(active), "clipmask 0x%x" % p["clipMask"],
          "angular 0x%x %g %g" % (a["type"], a["start"], a["duration"]), "base", " ".join("%g" % v for v in a["base"]),
          "speed", " ".join("%g" % v for v in a["speed"]))
    next_trigger, stop, wait, spread = r.int(), r.int(), r.float(), r.float()
    triggered, oriented, disabled, shake = r.bool(), r.bool(), r.bool(), r.float()
    print("quake next", next_trigger, "stop", stop, "wait %g" % wait, "random %g" % spread, "triggered", int(triggered),
          "oriented", int(oriented), "disabled", int(disabled), "shake %g" % shake)
    end_with_trace_models(r)


CAMERA_MODES = ("scanning", "losing", "sighted", "alarmed")


def main_camera(state_path, strings_path):
    """A security camera's record: its sweep, cone and alert fields, its falling body and its trace model."""
    r = open_reader(state_path, strings_path)
    if r.int() != 0:
        raise ValueError("the record follows an empty object list")
    start_yaw, sweep_angle, model_axis, flip = r.float(), r.float(), r.int(), r.bool()
    scan_dist, scan_fov, sweep_start, sweep_end = r.float(), r.float(), r.float(), r.float()
    negative, sweeping, mode = r.bool(), r.bool(), r.int()
    stop, fov_cos, offset, area = r.float(), r.float(), r.floats(3), r.int()
    if not 0 <= mode < len(CAMERA_MODES):
        raise ValueError("alert mode %d" % mode)
    if not 0 <= model_axis <= 2:
        raise ValueError("model axis %d" % model_axis)
    print("camera yaw %g sweep %g axis %d flip %d" % (start_yaw, sweep_angle, model_axis, int(flip)),
          "scan %g fov %g" % (scan_dist, scan_fov), "from %g to %g" % (sweep_start, sweep_end),
          "negative", int(negative), "sweeping", int(sweeping), CAMERA_MODES[mode], "stopped %g" % stop,
          "cos %.4f" % fov_cos, "offset", " ".join("%g" % v for v in offset), "area", area)
    b = r.rigid_body()
    print("body clipmask 0x%x" % b["clipMask"], "bouncyness %g" % b["bouncyness"],
          "friction", " ".join("%g" % v for v in b["friction"]),
          "clip %d" % b["clipModel"]["contents"] if b["clipModel"] else "clip -")
    trm = r.trace_model()
    print("trace model verts", trm["numVerts"], "bounds", " ".join("%g" % v for v in trm["bounds"]))
    end_with_trace_models(r)


def main(state_path, strings_path):
    r = open_reader(state_path, strings_path)
    classes = [r.string() for _ in range(r.int())]
    print("objects", " ".join(classes))
    print("strings", r.string(), r.string())
    print("dict", r.dict(), r.dict())
    print("winding", len(r.winding()))
    ent = r.render_entity()
    print("entity", ent["model"], ent["entityNumber"], ent["customMaterial"], ent["xray"])
    light = r.render_light()
    print("light", light["lightId"], light["material"])
    view = r.render_view()
    print("view", view["viewId"], view["time"])
    sound = r.ref_sound()
    print("sound", sound["shader"], sound["class"])
    cmd = r.usercmd()
    print("usercmd", cmd["buttons"], cmd["forward"], cmd["angles"][1], cmd["sequence"])
    trace = r.trace()
    print("trace", trace["fraction"], trace["contact"]["material"], trace["contact"]["entityNum"])
    trm = r.trace_model()
    print("tracemodel", trm["numVerts"], trm["numEdges"], trm["numPolys"])
    print("clipmodel", r.bool())
    normal, fast = r.events()
    for event in normal:
        args = event["args"]
        extra = ""
        if event["name"] == "<saveTestAll>" and args[5] is not None:
            extra = " trace %d %s" % (args[5]["entityNum"], args[5].get("materialName", "-"))
        print("event", event["time"], event["name"], event["class"], event["object"], args[1] if args else "-", extra)
    print("fast", len(fast), " ".join(e["name"] for e in fast))
    # at close: the trace-model cache, then each object's state
    print("tracemodels", r.int())
    for name in classes:
        if name == "NamedNode":
            print("node", r.int(), r.int(), r.string())
        elif name in ENTITY_CLASSES:
            e = r.entity()
            print("entity", e["entityNumber"], e["name"] or "-", "flags 0x%x" % e["flags"], "group", e["timeGroup"],
                  "physics", e["defaultPhysics"]["self"], " ".join("%g" % v for v in e["defaultPhysics"]["origin"]))
    if r.pos != len(r.state):
        raise ValueError("state file: %d bytes left" % (len(r.state) - r.pos))
    if r.used != set(r.entries):
        raise ValueError("string file: entries never referenced")
    print("end")


# ---- the weapon's own record ---------------------------------------------------------

def weapon_record(r):
    """The weapon's own record, in its save order."""
    w = {"status": r.int(), "thread": r.int(), "state": r.string(), "idealState": r.string(),
         "blendFrames": r.int(), "animDoneTime": r.int(), "linked": r.bool(),
         "owner": r.int(), "worldModel": r.int()}
    w["hide"] = [r.int(), r.float(), r.int(), r.float(), r.float(), r.float(), r.bool(), r.bool()]
    w["berserk"] = r.int()
    w["views"] = [r.floats(3), r.floats(9), r.floats(3), r.floats(9), r.floats(3), r.floats(9), r.floats(3)]
    w.update({"def": r.string(), "meleeDistance": r.float(), "meleeDef": r.string(), "brassDelay": r.int(),
              "icon": r.string(), "pdaIcon": r.string(), "displayName": r.string(), "description": r.string()})
    w["lights"] = [(r.int(), r.render_light()) for _ in range(3)]
    w.update({"flashColor": r.floats(3), "flashEnd": r.int(), "flashTime": r.int(), "lightOn": r.bool(),
              "silentFire": r.bool()})
    w["kick"] = [r.int(), r.int(), r.int(), r.floats(3), r.floats(3)]
    w.update({"ammoType": r.int(), "ammoRequired": r.int(), "clipSize": r.int(), "clip": r.int(),
              "lowAmmo": r.int(), "powerAmmo": r.bool()})
    if r.int() != 0:
        raise ValueError("the reserved weapon integer is not 0")
    w["zoomFov"] = r.int()
    w["joints"] = [r.int() for _ in range(8)]
    w.update({"bloodSplat": r.bool(), "hum": r.string(), "smoke": r.string(), "smokeStart": r.int(),
              "continuousSmoke": r.bool(), "strikeSmoke": r.string(), "strikeStart": r.int(),
              "strikePos": r.floats(3), "strikeAxis": r.floats(9), "nextStrike": r.int()})
    w.update({"nozzleFx": r.bool(), "nozzleFade": r.int(), "lastAttack": r.int(), "glow": (r.int(), r.render_light()),
              "glowColor": r.floats(3), "glowMaterial": r.string(), "glowRadius": r.float()})
    w["offsets"] = [r.int(), r.float(), r.float(), r.float(), r.float()]
    w.update({"allowDrop": r.bool(), "projectile": r.int(), "grabberState": r.int(), "smokeJoint": r.int()})
    particles = []
    for _ in range(r.int()):
        p = {"name": r.string(), "particle": r.string(), "active": r.bool(), "start": r.int(), "joint": r.int(),
             "smoke": r.bool()}
        if not p["smoke"]:
            p["emitter"] = r.int()
        particles.append(p)
    w["particles"] = particles
    w["lightRecords"] = [{"name": r.string(), "active": r.bool(), "start": r.int(), "joint": r.int(),
                          "handle": r.int(), "light": r.render_light()} for _ in range(r.int())]
    return w


def main_weapon(state_path, strings_path):
    r = open_reader(state_path, strings_path)
    if r.int() != 0:
        raise ValueError("the weapon's record follows an empty object list")
    w = weapon_record(r)
    print("weapon", w["status"], w["state"] or "-", w["idealState"] or "-", int(w["linked"]), w["worldModel"],
          "def", w["def"] or "-")
    print("clip", w["ammoType"], w["ammoRequired"], w["clipSize"], w["clip"], w["lowAmmo"], w["zoomFov"])
    print("lights", " ".join(str(h) for h, _ in w["lights"]), w["glow"][0], int(w["lightOn"]))
    for p in w["particles"]:
        print("particle", p["name"], p["particle"] or "-", int(p["active"]), p["start"], p["joint"], int(p["smoke"]))
    for light in w["lightRecords"]:
        print("light", light["name"], int(light["active"]), light["start"], light["joint"], light["handle"])
    end_with_trace_models(r)


def inventory_record(r):
    """A player's inventory: limits and armour, the ammunition, clips and power-up ends, the carried items, the
    PDA menu state, PDAs, security items, videos and e-mails, pickup notices, objectives, level triggers, the HUD
    flashes and the 16 ammunition recharges."""
    v = {}
    for name in ("maxHealth", "weaponMask", "powerupMask", "armor", "maxArmor", "spareTime", "depleteArmor"):
        v[name] = r.int()
    v["depleteRate"] = r.float()
    v["depleteAmount"], v["nextDepleteTime"] = r.int(), r.int()
    v["ammo"] = [r.int() for _ in range(16)]
    v["clip"] = [r.int() for _ in range(32)]
    v["powerupEnd"] = [r.int() for _ in range(8)]
    v["items"] = [r.dict() for _ in range(inventory_count(r, "item"))]
    v["pdasViewed"] = [r.int() for _ in range(4)]
    v["sel"] = [r.int() for _ in range(4)]
    v["pdaOpened"] = r.bool()
    for name in ("pdas", "securityItems", "videos", "emails"):
        v[name] = [r.string() for _ in range(inventory_count(r, name))]
    v["pickupNotice"] = [r.int() for _ in range(3)]
    v["pickupNames"] = [r.string() for _ in range(inventory_count(r, "pickup name"))]
    v["objectives"] = [(r.string(), r.string(), r.string()) for _ in range(inventory_count(r, "objective"))]
    v["levelTriggers"] = [(r.string(), r.string()) for _ in range(inventory_count(r, "level trigger"))]
    v["flashes"] = [r.bool() for _ in range(3)]
    v["lastWeaponNotice"] = r.int()
    v["recharge"] = []
    for _ in range(16):
        interval, last, name = r.int(), r.int(), r.string()
        if name is not None and len(name) > 127:
            raise ValueError("ammo recharge name of %d characters" % len(name))
        v["recharge"].append((interval, last, name))
    return v


def inventory_count(r, what):
    n = r.int()
    if n < 0 or n * 4 > len(r.state) - r.pos:
        raise ValueError("bad %s count %d" % (what, n))
    return n


def main_inventory(state_path, strings_path):
    r = open_reader(state_path, strings_path)
    if r.int() != 0:
        raise ValueError("the inventory record follows an empty object list")
    v = inventory_record(r)
    print("limits health %d armor %d/%d weapons %#x powerups %#x" % (v["maxHealth"], v["armor"], v["maxArmor"],
                                                                     v["weaponMask"], v["powerupMask"]))
    print("ammo", " ".join("%d" % a for a in v["ammo"]))
    print("clip", " ".join("%d" % c for c in v["clip"]))
    print("items", ";".join(",".join("%s=%s" % kv for kv in sorted(item)) for item in v["items"]))
    for name in ("pdas", "securityItems", "videos", "emails", "pickupNames"):
        print(name, ",".join(x or "" for x in v[name]))
    print("objectives", ";".join("%s|%s|%s" % (m or "", t or "", ti or "") for m, t, ti in v["objectives"]))
    print("levelTriggers", ";".join("%s>%s" % (lv, tr) for lv, tr in v["levelTriggers"]))
    print("recharge", ";".join("%s:%d" % (n, i) for i, _, n in v["recharge"] if n))
    end_with_trace_models(r)


# ---- the player's own record ----------------------------------------------------------

NAMED_WEAPONS = ("weapon_zevuriro", "weapon_pda", "weapon_fists", "weapon_flashlight", "weapon_chainsaw",
                 "weapon_vitalstone_passive", "weapon_vitalstone_active1", "weapon_vitalstone_active2",
                 "weapon_vitalstone_active3")


def interpolation(r):
    """A timed blend: start time and duration as floats, then the start and end values."""
    return r.floats(4)


def slot(r, what, low=-1):
    n = r.int()
    if n < low or n > 31:
        raise ValueError("%s slot %d outside %d..31" % (what, n, low))
    return n


def achievements(r):
    """The achievement manager: its owner, the 66 counters, the last kill time, a reserved integer, the damage flag
    and the abyss-time kills."""
    return {"owner": r.int(), "counts": [r.int() for _ in range(66)], "lastKillTime": r.int(), "reserved": r.int(),
            "damaged": r.bool(), "abyssTimeKills": r.int()}


def player_record(r):
    """The player's own record in its save order; the view, inventory and physics through their own readers."""
    p = {"usercmd": r.usercmd(), "view": view_record(r), "noclip": r.bool(), "god": r.bool(),
         "angles": [r.floats(3) for _ in range(3)], "buttons": [r.int() for _ in range(6)], "unused": r.int()}
    if p["unused"] != 0:
        raise ValueError("the unused reference is %d" % p["unused"])
    p["inventory"] = inventory_record(r)
    p["weapon"] = r.int()
    p["quickSlots"] = [slot(r, "quick") for _ in range(4)]
    p["named"] = [(name, slot(r, name)) for name in NAMED_WEAPONS]
    p["clearedFlag"] = r.bool()
    p["powerupHud"] = [r.int() for _ in range(3)]
    p["heart"] = [r.int(), interpolation(r), [r.int() for _ in range(4)]]
    p["health"] = [r.bool(), r.int(), r.float(), r.float(), r.int(), r.bool(), r.int(), r.bool()]
    p["hiddenWeapon"], p["runeProjectile"] = r.bool(), r.int()
    p["spectate"] = [r.int(), r.bool(), r.bool(), r.bool(), r.int(), r.bool(), r.bool(), r.bool(), r.bool()]
    p["respawn"] = [r.int() for _ in range(6)]
    p["firstPerson"] = (r.floats(3), r.floats(9))
    p["joints"] = [r.int() for _ in range(3)]
    p["physics"] = r.player_physics()
    p["locations"] = [(r.int(), r.floats(3)) for _ in range(count(r, "navigation location", 16))]
    p["bob"] = [r.int(), r.float(), r.float(), r.int(), r.float()]
    p["stepUp"] = (r.int(), r.float())
    p["legs"] = [r.float(), r.float(), r.bool(), r.float()]
    p["viewBob"] = (r.floats(3), r.floats(3))
    p["landing"] = (r.int(), r.int())
    p["weapons"] = [slot(r, "current"), slot(r, "ideal"), slot(r, "previous"), r.int()]
    p["weaponEnabled"] = r.bool()
    p["skin"] = (r.int(), r.string(), r.string())
    p["projectiles"] = (r.int(), r.int())
    p["air"] = (r.bool(), r.int(), r.int())
    p["death"] = (r.bool(), r.bool(), r.floats(3))
    p["zoomFov"], p["centerView"] = interpolation(r), interpolation(r)
    p["fov"] = (r.bool(), r.float())
    p["influence"] = (r.int(), r.float(), r.int(), r.string(), r.string())
    p["privateCamera"] = r.int()
    p["loggedViewAngles"] = [r.floats(3) for _ in range(64)]
    p["loggedAccel"] = [(r.int(), r.floats(3)) for _ in range(16)]
    p["currentAccel"] = r.int()
    p["focus"] = [r.int(), r.int(), r.int(), r.int(), r.int(), r.gui()]
    p["mouse"] = (r.int(), r.int())
    p["tips"] = (r.bool(), r.bool())
    p["lastDamage"] = (r.int(), r.floats(3), r.int())
    p["smoothed"] = (r.int(), r.bool(), r.floats(3), r.floats(3))
    p["spawning"] = (r.bool(), r.bool(), r.int(), r.int())
    p["stamina"] = r.float()
    toggles = []
    for _ in range(count(r, "weapon toggle", 8)):
        name = r.string()
        if not name or len(name) > 63:
            raise ValueError("weapon toggle name %r" % name)
        toggles.append((name, [slot(r, name, 0) for _ in range(count(r, "toggle slot", 4))]))
    p["toggles"] = toggles
    p["mounted"], p["enviroLight"] = r.int(), r.int()
    p["recharge"] = (r.bool(), r.int(), r.int(), r.float(), r.bool(), r.float(), r.float())
    p["flashlight"], p["flashlightState"] = r.int(), r.int()
    p["achievements"] = achievements(r)
    p["played"] = (r.int(), r.int())
    flags = [r.bool() for _ in range(400)]
    if any(flags):
        raise ValueError("a flag of the cleared tables is set")
    return p


def main_player(state_path, strings_path):
    """A player's own record after an empty object list."""
    r = open_reader(state_path, strings_path)
    if r.int() != 0:
        raise ValueError("the player's record follows an empty object list")
    p = player_record(r)
    cmd = p["usercmd"]
    print("usercmd", cmd["buttons"], cmd["forward"], cmd["right"], " ".join("%d" % a for a in cmd["angles"]),
          cmd["impulse"], cmd["sequence"])
    print("view", p["view"][-8])
    print("flags noclip %d god %d" % (p["noclip"], p["god"]))
    print("angles", " ".join(g(a) for a in p["angles"]))
    print("buttons", " ".join("%d" % b for b in p["buttons"]))
    v = p["inventory"]
    print("inventory health %d armor %d weapons %#x" % (v["maxHealth"], v["armor"], v["weaponMask"]))
    print("weapon", p["weapon"], "quick", " ".join("%d" % q for q in p["quickSlots"]))
    print("named", " ".join("%s=%d" % n for n in p["named"] if n[1] >= 0))
    print("heart", p["heart"][0], g(p["heart"][1]))
    print("stamina %g pool %g" % (p["health"][2], p["health"][3]))
    print("joints", " ".join("%d" % j for j in p["joints"]))
    c = p["physics"]["current"]
    print("physics", g(c["origin"]), g(c["velocity"]), c["movementType"])
    print("locations", " ".join("%d@%s" % (a, g(pos)) for a, pos in p["locations"]))
    print("bob", p["bob"][0], "%g" % p["bob"][1], p["bob"][3])
    print("weapons", " ".join("%d" % w for w in p["weapons"]), "enabled %d" % p["weaponEnabled"])
    print("zoom", g(p["zoomFov"]), "center", g(p["centerView"]))
    print("accel", p["currentAccel"])
    print("pm_stamina %g" % p["stamina"])
    print("toggles", " ".join("%s:%s" % (n, ",".join("%d" % s for s in slots)) for n, slots in p["toggles"]))
    print("recharge", int(p["recharge"][0]), p["recharge"][2], "damage scale %g" % p["recharge"][3])
    print("flashlight", p["flashlight"], p["flashlightState"])
    print("achievements owner %d" % p["achievements"]["owner"])
    print("played", p["played"][0], p["played"][1])
    end_with_trace_models(r)


def main_harvest(state_path, strings_path):
    """A harvestable's own record with its trigger, then the harvestable body's reference to it."""
    r = open_reader(state_path, strings_path)
    if r.int() != 0:
        raise ValueError("the records follow an empty object list")
    size, trigger = r.float(), r.clip_model()
    give, remove, given = r.float(), r.float(), r.bool()
    player, start, follow, fx, orient, parent = r.int(), r.int(), r.bool(), r.int(), r.string(), r.int()
    print("harvestable size %g" % size, "give %g remove %g given %d" % (give, remove, int(given)), "player", player,
          "start", start, "follow", int(follow), "fx", fx, "orient", orient or "-", "parent", parent)
    if trigger is None:
        print("trigger none")
    else:
        print("trigger id", trigger["id"], "contents 0x%x" % trigger["contents"],
              "bounds", g(trigger["bounds"]), "linked", int(trigger["linked"]))
    print("harvest body", r.int())
    end_with_trace_models(r)


if __name__ == "__main__":
    try:
        if sys.argv[1] == "--figure":
            figure_main(sys.argv[2], sys.argv[3])
        elif sys.argv[1] == "--af":
            af_main(sys.argv[2], sys.argv[3])
        elif sys.argv[1] == "--animator":
            main_animator(sys.argv[2], sys.argv[3])
        elif sys.argv[1] == "--ik":
            main_ik(sys.argv[2], sys.argv[3])
        elif sys.argv[1] == "--items":
            main_items(sys.argv[2], sys.argv[3])
        elif sys.argv[1] == "--objectives":
            main_objectives(sys.argv[2], sys.argv[3])
        elif sys.argv[1] == "--weapon":
            main_weapon(sys.argv[2], sys.argv[3])
        elif sys.argv[1] == "--moveables":
            main_moveables(sys.argv[2], sys.argv[3])
        elif sys.argv[1] == "--glass":
            main_glass(sys.argv[2], sys.argv[3])
        elif sys.argv[1] == "--actors":
            main_actors(sys.argv[2], sys.argv[3])
        elif sys.argv[1] == "--light":
            main_light(sys.argv[2], sys.argv[3])
        elif sys.argv[1] == "--mover":
            main_mover(sys.argv[2], sys.argv[3])
        elif sys.argv[1] == "--parametric":
            main_parametric(sys.argv[2], sys.argv[3])
        elif sys.argv[1] == "--doors":
            main_doors(sys.argv[2], sys.argv[3])
        elif sys.argv[1] == "--periodic":
            main_periodic(sys.argv[2], sys.argv[3])
        elif sys.argv[1] == "--influence":
            main_influence(sys.argv[2], sys.argv[3])
        elif sys.argv[1] == "--elevator":
            main_elevator(sys.argv[2], sys.argv[3])
        elif sys.argv[1] == "--actor":
            main_actor(sys.argv[2], sys.argv[3])
        elif sys.argv[1] == "--monster":
            main_monster(sys.argv[2], sys.argv[3])
        elif sys.argv[1] == "--triggers":
            main_triggers(sys.argv[2], sys.argv[3])
        elif sys.argv[1] == "--world":
            main_world(sys.argv[2], sys.argv[3])
        elif sys.argv[1] == "--combatnode":
            main_combatnode(sys.argv[2], sys.argv[3])
        elif sys.argv[1] == "--misc":
            main_misc(sys.argv[2], sys.argv[3])
        elif sys.argv[1] == "--mounted":
            main_mounted(sys.argv[2], sys.argv[3])
        elif sys.argv[1] == "--effects":
            main_effects(sys.argv[2], sys.argv[3])
        elif sys.argv[1] == "--camera":
            main_camera(sys.argv[2], sys.argv[3])
        elif sys.argv[1] == "--view":
            main_view(sys.argv[2], sys.argv[3])
        elif sys.argv[1] == "--inventory":
            main_inventory(sys.argv[2], sys.argv[3])
        elif sys.argv[1] == "--player":
            main_player(sys.argv[2], sys.argv[3])
        elif sys.argv[1] == "--harvest":
            main_harvest(sys.argv[2], sys.argv[3])
        else:
            main(sys.argv[1], sys.argv[2])
    except (ValueError, KeyError, IndexError) as e:
        print("error:", e)
        sys.exit(1)
