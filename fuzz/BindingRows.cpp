// Arbitrary bindings shown by the key bindings screen and the controller layout's diagram. The input is a
// first line whose first character, '1' or not, turns the game pad on or off, then lines of a key name and
// the command text bound to it (the first space splits them), as a configuration file's "bind" lines give
// them. The bindings go through the configuration file's round trip (written, cleared, read back) before
// the screens' texts are built: every row keeps its label, a heading shows nothing, a command's keys are
// upper-cased, the pad's buttons appear only with the pad on and never a stick's direction, and a pad button
// shows a text in the diagram exactly when it is bound.

#include <cstring>
#include <string>

#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/console/KeyInput.h"
#include "framework/files/File.h"
#include "fuzz/support/Fuzz.h"
#include "game/menus/MenuScreen_Shell_Bindings.h"
#include "game/menus/MenuScreen_Shell_ControllerLayout.h"

namespace {

void UnbindAll() {
	for (int key = 0; key < K_LAST_KEY; key++) {
		kuKeyInput::SetBinding(key, "");
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > (1 << 14)) {
		return 0;
	}
	static bool started = false;
	if (!started) {
		kuKeyInput::Init();
		started = true;
	}
	const std::string input(reinterpret_cast<const char*>(data), size);
	if (input.find('\0') != std::string::npos) {
		return 0;  // a configuration file's lines hold no zero byte
	}
	size_t at = input.find('\n');
	const bool pad = size > 0 && input[0] == '1';
	UnbindAll();
	while (at != std::string::npos && at < input.size()) {
		const size_t begin = at + 1;
		at = input.find('\n', begin);
		const std::string line = input.substr(begin, at == std::string::npos ? std::string::npos : at - begin);
		const size_t space = line.find(' ');
		const int key = kuKeyInput::StringToKeyNum(line.substr(0, space).c_str());
		if (space != std::string::npos && key > 0 && key < K_LAST_KEY) {
			kuKeyInput::SetBinding(key, line.substr(space + 1).c_str());
		}
	}
	// read back from the written configuration, as the next start would: the same bindings
	std::string bound[K_LAST_KEY];
	for (int key = 0; key < K_LAST_KEY; key++) {
		bound[key] = kuKeyInput::GetBinding(key);
	}
	kuFile_Memory config("fuzz.cfg");
	kuKeyInput::WriteBindings(&config);
	UnbindAll();
	cmdSystem->AppendCommandText(std::string(config.GetDataPtr(), config.Length()).c_str());
	cmdSystem->ExecuteCommandBuffer();
	for (int key = 0; key < K_LAST_KEY; key++) {
		// the bind command joins at most 1023 characters
		KuFuzzCheck(kuKeyInput::EscapeBinding(bound[key].c_str()).Length() >= 1000 ||
		            bound[key] == kuKeyInput::GetBinding(key));
	}
	cvarSystem->SetCVarBool("in_useJoystick", pad);

	kuList<kuList<kuStr>> rows;
	kuMenuScreen_Shell_Bindings::BuildRows(rows);
	KuFuzzCheck(rows.Num() == kuMenuScreen_Shell_Bindings::NUM_BINDS);
	for (int i = 0; i < rows.Num(); i++) {
		const kuMenuScreen_Shell_Bindings::bindInfo_t& info = kuMenuScreen_Shell_Bindings::keyboardBinds[i];
		KuFuzzCheck(rows[i].Num() == 2 && rows[i][0].Cmp(info.display) == 0);
		const kuStr& keys = rows[i][1];
		if (info.bind[0] == '\0') {
			KuFuzzCheck(keys.Length() == 0);
			continue;
		}
		for (int c = 0; c < keys.Length(); c++) {
			KuFuzzCheck(keys[c] < 'a' || keys[c] > 'z');
		}
		KuFuzzCheck(strstr(keys.c_str(), "JOY_STICK") == nullptr);
		if (!pad) {
			KuFuzzCheck(strstr(keys.c_str(), "JOY") == nullptr && strstr(keys.c_str(), "DPAD") == nullptr);
		}
	}
	for (const auto& bind : kuMenuScreen_Shell_ControllerLayout::gamepadBinds) {
		const char* binding = kuKeyInput::GetBinding(bind.keyNum);
		const kuStr text = kuMenuScreen_Shell_ControllerLayout::DiagramText(bind.keyNum, binding);
		KuFuzzCheck((text.Length() == 0) == (binding[0] == '\0'));
	}
	UnbindAll();
	cvarSystem->SetCVarBool("in_useJoystick", false);
	return 0;
}
