// The user-command generator: for now only the key state, read from key input.

#include "framework/UsercmdGen.h"

#include <type_traits>

#include "framework/KeyInput.h"

static_assert(std::is_trivial_v<usercmd_t>, "usercmd_t is a plain record");

namespace {

class kuUsercmdGenLocal : public kuUsercmdGen {
public:
	void Init() override { kuKeyInput::ClearStates(); }
	void Shutdown() override {}
	bool KeyState(int key) override { return kuKeyInput::IsDown(key); }
};

kuUsercmdGenLocal usercmdGenLocal;

}  // namespace

kuUsercmdGen* usercmdGen = &usercmdGenLocal;
