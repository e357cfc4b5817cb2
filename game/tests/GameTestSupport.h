#ifndef GAME_TESTS_GAMETESTSUPPORT_H
#define GAME_TESTS_GAMETESTSUPPORT_H

// Shared by the game's tests: the text of the error a call raises, and the
// start of the declarations, event definitions and class registry once per
// test program with the program's own engine core in place.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "framework/decls/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "game/Class.h"
#include "game/Event.h"
#include "tests/support/TestCommon.h"

namespace {

// "<no error>" when the call returns; a fatal error's text follows "fatal: ".
std::string Error(const std::function<void()>& f) {
	try {
		f();
	} catch (const kuException& e) {
		return e.GetError();
	} catch (const kuTestFatalError& e) {
		return "fatal: " + e.text;
	}
	return "<no error>";
}

class kuGameTestEnvironment : public testing::Environment {
public:
	// beforeDeclarations runs once the core is in place, before the declarations start.
	explicit kuGameTestEnvironment(kuCommon* core, std::function<void()> beforeDeclarations = nullptr)
	    : core(core), beforeDeclarations(std::move(beforeDeclarations)) {}
	void SetUp() override {
		::common = core;
		if (beforeDeclarations) {
			beforeDeclarations();
		}
		declManager->Init();
		declManager->Init2();
		kuEvent::Init();
		kuClass::Init();
	}
	void TearDown() override {
		kuClass::Shutdown();
		kuEvent::Shutdown();
		declManager->Shutdown();
		::common = &testCommon;
	}

private:
	kuCommon* core;
	std::function<void()> beforeDeclarations;
};

// The collision model manager's trace-model slot needs the engine's materials: copies the shipped ones into the
// test's game folder (a kuGameTestEnvironment's beforeDeclarations step).
inline void CopyEngineMaterials() {
	std::ifstream in("base/materials/engine.mtr", std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	const std::string body = text.str();
	ASSERT_FALSE(body.empty());
	ASSERT_EQ(fileSystem->WriteFile("materials/engine.mtr", body.data(), static_cast<int>(body.size()), "fs_basepath"),
	          static_cast<int>(body.size()));
}

}  // namespace

#endif
