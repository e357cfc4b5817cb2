#ifndef FRAMEWORK_TESTS_DECLTESTFIXTURE_H
#define FRAMEWORK_TESTS_DECLTESTFIXTURE_H

// A base folder of its own with the declaration files a test writes, the file
// system restarted over it, and the declaration manager started as the engine
// does (Init, the game's folders, Init2) and shut down after the test.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestCommon.h"

class DeclTest : public testing::Test {
protected:
	void SetUp() override {
		root = testing::TempDir() + "kudecl_test_" + std::to_string(getpid());
		ASSERT_EQ(kuMakeGameFolders(root), "");
		oldBase = cvarSystem->GetCVarString("fs_basepath");
		oldSave = cvarSystem->GetCVarString("fs_savepath");
		Put("default.cfg", "// defaults\n");
		cvarSystem->SetCVarString("fs_basepath", (root + "/B").c_str());
		cvarSystem->SetCVarString("fs_savepath", (root + "/S").c_str());
		fileSystem->Restart();
		testCommon.Clear();
	}
	void TearDown() override {
		if (started) {
			declManager->Shutdown();
		}
		cvarSystem->SetCVarString("fs_basepath", oldBase.c_str());
		cvarSystem->SetCVarString("fs_savepath", oldSave.c_str());
		fileSystem->Restart();
		EXPECT_EQ(kuRemoveTree(root), "");
	}
	// A file under the base game folder; stamp, when given, becomes its modification time.
	void Put(const std::string& rel, const std::string& text, time_t stamp = 0) { PutIn("B", rel, text, stamp); }
	// In place of a file the engine wrote, which went under the save path.
	void PutWritten(const std::string& rel, const std::string& text, time_t stamp = 0) { PutIn("S", rel, text, stamp); }
	void PutIn(const std::string& folder, const std::string& rel, const std::string& text, time_t stamp) {
		const std::string path = root + "/" + folder + "/base/" + rel;
		ASSERT_EQ(kuMakeParentFolders(path), "");
		FILE* f = fopen(path.c_str(), "wb");
		ASSERT_NE(f, nullptr);
		fwrite(text.data(), 1, text.size(), f);
		fclose(f);
		if (stamp != 0) {
			struct utimbuf times = {stamp, stamp};
			utime(path.c_str(), &times);
		}
	}
	// The file as the engine reads it: a copy under the save path, where it writes, before the base folder's.
	std::string Contents(const std::string& rel) {
		std::string out;
		FILE* f = fopen((root + "/S/base/" + rel).c_str(), "rb");
		if (!f) {
			f = fopen((root + "/B/base/" + rel).c_str(), "rb");
		}
		if (!f) {
			return "<missing>";
		}
		char buf[256];
		for (size_t n; (n = fread(buf, 1, sizeof(buf), f)) > 0;) {
			out.append(buf, n);
		}
		fclose(f);
		return out;
	}
	void Start() {
		declManager->Init();
		started = true;
		declManager->RegisterDeclFolder("def", ".def", DECL_ENTITYDEF);
		declManager->RegisterDeclFolder("fx", ".fx", DECL_FX);
		declManager->RegisterDeclFolder("particles", ".prt", DECL_PARTICLE);
		declManager->RegisterDeclFolder("af", ".af", DECL_AF);
		declManager->RegisterDeclFolder("newpdas", ".pda", DECL_PDA);
		declManager->Init2();
	}
	std::string Run(const char* command) {
		testCommon.prints.clear();
		cmdSystem->ExecuteCommandText(command);
		return testCommon.prints;
	}
	static std::string Text(const kuDecl* decl) {
		std::string text(decl->GetTextLength() + 1, '\0');
		decl->GetText(&text[0]);
		text.resize(decl->GetTextLength());
		return text;
	}
	bool Warned(const std::string& part) const {
		for (const std::string& w : testCommon.warnings) {
			if (w.find(part) != std::string::npos) {
				return true;
			}
		}
		return false;
	}

	std::string root;
	std::string oldBase;
	std::string oldSave;
	bool started = false;
};

#endif
