#ifndef GAME_MENUS_TESTS_MENUTESTSUPPORT_H
#define GAME_MENUS_TESTS_MENUTESTSUPPORT_H

// Small widgets and a handler on a hand-driven clock for the menu tests: each
// widget counts itself alive and writes what it sees into one seen.

#include <string>
#include <vector>

#include "game/menus/MenuHandler.h"
#include "game/menus/MenuScreen.h"
#include "tests/support/QuietSoundWorld.h"

namespace menutest {

inline int live = 0;
inline std::vector<std::string> seen;

// A widget named in the seen; it can claim events or actions of one kind.
class Probe : public kuMenuWidget {
public:
	explicit Probe(std::string name, int claimAction = -1) : name(std::move(name)), claimAction(claimAction) { live++; }
	~Probe() override { live--; }

	bool ExecuteEvent(const kuWidgetEvent& event) override {
		seen.push_back(name + " event " + std::to_string(event.type));
		return kuMenuWidget::ExecuteEvent(event);
	}
	bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                  bool forceHandled) override {
		std::string entry = name + " action " + std::to_string(action.GetType());
		for (int i = 0; i < action.GetParms().Num(); i++) {
			entry += " " + std::to_string(action.GetParms()[i].ToInteger());
		}
		seen.push_back(entry);
		if (action.GetType() == claimAction) {
			return true;
		}
		return kuMenuWidget::HandleAction(action, event, widget, forceHandled);
	}
	void ObserveEvent(const kuMenuWidget& widget, const kuWidgetEvent& event) override {
		seen.push_back(name + " observes " + std::to_string(event.type));
	}
	void Update() override { updates++; }

	std::string name;
	int claimAction;
	int updates = 0;
};

class Screen : public kuMenuScreen {
public:
	Screen() { live++; }
	~Screen() override { live--; }
	bool ExecuteEvent(const kuWidgetEvent& event) override {
		seen.push_back("screen event " + std::to_string(event.type));
		return kuMenuWidget::ExecuteEvent(event);
	}
	void Update() override { seen.push_back("screen update"); }
};

// A handler whose clock the test sets; it records what reaches it.
class Handler : public kuMenuHandler {
public:
	int now = 0;
	int Milliseconds() const override { return now; }
	bool HandleAction(kuWidgetAction& action, const kuWidgetEvent& event, kuMenuWidget* widget,
	                  bool forceHandled) override {
		seen.push_back("handler action " + std::to_string(action.GetType()));
		return kuMenuHandler::HandleAction(action, event, widget, forceHandled);
	}
	void SetActiveScreen(int screen) {
		activeScreen = screen;
		nextScreen = screen;
	}
	void SetPlatform(int p) { platform = p; }
	void TriggerMenu() override { seen.push_back("trigger"); }
};

// Sounds the movie plays, as "name channel"; a stop is "stop channel".
class RecordingSoundWorld : public kuQuietSoundWorld {
public:
	int PlayShaderDirectly(const char* name, int channel) override {
		played.push_back((name != nullptr ? std::string(name) : std::string("stop")) + " " + std::to_string(channel));
		return 0;
	}
	std::vector<std::string> played;
};

inline std::vector<std::string> TakeLog() {
	std::vector<std::string> out;
	out.swap(seen);
	return out;
}

}  // namespace menutest

#endif
