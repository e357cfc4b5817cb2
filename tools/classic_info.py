#!/usr/bin/env python3
"""Writes the classic game's object tables: classic/info.cpp (states, kinds, sprite names) and the
generated block of classic/info.h (sprite, state-anchor and kind numbers).

The rows are authored here, block by block; the anchors the game code and saved data rely on are
asserted, so a slip in one block cannot shift the rows after it. Run from the repository root:
    python3 tools/classic_info.py
"""

import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FU = 65536  # one map unit

SPRITES = """TROO SHTG PUNG PISG PISF SHTF SHT2 CHGG CHGF MISG MISF SAWG PLSG PLSF QVZG QVZF BLUD PUFF BAL1 BAL2
PLSS PLSE MISL QVS1 QVE1 QVE2 TFOG IFOG PLAY POSS SPOS VILE FIRE FATB FBXP SKEL MANF FATT CPOS SARG HEAD BAL7
BOSS BOS2 SKUL SPID BSPI APLS APBX CYBR PAIN SSWV KOBL BBRN BOSF ARM1 ARM2 BAR1 BEXP FCAN BON1 BON2 BKEY RKEY
YKEY BSKU RSKU YSKU STIM MEDI SOUL PINV PSTR PINS MEGA SUIT PMAP PVIS CLIP AMMO ROCK BROK CELL CELP SHEL SBOX
BPAK QVUG MGUN CSAW LAUN PLAS SHOT SGN2 COLU SMT2 GOR1 POL2 POL5 POL4 POL3 POL1 POL6 GOR2 GOR3 GOR4 GOR5 SMIT
COL1 COL2 COL3 COL4 CAND CBRA COL6 TRE1 TRE2 ELEC CEYE FSKU COL5 TBLU TGRN TRED SMBT SMGT SMRT HDB1 HDB2 HDB3
HDB4 HDB5 HDB6 POB1 POB2 BRS1 TLMP TLP2""".split()
assert len(SPRITES) == 138 and len(set(SPRITES)) == 138

SOUNDS = """none pistol shotgn sgcock dshtgn dbopn dbcls dbload plasma qvz sawup sawidl sawful sawhit rlaunc rxplod
firsht firxpl pstart pstop doropn dorcls stnmov swtchn swtchx plpain dmpain popain vipain mnpain pepain slop itemup
wpnup oof telept posit1 posit2 posit3 bgsit1 bgsit2 sgtsit cacsit brssit cybsit spisit bspsit kntsit vilsit mansit
pesit sklatk sgtatk skepch vilatk claw skeswg pldeth pdiehi podth1 podth2 podth3 bgdth1 bgdth2 sgtdth cacdth skldth
brsdth cybdth spidth bspdth vildth kntdth pedth skedth posact bgact dmact bspact bspwlk vilact noway barexp punch
hoof metal chgun tink bdopn bdcls itmbk flame flamst getpow bospit boscub bossit bospn bosdth manatk mandth sssit
ssdth koblpn kobldt skeact skesit skeatk radio""".split()
assert len(SOUNDS) == 109


def sound(name):
    return SOUNDS.index(name) if name else 0


# ---- states -------------------------------------------------------------------------------------

states = []  # [sprite, frame, tics, action, next]; next is an int, a label or None (the row after)
labels = {}


def row(label, sprite, frame, tics, action=None, nxt=None):
    """frame is a letter, '*' after it for full bright."""
    if label:
        assert label not in labels, label
        labels[label] = len(states)
    bright = frame.endswith("*")
    f = ord(frame[0]) - ord("A")
    states.append([SPRITES.index(sprite), f | (0x8000 if bright else 0), tics, action, nxt])


def seq(label, sprite, frames, tics, action=None, nxt=None):
    """A run of rows over the given frame letters (each optionally followed by '*'), one row each, the
    last going to nxt."""
    letters = re.findall(r"[A-Z\[\\\]^_`][*]?", frames)
    for i, fr in enumerate(letters):
        act = action(i) if callable(action) else action
        row(label if i == 0 else None, sprite, fr, tics, act, nxt if i == len(letters) - 1 else None)


def at(label, number):
    assert labels[label] == number, (label, labels[label], number)


def here(number):
    assert len(states) == number, (len(states), number)


row("null", "TROO", "A", -1, None, 0)

# weapons: rows 1 to 89, as the weapon code names them
W = [
    ("SHTG", "E", 0, "A_Light0", 0),
    ("PUNG", "A", 1, "A_WeaponReady", 2), ("PUNG", "A", 1, "A_Lower", 3), ("PUNG", "A", 1, "A_Raise", 4),
    ("PUNG", "B", 4, None, 6), ("PUNG", "C", 4, "A_Punch", 7), ("PUNG", "D", 5, None, 8),
    ("PUNG", "C", 4, None, 9), ("PUNG", "B", 5, "A_ReFire", 2),
    ("PISG", "A", 1, "A_WeaponReady", 10), ("PISG", "A", 1, "A_Lower", 11), ("PISG", "A", 1, "A_Raise", 12),
    ("PISG", "A", 4, None, 14), ("PISG", "B", 6, "A_FirePistol", 15), ("PISG", "C", 4, None, 16),
    ("PISG", "B", 5, "A_ReFire", 10), ("PISF", "A*", 7, "A_Light1", 1),
    ("SHTG", "A", 1, "A_WeaponReady", 18), ("SHTG", "A", 1, "A_Lower", 19), ("SHTG", "A", 1, "A_Raise", 20),
    ("SHTG", "A", 3, None, 22), ("SHTG", "A", 7, "A_FireShotgun", 23), ("SHTG", "B", 5, None, 24),
    ("SHTG", "C", 5, None, 25), ("SHTG", "D", 4, None, 26), ("SHTG", "C", 5, None, 27),
    ("SHTG", "B", 5, None, 28), ("SHTG", "A", 3, None, 29), ("SHTG", "A", 7, "A_ReFire", 18),
    ("SHTF", "A*", 4, "A_Light1", 31), ("SHTF", "B*", 3, "A_Light2", 1),
    ("SHT2", "A", 1, "A_WeaponReady", 32), ("SHT2", "A", 1, "A_Lower", 33), ("SHT2", "A", 1, "A_Raise", 34),
    ("SHT2", "A", 3, None, 36), ("SHT2", "A", 7, "A_FireShotgun2", 37), ("SHT2", "B", 7, None, 38),
    ("SHT2", "C", 7, "A_CheckReload", 39), ("SHT2", "D", 7, "A_OpenShotgun2", 40), ("SHT2", "E", 7, None, 41),
    ("SHT2", "F", 7, "A_LoadShotgun2", 42), ("SHT2", "G", 6, None, 43), ("SHT2", "H", 6, "A_CloseShotgun2", 44),
    ("SHT2", "A", 5, "A_ReFire", 32), ("SHT2", "B", 7, None, 46), ("SHT2", "A", 3, None, 33),
    ("SHT2", "I*", 5, "A_Light1", 48), ("SHT2", "J*", 4, "A_Light2", 1),
    ("CHGG", "A", 1, "A_WeaponReady", 49), ("CHGG", "A", 1, "A_Lower", 50), ("CHGG", "A", 1, "A_Raise", 51),
    ("CHGG", "A", 4, "A_FireCGun", 53), ("CHGG", "B", 4, "A_FireCGun", 54), ("CHGG", "B", 0, "A_ReFire", 49),
    ("CHGF", "A*", 5, "A_Light1", 1), ("CHGF", "B*", 5, "A_Light2", 1),
    ("MISG", "A", 1, "A_WeaponReady", 57), ("MISG", "A", 1, "A_Lower", 58), ("MISG", "A", 1, "A_Raise", 59),
    ("MISG", "B", 8, "A_GunFlash", 61), ("MISG", "B", 12, "A_FireMissile", 62), ("MISG", "B", 0, "A_ReFire", 57),
    ("MISF", "A*", 3, "A_Light1", 64), ("MISF", "B*", 4, None, 65), ("MISF", "C*", 4, "A_Light2", 66),
    ("MISF", "D*", 4, "A_Light2", 1),
    ("SAWG", "C", 4, "A_WeaponReady", 68), ("SAWG", "D", 4, "A_WeaponReady", 67), ("SAWG", "C", 1, "A_Lower", 69),
    ("SAWG", "C", 1, "A_Raise", 70), ("SAWG", "A", 4, "A_Saw", 72), ("SAWG", "B", 4, "A_Saw", 73),
    ("SAWG", "B", 0, "A_ReFire", 67),
    ("PLSG", "A", 1, "A_WeaponReady", 74), ("PLSG", "A", 1, "A_Lower", 75), ("PLSG", "A", 1, "A_Raise", 76),
    ("PLSG", "A", 3, "A_FirePlasma", 78), ("PLSG", "B", 20, "A_ReFire", 74),
    ("PLSF", "A*", 4, "A_Light1", 1), ("PLSF", "B*", 4, "A_Light1", 1),
    ("QVZG", "A", 1, "A_WeaponReady", 81), ("QVZG", "A", 1, "A_Lower", 82), ("QVZG", "A", 1, "A_Raise", 83),
    ("QVZG", "A", 20, "A_QVZsound", 85), ("QVZG", "B", 10, "A_GunFlash", 86), ("QVZG", "B", 10, "A_FireQVZ", 87),
    ("QVZG", "B", 20, "A_ReFire", 81), ("QVZF", "A*", 11, "A_Light1", 89), ("QVZF", "B*", 6, "A_Light2", 1),
]
for spr, fr, tics, act, nxt in W:
    row(None, spr, fr, tics, act, nxt)
