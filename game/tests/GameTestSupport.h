#ifndef GAME_TESTS_GAMETESTSUPPORT_H
#define GAME_TESTS_GAMETESTSUPPORT_H

// Shared by the game's tests: the text of the error a call raises, and the
// start of the declarations, event definitions and class registry once per
// test program with the program's own engine core in place.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "framework/decls/DeclManager.h"
#include "game/Class.h"
#include "game/Event.h"
#include "tests/support/TestCommon.h"

namespace {

// "<no error>" when the call returns.
std::string Error(const std::function<void()>& f) {
	try {
		f();
	} catch (const kuException& e) {
		return e.GetError();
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

}  // namespace

#endif
