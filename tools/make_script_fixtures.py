#!/usr/bin/env python3
"""Writes the script compiler's test data: the definitions script the compiler
tests compile after (its events are registered by the tests' own test events),
and the seeds of the compiler's fuzz target, which compile after the shipped
definitions script.

  make_script_fixtures.py <base folder> <corpus folder>

  <base>/test/script/vork_defs.script   the tests' definitions script
  <corpus>/*.script                     one seed per fixture

Output is the same on every run."""

import os
import sys

TEST_DEFS = """// The script tests' definitions: events of the tests' own classes.
scriptEvent void testHide();
scriptEvent float testScale(entity other, float amount);
scriptEvent string testName();
scriptEvent vector testOrigin(vector offset);
scriptEvent entity testFind(string name);
"""

# Fixtures over every declaration and statement form; they use only the
# events of the shipped definitions script.
SEEDS = {
    "folding": """void f() {
	float a;
	a = 1 + 2;
	a = 3;
	a = 6 / 2 * a;
	a = 7 % 2.5 + (3 & 5) | 8;
	a = -2147483648 % -1;
	a += 1;
}
""",
    "loops": """void f() {
	float i;
	while (1) {
		if (i > 3) break;
		i++;
	}
	for (i = 0; i < 3; i++) {
		if (i == 1) continue;
	}
	do {
		i--;
		if (i) continue;
	} while (i);
	if (i) i = 1; else i = 2;
}
""",
    "objects": """object a {
	float x;
	string s;
	void init();
	void destroy();
	float get();
};
object b : a {
	void init();
	void destroy();
	float get();
};
void a::init() {
	x = 5;
	s = 2;
}
void a::destroy() {
}
float a::get() {
	return x;
}
void b::init() {
	get();
}
void b::destroy() {
	if (x) return;
}
float b::get() {
	return 1;
}
void f(a obj) {
	obj.get();
	thread f(obj);
	obj.x = 3;
	obj.remove();
}
""",
    "calls": """namespace ns {
	float half(float v);
	float half(float v) {
		return v / 2;
	}
}
string name(float v) {
	return v;
}
float truth(boolean b) {
	return b;
}
void f(entity e) {
	vector v = '1 2 3' + -'1 2 3';
	float n = ns::half(-1) + -1;
	e.activate($player1);
	name(n);
	string s = "a" + n + v;
	boolean ok = !s;
}
""",
}


def write_if_changed(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    data = text.encode("utf-8")
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except OSError:
        pass
    with open(path, "wb") as f:
        f.write(data)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    write_if_changed(os.path.join(argv[1], "test", "script", "vork_defs.script"), TEST_DEFS)
    for name, text in sorted(SEEDS.items()):
        write_if_changed(os.path.join(argv[2], name + ".script"), text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
