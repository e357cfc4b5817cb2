// Window time line, named events, transitions and the command text scripts collect.

#include <cstdint>

#include "framework/Common.h"
#include "kulib/math/Math.h"
#include "renderer/materials/Material.h"
#include "ui/GuiScript.h"
#include "ui/TimeLineEvent.h"
#include "ui/UserInterfaceLocal.h"
#include "ui/Window.h"

namespace {

// Without a GUI the time is 0, so the callers need no null check of their own.
int GuiTime(const kuUserInterfaceLocal* gui) {
	return gui != nullptr ? gui->GetTime() : 0;
}

// In 64 bits: a GUI time near the end of the int range plus a long transition stays ordered.
int64_t TransitionEnd(const kuTransitionData& td) {
	return (int64_t)td.startTime + td.accelTime + td.linearTime + td.decelTime;
}

// Writes v in the form the variable has: a rectangle takes the four components as x, y, width and
// height, a float takes just x. Other kinds are left unchanged.
void Assign(kuWinVar* var, const kuVec4& v) {
	if (kuWinVec4* vec = dynamic_cast<kuWinVec4*>(var)) {
		*vec = v;
	} else if (kuWinRectangle* rect = dynamic_cast<kuWinRectangle*>(var)) {
		*rect = kuRectangle(v.x, v.y, v.z, v.w);
	} else if (kuWinFloat* f = dynamic_cast<kuWinFloat*>(var)) {
		*f = v.x;
	}
}

// Must list the same kinds as Assign, since Transition uses it to skip the calculation for
// variables Assign would ignore.
bool Writable(const kuWinVar* var) {
	return dynamic_cast<const kuWinVec4*>(var) != nullptr || dynamic_cast<const kuWinRectangle*>(var) != nullptr ||
	       dynamic_cast<const kuWinFloat*>(var) != nullptr;
}

// A fraction of the time from GUI text: outside 0..1 the phase lengths would leave the time (or
// the int range).
float PhaseFraction(float f) {
	// A NaN fails the first comparison and gives 0.
	return f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f;
}

}  // namespace

// ----- scripts and commands -----

bool kuWindow::RunScriptList(kuGuiScriptList* list) {
	if (list == nullptr) {
		return false;
	}
	list->Execute(this);
	return true;
}

bool kuWindow::RunScript(int n) {
	// The number is used as an index into scripts, so it is checked first. A slot in range can
	// still be null, which RunScriptList answers with false.
	if (n < 0 || n >= SCRIPT_COUNT) {
		return false;
	}
	return RunScriptList(scripts[n]);
}

// Collects commands in cmd with a separator between them: "a" followed by "b" gives "a ; b".
void kuWindow::AddCommand(const char* text) {
	if (cmd.Length() == 0) {
		cmd = text;
	} else {
		cmd += " ; ";
		cmd += text;
	}
}

void kuWindow::UpdateWinVars() {
	for (kuWinVar* var : updateVars) {
		var->Update();
	}
}

// ----- the time line -----

bool kuWindow::RunTimeEvents(int time) {
	if (time == lastRunTime) {
		return false;
	}
	lastRunTime = time;
	// Variables are refreshed before the registers that may read them, and both before
	// transitions, timed events and the frame script.
	UpdateWinVars();
	if (expressionRegisters.Num() > 0 && expressionOps.Num() > 0) {
		EvalRegs();
	}
	if (flags & WINFLAG_IN_TRANSITION) {
		Transition();
	}
	Time();
	RunScript(ON_FRAME);
	for (int i = 0; i < children.Num(); i++) {
		children[i]->RunTimeEvents(time);
	}
	return true;
}

void kuWindow::Time() {
	if (noTime) {
		return;
	}
	const int now = GuiTime(gui);
	// -1 means the time line has not started, so its zero point is the first pass that gets here.
	if (timeLineStart == -1) {
		timeLineStart = now;
	}
	// Drops earlier text so that what is passed on below comes from this pass's events alone.
	cmd.Empty();
	for (int i = 0; i < timeLineEvents.Num(); i++) {
		kuTimeLineEvent* ev = timeLineEvents[i];
		if (ev->pending && (int64_t)now - timeLineStart >= ev->time) {
			// Cleared before the script runs, so if the script leads to ResetTime, the event it
			// arms again stays armed.
			ev->pending = false;
			RunScriptList(ev->event);
		}
	}
	// only text a script produced goes to the owner: appending every pass would grow the pending
	// text by a separator each frame until the next event takes it
	if (gui != nullptr && gui->IsActive() && cmd.Length() > 0) {
		kuStr& pending = gui->GetPendingCmd();
		if (pending.Length() > 0) {
			pending += ";";
		}
		pending += cmd;
	}
}

void kuWindow::ResetTime(int t) {
	const int now = GuiTime(gui);
	// Moves the start so that t milliseconds appear to have passed: with now 5000 and t 200 the
	// start becomes 4800. Events at 200 or later are armed again, and earlier ones keep their
	// state.
	timeLineStart = kuMath::ClampedInt((int64_t)now - t);
	for (kuTimeLineEvent* ev : timeLineEvents) {
		if (ev->time >= t) {
			ev->pending = true;
		}
	}
	noTime = false;
	for (int i = 0; i < transitions.Num(); i++) {
		if (transitions[i].var != nullptr && TransitionEnd(transitions[i]) <= now) {
			transitions.RemoveIndex(i);
			i--;
		}
	}
}

// ----- named events -----