here(90)

# blood, puffs, missiles and their explosions, fog: rows 90 to 148
seq("blood", "BLUD", "CBA", 8, None, 0)
seq("puff", "PUFF", "A*BCD", 4, None, 0)
at("puff", 93)
seq("impball", "BAL1", "A*B*", 4, None, "impball")
seq("impballx", "BAL1", "C*D*E*", 6, None, 0)
seq("floaterball", "BAL2", "A*B*", 4, None, "floaterball")
seq("floaterballx", "BAL2", "C*D*E*", 6, None, 0)
seq("plasma", "PLSS", "A*B*", 6, None, "plasma")
seq("plasmax", "PLSE", "A*B*C*D*E*", 4, None, 0)
row("rocket", "MISL", "A*", 1, None, "rocket")
row("rocketx", "MISL", "B*", 8, "A_Explode")
seq(None, "MISL", "C*D*", 6, None, 0)
seq("qvzshot", "QVS1", "A*B*", 4, None, "qvzshot")
seq("qvzshotx", "QVE1", "A*B*", 8)
row(None, "QVE1", "C*", 8, "A_QVZSpray")
seq(None, "QVE1", "D*E*F*", 8, None, 0)
seq("qvzflash", "QVE2", "A*B*C*D*", 8, None, 0)
seq("telefog", "TFOG", "A*B*A*B*C*D*E*F*G*H*I*J*", 6, None, 0)
seq("itemfog", "IFOG", "A*B*A*B*C*D*E*", 6, None, 0)
here(149)

# the player: rows 149 to 173
row("play", "PLAY", "A", -1, None, 0)
seq("playrun", "PLAY", "ABCD", 4, None, "playrun")
row("playatk", "PLAY", "E", 12, None, "play")
row(None, "PLAY", "F*", 6, None, "playatk")
row("playpain", "PLAY", "G", 4)
row(None, "PLAY", "G", 4, "A_Pain", "play")
seq("playdie", "PLAY", "HIJKLMN", 10, {1: "A_PlayerScream", 2: "A_Fall"}.get, None)
states[-1][2], states[-1][4] = -1, 0
seq("playxdie", "PLAY", "OPQRSTUVW", 5, {1: "A_XScream", 2: "A_Fall"}.get, None)
states[-1][2], states[-1][4] = -1, 0
here(174)


def monster(name, spr, stand, run, attacks, pain, die, xdie=None, raise_=None):
    """Blocks of one monster in the usual order. stand/run/pain: (frames, tics, action); attacks: list of
    (label, [(frame, tics, action)], next label offset or 'run'); die/xdie: [(frame, tics, action)], the last
    lasting for ever; raise_: frames back to running."""
    fr, t, a = stand
    seq(name + "stand", spr, fr, t, a, name + "stand")
    fr, t, a = run
    seq(name + "run", spr, fr, t, a, name + "run")
    for label, rows, back in attacks:
        for i, (f, ti, act) in enumerate(rows):
            last = i == len(rows) - 1
            row(name + label if i == 0 else None, spr, f, ti, act, back if last else None)
    if pain:
        fr, t, a = pain
        letters = re.findall(r"[A-Z][*]?", fr)
        for i, f in enumerate(letters):
            last = i == len(letters) - 1
            row(name + "pain" if i == 0 else None, spr, f, t, a if last else None, name + "run" if last else None)
    for block, rows in (("die", die), ("xdie", xdie)):
        if not rows:
            continue
        for i, (f, ti, act) in enumerate(rows):
            last = i == len(rows) - 1
            row(name + block if i == 0 else None, spr, f, ti, act, 0 if last else None)
    if raise_:
        fr, t = raise_
        seq(name + "raise", spr, fr, t, None, name + "run")


def deaths(frames, tics, actions):
    letters = re.findall(r"[A-Z][*]?", frames)
    rows = [(f, tics, actions.get(i)) for i, f in enumerate(letters)]
    f, _, a = rows[-1]
    rows[-1] = (f, -1, a)
    return rows


def zombie(name, spr, atk):
    monster(name, spr, ("AB", 10, "A_Look"), ("AABBCCDD", 4, "A_Chase"),
            [("atk", [("E", 10, "A_FaceTarget"), ("F", 8, atk), ("E", 8, None)], name + "run")],
            ("GG", 3, "A_Pain"),
            deaths("HIJKL", 5, {1: "A_Scream", 2: "A_Fall"}),
            deaths("MNOPQRSTU", 5, {1: "A_XScream", 2: "A_Fall"}))


# monsters and their missiles: rows 174 to 801
zombie("poss", "POSS", "A_PosAttack")
seq("possraise", "POSS", "KJIH", 5, None, "possrun")
at("possstand", 174); at("possrun", 176); at("possatk", 184); at("posspain", 187); at("possdie", 189)
at("possxdie", 194); at("possraise", 203)
monster("spos", "SPOS", ("AB", 10, "A_Look"), ("AABBCCDD", 3, "A_Chase"),
        [("atk", [("E", 10, "A_FaceTarget"), ("F*", 10, "A_SPosAttack"), ("E", 10, None)], "sposrun")],
        ("GG", 3, "A_Pain"), deaths("HIJKL", 5, {1: "A_Scream", 2: "A_Fall"}),
        deaths("MNOPQRSTU", 5, {1: "A_XScream", 2: "A_Fall"}), ("LKJIH", 5))
