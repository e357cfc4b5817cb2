// Arbitrary "curve_" spawn arguments: the first byte picks the curve kind, the
// rest is the key's value. The curve is built or the lexer reports its error;
// a built curve holds at most as many points as the text gave, spaced 100 ms
// apart, and answers along its length.

#include <memory>
#include <string>

#include "fuzz/support/ClipWorld.h"
#include "fuzz/support/Fuzz.h"
#include "game/Entity.h"

namespace {

class kuCurveFuzzEntity : public kuEntity {
public:
	CLASS_PROTOTYPE(kuCurveFuzzEntity);
	void Spawn() {}
};
CLASS_DECLARATION(kuEntity, kuCurveFuzzEntity)
END_CLASS

const char* const kinds[] = {"curve_CatmullRomSpline", "curve_nubs", "curve_NURBS", "curve_bspline"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	KuFuzzStartClipWorld();
	if (size < 1 || size > (1 << 14)) {
		return 0;
	}
	const std::string value(reinterpret_cast<const char*>(data + 1), size - 1);
	kuCurveFuzzEntity ent;
	ent.spawnArgs.Set(kinds[data[0] % 4], value.c_str());
	std::unique_ptr<kuCurve_Spline<kuVec3>> spline;
	try {
		spline.reset(ent.GetSpline());
	} catch (const kuException&) {
		return 0;
	}
	KuFuzzCheck(spline != nullptr);
	// a point takes at least seven characters: "( 0 0 0 )" less its spaces
	KuFuzzCheck(spline->GetKeyCount() <= static_cast<int>(value.size()) / 7 + 1);
	for (int i = 0; i < spline->GetKeyCount(); i++) {
		KuFuzzCheck(spline->GetKeyTime(i) == static_cast<float>(i * 100));
	}
	for (float t = -100.0f; t <= 100.0f * spline->GetKeyCount(); t += 50.0f) {
		spline->GetCurrentValue(t);
	}
	return 0;
}
