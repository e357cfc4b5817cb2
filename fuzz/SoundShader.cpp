// Arbitrary text as a sound shader's body: every keyword, number and sample entry is parsed; a bad
// shader warns and asks for its default, never reads outside the text.

#include "sound/SoundShader.h"

#include <cstdlib>
#include <string>

#include "framework/decls/DeclManager.h"
#include "fuzz/support/Fuzz.h"
#include "sound/SoundSystemLocal.h"

namespace {

// The manager's record reduced to what parsing asks of it.
class kuFuzzDeclRecord : public kuDeclBase {
public:
	const char* GetName() const override { return "fuzz"; }
	declType_t GetType() const override { return DECL_SOUND; }
	kuDeclState GetState() const override { return DS_PARSED; }
	bool IsImplicit() const override { return false; }
	bool IsValid() const override { return true; }
	void Invalidate() override {}
	void Reload() override {}
	void EnsureNotPurged() override {}
	int Index() const override { return 0; }
	int GetLineNum() const override { return 1; }
	const char* GetFileName() const override { return "sound/fuzz.sndshd"; }
	void GetText(char* text) const override { text[0] = '\0'; }
	int GetTextLength() const override { return 0; }
	void SetText(const char*) override {}
	bool ReplaceSourceFileText() override { return false; }
	bool SourceFileChanged() const override { return false; }
	void MakeDefault() override { defaulted = true; }
	bool EverReferenced() const override { return true; }
	bool SetDefaultText() override { return false; }
	const char* DefaultDefinition() const override { return "{ }"; }
	bool Parse(const char*, const int, bool) override { return true; }
	void FreeData() override {}
	size_t Size() const override { return 0; }
	void List() const override {}
	void Print() const override {}
	bool defaulted = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	KuFuzzReset();
	// "altSound" looks its shader up through the manager
	static const bool started = [] {
		declManager->Init();
		declManager->Init2();
		atexit([] { declManager->Shutdown(); });
		return true;
	}();
	(void)started;
	// every new name makes a sample: keep the table small between inputs
	if (soundSystemLocal.NumSamples() > 1000) {
		soundSystemLocal.Shutdown();
	}
	const std::string text(reinterpret_cast<const char*>(data), size);
	kuFuzzDeclRecord record;
	kuSoundShader shader;
	shader.baseRecord = &record;
	const bool ok = shader.Parse(text.c_str(), (int)text.size(), true);
	if (ok == record.defaulted) {
		abort();
	}
	for (int i = 0; i <= shader.GetNumSounds(); i++) {
		shader.GetSound(i);
	}
	shader.HasDefaultSound();
	return 0;
}
