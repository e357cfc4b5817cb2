#!/usr/bin/env python3
"""An independent model of the keys a player carries to the next level.

  persist_model.py save < STATE.json    prints the persistent dictionary, one
                                        "key=value" line each, in writing order
  persist_model.py restore < DICT.txt   reads "key=value" lines (the player's
                                        spawn arguments after the copy) and
                                        prints the rebuilt inventory's lists

STATE.json holds: armor, ammo (a list of [name, count] in type order, types
without a name left out), clips (32 values), items (a list of dictionaries),
pdasViewed (4), selPDA, selVideo, selEmail, selAudio, pdaOpened, pdas, videos,
emails (declaration names), weaponBits, levelTriggers (pairs of level and
trigger names), health, currentWeapon, playedTime."""

import json
import sys


def save(state):
    out = [("armor", state["armor"])]
    out += [(name, count) for name, count in state["ammo"]]
    out += [("clip%d" % i, v) for i, v in enumerate(state["clips"])]
    num = 0
    for item in state["items"]:
        keys = [(k, v) for k, v in item.items() if k.startswith("inv_")]
        if not keys:
            continue  # only what the inventory shows is carried
        out += [("item_%d %s" % (num, k), v) for k, v in keys]
        num += 1
    out.append(("items", num))
    out += [("pdasViewed_%d" % i, v) for i, v in enumerate(state["pdasViewed"])]
    for key in ("selPDA", "selVideo", "selEmail", "selAudio"):
        out.append((key, state[key]))
    out.append(("pdaOpened", 1 if state["pdaOpened"] else 0))
    for count_key, key, names in (("pdas", "pda", state["pdas"]), ("videos", "video", state["videos"]),
                                  ("emails", "email", state["emails"])):
        out += [("%s_%d" % (key, i), n) for i, n in enumerate(names)]
        out.append((count_key, len(names)))
    out.append(("weapon_bits", state["weaponBits"]))
    out.append(("levelTriggers", len(state["levelTriggers"])))
    for i, (level, trigger) in enumerate(state["levelTriggers"]):
        out.append(("levelTrigger_Level_%d" % i, level))
        out.append(("levelTrigger_Trigger_%d" % i, trigger))
    out.append(("health", state["health"]))
    out.append(("current_weapon", state["currentWeapon"]))
    out.append(("playedTime", state["playedTime"]))
    for k, v in out:
        print("%s=%s" % (k, v))


def to_int(text):
    """As the dictionary reads an integer: the leading number, 0 for none."""
    text = text.strip()
    digits = ""
    for i, c in enumerate(text):
        if c.isdigit() or (i == 0 and c in "+-"):
            digits += c
        else:
            break
    try:
        return int(digits)
    except ValueError:
        return 0


def restore(lines):
    d = {}
    order = []
    for line in lines:
        line = line.rstrip("\n")
        if "=" not in line:
            continue
        k, v = line.split("=", 1)
        if k not in d:
            order.append(k)
        d[k] = v
    keys = len(d)

    def count(key):
        return max(0, min(to_int(d.get(key, "0")), keys))

    items = []
    if "items" in d:
        items = [{} for _ in range(count("items"))]
        for k in order:
            if not k.startswith("item_") or " " not in k:
                continue
            num, sub = k[5:].split(" ", 1)
            if num.isdigit() and int(num) < len(items):
                items[int(num)][sub] = d[k]
    print("items=%s" % json.dumps(items, sort_keys=True))
    for count_key, key in (("pdas", "pda"), ("videos", "video"), ("emails", "email")):
        names = [d.get("%s_%d" % (key, i), "default") for i in range(count(count_key))] if count_key in d else []
        print("%s=%s" % (count_key, json.dumps(names)))
    triggers = []
    if "levelTriggers" in d:
        triggers = [[d.get("levelTrigger_Level_%d" % i, ""), d.get("levelTrigger_Trigger_%d" % i, "")]
                    for i in range(count("levelTriggers"))]
    print("levelTriggers=%s" % json.dumps(triggers))
    print("clips=%s" % json.dumps([to_int(d.get("clip%d" % i, "-1")) for i in range(32)]))
    print("armor=%d" % to_int(d.get("armor", "50")))
    print("health=%d" % to_int(d.get("health", "100")))


def main():
    if len(sys.argv) != 2 or sys.argv[1] not in ("save", "restore"):
        sys.exit(__doc__)
    if sys.argv[1] == "save":
        save(json.load(sys.stdin))
    else:
        restore(sys.stdin.readlines())


if __name__ == "__main__":
    main()