here(241)
monster("vile", "VILE", ("AB", 10, "A_Look"), ("AABBCCDDEEFF", 2, "A_VileChase"),
        [("atk", [("G*", 0, "A_VileStart"), ("G*", 10, "A_FaceTarget"), ("H*", 8, "A_VileTarget")]
          + [(f + "*", 8, "A_FaceTarget") for f in "IJKLMN"] + [("O*", 8, "A_VileAttack"), ("P*", 20, None)],
          "vilerun"),
         ("heal", [("[*", 10, None), ("\\*", 10, None), ("]*", 10, None)], "vilerun")],
        ("QQ", 5, "A_Pain"), [(f, 7, a) for f, a in zip("QRSTUVW", [None, "A_Scream", "A_Fall"] + [None] * 4)]
        + [("X", 5, None), ("Y", 5, None), ("Z", -1, None)])
at("vileheal", 266)
here(281)
fire = "ABABCBCBCDCDCDEDEDEFEFEFGHGHGH"
assert len(fire) == 30
for i, f in enumerate(fire):
    act = "A_StartFire" if i == 0 else ("A_FireCrackle" if i in (4, 14, 24) else "A_Fire")
    row("vilefire" if i == 0 else None, "FIRE", f + "*", 2, act, 0 if i == 29 else None)
seq("bonesmoke", "PUFF", "BCBCD", 4, None, 0)
seq("bonemissile", "FATB", "A*B*", 2, "A_Tracer", "bonemissile")
row("bonemissilex", "FBXP", "A*", 8)
row(None, "FBXP", "B*", 6)
row(None, "FBXP", "C*", 4, None, 0)
here(321)
monster("skel", "SKEL", ("AB", 10, "A_Look"), ("AABBCCDDEEFF", 2, "A_Chase"),
        [("melee", [("G", 0, "A_FaceTarget"), ("G", 6, "A_SkelWhoosh"), ("H", 6, "A_FaceTarget"),
                    ("I", 6, "A_SkelFist")], "skelrun"),
         ("missile", [("J*", 0, "A_FaceTarget"), ("J*", 10, "A_FaceTarget"), ("K", 10, "A_SkelMissile"),
                      ("K", 10, "A_FaceTarget")], "skelrun")],
        ("LL", 5, "A_Pain"), deaths("LMNOPQ", 7, {2: "A_Scream", 3: "A_Fall"}), None, ("QPONML", 5))
seq("bloatershot", "MANF", "A*B*", 4, None, "bloatershot")
seq("bloatershotx", "MISL", "B*C*D*", 6, None, 0)
here(362)
monster("fatt", "FATT", ("AB", 15, "A_Look"), ("AABBCCDDEEFF", 4, "A_Chase"),
        [("atk", [("G", 20, "A_FatRaise"), ("H*", 10, "A_FatAttack1"), ("I", 5, "A_FaceTarget"),
                  ("G", 5, "A_FaceTarget"), ("H*", 10, "A_FatAttack2"), ("I", 5, "A_FaceTarget"),
                  ("G", 5, "A_FaceTarget"), ("H*", 10, "A_FatAttack3"), ("I", 5, "A_FaceTarget"),
                  ("G", 5, "A_FaceTarget")], "fattrun")],
        ("JJ", 3, "A_Pain"), deaths("KLMNOPQRST", 6, {1: "A_Scream", 2: "A_Fall", 9: "A_BossDeath"}), None,
        ("RQPONMLK", 5))
here(406)
monster("cpos", "CPOS", ("AB", 10, "A_Look"), ("AABBCCDD", 3, "A_Chase"),
        [("atk", [("E", 10, "A_FaceTarget"), ("F*", 4, "A_CPosAttack"), ("E*", 4, "A_CPosAttack"),
                  ("F", 1, "A_CPosRefire")], "cposatk+1")],
        ("GG", 3, "A_Pain"), deaths("HIJKLMN", 5, {1: "A_Scream", 2: "A_Fall"}),
        deaths("OPQRST", 5, {1: "A_XScream", 2: "A_Fall"}), ("NMLKJIH", 5))
at("cposatk", 416)
here(442)

# the imp, as the monster code's own example
IMP = [
    (442, "A", 10, "A_Look", 443), (443, "B", 10, "A_Look", 442),
    (444, "A", 3, "A_Chase", 445), (445, "A", 3, "A_Chase", 446), (446, "B", 3, "A_Chase", 447),
    (447, "B", 3, "A_Chase", 448), (448, "C", 3, "A_Chase", 449), (449, "C", 3, "A_Chase", 450),
    (450, "D", 3, "A_Chase", 451), (451, "D", 3, "A_Chase", 444),
    (452, "E", 8, "A_FaceTarget", 453), (453, "F", 8, "A_FaceTarget", 454), (454, "G", 6, "A_TroopAttack", 444),
    (455, "H", 2, None, 456), (456, "H", 2, "A_Pain", 444),
    (457, "I", 8, None, 458), (458, "J", 8, "A_Scream", 459), (459, "K", 6, None, 460),
    (460, "L", 6, "A_Fall", 461), (461, "M", -1, None, 0),
    (462, "N", 5, None, 463), (463, "O", 5, "A_XScream", 464), (464, "P", 5, None, 465),
    (465, "Q", 5, "A_Fall", 466), (466, "R", 5, None, 467), (467, "S", 5, None, 468), (468, "T", 5, None, 469),
    (469, "U", -1, None, 0),
    (470, "M", 8, None, 471), (471, "L", 8, None, 472), (472, "K", 6, None, 473), (473, "J", 6, None, 474),
    (474, "I", 6, None, 444),
]
for n, f, tics, act, nxt in IMP:
    row({442: "troostand", 444: "troorun", 452: "trooatk", 455: "troopain", 457: "troodie", 461: "troocorpse",
         462: "trooxdie", 470: "trooraise"}.get(n), "TROO", f, tics, act, nxt)
here(475)
monster("sarg", "SARG", ("AB", 10, "A_Look"), ("AABBCCDD", 2, "A_Chase"),
        [("atk", [("E", 8, "A_FaceTarget"), ("F", 8, "A_FaceTarget"), ("G", 8, "A_SargAttack")], "sargrun")],
        ("HH", 2, "A_Pain"), [("I", 8, None), ("J", 8, "A_Scream"), ("K", 4, None), ("L", 4, "A_Fall"),
                              ("M", 4, None), ("N", -1, None)], None, ("NMLKJI", 5))
here(502)
monster("head", "HEAD", ("A", 10, "A_Look"), ("A", 3, "A_Chase"),
        [("atk", [("B", 5, "A_FaceTarget"), ("C", 5, "A_FaceTarget"), ("D*", 5, "A_HeadAttack")], "headrun")],
        None, deaths("GHIJKL", 8, {1: "A_Scream", 4: "A_Fall"}), None, None)