void kuWindow::RunNamedEvent(const char* eventName) {
	for (namedEvent_t* ev : namedEvents) {
		if (ev->name.Icmp(eventName) == 0) {
			UpdateWinVars();
			if (expressionRegisters.Num() > 0 && expressionOps.Num() > 0) {
				EvalRegs();
			}
			RunScriptList(ev->event);
			break;
		}
	}
	for (int i = 0; i < children.Num(); i++) {
		children[i]->RunNamedEvent(eventName);
	}
}

// ----- transitions -----

void kuWindow::AddTransition(kuWinVar* dest, const kuVec4& from, const kuVec4& to, int time, float accel, float decel) {
	kuTransitionData td;
	td.var = dest;
	td.startTime = GuiTime(gui);
	// in double: a float product of a long time could round past the int range
	td.accelTime = (int)((double)PhaseFraction(accel) * time);
	td.decelTime = (int)((double)PhaseFraction(decel) * time);
	td.linearTime = 0;
	td.startValue = from;
	td.endValue = to;
	td.extrapolation.extrapolationType = EXTRAPOLATE_NONE;
	// With a time of 0 or less the end is not after the start, so Transition assigns the end value
	// on its next pass and needs no extrapolation.
	if (time > 0) {
		// Overlapping phases are scaled to fit: 750 + 750 in a time of 1000 becomes 500 and 500,
		// with no steady part.
		if ((int64_t)td.accelTime + td.decelTime > time) {
			td.accelTime = (int)((int64_t)td.accelTime * time / ((int64_t)td.accelTime + td.decelTime));
			td.decelTime = time - td.accelTime;
		} else {
			td.linearTime = time - td.accelTime - td.decelTime;
		}
		// The ramps cover half the distance of steady motion. For 250, 500 and 250 this is 1000 /
		// 750, about 1.33 times the distance per second. The divisor is at least half of time, so
		// it is not 0.
		const float speed = 1000.0f / ((float)td.linearTime + (float)(td.accelTime + td.decelTime) * 0.5f);
		kuExtrapolate<kuVec4>& ex = td.extrapolation;
		// Starts with the first phase that has a length; Transition switches to the later ones.
		if (td.accelTime != 0) {
			ex.extrapolationType = EXTRAPOLATE_ACCEL_LINEAR;
			ex.duration = td.accelTime;
		} else if (td.linearTime != 0) {
			ex.extrapolationType = EXTRAPOLATE_LINEAR;
			ex.duration = td.linearTime;
		} else {
			ex.extrapolationType = EXTRAPOLATE_DECEL_LINEAR;
			ex.duration = td.decelTime;
		}
		ex.startTime = td.startTime;
		ex.startValue = from;
		ex.baseSpeed = kuVec4(0, 0, 0, 0);
		ex.speed = (to - from) * speed;
	}
	transitions.Append(td);
}

void kuWindow::Transition() {
	const int now = GuiTime(gui);
	// Stays true only if all entries are finished. Until then finished ones remain in the list and
	// get their end value again on each pass.
	bool clear = true;
	for (int i = 0; i < transitions.Num(); i++) {
		kuTransitionData& td = transitions[i];
		if (td.var == nullptr) {
			common->Warning("Invalid transitional data for window %s in gui %s", name.c_str(),
			                gui != nullptr ? gui->GetSourceFile() : "");
			clear = false;
			continue;
		}
		if ((int64_t)now >= TransitionEnd(td)) {
			Assign(td.var, td.endValue);
			continue;
		}
		clear = false;
		if (!Writable(td.var)) {
			continue;
		}
		kuExtrapolate<kuVec4>& ex = td.extrapolation;
		const int64_t elapsed = (int64_t)now - td.startTime;
		if (elapsed < td.accelTime) {
			// The phase is set up once, on entering it; later passes only evaluate it.
			if (ex.extrapolationType != EXTRAPOLATE_ACCEL_LINEAR) {
				ex.extrapolationType = EXTRAPOLATE_ACCEL_LINEAR;
				ex.startTime = td.startTime;
				ex.duration = td.accelTime;
				ex.startValue = td.startValue;
			}
		} else if (elapsed < (int64_t)td.accelTime + td.linearTime) {
			if (ex.extrapolationType != EXTRAPOLATE_LINEAR) {
				ex.extrapolationType = EXTRAPOLATE_LINEAR;
				ex.startTime = kuMath::ClampedInt((int64_t)td.startTime + td.accelTime);
				ex.duration = td.linearTime;
				// The steady phase begins where the ramp ended, at half of speed times its length:
				// 250 ms at 1.33 distances per second gives about 0.17 of the way.
				ex.startValue = td.startValue + ex.speed * ((float)td.accelTime * 0.001f * 0.5f);
			}
		} else if (ex.extrapolationType != EXTRAPOLATE_DECEL_LINEAR) {
			ex.extrapolationType = EXTRAPOLATE_DECEL_LINEAR;
			ex.startTime = kuMath::ClampedInt((int64_t)td.startTime + td.accelTime + td.linearTime);
			ex.duration = td.decelTime;
			// Counted back from the end value so that slowing down stops exactly there.
			ex.startValue = td.endValue - ex.speed * ((float)td.decelTime * 0.001f * 0.5f);
		}
		Assign(td.var, ex.GetCurrentValue(now));
	}
	if (clear) {
		transitions.Clear();
		flags &= ~WINFLAG_IN_TRANSITION;
	}
}

// Counts this window and all below it, including finished entries that Transition has not cleared
// yet.
int kuWindow::NumTransitions() const {
	int n = transitions.Num();
	for (const kuWindow* child : children) {
		n += child->NumTransitions();
	}
	return n;
}

void kuWindow::ResetCinematics() {
	if (background != nullptr) {
		background->ResetCinematicTime(GuiTime(gui));
	}
}
