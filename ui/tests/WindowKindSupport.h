#ifndef UI_TESTS_WINDOWKINDSUPPORT_H
#define UI_TESTS_WINDOWKINDSUPPORT_H

// A GUI fixture for the special window kinds: the fixed-advance test font, a recording device
// context, and key, character and draw helpers with the GUI time moving on each call.

#include <memory>
#include <string>

#include "framework/console/KeyInput.h"
#include "kulib/LangDict.h"
#include "sys/Sys.h"
#include "ui/tests/DcTestSupport.h"
#include "ui/tests/GuiTestSupport.h"

// Fonts come from the font registry, so that text has widths and glyphs.
class kuKindRecorder : public kuDcRecorder {
public:
	kuFont* RegisterFont(const char* name) override { return R_RegisterFont(name); }
};

class WindowKindTest : public GuiTest {
protected:
	void SetUp() override {
		GuiTest::SetUp();
		Put("newfonts/Arial_Narrow/48.dat", DcTestFontFile());
		R_ResetFonts();
		recorder.reset(new kuKindRecorder);
		context.Init();
		savedDc = dc;
		dc = &context;
	}
	void TearDown() override {
		kuKeyInput::ClearStates();
		dc = savedDc;
		context.Shutdown();
		recorder.reset();
		GuiTest::TearDown();
	}
	// A desktop holding the given child definitions, in a file of its own each time.
	kuUserInterfaceLocal* LoadChildren(const std::string& body) {
		const std::string rel = "guis/kinds" + std::to_string(++loads) + ".gui";
		gui = Load("windowDef Desktop { rect 0, 0, 640, 480 " + body + " }", rel.c_str());
		EXPECT_NE(gui, nullptr);
		return gui;
	}
	template <class T>
	T* Find(const char* name) {
		return gui != nullptr ? dynamic_cast<T*>(Child(gui->GetDesktop(), name)) : nullptr;
	}
	std::string Key(int key, bool down = true) {
		kuKeyInput::PreliminaryKeyEvent(key, down);
		sysEvent_t ev = {};
		ev.type = SEV_KEY;
		ev.value = key;
		ev.value2 = down ? 1 : 0;
		return gui->HandleEvent(&ev, ++time);
	}
	// Press and release.
	std::string Tap(int key) {
		const std::string r = Key(key);
		Key(key, false);
		return r;
	}
	std::string Char(int c) {
		sysEvent_t ev = {};
		ev.type = SEV_CHAR;
		ev.value = c;
		return gui->HandleEvent(&ev, ++time);
	}
	void Type(const char* s) {
		for (; *s != '\0'; s++) {
			Char((unsigned char)*s);
		}
	}
	void Draw() {
		recorder->Reset();
		gui->Redraw(++time);
		recorder->Flush();
	}
	// Pictures (glyphs among them) drawn by the last Draw.
	int Pictures() const { return (int)recorder->pics.size(); }

	static bool Warned(const char* part) {
		for (const std::string& w : testCommon.warnings) {
			if (w.find(part) != std::string::npos) {
				return true;
			}
		}
		return false;
	}

	kuUserInterfaceLocal* gui = nullptr;
	int loads = 0;
	int time = 10;
	std::unique_ptr<kuDcRecorder> recorder;
	kuDeviceContext context;
	kuDeviceContext* savedDc = nullptr;
};

#endif