# the floater's pain holds a frame after the sound
labels["headpain"] = len(states)
row(None, "HEAD", "E", 3)
row(None, "HEAD", "E", 3, "A_Pain")
row(None, "HEAD", "F", 6, None, "headrun")
seq("headraise", "HEAD", "LKJIHG", 8, None, "headrun")
here(522)
seq("baronmissile", "BAL7", "A*B*", 4, None, "baronmissile")
seq("baronmissilex", "BAL7", "C*D*E*", 6, None, 0)
for name, spr, boss in (("boss", "BOSS", "A_BossDeath"), ("bos2", "BOS2", None)):
    monster(name, spr, ("AB", 10, "A_Look"), ("AABBCCDD", 3, "A_Chase"),
            [("atk", [("E", 8, "A_FaceTarget"), ("F", 8, "A_FaceTarget"), ("G", 8, "A_BruisAttack")],
              name + "run")],
            ("HH", 2, "A_Pain"), deaths("IJKLMNO", 8, {1: "A_Scream", 3: "A_Fall", 6: boss}), None, ("ONMLKJI", 8))
here(585)
monster("skul", "SKUL", ("A*B*", 10, "A_Look"), ("A*B*", 6, "A_Chase"),
        [("atk", [("C*", 10, "A_FaceTarget"), ("D*", 4, "A_SkullAttack"), ("C*", 4, None), ("D*", 4, None)], 591)],
        ("E*E*", 3, "A_Pain"),
        [("F*", 6, None), ("G*", 6, "A_Scream"), ("H*", 6, None), ("I*", 6, "A_Fall"), ("J", 6, None),
         ("K", 6, None)])
states[-1][2] = 6  # the skull burns away: its last frame ends in removal, not a corpse
at("skulrun", 587); at("skulatk", 589); at("skulpain", 593); at("skuldie", 595)
here(601)
monster("spid", "SPID", ("AB", 10, "A_Look"), ("AABBCCDDEEFF", 3, None),
        [("atk", [("A*", 20, "A_FaceTarget"), ("G*", 4, "A_SPosAttack"), ("H*", 4, "A_SPosAttack"),
                  ("H*", 1, "A_SpidRefire")], "spidatk+1")],
        ("II", 3, "A_Pain"),
        [("J", 20, "A_Scream"), ("K", 10, "A_Fall")] + [(f, 10, None) for f in "LMNOPQR"]
        + [("S", 30, None), ("S", -1, "A_BossDeath")])
for i in range(12):
    states[labels["spidrun"] + i][3] = "A_Metal" if i % 4 == 0 else "A_Chase"
here(632)
monster("bspi", "BSPI", ("AB", 10, "A_Look"), ("AAABBCCDDEEFF", 3, None),
        [("atk", [("A*", 20, "A_FaceTarget"), ("G*", 4, "A_BspiAttack"), ("H*", 4, None),
                  ("H*", 1, "A_SpidRefire")], "bspiatk+1")],
        None, deaths("JKLMNOP", 7, {0: "A_Scream", 1: "A_Fall", 6: "A_BossDeath"}), None, None)
# the arachnid pauses before its first step; walking loops over the rows after the pause
run = labels["bspirun"]
states[run][2] = 20
for i in range(1, 13):
    states[run + i][3] = "A_BabyMetal" if i in (1, 7) else "A_Chase"
states[run + 12][4] = run + 1
labels["bspipain"] = len(states)
row(None, "BSPI", "I", 3)
row(None, "BSPI", "I", 3, "A_Pain", run + 1)
seq("bspiraise", "BSPI", "PONMLKJ", 5, None, run + 1)
here(667)
seq("arachplasma", "APLS", "A*B*", 5, None, "arachplasma")
seq("arachplasmax", "APBX", "A*B*C*D*E*", 5, None, 0)
monster("cybr", "CYBR", ("AB", 10, "A_Look"), ("AABBCCDD", 3, "A_Chase"),
        [("atk", [("E", 6, "A_FaceTarget"), ("F", 12, "A_CyberAttack"), ("E", 12, "A_FaceTarget"),
                  ("F", 12, "A_CyberAttack"), ("E", 12, "A_FaceTarget"), ("F", 12, "A_CyberAttack")], "cybrrun")],
        None, [(f, 10, a) for f, a in zip("HIJKLMNO", [None, "A_Scream", None, None, None, "A_Fall", None, None])]
        + [("P", 30, None), ("P", -1, "A_BossDeath")])
states[labels["cybrrun"]][3] = "A_Hoof"
states[labels["cybrrun"] + 6][3] = "A_Metal"
labels["cybrpain"] = len(states)
row(None, "CYBR", "G", 10, "A_Pain", "cybrrun")
here(701)
monster("pain", "PAIN", ("A", 10, "A_Look"), ("AABBCC", 3, "A_Chase"),
        [("atk", [("D", 5, "A_FaceTarget"), ("E", 5, "A_FaceTarget"), ("F*", 5, "A_FaceTarget"),
                  ("F*", 0, "A_PainAttack")], "painrun")],
        ("GG", 6, "A_Pain"),
        [(f + "*", 8, a) for f, a in zip("HIJKLM", [None, "A_Scream", None, None, "A_PainDie", None])])
states[-1][2] = 8  # nothing is left of the orb: its last frame ends in removal
seq("painraise", "PAIN", "MLKJIH", 8, None, "painrun")
here(726)
monster("sswv", "SSWV", ("AB", 10, "A_Look"), ("AABBCCDD", 3, "A_Chase"),
        [("atk", [("E", 10, "A_FaceTarget"), ("F", 10, "A_FaceTarget"), ("G*", 4, "A_CPosAttack"),
                  ("F", 6, "A_FaceTarget"), ("G*", 4, "A_CPosAttack"), ("F", 1, "A_CPosRefire")], "sswvatk+1")],
        ("HH", 3, "A_Pain"), deaths("IJKLM", 5, {1: "A_Scream", 2: "A_Fall"}),
        deaths("NOPQRSTUV", 5, {1: "A_XScream", 2: "A_Fall"}), ("MLKJI", 5))
here(763)
monster("kobl", "KOBL", ("AB", 10, "A_Look"), ("AABBCC", 4, "A_Chase"), [], ("DD", 4, "A_Pain"),
        deaths("EFGHI", 6, {1: "A_Scream", 3: "A_KoblDie"}))
here(778)
row("brain", "BBRN", "A", -1, None, "brain")
row("brainpain", "BBRN", "B", 36, "A_BrainPain", "brain")
row("braindie", "BBRN", "A", 100, "A_BrainScream")
row(None, "BBRN", "A", 10)
row(None, "BBRN", "A", 10)
row(None, "BBRN", "A", -1, "A_BrainDie", 0)
row("spitter", "SSWV", "A", 10, "A_Look", "spitter")
row("spittersee", "SSWV", "A", 181, "A_BrainAwake")
row("spitterspit", "SSWV", "A", 150, "A_BrainSpit", "spitterspit")
row("cube", "BOSF", "A*", 3, "A_SpawnSound")
seq(None, "BOSF", "B*C*D*", 3, "A_SpawnFly", "cube+1")
seq("spawnfire", "FIRE", "A*B*C*D*E*F*G*H*", 4, None, 0)
here(799)
row("brainexplode", "MISL", "B*", 10)
row(None, "MISL", "C*", 10)
row(None, "MISL", "D*", 10, "A_BrainExplode", 0)
here(802)

