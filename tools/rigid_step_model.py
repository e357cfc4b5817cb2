#!/usr/bin/env python3
"""Steps of one rigid body worked out on their own in single precision: every
sum, product, quotient and root is rounded to a 32-bit float, as the game's
floats are. The clip world is not modelled: what it answered in the game's run
(where a motion trace stopped, the contacts found after the step, where a drop
trace ended, where the master stood) comes in the log, and everything else is
computed here from the body's first state.

  rigid_step_model.py LOG

LOG: a first line of JSON with the body,
  {"mass", "inverseMass", "centerOfMass": [3], "inertia": [9], "inverseInertia": [9],
   "friction": [linear, angular, contact], "bouncyness", "gravity": [3],
   "bounds": [6: the box's mins and maxs], "world": [6: the world's bounds with their margin],
   "position": [3], "orientation": [9, rows are the body's axes], "linear": [3], "angular": [3],
   "atRest", "drop", "noContact", "localOrigin": [3], "localAxis": [9], "oriented"}
then one line per step:
  {"ms", "time", "hit": null or {"fraction", "endPos": [3], "endAxis": [9], "point": [3], "normal": [3]},
   "contacts": [[point 3, normal 3], ...], "dropEnd": [3] (a drop step), "master": [12] (bound)}
Prints one line per step: the 18 floats of position, orientation, linear and
angular momentum after it, then the rest time (-1 while moving)."""
import json
import math
import struct
import sys


def f(x):
    """x rounded to the nearest 32-bit float (a sum or product of two floats
    worked in double and rounded once is the single-precision result)."""
    return struct.unpack('<f', struct.pack('<f', x))[0]


def add(a, b):
    return [f(x + y) for x, y in zip(a, b)]


def sub(a, b):
    return [f(x - y) for x, y in zip(a, b)]


def scale(s, v):
    return [f(s * x) for x in v]


def dot(a, b):
    return f(f(f(a[0] * b[0]) + f(a[1] * b[1])) + f(a[2] * b[2]))


def cross(a, b):
    return [f(f(a[1] * b[2]) - f(a[2] * b[1])), f(f(a[2] * b[0]) - f(a[0] * b[2])),
            f(f(a[0] * b[1]) - f(a[1] * b[0]))]


def length(v):
    return f(math.sqrt(dot(v, v)))


def unit(v):
    """The direction of v, or zero for a vector too short to have one."""
    n = length(v)
    if not n > 1e-20 or math.isinf(n):
        return [0.0, 0.0, 0.0]
    return scale(f(1.0 / n), v)


def rows(flat):
    return [list(flat[0:3]), list(flat[3:6]), list(flat[6:9])]


def transpose(m):
    return [[m[c][r] for c in range(3)] for r in range(3)]


def mat_mul(a, b):
    return [[f(f(f(a[r][0] * b[0][c]) + f(a[r][1] * b[1][c])) + f(a[r][2] * b[2][c])) for c in range(3)]
            for r in range(3)]


def row_times(v, m):
    """v·M with v a row vector: the rows of M weighted by v."""
    return add(add(scale(v[0], m[0]), scale(v[1], m[1])), scale(v[2], m[2]))


def world_inverse_inertia(orientation, j):
    return mat_mul(mat_mul(transpose(orientation), j), orientation)


def angular_term(r, n, w):
    return dot(n, cross(row_times(cross(r, n), w), r))


def angular_velocity(m):
    """The turn of a rotation matrix as its axis times its angle in radians,
    the axis taken as the library's quaternion of a matrix takes it."""
    axis = [f(m[2][1] - m[1][2]), f(m[0][2] - m[2][0]), f(m[1][0] - m[0][1])]
    s = math.sqrt(sum(x * x for x in axis)) / 2
    c = (m[0][0] + m[1][1] + m[2][2] - 1) / 2
    angle = math.atan2(s, c)
    if s < 1e-9:
        return [0.0, 0.0, 0.0]
    return [f(x / (2 * s) * angle) for x in axis]


