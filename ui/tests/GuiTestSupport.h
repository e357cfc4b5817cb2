#ifndef UI_TESTS_GUITESTSUPPORT_H
#define UI_TESTS_GUITESTSUPPORT_H

// A base folder with the GUI fixtures (made by tools/make_gui_fixtures.py), a tiny default
// font and the declaration manager started; GUIs parsed from text given in the test.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/decls/tests/DeclTestFixture.h"
#include "kulib/Parser.h"
#include "renderer/Font.h"
#include "ui/TokenParser.h"
#include "ui/UserInterfaceLocal.h"
#include "ui/Window.h"

class GuiTest : public DeclTest {
protected:
	void SetUp() override {
		DeclTest::SetUp();
		// a default font without glyphs: windows register it, nothing here draws
		std::string font = "kuf*";
		for (int v : {48, 40, -10, 0}) {
			font += (char)((v >> 8) & 255);
			font += (char)(v & 255);
		}
		Put("newfonts/Arial_Narrow/48.dat", font);
		// a look-up table for expressions
		Put("materials/guitables.mtr", "table gui_ramp { { 0, 10, 20, 30 } }\n");
		for (const char* rel : {"guis/main.gui", "guis/common.guih", "guis/english/main.gui", "guis/hud.gui"}) {
			Put(rel, Fixture(rel));
		}
		Start();
		cvarSystem->SetCVarString("sys_lang", "english");
		uiManager->Init();
		testCommon.Clear();
	}
	void TearDown() override {
		uiManager->Shutdown();
		R_ResetFonts();
		cvarSystem->SetCVarBool("fs_buildresources", false);
		DeclTest::TearDown();
	}
	static std::string Fixture(const std::string& rel) {
		std::ifstream in("ui/tests/data/" + rel, std::ios::binary);
		std::stringstream s;
		s << in.rdbuf();
		EXPECT_FALSE(s.str().empty()) << rel << " missing: run tools/make_gui_fixtures.py";
		return s.str();
	}
	// The text's tokens as the GUI loader makes them, selected for reading.
	static void Tokens(kuTokenParser& stream, const std::string& text, const char* name = "test.gui") {
		kuParser src(LEXER_NOFATALERRORS | LEXER_NOSTRINGCONCAT | LEXER_ALLOWMULTICHARLITERALS |
		             LEXER_ALLOWBACKSLASHCONCAT);
		src.LoadMemory(text.c_str(), (int)text.size(), name);
		stream.LoadFromParser(src, name);
		stream.StartParsing(name);
	}
	// A GUI loaded from a description written into the base folder.
	kuUserInterfaceLocal* Load(const std::string& text, const char* rel = "guis/test.gui") {
		Put(rel, text);
		return static_cast<kuUserInterfaceLocal*>(uiManager->FindGui(rel, true, true));
	}
	// What tools/read_gui_cache.py prints for a cache the engine wrote, under the save path; exit status in status.
	std::string ReadCacheWithPython(const std::string& rel, int& status) {
		const std::string path = root + "/S/base/" + rel;
		FILE* pipe = popen(("/usr/bin/python3 tools/read_gui_cache.py '" + path + "' 2>/dev/null").c_str(), "r");
		std::string out;
		if (pipe == nullptr) {
			status = -1;
			return out;
		}
		char buf[256];
		for (size_t n; (n = fread(buf, 1, sizeof(buf), pipe)) > 0;) {
			out.append(buf, n);
		}
		status = pclose(pipe);
		return out;
	}
	static kuWindow* Child(kuWindow* win, const char* name) {
		drawWin_t* d = win->FindChildByName(name);
		return d != nullptr ? d->win : nullptr;
	}
};

#endif