# items and decorations: rows 802 to 966
seq("arm1", "ARM1", "AB*", 6, None, "arm1"); states[-1][2] = 7
seq("arm2", "ARM2", "AB*", 6, None, "arm2"); states[-1][2] = 7
seq("barrel", "BAR1", "AB", 6, None, "barrel")
row("barrelx", "BEXP", "A*", 5)
row(None, "BEXP", "B*", 5, "A_Scream")
row(None, "BEXP", "C*", 5)
row(None, "BEXP", "D*", 10, "A_Explode")
row(None, "BEXP", "E*", 10, None, 0)
seq("fcan", "FCAN", "A*B*C*", 4, None, "fcan")
seq("bon1", "BON1", "ABCDCB", 6, None, "bon1")
seq("bon2", "BON2", "ABCDCB", 6, None, "bon2")
for key in ("BKEY", "RKEY", "YKEY", "BSKU", "RSKU", "YSKU"):
    seq(key.lower(), key, "AB*", 10, None, key.lower())
here(840)
for spr, frames, tics in (("STIM", "A", -1), ("MEDI", "A", -1), ("SOUL", "A*B*C*D*C*B*", 6),
                          ("PINV", "A*B*C*D*", 6), ("PSTR", "A*", -1), ("PINS", "A*B*C*D*", 6),
                          ("MEGA", "A*B*C*D*", 6), ("SUIT", "A*", -1), ("PMAP", "A*B*C*D*C*B*", 6),
                          ("PVIS", "A*B", 6)):
    seq(spr.lower(), spr, frames, tics, None, spr.lower() if tics > 0 else 0)
at("stim", 840)
for spr in "CLIP AMMO ROCK BROK CELL CELP SHEL SBOX BPAK QVUG MGUN CSAW LAUN PLAS SHOT SGN2".split():
    row(spr.lower(), spr, "A", -1, None, 0)
row("colu", "COLU", "A*", -1, None, 0)
row("deadplayer", "PLAY", "N", -1, None, 0)
row("bloodymess", "PLAY", "W", -1, None, 0)
row("gor1", "GOR1", "A", 10)
row(None, "GOR1", "B", 15)
row(None, "GOR1", "C", 8)
row(None, "GOR1", "B", 6, None, "gor1")
for spr, frames, tics in (("POL2", "A", -1), ("POL5", "A", -1), ("POL4", "A", -1), ("POL3", "A*B*", 6),
                          ("POL1", "A", -1), ("POL6", "AB", 8), ("GOR2", "A", -1), ("GOR3", "A", -1),
                          ("GOR4", "A", -1), ("GOR5", "A", -1), ("SMIT", "A", -1), ("COL1", "A", -1),
                          ("COL2", "A", -1), ("COL3", "A", -1), ("COL4", "AB", 14), ("CAND", "A*", -1),
                          ("CBRA", "A*", -1), ("COL6", "A", -1), ("TRE1", "A", -1), ("TRE2", "A", -1),
                          ("ELEC", "A", -1), ("CEYE", "A*B*C*B*", 6), ("FSKU", "A*B*C*", 6), ("COL5", "AB", 14),
                          ("TBLU", "A*B*C*D*", 4), ("TGRN", "A*B*C*D*", 4), ("TRED", "A*B*C*D*", 4),
                          ("SMBT", "A*B*C*D*", 4), ("SMGT", "A*B*C*D*", 4), ("SMRT", "A*B*C*D*", 4),
                          ("HDB1", "A", -1), ("HDB2", "A", -1), ("HDB3", "A", -1), ("HDB4", "A", -1),
                          ("HDB5", "A", -1), ("HDB6", "A", -1), ("POB1", "A", -1), ("POB2", "A", -1),
                          ("BRS1", "A", -1), ("TLMP", "A*B*C*D*", 4), ("TLP2", "A*B*C*D*", 4)):
    seq(spr.lower(), spr, frames, tics, None, spr.lower() if tics > 0 else 0)
here(967)

# resolve links: none (the row after), a label, or a label plus rows
for i, s in enumerate(states):
    if s[4] is None:
        s[4] = i + 1
    elif isinstance(s[4], str):
        base, _, extra = s[4].partition("+")
        s[4] = labels[base] + int(extra or 0)
    if not 0 <= s[4] < len(states):
        sys.exit("row %d runs off the table" % i)

# ---- kinds --------------------------------------------------------------------------------------

MONSTER = 0x400006  # solid, shootable, counted
FLIER = 0x4200  # floats, no gravity
MISSILE = 0x10610  # no block link, no gravity, drops off, missile
EFFECT = 0x210  # no block link, no gravity
INVISIBLE = 0x18  # in neither list
HANGING = 0x300  # from the ceiling, no gravity
ITEM, COUNTED, NODM, SOLID = 0x1, 0x800000, 0x2000000, 0x2

kinds = []


def kind(enum, editor, sprite, spawn, health=1000, see=0, seesnd=None, reaction=8, atksnd=None, pain=0,
         painchance=0, painsnd=None, melee=0, missile=0, death=0, xdeath=0, deathsnd=None, speed=0, radius=20,
         height=16, mass=100, damage=0, activesnd=None, flags=0, raise_=0):
    st = lambda v: labels[v] if isinstance(v, str) else v
    spawn_row = st(spawn)
    assert states[spawn_row][0] == SPRITES.index(sprite), (enum, sprite)
    kinds.append(dict(enum=enum, values=[editor, spawn_row, health, st(see), sound(seesnd), reaction,
                                         sound(atksnd), st(pain), painchance, sound(painsnd), st(melee),
                                         st(missile), st(death), st(xdeath), sound(deathsnd), speed, radius * FU,
                                         height * FU, mass, damage, sound(activesnd), flags, st(raise_)]))


def walker(enum, editor, name, health, painchance, speed, radius, height, mass, sounds, flags=MONSTER, melee=False,
           missile=True, xdie=True, raise_=True, spawn=None, sprite=None):
    see, atk, painsnd, death, active = sounds
    kind(enum, editor, sprite or name.upper()[:4], spawn or name + "stand", health, name + "run", see, 8, atk,
         name + "pain", painchance, painsnd, name + "atk" if melee else 0, name + "atk" if missile else 0,
         name + "die", name + "xdie" if xdie else 0, death, speed, radius, height, mass, 0, active, flags,
         name + "raise" if raise_ else 0)


kind("PLAYER", -1, "PLAY", "play", 100, "playrun", None, 0, None, "playpain", 255, "plpain", 0, "playatk",
     "playdie", "playxdie", "pldeth", 0, 16, 56, 100, 0, None, 0x2000C06)
walker("ZOMBIEMAN", 3004, "poss", 20, 200, 8, 20, 56, 100, ("posit1", "pistol", "popain", "podth1", "posact"))
walker("SHOTGUNTROOPER", 9, "spos", 30, 170, 8, 20, 56, 100, ("posit2", None, "popain", "podth2", "posact"))
kind("RAISER", 64, "VILE", "vilestand", 700, "vilerun", "vilsit", 8, None, "vilepain", 10, "vipain", 0, "vileatk",
     "viledie", 0, "vildth", 15, 20, 56, 500, 0, "vilact", MONSTER)
kind("RAISERFIRE", -1, "FIRE", "vilefire", flags=EFFECT)
kind("BONEWALKER", 66, "SKEL", "skelstand", 300, "skelrun", "skesit", 8, None, "skelpain", 100, "popain",
     "skelmelee", "skelmissile", "skeldie", 0, "skedth", 10, 20, 56, 500, 0, "skeact", MONSTER, "skelraise")
