// Arbitrary text as a key name and a binding: the binding set on the key is
// written as the configuration file writes it and read back through the
// "bind" command, which must give it back whole and run nothing else. The
// input is the name, a zero byte, then the binding.

#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/console/CmdSystem.h"
#include "framework/console/KeyInput.h"
#include "framework/files/File.h"
#include "fuzz/support/Fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	if (size > 4096) {
		return 0;
	}
	static bool started = false;
	if (!started) {
		kuKeyInput::Init();
		started = true;
	}
	const std::string input((const char*)data, size);
	const size_t zero = input.find('\0');
	const std::string name = input.substr(0, zero);
	std::string binding = zero == std::string::npos ? "" : input.substr(zero + 1);
	binding = binding.substr(0, binding.find('\0'));

	const int key = kuKeyInput::StringToKeyNum(name.c_str());
	if (key != 0 && kuKeyInput::StringToKeyNum(kuKeyInput::KeyNumToString(key)) != key) {
		abort();  // a key's own name finds it again
	}
	if (kuKeyInput::UnescapeBinding(kuKeyInput::EscapeBinding(binding.c_str()).c_str()).Cmp(binding.c_str()) != 0) {
		abort();
	}
	const int target = key != 0 ? key : kuKeyInput::StringToKeyNum("a");
	kuKeyInput::SetBinding(target, binding.c_str());
	kuFile_Memory config("fuzz.cfg");
	kuKeyInput::WriteBindings(&config);
	const std::string text(config.GetDataPtr(), config.Length());

	kuKeyInput::SetBinding(target, "");
	cmdSystem->AppendCommandText(text.c_str());
	cmdSystem->ExecuteCommandBuffer();
	// the bind command joins at most 1023 characters
	if (kuKeyInput::EscapeBinding(binding.c_str()).Length() < 1000 &&
	    strcmp(kuKeyInput::GetBinding(target), binding.c_str()) != 0) {
		abort();
	}
	for (int k = 1; k < K_LAST_KEY; k++) {
		if (k != target && kuKeyInput::GetBinding(k)[0] != '\0') {
			abort();  // the written line bound nothing else
		}
	}
	kuKeyInput::SetBinding(target, "");
	return 0;
}