class Body:
    def __init__(self, head):
        self.mass = f(head['mass'])
        self.inverse_mass = f(head['inverseMass'])
        self.com = [f(x) for x in head['centerOfMass']]
        self.inertia = rows([f(x) for x in head['inertia']])
        self.j = rows([f(x) for x in head['inverseInertia']])
        self.linear_friction, self.angular_friction, self.contact_friction = [f(x) for x in head['friction']]
        self.bouncyness = f(head['bouncyness'])
        self.gravity = [f(x) for x in head['gravity']]
        self.gravity_normal = unit(self.gravity)
        self.mins, self.maxs = head['bounds'][0:3], head['bounds'][3:6]
        self.world = head['world']
        self.position = [f(x) for x in head['position']]
        self.orientation = rows([f(x) for x in head['orientation']])
        self.p = [f(x) for x in head['linear']]
        self.l = [f(x) for x in head['angular']]
        self.at_rest = head['atRest']
        self.drop = head['drop']
        self.no_contact = head['noContact']
        self.local_origin = head.get('localOrigin')
        self.local_axis = rows(head['localAxis']) if 'localAxis' in head else None
        self.oriented = head.get('oriented', False)

    def mass_center(self):
        return add(self.position, row_times(self.com, self.orientation))

    # ---- one step ----

    def integrate(self, dt):
        """One explicit Euler step of the centre of mass, the transposed
        orientation and both momenta; gravity joins the momentum afterwards."""
        c = self.mass_center()
        r = transpose(self.orientation)
        w = row_times(self.l, mat_mul(mat_mul(r, self.j), transpose(r)))
        skew = [[0.0, -w[2], w[1]], [w[2], 0.0, -w[0]], [-w[1], w[0], 0.0]]
        d_r = mat_mul(skew, r)
        d_c = scale(self.inverse_mass, self.p)
        d_p = scale(-self.linear_friction, self.p)  # no forces between steps here
        d_l = scale(-self.angular_friction, self.l)
        step = lambda x, d: f(x + f(dt * d))
        c = [step(x, d) for x, d in zip(c, d_c)]
        r = [[step(r[i][k], d_r[i][k]) for k in range(3)] for i in range(3)]
        p = [step(x, d) for x, d in zip(self.p, d_p)]
        l = [step(x, d) for x, d in zip(self.l, d_l)]
        r[0] = unit(r[0])
        r[2] = unit(cross(r[0], r[1]))
        r[1] = unit(cross(r[2], r[0]))
        p = add(p, scale(f(dt * self.mass), self.gravity))
        orientation = transpose(r)
        position = sub(c, row_times(self.com, orientation))
        return position, orientation, p, l

    def impulse(self, hit):
        w_inv = world_inverse_inertia(self.orientation, self.j)
        r = sub(hit['point'], self.mass_center())
        w = row_times(self.l, w_inv)
        u = add(cross(w, r), scale(self.inverse_mass, self.p))
        n = hit['normal']
        vel = dot(u, n)
        numerator = 10.0 if vel > -10.0 else f(-f(1.0 + self.bouncyness) * vel)
        denominator = f(self.inverse_mass + angular_term(r, n, w_inv))
        j = scale(f(numerator / denominator), n)
        self.p = add(self.p, j)
        self.l = add(self.l, cross(r, j))
        if hit['fraction'] < f(0.0001):
            self.p = scale(0.5, self.p)
            self.l = scale(0.5, self.l)

    def hull_holds_center(self, contacts):
        """Whether the contacts, seen along gravity, make a polygon of three
        corners or more around the centre of mass."""
        g = self.gravity_normal
        # two axes across gravity
        a = unit(cross(g, [1.0, 0.0, 0.0] if abs(g[0]) < 0.9 else [0.0, 1.0, 0.0]))
        b = cross(g, a)
        flat = lambda q: (dot(q, a), dot(q, b))
        pts = sorted(set(flat(c[0:3]) for c in contacts))

        def turn(o, p, q):
            return (p[0] - o[0]) * (q[1] - o[1]) - (p[1] - o[1]) * (q[0] - o[0])

        hull = []
        for half in (pts, list(reversed(pts))):
            chain = []
            for q in half:
                while len(chain) >= 2 and turn(chain[-2], chain[-1], q) <= 0.1:
                    chain.pop()
                chain.append(q)
            hull += chain[:-1]
        if len(hull) <= 2:
            return False
        c = flat(self.mass_center())
        return all(turn(hull[i], hull[(i + 1) % len(hull)], c) >= 0 for i in range(len(hull)))

    def at_rest_now(self, contacts):
        if self.at_rest >= 0:
            return True
        if len(contacts) < 3:
            return False
        normal = [0.0, 0.0, 0.0]
        for c in contacts:
            normal = add(normal, c[3:6])
        normal = unit(scale(f(1.0 / len(contacts)), normal))
        if dot(normal, self.gravity_normal) > -0.7:
            return False
        if not self.hull_holds_center(contacts):
            return False
        v = scale(self.inverse_mass, self.p)
        vertical = dot(v, self.gravity_normal)
        if length(sub(v, scale(vertical, self.gravity_normal))) > 10.0:
            return False
        if vertical > 20.0 or vertical < -20.0:
            return False
        w = row_times(self.l, world_inverse_inertia(self.orientation, self.j))
        return dot(w, w) <= 10.0

    def friction(self, contacts):
        w_inv = world_inverse_inertia(self.orientation, self.j)
        c = self.mass_center()
        for contact in contacts:
            r = sub(contact[0:3], c)
            n = contact[3:6]
            u = add(cross(row_times(self.l, w_inv), r), scale(self.inverse_mass, self.p))
            un = scale(dot(u, n), n)
            ut = sub(u, un)
            d = unit([-x for x in ut])
            den = f(self.inverse_mass + angular_term(r, d, w_inv))
            if den != 0.0:
                j = scale(f(f(length(ut) * self.contact_friction) / den), d)
                self.p = add(self.p, j)
                self.l = add(self.l, cross(r, j))
            if dot(n, un) < 0.0:
                e = unit([-x for x in un])
                den = f(self.inverse_mass + angular_term(r, e, w_inv))
                if den != 0.0:
                    j = scale(f(length(un) / den), e)
                    self.p = add(self.p, j)
                    self.l = add(self.l, cross(r, j))

    def outside_world(self):
        corners = [[(self.maxs if (k >> i) & 1 else self.mins)[i] for i in range(3)] for k in range(8)]
        placed = [add(self.position, row_times(q, self.orientation)) for q in corners]
        lo = [min(q[i] for q in placed) for i in range(3)]
        hi = [max(q[i] for q in placed) for i in range(3)]
        w = self.world
        return any(hi[i] < w[i] or lo[i] > w[i + 3] for i in range(3))

    def rest(self, time):
        self.p = [0.0, 0.0, 0.0]
        self.l = [0.0, 0.0, 0.0]
        self.at_rest = time

    def follow(self, dt, master):
        origin, axis = master[0:3], rows(master[3:12])
        old_position, old_orientation = self.position, self.orientation
        self.position = add(origin, row_times(self.local_origin, axis))
        self.orientation = mat_mul(self.local_axis, axis) if self.oriented else self.local_axis
        if dt > 0:
            self.p = scale(self.mass, [f(x / dt) for x in sub(self.position, old_position)])
            turn = angular_velocity(mat_mul(self.orientation, transpose(old_orientation)))
            self.l = row_times([f(x / dt) for x in turn], self.inertia)

    def step(self, tick):
        dt = f(tick['ms'] * f(0.001))
        time = tick['time']
        if 'master' in tick:
            self.follow(dt, tick['master'])
            return
        if self.at_rest >= 0 or dt <= 0:
            return
        if self.drop:
            start = self.position
            target = add(start, scale(128.0, self.gravity_normal))
            end = tick['dropEnd']
            moved = math.dist(end, start)
            self.position = target if moved >= 127.99 else [f(x) for x in end]
            if moved == 0.0 or self.outside_world():
                self.rest(time)
                self.drop = False
            return
        position, orientation, p, l = self.integrate(dt)
        hit = tick['hit']
        if hit is not None:
            self.position = [f(x) for x in hit['endPos']]
            self.orientation = rows([f(x) for x in hit['endAxis']])
        else:
            self.position, self.orientation, self.p, self.l = position, orientation, p, l
        if hit is not None:
            self.impulse(hit)
        if not self.no_contact:
            contacts = tick['contacts']
            if self.at_rest_now(contacts):
                self.rest(time)
            else:
                self.friction(contacts)
        if self.outside_world():
            self.rest(time)

    def state(self):
        flat = self.position + [x for r in self.orientation for x in r] + self.p + self.l
        return ' '.join('%.9g' % x for x in flat) + ' %d' % self.at_rest


def main():
    with open(sys.argv[1]) as log:
        lines = [json.loads(line) for line in log if line.strip()]
    body = Body(lines[0])
    for tick in lines[1:]:
        body.step(tick)
        print(body.state())


if __name__ == '__main__':
    main()
