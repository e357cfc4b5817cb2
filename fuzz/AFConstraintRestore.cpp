// Arbitrary records restored into each constraint kind that has one of its
// own: the first byte chooses the kind (spring, cone limit, pyramid limit,
// the base, fixed, ball-and-socket with a cone limit, universal, hinge,
// slider, plane), the
// rest is the state file (an object list, then the record).
// Every input reads through or fails with the reader's error; the kind never
// changes, and a restored limit or spring can still be evaluated and drawn.

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "framework/decls/DeclManager.h"
#include "framework/files/File.h"
#include "fuzz/support/Fuzz.h"
#include "game/Class.h"
#include "game/Event.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics_AF.h"

namespace {

// A kind whose step the target runs.
template <class Kind>
class kuAFFuzzExposed : public Kind {
public:
	using Kind::ApplyFriction;
	using Kind::Evaluate;
	using Kind::Kind;
};
using kuAFFuzzSpring = kuAFFuzzExposed<kuAFConstraint_Spring>;
using kuAFFuzzFixed = kuAFFuzzExposed<kuAFConstraint_Fixed>;
using kuAFFuzzBall = kuAFFuzzExposed<kuAFConstraint_BallAndSocketJoint>;
using kuAFFuzzUniversal = kuAFFuzzExposed<kuAFConstraint_UniversalJoint>;
using kuAFFuzzHinge = kuAFFuzzExposed<kuAFConstraint_Hinge>;
using kuAFFuzzSlider = kuAFFuzzExposed<kuAFConstraint_Slider>;
using kuAFFuzzPlane = kuAFFuzzExposed<kuAFConstraint_Plane>;

// LibFuzzer calls the entry point many times in one process, so the static flag lets the event,
// class and declaration setup run on the first call only; its teardown waits for process exit.
void Start() {
	static bool started = false;
	if (started) {
		return;
	}
	started = true;
	kuEvent::Init();
	kuClass::Init();
	declManager->Init();
	declManager->Init2();
	atexit([] {
		kuClipModel::ClearTraceModelCache();
		declManager->Shutdown();
	});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	Start();
	// An empty input has no kind byte to read. A single byte is accepted and leaves the state file
	// empty.
	if (size < 1 || size > 4096) {
		return 0;
	}
	// The remainder keeps any byte within the ten entries of chosen: 14 gives 4, the fixed joint,
	// and 255 gives 5, the ball joint.
	const int kind = data[0] % 10;
	kuFile_Memory stringFile("strings", "", 0);
	kuFile_Memory stateFile("state", reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
	// Counted before the block, so that the check after it sees whether the figure and everything
	// the load created are gone.
	const int base = kuClass::NumObjects();
	{
		kuPhysics_AF figure;
		kuAFBody* b1 =
		    new kuAFBody("b1", new kuClipModel(kuTraceModel(kuBounds(kuVec3(-2, -2, -2), kuVec3(2, 2, 2)))), 1.0f);
		kuAFBody* b2 =
		    new kuAFBody("b2", new kuClipModel(kuTraceModel(kuBounds(kuVec3(-1, -1, -1), kuVec3(1, 1, 1)))), 1.0f);
		b2->SetWorldOrigin(kuVec3(0, 0, 10));
		figure.AddBody(b1);
		figure.AddBody(b2);
		// The spring, cone, pyramid and contact live on the stack and are destroyed before the
		// figure, which is declared earlier. The other six are allocated and added to the figure;
		// nothing here deletes them.
		kuAFFuzzSpring spring("spring", b1, b2);
		kuAFConstraint_ConeLimit cone;
		cone.Setup(b1, b2, vec3_origin, kuVec3(0, 0, 1), 60, kuVec3(0, 0, 1));
		kuAFConstraint_PyramidLimit pyramid;
		pyramid.Setup(b1, nullptr, vec3_origin, kuVec3(0, 0, 1), kuVec3(1, 0, 0), 40, 60, kuVec3(0, 1, 0));
		kuAFConstraint_Contact contact;
		kuAFFuzzFixed* fixed = new kuAFFuzzFixed("fixed", b1, b2);
		kuAFFuzzBall* ball = new kuAFFuzzBall("ball", b1, b2);
		kuAFFuzzUniversal* universal = new kuAFFuzzUniversal("universal", b1, nullptr);
		kuAFFuzzHinge* hinge = new kuAFFuzzHinge("hinge", b1, b2);
		figure.AddConstraint(fixed);
		figure.AddConstraint(ball);
		figure.AddConstraint(universal);
		figure.AddConstraint(hinge);
		ball->SetAnchor(kuVec3(0, 0, 5));
		ball->SetConeLimit(kuVec3(0, 0, 1), 60, kuVec3(0, 0, 1));
		universal->SetAnchor(kuVec3(0, 0, 5));
		universal->SetShafts(kuVec3(0, 0, 1), kuVec3(0, 0, -1));
		hinge->SetAnchor(kuVec3(0, 0, 5));
		hinge->SetAxis(kuVec3(1, 0, 0));
		kuAFFuzzSlider* slider = new kuAFFuzzSlider("slider", b1, nullptr);
		kuAFFuzzPlane* plane = new kuAFFuzzPlane("plane", b1, b2);
		figure.AddConstraint(slider);
		figure.AddConstraint(plane);
		slider->SetAxis(kuVec3(0, 0, 1));
		plane->SetPlane(kuVec3(0, 0, 1), vec3_origin);
		// The order must match the kind tests below, and the length must match the modulus above.
		kuAFConstraint* chosen[10] = {&spring, &cone, &pyramid, &contact, fixed, ball, universal, hinge, slider, plane};
		kuAFConstraint* c = chosen[kind];
		const constraintType_t type = c->GetType();

		kuRestoreGame restore(&stateFile, &stringFile, SAVEGAME_VERSION);
		// A reader error is swallowed on purpose: a constraint restored only part way goes through
		// the same calls below as a complete one.
		try {
			restore.CreateObjects();
			c->Restore(&restore);
		} catch (const kuException&) {
		}
		// Runs after success and failure alike, since objects made before an error would otherwise
		// still be counted at the end.
		restore.DeleteObjects();
		KuFuzzCheck(c->GetType() == type);
		kuVec3 center;
		c->GetCenter(center);
		c->Translate(kuVec3(1, 0, 0));
		c->Rotate(kuRotation(vec3_origin, kuVec3(0, 0, 1), 30));
		c->DebugDraw();
		// Kind 3, the contact, has no branch and gets only the calls above. The cone and pyramid
		// are stepped through Add, which takes the figure; the others run Evaluate, made public by
		// the wrapper template.
		if (kind == 0) {
			spring.Evaluate(60.0f);
			KuFuzzCheck(spring.GetNumRows() <= 1);
		} else if (kind == 1) {
			cone.Add(&figure, 60.0f);
		} else if (kind == 2) {
			pyramid.Add(&figure, 60.0f);
		} else if (kind == 4) {
			fixed->Evaluate(60.0f);
		} else if (kind == 5) {
			ball->Evaluate(60.0f);
			ball->ApplyFriction(60.0f);
		} else if (kind == 6) {
			universal->Evaluate(60.0f);
			universal->ApplyFriction(60.0f);
		} else if (kind == 7) {
			hinge->Evaluate(60.0f);
			hinge->ApplyFriction(60.0f);
		} else if (kind == 8) {
			slider->Evaluate(60.0f);
		} else if (kind == 9) {
			plane->Evaluate(60.0f);
		}
		// The cone and pyramid may have been added for this frame, so the figure drops its frame
		// constraints while those stack objects still exist.
		figure.RemoveFrameConstraints();
	}
	KuFuzzCheck(kuClass::NumObjects() == base);
	return 0;
}
