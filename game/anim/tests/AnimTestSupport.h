#ifndef GAME_ANIM_TESTS_ANIMTESTSUPPORT_H
#define GAME_ANIM_TESTS_ANIMTESTSUPPORT_H

// Small animation texts for the animation tests.

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "game/anim/Anim.h"

namespace {

struct TestJoint {
	std::string name;
	int parent;
	int bits;
	kuVec3 t;
	kuVec3 q;  // rotation x, y, z
};

// An animation text whose frame i stores base + i for every animated component, in joint order.
inline std::string AnimText(const std::vector<TestJoint>& joints, int numFrames, int frameRate) {
	int numComponents = 0;
	std::vector<int> first;
	for (const TestJoint& j : joints) {
		// a joint without values names the first one: the loader wants every first component inside a frame
		first.push_back(j.bits != 0 ? numComponents : 0);
		numComponents += __builtin_popcount(j.bits);
	}
	std::string s = "MD5Version 10\ncommandline \"\"\n\n";
	s += "numFrames " + std::to_string(numFrames) + "\nnumJoints " + std::to_string(joints.size()) + "\nframeRate " +
	     std::to_string(frameRate) + "\nnumAnimatedComponents " + std::to_string(numComponents) + "\n\nhierarchy {\n";
	for (size_t i = 0; i < joints.size(); i++) {
		s += "\t\"" + joints[i].name + "\"\t" + std::to_string(joints[i].parent) + " " +
		     std::to_string(joints[i].bits) + " " + std::to_string(first[i]) + "\n";
	}
	s += "}\n\nbounds {\n";
	for (int f = 0; f < numFrames; f++) {
		s += "\t( " + std::to_string(-1 - f) + " -2 -3 ) ( 4 5 " + std::to_string(6 + f) + " )\n";
	}
	s += "}\n\nbaseframe {\n";
	for (const TestJoint& j : joints) {
		char line[160];
		snprintf(line, sizeof(line), "\t( %g %g %g ) ( %g %g %g )\n", j.t.x, j.t.y, j.t.z, j.q.x, j.q.y, j.q.z);
		s += line;
	}
	s += "}\n";
	for (int f = 0; f < numFrames; f++) {
		s += "\nframe " + std::to_string(f) + " {\n";
		for (const TestJoint& j : joints) {
			const float base[6] = {j.t.x, j.t.y, j.t.z, j.q.x, j.q.y, j.q.z};
			for (int c = 0; c < 6; c++) {
				if (j.bits & (1 << c)) {
					// rotations move by hundredths so that they stay unit quaternions
					char v[32];
					snprintf(v, sizeof(v), " %g", base[c] + (c < 3 ? f : f * 0.01f));
					s += v;
				}
			}
		}
		s += "\n}\n";
	}
	return s;
}

// A root that walks along x and turns about z, a joint that only turns about x, one that never moves.
inline std::vector<TestJoint> Walker() {
	return {{"origin", -1, ANIM_TX | ANIM_QZ, kuVec3(5, 1, 2), kuVec3(0, 0, 0)},
	        {"hip", 0, ANIM_QX, kuVec3(0, 0, 10), kuVec3(0.1f, 0, 0)},
	        {"head", 1, 0, kuVec3(0, 0, 20), kuVec3(0, 0.2f, 0)}};
}

// The body's skeleton: origin, hips, spine, head, Hand_L.
inline const char* const bodyMesh = R"(MD5Version 10
commandline ""
numJoints 5
numMeshes 1
joints {
	"origin"	-1 ( 0 0 0 ) ( 0 0 0 )
	"hips"	0 ( 0 0 32 ) ( 0 0 0 )
	"spine"	1 ( 0 0 48 ) ( 0 0 0 )
	"head"	2 ( 0 0 64 ) ( 0 0 0 )
	"Hand_L"	1 ( 12 0 40 ) ( 0 0 0 )
}
mesh {
	shader "textures/anim/body"
	numverts 3
	vert 0 ( 0 0 ) 0 1
	vert 1 ( 1 0 ) 1 1
	vert 2 ( 0 1 ) 2 1
	numtris 1
	tri 0 0 1 2
	numweights 3
	weight 0 0 1 ( 0 0 0 )
	weight 1 3 1 ( 4 0 0 )
	weight 2 4 1 ( 0 4 0 )
}
)";

// A small skinned body (the skeleton origin, hips, spine, head, Hand_L) and animations over it, as the files a
// model definition names: "models/anim/body.md5mesh" and "models/anim/<name>.md5anim" for idle, walk, walk_b,
// walk_c (all three 375 ms), run, attack and long.
inline std::vector<std::pair<std::string, std::string>> AnimBodyFiles() {
	std::vector<std::pair<std::string, std::string>> files = {{"models/anim/body.md5mesh", bodyMesh}};
	const std::vector<TestJoint> joints = {{"origin", -1, ANIM_TX | ANIM_QZ, kuVec3(0, 0, 0), kuVec3(0, 0, 0)},
	                                       {"hips", 0, ANIM_QX, kuVec3(0, 0, 32), kuVec3(0, 0, 0)},
	                                       {"spine", 1, 0, kuVec3(0, 0, 16), kuVec3(0, 0, 0)},
	                                       {"head", 2, ANIM_QY, kuVec3(0, 0, 16), kuVec3(0, 0, 0)},
	                                       {"Hand_L", 1, 0, kuVec3(12, 0, 8), kuVec3(0, 0, 0)}};
	const struct {
		const char* name;
		int frames, rate;
	} anims[] = {{"idle", 5, 24}, {"walk", 10, 24},   {"walk_b", 10, 24}, {"walk_c", 10, 24},
	             {"run", 7, 30},  {"attack", 12, 24}, {"long", 20, 24}};
	for (const auto& a : anims) {
		files.push_back({std::string("models/anim/") + a.name + ".md5anim", AnimText(joints, a.frames, a.rate)});
	}
	return files;
}

}  // namespace

#endif