kind("BONEMISSILE", -1, "FATB", "bonemissile", seesnd="skeatk", death="bonemissilex", deathsnd="barexp",
     speed=10 * FU, radius=11, height=8, damage=10, flags=MISSILE)
kind("BONESMOKE", -1, "PUFF", "bonesmoke", flags=EFFECT)
walker("BLOATER", 67, "fatt", 600, 80, 8, 48, 64, 1000, ("mansit", None, "mnpain", "mandth", "posact"), xdie=False)
kind("BLOATERSHOT", -1, "MANF", "bloatershot", seesnd="firsht", death="bloatershotx", deathsnd="firxpl",
     speed=20 * FU, radius=6, height=8, damage=8, flags=MISSILE)
walker("HEAVYGUNNER", 65, "cpos", 70, 170, 8, 20, 56, 100, ("posit2", None, "popain", "podth2", "posact"))
kind("IMP", 3001, "TROO", "troostand", 60, "troorun", "bgsit1", 8, None, "troopain", 200, "popain", "trooatk",
     "trooatk", "troodie", "trooxdie", "bgdth1", 8, 20, 56, 100, 0, "bgact", MONSTER, "trooraise")
walker("DEMON", 3002, "sarg", 150, 180, 10, 30, 56, 400, ("sgtsit", "sgtatk", "dmpain", "sgtdth", "dmact"),
       melee=True, missile=False, xdie=False)
walker("SPECTRE", 58, "sarg", 150, 180, 10, 30, 56, 400, ("sgtsit", "sgtatk", "dmpain", "sgtdth", "dmact"),
       flags=MONSTER | 0x40000, melee=True, missile=False, xdie=False)
walker("FLOATER", 3005, "head", 400, 128, 8, 31, 56, 400, ("cacsit", None, "dmpain", "cacdth", "dmact"),
       flags=MONSTER | FLIER, xdie=False)
walker("BARON", 3003, "boss", 1000, 50, 8, 24, 64, 1000, ("brssit", None, "dmpain", "brsdth", "dmact"), melee=True,
       xdie=False)
kind("BARONMISSILE", -1, "BAL7", "baronmissile", seesnd="firsht", death="baronmissilex", deathsnd="firxpl",
     speed=15 * FU, radius=6, height=8, damage=8, flags=MISSILE)
walker("KNIGHT", 69, "bos2", 500, 50, 8, 24, 64, 1000, ("kntsit", None, "dmpain", "kntdth", "dmact"), melee=True,
       xdie=False)
kind("SKULL", 3006, "SKUL", "skulstand", 100, "skulrun", None, 8, "sklatk", "skulpain", 256, "dmpain", 0,
     "skulatk", "skuldie", 0, "firxpl", 8, 16, 56, 50, 3, "dmact", 0x4206)
walker("SPIDERBOSS", 7, "spid", 3000, 40, 12, 128, 100, 1000, ("spisit", "shotgn", "dmpain", "spidth", "dmact"),
       xdie=False, raise_=False)
walker("ARACHNID", 68, "bspi", 500, 128, 12, 64, 64, 600, ("bspsit", None, "dmpain", "bspdth", "bspact"),
       xdie=False)
walker("COLOSSUS", 16, "cybr", 4000, 20, 16, 40, 110, 1000, ("cybsit", None, "dmpain", "cybdth", "dmact"),
       xdie=False, raise_=False)
walker("SPAWNERORB", 71, "pain", 400, 128, 8, 31, 56, 400, ("pesit", None, "pepain", "pedth", "dmact"),
       flags=MONSTER | FLIER, xdie=False)
walker("SOLDIER", 84, "sswv", 50, 170, 8, 20, 56, 100, ("sssit", None, "popain", "ssdth", "posact"))
kind("KOBL", 72, "KOBL", "koblstand", 100, "koblrun", None, 8, None, "koblpain", 256, "koblpn", 0, 0, "kobldie",
     0, "kobldt", 0, 16, 72, 10000000, 0, None, MONSTER)
kind("BRAIN", 88, "BBRN", "brain", 250, pain="brainpain", painchance=255, death="braindie", radius=16,
     mass=10000000, flags=SOLID | 0x4)
kind("BRAINSPITTER", 89, "SSWV", "spitter", see="spittersee", radius=20, height=32, flags=INVISIBLE)
kind("BRAINSPOT", 87, "TROO", "troocorpse", radius=20, height=32, flags=INVISIBLE | 0x200)
kind("SPAWNCUBE", -1, "BOSF", "cube", seesnd="bospit", speed=10 * FU, radius=6, height=32,
     flags=0x10 | 0x10000 | 0x200 | 0x1000)
kind("SPAWNFIRE", -1, "FIRE", "spawnfire", flags=EFFECT)
kind("BARREL", 2035, "BAR1", "barrel", 20, death="barrelx", deathsnd="barexp", radius=10, height=42,
     flags=SOLID | 0x4 | 0x80000)
kind("IMPBALL", -1, "BAL1", "impball", seesnd="firsht", death="impballx", deathsnd="firxpl", speed=10 * FU,
     radius=6, height=8, damage=3, flags=MISSILE)
kind("FLOATERBALL", -1, "BAL2", "floaterball", seesnd="firsht", death="floaterballx", deathsnd="firxpl",
     speed=10 * FU, radius=6, height=8, damage=5, flags=MISSILE)
kind("ROCKET", -1, "MISL", "rocket", seesnd="rlaunc", death="rocketx", deathsnd="barexp", speed=20 * FU,
     radius=11, height=8, damage=20, flags=MISSILE)
kind("PLASMA", -1, "PLSS", "plasma", seesnd="plasma", death="plasmax", deathsnd="firxpl", speed=25 * FU,
     radius=13, height=8, damage=5, flags=MISSILE)
kind("QVZSHOT", -1, "QVS1", "qvzshot", death="qvzshotx", deathsnd="rxplod", speed=25 * FU, radius=13, height=8,
     damage=100, flags=MISSILE)
kind("ARACHNIDPLASMA", -1, "APLS", "arachplasma", seesnd="plasma", death="arachplasmax", deathsnd="firxpl",
     speed=25 * FU, radius=13, height=8, damage=5, flags=MISSILE)
