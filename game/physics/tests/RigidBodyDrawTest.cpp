// The 200 boxes of the rigid-body scene at rest in the box room, drawn by a real render world under Xvfb:
// with rb_showBodies 1 every body's collision outline shows where its box projects on the screen, and with
// it off nothing is drawn.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "framework/console/CVarSystem.h"
#include "game/SysCvar.h"
#include "game/physics/tests/RigidBodyRoom.h"
#include "game/tests/support/RoomGameScreen.h"

namespace {

const kuVec3 EYE(-520, 0, 330);
const float DOWN = 35.0f;

class RigidBodyDrawTest : public RoomGameScreenTest {
protected:
	static void SetUpTestSuite() {
		RenderTest::SetUpTestSuite();
		WriteRoomGame("rigiddraw", "--rooms 1 --tris-per-room 8");
		WriteTextFile(BasePath("maps/rigiddraw/boxroom.map"), kuRigidRoom::RoomMap());
	}
	void SetUp() override {
		RoomGameScreenTest::SetUp();
		if (IsSkipped() || HasFatalFailure()) {
			return;
		}
		// the bodies trace and draw through the real collision models, not the recording ones
		kuCollisionModelManager* collision = collisionModelManager;
		StartRoomGame("rigiddraw");
		recording = collisionModelManager;
		collisionModelManager = collision;
		gameLocal.clip.Shutdown();
		ASSERT_TRUE(mapFile.Parse("maps/rigiddraw/boxroom.map"));
		collisionModelManager->LoadMap(&mapFile);
		gameLocal.clip.Init();
		testCommon.renderWorld = world;  // where the collision models' outlines go
		cvarSystem->SetCVarString("cm_drawColor", "1 0 0 1");
	}
	void TearDown() override {
		boxes.clear();
		rb_showBodies.SetBool(false);
		testCommon.renderWorld = nullptr;
		if (recording != nullptr) {
			gameLocal.clip.Shutdown();
			collisionModelManager->FreeMap();
			collisionModelManager = recording;
		}
		RoomGameScreenTest::TearDown();
	}
	// One step of every body (at rest it only draws), then the frame.
	std::vector<uint8_t> Draw() {
		world->DebugClearLines(0);
		world->DebugClearPolygons(0);
		gameLocal.time += 16;
		for (auto& b : boxes) {
			b->body.Evaluate(16, gameLocal.time);
		}
		DrawRoomFrame(world, RoomCamera(EYE, gameLocal.time, DOWN));
		return ReadFrame();
	}
	// Where a point falls in the frame's rows, the bottom row first as the frame is read; false behind the eye.
	static bool Project(const kuVec3& p, float& x, float& y) {
		const renderView_s view = RoomCamera(EYE, 0, DOWN);
		const kuVec3 d = p - view.viewOrigin;
		const float forward = d * view.viewAxis[0];
		if (forward < 1.0f) {
			return false;
		}
		const float tanX = tanf(view.fovX * 0.5f * kuMath::M_DEG2RAD);
		const float tanY = tanf(view.fovY * 0.5f * kuMath::M_DEG2RAD);
		x = 0.5f * WIDTH * (1.0f - (d * view.viewAxis[1]) / forward / tanX);
		y = 0.5f * HEIGHT * (1.0f + (d * view.viewAxis[2]) / forward / tanY);
		return true;
	}
	// The twelve edges of a body's box on the screen.
	static std::vector<kuVec4> Edges(const kuPhysics_RigidBody& body) {
		const kuBounds& b = body.GetBounds();
		kuVec3 corners[8];
		for (int k = 0; k < 8; k++) {
			const kuVec3 local(b[k & 1].x, b[(k >> 1) & 1].y, b[(k >> 2) & 1].z);
			corners[k] = body.GetOrigin() + local * body.GetAxis();
		}
		std::vector<kuVec4> edges;
		for (int k = 0; k < 8; k++) {
			for (int bit = 1; bit < 8; bit <<= 1) {
				float x0, y0, x1, y1;
				if ((k & bit) == 0 && Project(corners[k], x0, y0) && Project(corners[k | bit], x1, y1)) {
					edges.emplace_back(x0, y0, x1, y1);
				}
			}
		}
		return edges;
	}
	static float Distance(float x, float y, const kuVec4& e) {
		const float dx = e.z - e.x, dy = e.w - e.y;
		const float lengthSqr = dx * dx + dy * dy;
		const float t = lengthSqr > 0 ? std::clamp(((x - e.x) * dx + (y - e.y) * dy) / lengthSqr, 0.0f, 1.0f) : 0;
		return std::hypot(x - (e.x + t * dx), y - (e.y + t * dy));
	}

	kuMapFile mapFile;
	kuCollisionModelManager* recording = nullptr;
	std::vector<std::unique_ptr<kuRigidProbe>> boxes;
};

TEST_F(RigidBodyDrawTest, AtRestTheTwoHundredBodiesShowTheirOutlinesWhereTheirBoxesAre) {
	boxes = kuRigidRoom::TwoHundredBoxes();
	ASSERT_EQ(kuRigidRoom::Settle(boxes, 1500), 0);

	const std::vector<uint8_t> off = Draw();
	rb_showBodies.SetBool(true);
	const std::vector<uint8_t> on = Draw();
	rb_showBodies.SetBool(false);
	const std::vector<uint8_t> offAgain = Draw();
	EXPECT_EQ(off, offAgain) << "nothing is drawn with the variable off";

	std::vector<std::vector<kuVec4>> edges;
	for (auto& b : boxes) {
		edges.push_back(Edges(b->body));
	}
	// every pixel the outlines changed lies on some body's projected edges, and every body in view has some
	std::vector<int> shown(boxes.size(), 0);
	int changed = 0, stray = 0;
	for (int row = 0; row < HEIGHT; row++) {
		for (int column = 0; column < WIDTH; column++) {
			const size_t i = (static_cast<size_t>(row) * WIDTH + column) * 4;
			if (on[i] == off[i] && on[i + 1] == off[i + 1] && on[i + 2] == off[i + 2]) {
				continue;
			}
			changed++;
			const float x = column + 0.5f, y = row + 0.5f;
			bool near = false;
			for (size_t b = 0; b < boxes.size(); b++) {
				for (const kuVec4& e : edges[b]) {
					if (Distance(x, y, e) < 2.0f) {
						shown[b]++;
						near = true;
						break;
					}
				}
			}
			stray += near ? 0 : 1;
		}
	}
	EXPECT_GT(changed, 0);
	EXPECT_EQ(stray, 0) << "of " << changed << " changed pixels";
	int inView = 0, unseen = 0;
	for (size_t b = 0; b < boxes.size(); b++) {
		float x, y;
		if (Project(boxes[b]->body.GetOrigin(), x, y) && x >= 2 && x < WIDTH - 2 && y >= 2 && y < HEIGHT - 2) {
			inView++;
			unseen += shown[b] == 0 ? 1 : 0;
		}
	}
	EXPECT_GT(inView, 150);
	EXPECT_EQ(unseen, 0) << "of " << inView << " bodies in view";
}

}  // namespace
