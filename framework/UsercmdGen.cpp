// The user-command generator: for now the key state, read from key input, and
// an empty command per tick.

#include "framework/UsercmdGen.h"

#include <cstring>
#include <type_traits>

#include "framework/KeyInput.h"

static_assert(std::is_trivial_v<usercmd_t>, "usercmd_t is a plain record");

namespace {

class kuUsercmdGenLocal : public kuUsercmdGen {
public:
	void Init() override { kuKeyInput::ClearStates(); }
	void Shutdown() override {}
	bool KeyState(int key) override { return kuKeyInput::IsDown(key); }
	bool ButtonState(int key) override { return false; }
	// No bindings turn keys into moves yet: every command is empty.
	void BuildCurrentUsercmd(int deviceNum) override { Clear(); }
	usercmd_t GetCurrentUsercmd() override { return cmd; }
	void Clear() override { memset(&cmd, 0, sizeof(cmd)); }
	void InhibitUsercmd(int reason, bool inhibit) override {
		if (reason >= 0 && reason < 32) {
			inhibited = inhibit ? inhibited | (1u << reason) : inhibited & ~(1u << reason);
		}
	}

private:
	usercmd_t cmd = {};
	unsigned inhibited = 0;
};

kuUsercmdGenLocal usercmdGenLocal;

}  // namespace

kuUsercmdGen* usercmdGen = &usercmdGenLocal;