kind("PUFF", -1, "PUFF", "puff", flags=EFFECT)
kind("BLOOD", -1, "BLUD", "blood", flags=0x10)
kind("TELEFOG", -1, "TFOG", "telefog", flags=EFFECT)
kind("ITEMFOG", -1, "IFOG", "itemfog", flags=EFFECT)
kind("TELEPORTSPOT", 14, "TROO", "troocorpse", flags=INVISIBLE | 0x200)
kind("QVZFLASH", -1, "QVE2", "qvzflash", flags=EFFECT)
ITEMS = [
    ("ARMOR", 2018, "ARM1", "arm1", ITEM), ("MEGAARMOR", 2019, "ARM2", "arm2", ITEM),
    ("HEALTHBONUS", 2014, "BON1", "bon1", ITEM | COUNTED), ("ARMORBONUS", 2015, "BON2", "bon2", ITEM | COUNTED),
    ("BLUECARD", 5, "BKEY", "bkey", ITEM | NODM), ("REDCARD", 13, "RKEY", "rkey", ITEM | NODM),
    ("YELLOWCARD", 6, "YKEY", "ykey", ITEM | NODM), ("YELLOWSKULL", 39, "YSKU", "ysku", ITEM | NODM),
    ("REDSKULL", 38, "RSKU", "rsku", ITEM | NODM), ("BLUESKULL", 40, "BSKU", "bsku", ITEM | NODM),
    ("STIMPACK", 2011, "STIM", "stim", ITEM), ("MEDIKIT", 2012, "MEDI", "medi", ITEM),
    ("SUPERCHARGE", 2013, "SOUL", "soul", ITEM | COUNTED), ("INVULNERABILITY", 2022, "PINV", "pinv", ITEM | COUNTED),
    ("BERSERK", 2023, "PSTR", "pstr", ITEM | COUNTED), ("INVISIBILITY", 2024, "PINS", "pins", ITEM | COUNTED),
    ("RADSUIT", 2025, "SUIT", "suit", ITEM), ("COMPUTERMAP", 2026, "PMAP", "pmap", ITEM | COUNTED),
    ("LIGHTVISOR", 2045, "PVIS", "pvis", ITEM | COUNTED), ("MEGASPHERE", 83, "MEGA", "mega", ITEM | COUNTED),
    ("CLIP", 2007, "CLIP", "clip", ITEM), ("BULLETBOX", 2048, "AMMO", "ammo", ITEM),
    ("ROCKETAMMO", 2010, "ROCK", "rock", ITEM), ("ROCKETBOX", 2046, "BROK", "brok", ITEM),
    ("CELL", 2047, "CELL", "cell", ITEM), ("CELLPACK", 17, "CELP", "celp", ITEM),
    ("SHELLS", 2008, "SHEL", "shel", ITEM), ("SHELLBOX", 2049, "SBOX", "sbox", ITEM),
    ("BACKPACK", 8, "BPAK", "bpak", ITEM), ("QVZGUN", 2006, "QVUG", "qvug", ITEM),
    ("CHAINGUN", 2002, "MGUN", "mgun", ITEM), ("CHAINSAW", 2005, "CSAW", "csaw", ITEM),
    ("LAUNCHER", 2003, "LAUN", "laun", ITEM), ("PLASMAGUN", 2004, "PLAS", "plas", ITEM),
    ("SHOTGUN", 2001, "SHOT", "shot", ITEM), ("SUPERSHOTGUN", 82, "SGN2", "sgn2", ITEM),
]
for enum, editor, spr, spawn, flags in ITEMS:
    kind(enum, editor, spr, spawn, flags=flags)
DECOR = [
    (85, "TLMP", "tlmp", SOLID, 16, 16), (86, "TLP2", "tlp2", SOLID, 16, 16), (2028, "COLU", "colu", SOLID, 16, 16),
    (30, "COL1", "col1", SOLID, 16, 16), (31, "COL2", "col2", SOLID, 16, 16), (32, "COL3", "col3", SOLID, 16, 16),
    (33, "COL4", "col4", SOLID, 16, 16), (37, "COL6", "col6", SOLID, 16, 16), (36, "COL5", "col5", SOLID, 16, 16),
    (41, "CEYE", "ceye", SOLID, 16, 16), (42, "FSKU", "fsku", SOLID, 16, 16), (43, "TRE1", "tre1", SOLID, 16, 16),
    (44, "TBLU", "tblu", SOLID, 16, 16), (45, "TGRN", "tgrn", SOLID, 16, 16), (46, "TRED", "tred", SOLID, 16, 16),
    (55, "SMBT", "smbt", SOLID, 16, 16), (56, "SMGT", "smgt", SOLID, 16, 16), (57, "SMRT", "smrt", SOLID, 16, 16),
    (47, "SMIT", "smit", SOLID, 16, 16), (48, "ELEC", "elec", SOLID, 16, 16), (34, "CAND", "cand", 0, 20, 16),
    (35, "CBRA", "cbra", SOLID, 16, 16),
    (49, "GOR1", "gor1", SOLID | HANGING, 16, 68), (50, "GOR2", "gor2", SOLID | HANGING, 16, 84),
    (51, "GOR3", "gor3", SOLID | HANGING, 16, 84), (52, "GOR4", "gor4", SOLID | HANGING, 16, 68),
    (53, "GOR5", "gor5", SOLID | HANGING, 16, 52), (59, "GOR2", "gor2", HANGING, 20, 84),
    (60, "GOR4", "gor4", HANGING, 20, 68), (61, "GOR3", "gor3", HANGING, 20, 52),
    (62, "GOR5", "gor5", HANGING, 20, 52), (63, "GOR1", "gor1", HANGING, 20, 68),
    (22, "HEAD", "headdie", 0, 20, 16), (15, "PLAY", "deadplayer", 0, 20, 16), (18, "POSS", "possdie", 0, 20, 16),
    (21, "SARG", "sargdie", 0, 20, 16), (23, "SKUL", "skuldie", 0, 20, 16), (20, "TROO", "troocorpse", 0, 20, 16),
    (19, "SPOS", "sposdie", 0, 20, 16), (10, "PLAY", "bloodymess", 0, 20, 16), (12, "PLAY", "bloodymess", 0, 20, 16),
    (28, "POL2", "pol2", SOLID, 16, 16), (24, "POL5", "pol5", 0, 20, 16), (27, "POL4", "pol4", SOLID, 16, 16),
    (29, "POL3", "pol3", SOLID, 16, 16), (25, "POL1", "pol1", SOLID, 16, 16), (26, "POL6", "pol6", SOLID, 16, 16),
    (54, "TRE2", "tre2", SOLID, 32, 16), (70, "FCAN", "fcan", SOLID, 16, 16),
    (73, "HDB1", "hdb1", SOLID | HANGING, 16, 88), (74, "HDB2", "hdb2", SOLID | HANGING, 16, 88),
    (75, "HDB3", "hdb3", SOLID | HANGING, 16, 64), (76, "HDB4", "hdb4", SOLID | HANGING, 16, 64),
    (77, "HDB5", "hdb5", SOLID | HANGING, 16, 64), (78, "HDB6", "hdb6", SOLID | HANGING, 16, 64),
    (79, "POB1", "pob1", 0, 20, 16), (80, "POB2", "pob2", 0, 20, 16), (81, "BRS1", "brs1", 0, 20, 16),
]
# a corpse decoration lies in the last row of its death
for i, d in enumerate(DECOR):
    if d[2].endswith("die"):
        r = labels[d[2]]
        while states[r][2] != -1 and states[r][4] != 0:
            r += 1
        DECOR[i] = (d[0], d[1], r) + d[3:]
for editor, spr, spawn, flags, radius, height in DECOR:
    kind("DECO_%s_%d" % (spr, editor), editor, spr, spawn, flags=flags, radius=radius, height=height)
assert len(kinds) == 137, len(kinds)

