/*
 * State that the game sets goes straight into a public dictionary, where a test can read it or
 * plant values for the getters, and events are counted and answered with the chosen command.
 * Drawing, named events and activation have no effect.
 */
#ifndef GAME_TESTS_SUPPORT_STATEGUI_H
#define GAME_TESTS_SUPPORT_STATEGUI_H

// An interactive GUI that keeps the state the game writes in a dictionary and
// answers every event with one command a test chooses.

#include <string>

#include "kulib/Dict.h"
#include "ui/UserInterface.h"

class kuStateGui : public kuUserInterface {
public:
	kuDict state;
	std::string command;  // answered to every event
	int events = 0;

	// A fixed name, whatever file InitFromFile is given; that call reads nothing and reports
	// success.
	const char* Name() const override { return "guis/test/state.gui"; }
	const char* Comment() const override { return ""; }
	bool IsInteractive() const override { return true; }
	bool IsUniqued() const override { return true; }
	void SetUniqued(bool) override {}
	bool InitFromFile(const char*, bool, bool) override { return true; }
	const char* HandleEvent(const sysEvent_t*, int, bool*) override {
		events++;
		// Points into command, so the answer holds only until the test changes that string or the
		// GUI is destroyed.
		return command.c_str();
	}
	void HandleNamedEvent(const char*) override {}
	void Redraw(int, bool) override {}
	void DrawCursor() override {}
	const kuDict& State() const override { return state; }
	void DeleteStateVar(const char* n) override { state.Delete(n); }
	void SetStateString(const char* n, const char* v) override { state.Set(n, v); }
	void SetStateBool(const char* n, const bool v) override { state.SetBool(n, v); }
	void SetStateInt(const char* n, const int v) override { state.SetInt(n, v); }
	void SetStateFloat(const char* n, const float v) override { state.SetFloat(n, v); }
	// The getters pass the caller's default on to the dictionary, with the default as text for the
	// numeric ones too.
	const char* GetStateString(const char* n, const char* d) const override { return state.GetString(n, d); }
	bool GetStateBool(const char* n, const char* d) const override { return state.GetBool(n, d); }
	int GetStateInt(const char* n, const char* d) const override { return state.GetInt(n, d); }
	float GetStateFloat(const char* n, const char* d) const override { return state.GetFloat(n, d); }
	void StateChanged(int, bool) override {}
	const char* Activate(bool, int) override { return ""; }
	void Trigger(int) override {}
	void ReadFromDemoFile(kuDemoFile*) override {}
	void WriteToDemoFile(kuDemoFile*) override {}
	// Saving and restoring report success without touching the file, so the dictionary is not
	// carried over by a save.
	bool WriteToSaveGame(kuFile*) const override { return true; }
	bool ReadFromSaveGame(kuFile*) override { return true; }
	void SetKeyBindingNames() override {}
	void SetCursor(float, float) override {}
	float CursorX() override { return 0.0f; }
	float CursorY() override { return 0.0f; }
};

#endif
