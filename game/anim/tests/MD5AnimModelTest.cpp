// Skeletal animations against independent readers: a standard-library Python model of frame pairs, blends,
// root motion and bounds, a struct reader of the cache, the asset importer's dump of every frame; and the
// skeleton check against a skinned model.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "framework/decls/tests/DeclTestFixture.h"
#include "framework/files/File.h"
#include "game/anim/Anim.h"
#include "game/anim/tests/AnimTestSupport.h"
#include "renderer/models/Model.h"
#include "renderer/models/ModelManager.h"
#include "tests/support/ProgramRun.h"

namespace {

// Returns what the command prints to standard output. pclose waits for the command to end, and an
// exit status other than 0 fails the test while the output read so far is still returned.
std::string Shell(const std::string& command) {
	std::string out;
	if (FILE* p = popen(command.c_str(), "r")) {
		char buf[4096];
		for (size_t n; (n = fread(buf, 1, sizeof(buf), p)) > 0;) {
			out.append(buf, n);
		}
		EXPECT_EQ(pclose(p), 0) << command;
	}
	return out;
}

// Binary mode keeps the line ends as they are. The stream closes when the function returns, so a
// command started afterwards sees the whole text.
void WriteText(const std::string& path, const std::string& text) {
	std::ofstream out(path, std::ios::binary);
	out << text;
}

// Near in absolute terms for small values, relative for the large positions of long times.
void ExpectNear(float got, double want, const std::string& what) {
	// A wanted value of 0.5 allows 0.0002 either way, one of 1000 allows 0.2.
	EXPECT_NEAR(got, want, 2e-4 * std::max(1.0, std::fabs(want))) << what;
}

class MD5AnimModelTest : public DeclTest {
protected:
	std::string Temp(const std::string& name) { return root + "/" + name; }
};

// Every seed shape, and a walker whose root starts away from the origin, over frame counts, rates, times
// (negative, 0, inside a cycle, past a day) and cycle limits.
TEST_F(MD5AnimModelTest, FramePairsBlendsRootMotionBoundsAndLengthsMatchThePythonModel) {
	struct File {
		std::string name, text;
	};
	std::vector<File> files;
	for (const char* shape : {"j2_b1_f3_r24", "j3_b33_f10_r24", "j4_b63_f5_r30", "j6_b0_f2_r60", "j5_b2_f1_r15"}) {
		files.push_back({shape, kuReadWholeFile(std::string("fuzz/corpus/AnimFile/") + shape + ".md5anim")});
	}
	// The walkers vary frame count and rate. 4 frames at 7 a second have a length that is no whole
	// number of milliseconds, so rounding is compared as well.
	files.push_back({"walker_10_24", AnimText(Walker(), 10, 24)});
	files.push_back({"walker_7_60", AnimText(Walker(), 7, 60)});
	files.push_back({"walker_4_7", AnimText(Walker(), 4, 7)});
	std::vector<TestJoint> turning = Walker();
	// This root moves along two axes and turns about x and y from a tilted start, which the plain
	// walker does not do.
	turning[0].bits = ANIM_TX | ANIM_TY | ANIM_QX | ANIM_QY;
	turning[0].q = kuVec3(0.2f, 0.1f, 0.0f);
	files.push_back({"turning_13_30", AnimText(turning, 13, 30)});

	// Ten frames at 24 a second last 375 ms, so 374, 375 and 376 lie on both sides of a cycle's
	// end. 86400001 is just past a day, and the last entry is the largest 32-bit time.
	const int times[] = {-1000, -1, 0, 1, 41, 125, 374, 375, 376, 500, 510, 1999, 100000, 86400001, 2147483647};
	// 0 sets no limit and 1 stops on the last frame of the first cycle; -3 shows that both sides
	// treat a negative limit alike.
	const int limits[] = {0, -3, 1, 2, 7};
	std::string cases;
	std::vector<std::pair<int, int>> table;
	for (int time : times) {
		for (int limit : limits) {
			// The command line and the table are filled in the same loop because the model answers
			// in argument order. If their order differed, each answer would be checked against
			// another case.
			cases += " " + std::to_string(time) + ":" + std::to_string(limit);
			table.push_back({time, limit});
		}
	}
	for (const File& file : files) {
		SCOPED_TRACE(file.name);
		const std::string path = Temp(file.name + ".md5anim");
		// Python reads this file while the loader gets the same text from memory, so both work on
		// identical input.
		WriteText(path, file.text);
		kuMD5Anim anim;
		ASSERT_TRUE(anim.LoadText(file.text.c_str(), static_cast<int>(file.text.size()), path.c_str()));
		// One run answers all 75 cases of a file. The loop below takes the numbers off this stream
		// one after the other, so every value must be read even where it is not compared.
		std::istringstream model(Shell("/usr/bin/python3 tools/anim_model.py times '" + path + "'" + cases));
		const int numJoints = anim.NumJoints();
		std::vector<int> all(numJoints);
		for (int j = 0; j < numJoints; j++) {
			all[j] = j;
		}
		for (const auto& [time, limit] : table) {
			const std::string at = "time " + std::to_string(time) + " limit " + std::to_string(limit);
			SCOPED_TRACE(at);
			int cycles, f1, f2, length;
			double front, back, o[3], q[4], b[6];
			// The order is fixed by the model's output: frame pair, weights, origin and rotation,
			// then six bounds values, the length, and seven numbers for each joint.
			model >> cycles >> f1 >> f2 >> front >> back >> o[0] >> o[1] >> o[2] >> q[0] >> q[1] >> q[2] >> q[3];
			for (double& v : b) {
				model >> v;
			}
			model >> length;
			// Stops at output that is short or not numeric before uninitialized values are
			// compared. The joints' numbers still follow at this point, so complete output has not
			// reached its end yet.
			ASSERT_TRUE(model.good());

			frameBlend_t blend;
			// The pair found here is used again for the joints below, while the origin, rotation
			// and bounds calls take the time and limit themselves.
			anim.ConvertTimeToFrame(time, limit, blend);
			EXPECT_EQ(blend.cycleCount, cycles);
			EXPECT_EQ(blend.frame1, f1);
			EXPECT_EQ(blend.frame2, f2);
			ExpectNear(blend.frontlerp, front, "front");
			ExpectNear(blend.backlerp, back, "back");
			EXPECT_EQ(anim.Length(), length);

			kuVec3 origin;
			anim.GetOrigin(origin, time, limit);
			kuQuat rotation;
			anim.GetOriginRotation(rotation, time, limit);
			kuBounds bounds;
			anim.GetBounds(bounds, time, limit);
			for (int k = 0; k < 3; k++) {
				ExpectNear(origin[k], o[k], "origin");
				ExpectNear(bounds[0][k], b[k], "bounds min");
				ExpectNear(bounds[1][k], b[3 + k], "bounds max");
			}
			for (int k = 0; k < 4; k++) {
				ExpectNear(rotation[k], q[k], "rotation");
			}

			std::vector<kuJointQuat> joints(numJoints);
			// Listing every joint makes the decoder apply all animated components; a joint left
			// out of the list would keep its base pose.
			anim.GetInterpolatedFrame(blend, joints.data(), all.data(), numJoints);
			for (int j = 0; j < numJoints; j++) {
				double t[3], r[4];
				// The model gives the translation before the rotation, the reverse of the order in
				// the cache's base frame.
				model >> t[0] >> t[1] >> t[2] >> r[0] >> r[1] >> r[2] >> r[3];
				for (int k = 0; k < 3; k++) {
					ExpectNear(joints[j].t[k], t[k], "joint " + std::to_string(j) + " t");
				}
				for (int k = 0; k < 4; k++) {
					ExpectNear(joints[j].q[k], r[k], "joint " + std::to_string(j) + " q");
				}
			}
		}
	}
}

// Our cache read back by a reader of its table, field by field; the stamp and every list as the animation holds
// them.
TEST_F(MD5AnimModelTest, AStructReaderDecodesOurCacheFieldByField) {
	std::vector<TestJoint> joints = Walker();
	// A fourth joint without a name, below "head", brings the empty name and two more component
	// bits into the cache.
	joints.push_back({"", 2, ANIM_TZ | ANIM_QY, kuVec3(1, 2, 3), kuVec3(0, 0.3f, 0)});
	const std::string text = AnimText(joints, 5, 30);
	kuMD5Anim anim;
	ASSERT_TRUE(anim.LoadText(text.c_str(), static_cast<int>(text.size()), "models/walker.md5anim"));
	kuFile_Memory file("cache");
	// The stamp needs more than 32 bits, so a reader or writer that dropped its upper half would
	// be noticed.
	anim.WriteBinary(&file, 1234567890123LL);
	const std::string bytes(file.GetDataPtr(), file.Length());
	kuFile_Memory again("cache");
	anim.WriteBinary(&again, 1234567890123LL);
	// Two separate files must hold the same bytes, so the output may depend on nothing but the
	// animation and the stamp.
	EXPECT_EQ(std::string(again.GetDataPtr(), again.Length()), bytes);
	WriteText(Temp("walker.bMD5anim"), bytes);

	char line[512];
	// The expected dump is built as text and compared as a whole. Field order, spacing and the six
	// decimals therefore have to match the Python reader exactly.
	std::string want = "stamp 1234567890123\n";
	snprintf(line, sizeof(line), "header %d %d %d %d %d\n", anim.NumFrames(), anim.FrameRate(), anim.Length(),
	         anim.NumJoints(), anim.NumAnimatedComponents());
	want += line;
	for (int i = 0; i < anim.NumFrames(); i++) {
		const kuBounds& b = anim.FrameBounds(i);
		snprintf(line, sizeof(line), "bounds %d %.6f %.6f %.6f %.6f %.6f %.6f\n", i, b[0].x, b[0].y, b[0].z, b[1].x,
		         b[1].y, b[1].z);
		want += line;
	}
	for (int j = 0; j < anim.NumJoints(); j++) {
		const jointAnimInfo_t& info = anim.JointInfo(j);
		// The first three names come from the joint list, not from the loaded animation, so a
		// wrong name cannot confirm itself. The reader prints "-" for the nameless fourth.
		snprintf(line, sizeof(line), "joint %d %s %d %d %d\n", j, j < 3 ? joints[j].name.c_str() : "-", info.parentNum,
		         info.animBits, info.firstComponent);
		want += line;
	}
	// The base frame is stored with the rotation first and the translation after it.
	for (int j = 0; j < anim.NumJoints(); j++) {
		const kuJointQuat& b = anim.BaseFrame(j);
		snprintf(line, sizeof(line), "base %d %.6f %.6f %.6f %.6f %.6f %.6f %.6f\n", j, b.q.x, b.q.y, b.q.z, b.q.w,
		         b.t.x, b.t.y, b.t.z);
		want += line;
	}
	// The count on this line is one less than the number of values printed behind it, since the
	// animation's list has one element more than the count the reader reports.
	want += "values " + std::to_string(anim.Components().Num() - 1);
	for (int i = 0; i < anim.Components().Num(); i++) {
		snprintf(line, sizeof(line), " %.6f", anim.Components()[i]);
		want += line;
	}
	const kuVec3& d = anim.TotalMovementDelta();
	snprintf(line, sizeof(line), "\ndelta %.6f %.6f %.6f\n", d.x, d.y, d.z);
	want += line;
	EXPECT_EQ(Shell("/usr/bin/python3 tools/anim_model.py cache '" + Temp("walker.bMD5anim") + "'"), want);
}

// The importer reads the same texts; its keys are the raw frames, which equal ours because the seeds' roots start
// at the origin and their frame 0 is the base frame. Its rotations' w may have the other sign.
TEST_F(MD5AnimModelTest, TheAssetImportersDumpAgreesWithEverySingleFrame) {
	if (access("/usr/bin/assimp", X_OK) != 0) {
		GTEST_SKIP() << "assimp-utils is not installed";
	}
	for (const char* shape : {"j2_b1_f3_r24", "j3_b33_f10_r24", "j4_b63_f5_r30", "j6_b0_f2_r60"}) {
		SCOPED_TRACE(shape);
		const std::string source = std::string("fuzz/corpus/AnimFile/") + shape + ".md5anim";
		const std::string text = kuReadWholeFile(source);
		const std::string copy = Temp(std::string(shape) + ".md5anim"), dump = Temp(std::string(shape) + ".xml");
		WriteText(copy, text);
		// The importer's own messages are thrown away, but Shell still checks its exit status.
		Shell("/usr/bin/assimp dump '" + copy + "' '" + dump + "' > /dev/null 2>&1");
		const std::string xml = kuReadWholeFile(dump);
		ASSERT_FALSE(xml.empty());

		kuMD5Anim anim;
		ASSERT_TRUE(anim.LoadText(text.c_str(), static_cast<int>(text.size()), shape));
		const int numJoints = anim.NumJoints();
		std::vector<int> all(numJoints);
		for (int j = 0; j < numJoints; j++) {
			all[j] = j;
		}
		// All frames are decoded beforehand because the dump is ordered by joint and then by key,
		// while the decoder works frame by frame.
		std::vector<std::vector<kuJointQuat>> frames(anim.NumFrames(), std::vector<kuJointQuat>(numJoints));
		for (int f = 0; f < anim.NumFrames(); f++) {
			anim.GetSingleFrame(f, frames[f].data(), all.data(), numJoints);
		}

		// The body is matched with [\s\S] because a dot does not match line ends, and lazily so
		// that it stops at the first closing tag and does not swallow the following nodes.
		const std::regex node("<NodeAnim node=\"([^\"]+)\">([\\s\\S]*?)</NodeAnim>");
		const std::regex key("<(Position|Rotation)Key time=\"([^\"]+)\">\\s*([^<]+)</");
		int nodes = 0;
		for (std::sregex_iterator n(xml.begin(), xml.end(), node), end; n != end; ++n, nodes++) {
			const std::string name = (*n)[1];
			int joint = -1;
			for (int j = 0; j < numJoints; j++) {
				// The dump knows joints by name only, so the name is looked up through the shared
				// pool to find our joint number.
				if (name == animationLib.JointName(anim.JointInfo(j).nameIndex)) {
					joint = j;
				}
			}
			ASSERT_GE(joint, 0) << name;
			// The key iterators point into this string, so it has to be a named copy that outlives
			// the inner loop.
			const std::string body = (*n)[2];
			int keys = 0;
			for (std::sregex_iterator k(body.begin(), body.end(), key); k != end; ++k, keys++) {
				// Key times are frame numbers printed as decimals. Rounding keeps a value such as
				// 2.9999 at frame 3, where cutting it off would give 2.
				const int f = static_cast<int>(std::lround(std::stod((*k)[2])));
				ASSERT_LT(f, anim.NumFrames());
				std::istringstream values((*k)[3]);
				const kuJointQuat& ours = frames[f][joint];
				const std::string at = name + " frame " + std::to_string(f);
				if ((*k)[1] == "Position") {
					double t[3];
					values >> t[0] >> t[1] >> t[2];
					for (int c = 0; c < 3; c++) {
						EXPECT_NEAR(ours.t[c], t[c], 1e-4) << at;
					}
				} else {
					double r[4];
					values >> r[0] >> r[1] >> r[2] >> r[3];
					// the importer keeps x, y and z and writes w with its own sign
					for (int c = 0; c < 3; c++) {
						EXPECT_NEAR(ours.q[c], r[c], 1e-5) << at;
					}
					// Our w is expected to be non-negative, so the importer's value is compared
					// without its sign.
					EXPECT_NEAR(ours.q.w, std::fabs(r[3]), 1e-5) << at;
				}
			}
			// One position and one rotation for each frame, so 10 frames need 20 keys. Without
			// this count a dump with missing keys would pass.
			EXPECT_EQ(keys, 2 * anim.NumFrames()) << name;
		}
		EXPECT_EQ(nodes, numJoints);
	}
}

class MD5AnimHierarchyTest : public DeclTest {
protected:
	void SetUp() override {
		DeclTest::SetUp();
		Start();
		const std::string path = root + "/B/base/models/body.md5mesh";
		// The mesh has to lie in the game folder before FindModel asks for it. A failed assertion
		// in SetUp keeps the test body from running, so the tests can rely on a valid model.
		ASSERT_EQ(system(("/usr/bin/python3 tools/models/make_md5.py '" + path + "'").c_str()), 0);
		renderModelManager->Init();
		model = renderModelManager->FindModel("models/body.md5mesh");
		ASSERT_NE(model, nullptr);
		// Body below describes the same five joints, and a change to the generated mesh must be
		// repeated there.
		ASSERT_EQ(model->NumJoints(), 5);
	}
	void TearDown() override {
		// The model pointer came from the manager and must not be used after this. The base
		// fixture is taken down last.
		renderModelManager->Shutdown();
		animationLib.Shutdown();
		cvarSystem->SetCVarInteger("com_productionMode", 0);
		DeclTest::TearDown();
	}
	// The model's skeleton: origin, hips, spine, head, Hand_L with parents -1 0 1 2 1.
	static std::vector<TestJoint> Body() {
		return {{"origin", -1, ANIM_TX, kuVec3(0, 0, 0), kuVec3(0, 0, 0)},
		        {"hips", 0, ANIM_QZ, kuVec3(0, 0, 32), kuVec3(0, 0, 0)},
		        {"spine", 1, 0, kuVec3(0, 0, 16), kuVec3(0, 0, 0)},
		        {"head", 2, ANIM_QY, kuVec3(0, 0, 16), kuVec3(0, 0, 0)},
		        {"Hand_L", 1, 0, kuVec3(12, 0, 8), kuVec3(0, 0, 0)}};
	}
	// The error the check raises, "" when none.
	std::string Check(const std::vector<TestJoint>& joints) {
		const std::string text = AnimText(joints, 4, 24);
		kuMD5Anim anim;
		EXPECT_TRUE(anim.LoadText(text.c_str(), static_cast<int>(text.size()), "models/body_walk.md5anim"));
		// Cleared after loading, so the warnings come from the check alone. They stay readable for
		// the caller until the next Check.
		testCommon.Clear();
		try {
			anim.CheckModelHierarchy(model);
		} catch (const kuException& e) {
			return e.GetError();
		}
		return "";
	}
	kuRenderModel* model = nullptr;
};

TEST_F(MD5AnimHierarchyTest, NamesAndParentsMustMatchTheModelAndCountsWarn) {
	EXPECT_EQ(Check(Body()), "");
	EXPECT_TRUE(testCommon.warnings.empty());

	std::vector<TestJoint> renamed = Body();
	renamed[3].name = "Head";  // names are compared with case
	EXPECT_NE(Check(renamed).find("Model 'models/body.md5mesh''s joint names don't match anim "
	                              "'models/body_walk.md5anim''s"),
	          std::string::npos);

	std::vector<TestJoint> reparented = Body();
	// "Hand_L" moves from "hips" to "origin". The parent still comes before the joint, so the text
	// loads and only the comparison with the model can refuse it.
	reparented[4].parent = 0;
	EXPECT_NE(Check(reparented)
	              .find("Model 'models/body.md5mesh' has different joint hierarchy than anim "
	                    "'models/body_walk.md5anim'"),
	          std::string::npos);

	// more joints than the model: a warning, and the joints past the model's are not read
	std::vector<TestJoint> longer = Body();
	longer.push_back({"tail", 4, 0, kuVec3(1, 0, 0), kuVec3(0, 0, 0)});
	longer.push_back({"tip", 5, ANIM_QX, kuVec3(1, 0, 0), kuVec3(0, 0, 0)});
	EXPECT_EQ(Check(longer), "");
	ASSERT_EQ(testCommon.warnings.size(), 1u);
	EXPECT_NE(testCommon.warnings[0].find("Model 'models/body.md5mesh' has different # of joints than anim "
	                                      "'models/body_walk.md5anim'"),
	          std::string::npos);

	std::vector<TestJoint> shorter = Body();
	shorter.pop_back();
	// Joint 2 lies within the four that both sides have, so its name is still compared after the
	// count warning.
	shorter[2].name = "chest";
	EXPECT_NE(Check(shorter).find("joint names don't match"), std::string::npos);
	EXPECT_EQ(testCommon.warnings.size(), 1u);

	// in production mode a count mismatch ends the check silently
	cvarSystem->SetCVarInteger("com_productionMode", 1);
	// The wrong name "chest" raised an error just above; here the differing count ends the check
	// before any name is compared.
	EXPECT_EQ(Check(shorter), "");
	EXPECT_TRUE(testCommon.warnings.empty());
}

}  // namespace