SPAWN_SPRITES = """-1 PLAY; 3004 POSS; 9 SPOS; 64 VILE; -1 FIRE; 66 SKEL; -1 FATB; -1 PUFF; 67 FATT; -1 MANF; 65 CPOS;
3001 TROO; 3002 SARG; 58 SARG; 3005 HEAD; 3003 BOSS; -1 BAL7; 69 BOS2; 3006 SKUL; 7 SPID; 68 BSPI; 16 CYBR; 71 PAIN;
84 SSWV; 72 KOBL; 88 BBRN; 89 SSWV; 87 TROO; -1 BOSF; -1 FIRE; 2035 BAR1; -1 BAL1; -1 BAL2; -1 MISL; -1 PLSS;
-1 QVS1; -1 APLS; -1 PUFF; -1 BLUD; -1 TFOG; -1 IFOG; 14 TROO; -1 QVE2; 2018 ARM1; 2019 ARM2; 2014 BON1; 2015 BON2;
5 BKEY; 13 RKEY; 6 YKEY; 39 YSKU; 38 RSKU; 40 BSKU; 2011 STIM; 2012 MEDI; 2013 SOUL; 2022 PINV; 2023 PSTR;
2024 PINS; 2025 SUIT; 2026 PMAP; 2045 PVIS; 83 MEGA; 2007 CLIP; 2048 AMMO; 2010 ROCK; 2046 BROK; 2047 CELL;
17 CELP; 2008 SHEL; 2049 SBOX; 8 BPAK; 2006 QVUG; 2002 MGUN; 2005 CSAW; 2003 LAUN; 2004 PLAS; 2001 SHOT; 82 SGN2;
85 TLMP; 86 TLP2; 2028 COLU; 30 COL1; 31 COL2; 32 COL3; 33 COL4; 37 COL6; 36 COL5; 41 CEYE; 42 FSKU; 43 TRE1;
44 TBLU; 45 TGRN; 46 TRED; 55 SMBT; 56 SMGT; 57 SMRT; 47 SMIT; 48 ELEC; 34 CAND; 35 CBRA; 49 GOR1; 50 GOR2;
51 GOR3; 52 GOR4; 53 GOR5; 59 GOR2; 60 GOR4; 61 GOR3; 62 GOR5; 63 GOR1; 22 HEAD; 15 PLAY; 18 POSS; 21 SARG;
23 SKUL; 20 TROO; 19 SPOS; 10 PLAY; 12 PLAY; 28 POL2; 24 POL5; 27 POL4; 29 POL3; 25 POL1; 26 POL6; 54 TRE2;
70 FCAN; 73 HDB1; 74 HDB2; 75 HDB3; 76 HDB4; 77 HDB5; 78 HDB6; 79 POB1; 80 POB2; 81 BRS1"""
for i, pair in enumerate(SPAWN_SPRITES.replace("\n", " ").split(";")):
    editor, spr = pair.split()
    k = kinds[i]["values"]
    assert k[0] == int(editor) and states[k[1]][0] == SPRITES.index(spr), (i, pair)

# ---- output -------------------------------------------------------------------------------------

actions = sorted({s[3] for s in states if s[3]})
WEAPON_ACTIONS = {s[3] for s in states[1:90] if s[3]} | {"A_QVZSpray"}


def frame_text(f):
    letter = chr(ord("A") + (f & 0x7FFF))
    return ("'%s' | BRIGHT" % letter.replace("\\", "\\\\")) if f & 0x8000 else "'%s'" % letter.replace("\\", "\\\\")


def write_cpp():
    out = []
    out.append("// Written by tools/classic_info.py from the rows authored there; edit the script, not this file.\n")
    out.append('#include "classic/info.h"\n')
    out.append('#include "classic/p_enemy.h"')
    out.append('#include "classic/p_pspr.h"\n')
    out.append("namespace {")
    out.append("const int BRIGHT = 0x8000;")
    out.append("constexpr int F(char letter) {")
    out.append("\treturn letter - 'A';")
    out.append("}")
    out.append("}  // namespace\n")
    out.append("const char* const sprnames[NUMSPRITES + 1] = {")
    for i in range(0, 138, 10):
        out.append("\t" + " ".join('"%s",' % s for s in SPRITES[i:i + 10]))
    out.append("\tnullptr,")
    out.append("};\n")
    out.append("// sprite, frame, tics, action, next, misc1, misc2")
    out.append("const statedef_t tempStates[NUMSTATES] = {")
    for i, (spr, f, tics, act, nxt) in enumerate(states):
        letter = chr(ord("A") + (f & 0x7FFF))
        fr = "F('%s')" % ("\\\\" if letter == "\\" else letter)
        if f & 0x8000:
            fr += " | BRIGHT"
        out.append("\t{SPR_%s, %s, %d, %s, %d, 0, 0},  // %d" % (SPRITES[spr], fr, tics, act or "nullptr", nxt, i))
    out.append("};\n")
    out.append("// editor number, spawn, health, see, see sound, reaction, attack sound, pain, pain chance, pain sound,")
    out.append("// melee, missile, death, extreme death, death sound, speed, radius, height, mass, damage, active sound,")
    out.append("// flags, raise")
    out.append("const mobjkind_t mobjinfo[NUMMOBJTYPES] = {")
    for i, k in enumerate(kinds):
        v = k["values"]
        text = []
        for j, x in enumerate(v):
            if j in (4, 6, 9, 14, 20):
                text.append("%d" % x)
            elif j in (16, 17):
                text.append("%d * FRACUNIT" % (x // FU))
            elif j == 15 and x >= FU:
                text.append("%d * FRACUNIT" % (x // FU))
            elif j == 21:
                text.append("0x%X" % x)
            else:
                text.append("%d" % x)
        snds = [SOUNDS[v[j]] for j in (4, 6, 9, 14, 20) if v[j]]
        out.append("\t// %d %s%s" % (i, k["enum"], (": " + " ".join(snds)) if snds else ""))
        out.append("\t{" + ", ".join(text) + "},")
    out.append("};")
    open(os.path.join(ROOT, "classic/info.cpp"), "w").write("\n".join(out) + "\n")


def replace_block(path, begin, end, lines):
    text = open(path).read()
    a = text.index(begin) + len(begin)
    b = text.index(end)
    open(path, "w").write(text[:a] + "\n" + "\n".join(lines) + "\n" + text[b:])


def write_header():
    lines = ["enum spritenum_t : int {"]
    for i in range(0, 138, 10):
        lines.append("\t" + " ".join("SPR_%s," % s for s in SPRITES[i:i + 10]))
    lines.append("\tNUMSPRITES")
    lines.append("};")
    lines.append("")
    lines.append("enum mobjtype_t : int {")
    for i, k in enumerate(kinds):
        lines.append("\tMT_%s,  // %d" % (k["enum"], i))
    lines.append("};")
    replace_block(os.path.join(ROOT, "classic/info.h"), "// --- generated numbers: begin", "// --- generated numbers: end",
                  lines)


def check_actions():
    """Every action a row names is declared where its code lives: weapons' in p_pspr.h, the others' in
    p_enemy.h."""
    for path, names in (("classic/p_enemy.h", [a for a in actions if a not in WEAPON_ACTIONS]),
                        ("classic/p_pspr.h", [a for a in actions if a in WEAPON_ACTIONS])):
        text = open(os.path.join(ROOT, path)).read()
        missing = [a for a in names if "void %s(void* object, void* extra);" % a not in text]
        if missing:
            sys.exit("%s lacks %s" % (path, " ".join(missing)))


write_cpp()
write_header()
check_actions()
# laid out as the rest of the tree, so a run without changes leaves the files as they are
subprocess.run(["clang-format", "-i", os.path.join(ROOT, "classic/info.cpp"), os.path.join(ROOT, "classic/info.h")],
               check=True)
print("%d states, %d kinds, %d sprites, %d actions" % (len(states), len(kinds), len(SPRITES), len(actions)))
