/*
 * Implements the trigger entities: most wait for a touch or an activation, test it, then activate
 * their targets and start the script function named by their "call" key. The multi and entity-name
 * triggers share the templates below: FireTrigger locks the trigger out and runs or posts the
 * action, and RestAfterAction sets the rest that follows or removes the trigger. Their gate is
 * nextTriggerTime, compared with gameLocal.time before each firing. The timer, count and fade
 * triggers work through posted events instead, while the touch trigger searches for overlapping
 * entities itself whenever it thinks. Save and Restore of a class must handle the same fields in
 * the same order.
 */
#include "game/movers/Trigger.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "framework/Common.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/items/Item.h"
#include "game/physics/Clip.h"
#include "game/player/Player.h"
#include "game/script/Script_Thread.h"
#include "kulib/Lib.h"
#include "kulib/math/Math.h"
#include "renderer/materials/Material.h"
#include "renderer/world/RenderWorld.h"

namespace {

const kuEventDef EV_Enable("enable", nullptr);
const kuEventDef EV_Disable("disable", nullptr);
const kuEventDef EV_TriggerAction("<triggerAction>", "e");
const kuEventDef EV_Timer("<timer>", nullptr);
const kuEventDef EV_FadeActivateTargets("activateTargets", "E");

const int MAX_TOUCH_MODELS = 4096;

// 2 (r - 0.5) from the game's generator.
float CRandom() {
	// Spreads r evenly around zero, so callers can add a random share to a time or take it away: r
	// = 0.25 gives -0.5 and r = 0.75 gives 0.5.
	return 2.0f * (gameLocal.random.RandomFloat() - 0.5f);
}

// A rest or lock-out never runs backwards.
int RestMs(float seconds) {
	const int ms = kuMath::SecondsToMs(seconds);
	return ms < 0 ? 0 : ms;
}

// Game time plus a length, saturated.
int TimeAfter(long long ms) {
	// The sum is made in 64 bits, so a time near INT_MAX is capped instead of wrapping to a
	// negative value, which would read as a lock-out long past.
	const long long t = static_cast<long long>(gameLocal.time) + ms;
	return t > INT_MAX ? INT_MAX : (t < INT_MIN ? INT_MIN : static_cast<int>(t));
}

const char* OriginText(const kuEntity* ent) {
	return ent->GetPhysics()->GetOrigin().ToString(0);
}

// The repeatable triggers' rest and delay keys, each random spread kept below what it spreads; the warnings name
// the class.
template <class T>
void SpawnTiming(T& t, const char* className) {
	t.spawnArgs.GetFloat("wait", "0.5", t.wait);
	t.spawnArgs.GetFloat("random", "0", t.random);
	t.spawnArgs.GetFloat("delay", "0", t.delay);
	t.spawnArgs.GetFloat("random_delay", "0", t.random_delay);
	// A negative wait means one shot and has no rest to spread, so it is left out of the test.
	// With wait 3 and random 5, random becomes 2 and the rests run from 1 to 5 seconds.
	if (t.random != 0.0f && t.wait >= 0.0f && t.random >= t.wait) {
		t.random = t.wait - 1.0f;
		gameLocal.Warning("%s '%s' at (%s) has random >= wait", className, t.GetName(), OriginText(&t));
	}
	if (t.random_delay != 0.0f && t.delay >= 0.0f && t.random_delay >= t.delay) {
		t.random_delay = t.delay - 1.0f;
		gameLocal.Warning("%s '%s' at (%s) has random_delay >= delay", className, t.GetName(), OriginText(&t));
	}
}

// The rest and delay at the head of a repeatable trigger's record.
template <class T>
void WriteTiming(const T& t, kuSaveGame* savefile) {
	// These five values carry no tags, so their order here is the record format and ReadTiming has
	// to follow it exactly.
	savefile->WriteFloat(t.wait);
	savefile->WriteFloat(t.random);
	savefile->WriteFloat(t.delay);
	savefile->WriteFloat(t.random_delay);
	savefile->WriteInt(t.nextTriggerTime);
}

template <class T>
void ReadTiming(T& t, kuRestoreGame* savefile) {
	savefile->ReadFloat(t.wait);
	savefile->ReadFloat(t.random);
	savefile->ReadFloat(t.delay);
	savefile->ReadFloat(t.random_delay);
	savefile->ReadInt(t.nextTriggerTime);
}

// Locks the trigger out and runs its action now or after the delay.
template <class T>
void FireTrigger(T& t, kuEntity* activator) {
	// a second touch or activation at the same time is ignored
	t.nextTriggerTime = TimeAfter(1);
	// The lock-out is in place before the action because an activated target may activate this
	// trigger again while TriggerAction is still running. With a delay of 2 and no spread at time
	// 10000, the action is posted for 2000 ms later and the lock-out runs to 12001, one past it.
	// RestAfterAction then replaces that value.
	if (t.delay > 0.0f) {
		// the random spread lengthens or shortens only the lock-out, not the wait before the action
		t.nextTriggerTime = TimeAfter(1LL + RestMs(t.delay + t.random_delay * CRandom()));
		t.PostEventMS(&EV_TriggerAction, kuTriggerDelayMs(t.delay), activator);
	} else {
		t.TriggerAction(activator);
	}
}

// An admitted activation: fires, unless the trigger waits for its first one, which only arms it.
template <class T>
void ActivateUnlessFirst(T& t, kuEntity* activator) {
	// The arming activation returns before FireTrigger, so it starts no lock-out and a touch or
	// activation in the same tick can already fire the trigger.
	if (t.triggerFirst) {
		t.triggerFirst = false;
		return;
	}
	FireTrigger(t, activator);
}

// After the action: rests for the wait and its spread, or, with a negative wait, is locked out for oneShotLockMs
// and removed.
template <class T>
void RestAfterAction(T& t, int oneShotLockMs) {
	// With wait 0.5 and random 0.2 at time 1000, the next firing is admitted somewhere between
	// 1300 and 1700. A wait of 0 without a spread gives no rest at all.
	if (t.wait >= 0.0f) {
		t.nextTriggerTime = TimeAfter(RestMs(t.wait + t.random * CRandom()));
	} else {
		// Removal is posted, not done here, since the trigger's own methods are still running. The
		// lock-out covers the gap until the event is served.
		t.nextTriggerTime = TimeAfter(oneShotLockMs);
		t.PostEventMS(&EV_Remove, 0);
	}
}

}  // namespace

// Turns seconds into a length for PostEventMS. The cap is measured from the later of the two game
// clocks, so that adding the result to either one stays within an int: with clocks at 1000 and
// 4000, at most INT_MAX - 4000 is returned. Negative lengths become 0.
int kuTriggerDelayMs(float seconds) {
	const int ms = kuMath::SecondsToMs(seconds);
	const int room = INT_MAX - std::max(gameLocal.time, gameLocal.slowTimeGroup.time);
	return ms < 0 ? 0 : std::min(ms, std::max(room, 0));
}

// ---- kuTrigger ------------------------------------------------------------------

CLASS_DECLARATION(kuEntity, kuTrigger)
EVENT(EV_Enable, kuTrigger::Event_Enable)
EVENT(EV_Disable, kuTrigger::Event_Disable)
END_CLASS

const function_t* kuTrigger::FindCallFunction(const char* funcname, const char* warnFormat) const {
	// A missing name is normal, as the script call is optional, and gives null without a warning.
	// An unknown name also gives null but is reported.
	if (funcname == nullptr || funcname[0] == '\0') {
		return nullptr;
	}
	const function_t* func = gameLocal.program.FindFunction(funcname);
	if (func == nullptr) {
		// Any warnFormat passed in has to hold exactly three %s, in the order entity name, origin,
		// function name.
		gameLocal.Warning(warnFormat, GetName(), OriginText(this), funcname);
	}
	return func;
}

void kuTrigger::Spawn() {
	GetPhysics()->SetContents(CONTENTS_TRIGGER);
	scriptFunction = FindCallFunction(spawnArgs.GetString("call"), "trigger '%s' at (%s) calls unknown function '%s'");
}

void kuTrigger::Save(kuSaveGame* savefile) const {
	// The function is stored by name because its address means nothing in a later run. An empty
	// string stands for no function, and Restore turns it back into null through FindCallFunction.
	savefile->WriteString(scriptFunction != nullptr ? scriptFunction->Name() : "");
}

void kuTrigger::Restore(kuRestoreGame* savefile) {
	kuStr funcname;
	savefile->ReadString(funcname);
	scriptFunction = FindCallFunction(funcname.c_str(), "kuTrigger_Multi '%s' at (%s) calls unknown function '%s'");
}

void kuTrigger::Enable() {
	GetPhysics()->SetContents(CONTENTS_TRIGGER);
	GetPhysics()->EnableClip();
}

void kuTrigger::Disable() {
	// contents 0 stops touches; activation still works
	GetPhysics()->SetContents(0);
	GetPhysics()->DisableClip();
}

void kuTrigger::CallScript() const {
	// Triggers without a script function pass through here with no effect, so callers need no test
	// of their own. Each call makes a new thread, and no pointer to it is kept.
	if (scriptFunction != nullptr) {
		kuThread* thread = new kuThread(scriptFunction);
		thread->DelayedStart(0);
	}
}

// Draws trigger volumes near the local player, with arrows to their targets. The boxes reach 512
// units along each axis for shapes and 128 for text, which keeps distant labels from cluttering
// the view.
void kuTrigger::DrawDebugInfo() {
	const kuPlayer* player = gameLocal.GetLocalPlayer();
	kuRenderWorld* rw = gameLocal.gameRenderWorld;
	if (player == nullptr || rw == nullptr) {
		return;
	}
	const kuMat3 axis = player->viewAngles.ToMat3();
	const kuVec3 up = axis[2] * 5.0f;
	const kuVec3 viewPos = player->GetPhysics()->GetOrigin();
	const kuBounds viewBounds = kuBounds(viewPos).Expand(512.0f);
	const kuBounds viewTextBounds = kuBounds(viewPos).Expand(128.0f);
	const kuBounds box(kuVec3(-4.0f, -4.0f, -4.0f), kuVec3(4.0f, 4.0f, 4.0f));

	for (kuEntity* ent = gameLocal.spawnedEntities.Next(); ent != nullptr; ent = ent->spawnNode.Next()) {
		if ((ent->GetPhysics()->GetContents() & (CONTENTS_TRIGGER | CONTENTS_FLASHLIGHT_TRIGGER)) == 0) {
			continue;
		}
		const kuBounds& bounds = ent->GetPhysics()->GetAbsBounds();
		bool show = viewBounds.IntersectsBounds(bounds);
		// A trigger that is itself out of range is still drawn when one of its targets is near, so
		// the arrow leading to that target can be seen.
		for (int i = 0; !show && i < ent->targets.Num(); i++) {
			const kuEntity* target = ent->targets[i].GetEntity();
			show = target != nullptr && viewBounds.IntersectsBounds(target->GetPhysics()->GetAbsBounds());
		}
		if (!show) {
			continue;
		}
		rw->DebugBounds(colorOrange, bounds);
		const kuVec3 center = bounds.GetCenter();
		if (viewTextBounds.IntersectsBounds(bounds)) {
			rw->DrawTextA(ent->GetName(), center, 0.1f, colorWhite, axis, 1);
			rw->DrawTextA(ent->GetEntityDefName(), center + up, 0.1f, colorWhite, axis, 1);
			// The loop picks entities by their contents, not by class, so the type has to be
			// checked before the cast.
			const function_t* func =
			    ent->IsType(kuTrigger::Type) ? static_cast<kuTrigger*>(ent)->GetScriptFunction() : nullptr;
			if (func != nullptr) {
				rw->DrawTextA(va("call script '%s'", func->Name()), center - up, 0.1f, colorWhite, axis, 1);
			}
		}
		for (int i = 0; i < ent->targets.Num(); i++) {
			const kuEntity* target = ent->targets[i].GetEntity();
			if (target == nullptr) {
				continue;
			}
			rw->DebugArrow(colorYellow, center, target->GetPhysics()->GetOrigin(), 10);
			rw->DebugBounds(colorGreen, box, target->GetPhysics()->GetOrigin());
			if (viewTextBounds.IntersectsBounds(target->GetPhysics()->GetAbsBounds())) {
				rw->DrawTextA(target->GetName(), target->GetPhysics()->GetAbsBounds().GetCenter(), 0.1f, colorWhite,
				              axis, 1);
			}
		}
	}
}

// ---- kuTrigger_Multi ------------------------------------------------------------

CLASS_DECLARATION(kuTrigger, kuTrigger_Multi)
EVENT(EV_Touch, kuTrigger_Multi::Event_Touch)
EVENT(EV_Activate, kuTrigger_Multi::Event_Trigger)
EVENT(EV_TriggerAction, kuTrigger_Multi::Event_TriggerAction)
END_CLASS

void kuTrigger_Multi::Spawn() {
	SpawnTiming(*this, "kuTrigger_Multi");
	spawnArgs.GetString("requires", "", requiredItem);
	spawnArgs.GetInt("removeItem", "0", removeItem);
	spawnArgs.GetBool("triggerFirst", "0", triggerFirst);
	spawnArgs.GetBool("triggerWithSelf", "0", triggerWithSelf);

	// The first key set wins: anyTouch over noTouch over noClient. With none of them only players
	// can fire by touch. These flags limit touches alone; Event_Trigger doesn't look at them.
	if (spawnArgs.GetBool("anyTouch")) {
		touchClient = true;
		touchOther = true;
	} else if (spawnArgs.GetBool("noTouch")) {
		touchClient = false;
		touchOther = false;
	} else if (spawnArgs.GetBool("noClient")) {
		touchClient = false;
		touchOther = true;
	} else {
		touchClient = true;
		touchOther = false;
	}
	nextTriggerTime = 0;
	// The flashlight contents replace the ordinary trigger contents, they are not added to them.
	GetPhysics()->SetContents(spawnArgs.GetBool("flashlight_trigger") ? CONTENTS_FLASHLIGHT_TRIGGER : CONTENTS_TRIGGER);
}

void kuTrigger_Multi::Save(kuSaveGame* savefile) const {
	// The timing block comes first, then the class's own fields. Adding a field means changing
	// Restore at the same position, or all later reads shift.
	WriteTiming(*this, savefile);
	savefile->WriteString(requiredItem.c_str());
	savefile->WriteInt(removeItem);
	savefile->WriteBool(touchClient);
	savefile->WriteBool(touchOther);
	savefile->WriteBool(triggerFirst);
	savefile->WriteBool(triggerWithSelf);
}

void kuTrigger_Multi::Restore(kuRestoreGame* savefile) {
	ReadTiming(*this, savefile);
	savefile->ReadString(requiredItem);
	savefile->ReadInt(removeItem);
	savefile->ReadBool(touchClient);
	savefile->ReadBool(touchOther);
	savefile->ReadBool(triggerFirst);
	savefile->ReadBool(triggerWithSelf);
}

bool kuTrigger_Multi::CheckFacing(kuEntity* activator) const {
	// The test applies just to players and only when the "facing" key is set; any other activator,
	// null included, passes.
	if (!spawnArgs.GetBool("facing") || activator == nullptr || !activator->IsType(kuPlayer::Type)) {
		return true;
	}
	const kuPlayer* player = static_cast<const kuPlayer*>(activator);
	const float dot = player->viewAngles.ToForward() * GetPhysics()->GetAxis()[0];
	float angle;
	// Rounding can push the dot product of two unit vectors slightly past 1 or -1, where acos
	// gives NaN. NaN fails the <= below, so a player looking straight along the axis would be
	// refused. In between, a dot of 0.9 is about 26 degrees and passes the default limit of 30,
	// while 0.5 is 60 degrees and doesn't.
	if (dot <= -1.0f) {
		angle = 180.0f;
	} else if (dot >= 1.0f) {
		angle = 0.0f;
	} else {
		angle = std::acos(dot) * kuMath::M_RAD2DEG;
	}
	return angle <= spawnArgs.GetFloat("angleLimit", "30");
}

bool kuTrigger_Multi::Admits(kuEntity* activator) {
	// The lock-out is tested first so that repeated touches during a rest don't reach
	// RequirementMet, which is handed removeItem.
	if (gameLocal.time < nextTriggerTime) {
		return false;
	}
	if (!gameLocal.RequirementMet(activator, requiredItem, removeItem)) {
		return false;
	}
	return CheckFacing(activator);
}

void kuTrigger_Multi::Fire(kuEntity* activator) {
	FireTrigger(*this, activator);
}

void kuTrigger_Multi::Event_Trigger(kuEntity* activator) {
	if (Admits(activator)) {
		ActivateUnlessFirst(*this, activator);
	}
}

void kuTrigger_Multi::Event_Touch(kuEntity* other, trace_s* trace) {
	// While triggerFirst is set, touches are dropped without clearing it; only an admitted
	// activation through Event_Trigger does that.
	if (common->IsClient() || triggerFirst || other == nullptr) {
		return;
	}
	if (other->IsType(kuPlayer::Type)) {
		// Players are judged by touchClient alone and everything else by touchOther, so a player
		// never gets in through touchOther.
		if (!touchClient || static_cast<kuPlayer*>(other)->spectating) {
			return;
		}
	} else if (!touchOther) {
		return;
	}
	if (!Admits(other)) {
		return;
	}
	// Arms the trigger again after each admitted touch: the next touch counts only once an
	// activation has cleared triggerFirst, and that activation doesn't fire the trigger.
	if (spawnArgs.GetBool("toggleTriggerFirst")) {
		triggerFirst = true;
	}
	Fire(other);
}

void kuTrigger_Multi::TriggerAction(kuEntity* activator) {
	// With triggerWithSelf the targets see this trigger as their activator instead of the entity
	// that set it off, which matters to targets that check the activator's name.
	ActivateTargets(triggerWithSelf ? this : activator);
	CallScript();
	// one shot: locked out until the removal is serviced
	RestAfterAction(*this, 99999);
}

// ---- kuTrigger_Flag -------------------------------------------------------------

CLASS_DECLARATION(kuTrigger_Multi, kuTrigger_Flag)
EVENT(EV_Touch, kuTrigger_Flag::Event_FlagTouch)
END_CLASS

void kuTrigger_Flag::Spawn() {
	// A team of -1 accepts either team; the touch handler tests for that value.
	team = spawnArgs.GetInt("team", "0");
	playerFlag = spawnArgs.GetInt("player", "0") != 0;
	const char* name = spawnArgs.GetString("eventflag");
	eventDef = nullptr;
	if (name[0] != '\0') {
		eventDef = kuEventDef::FindEvent(name);
		// An unknown event is only reported. eventDef stays null, and the trigger goes on working
		// without posting anything to the flag.
		if (eventDef == nullptr) {
			gameLocal.Warning("trigger '%s' at (%s) event unknown '%s'", GetName(), OriginText(this), name);
		}
	}
}

void kuTrigger_Flag::Restore(kuRestoreGame* savefile) {
	// left at the constructor's values, a restored trigger would serve any team
	team = spawnArgs.GetInt("team", "0");
	playerFlag = spawnArgs.GetInt("player", "0") != 0;
	// The event is looked up again by its name from the spawn keys, so this class takes nothing of
	// its own from the savefile.
	const char* name = spawnArgs.GetString("eventflag");
	eventDef = name[0] != '\0' ? kuEventDef::FindEvent(name) : nullptr;
}

// Works in two modes. With playerFlag the toucher must be a player carrying the enemy flag;
// without it the toucher must be the flag itself. Either way the flag gets the event, and the
// touch is then passed on to the base handler.
void kuTrigger_Flag::Event_FlagTouch(kuEntity* other, trace_s* trace) {
	if (common->IsClient() || other == nullptr) {
		return;
	}
	kuItemTeam* flag = nullptr;
	if (playerFlag) {
		if (!other->IsType(kuPlayer::Type)) {
			return;
		}
		const kuPlayer* player = static_cast<const kuPlayer*>(other);
		if (!player->carryingFlag) {
			return;
		}
		// The second half of the test guards the array index below: flags has entries for teams 0
		// and 1 only, so a player on another team has to leave here even when the trigger accepts
		// any team.
		if ((team != -1 && player->team != team) || (player->team != 0 && player->team != 1)) {
			return;
		}
		kuItemTeam* flags[2] = {gameLocal.mpGame.GetTeamFlag(0), gameLocal.mpGame.GetTeamFlag(1)};
		// With two teams, 1 - team is the opponent: a player of team 0 wants flags[1] and owns
		// flags[0].
		kuItemTeam* wanted = flags[1 - player->team];
		const kuItemTeam* own = flags[player->team];
		if (wanted == nullptr || own == nullptr) {
			return;
		}
		// the carried enemy flag counts only while the own flag is at its base
		if (!wanted->carried || wanted->dropped || own->carried || own->dropped) {
			return;
		}
		flag = wanted;
	} else {
		if (!other->IsType(kuItemTeam::Type)) {
			return;
		}
		flag = static_cast<kuItemTeam*>(other);
		if (team != -1 && flag->team != team) {
			return;
		}
	}
	if (eventDef != nullptr) {
		// The event is chosen by a spawn key, so its argument count is known only at run time.
		// Events that take one or two arguments get zeros for them.
		const int numArgs = eventDef->GetNumArgs();
		if (numArgs == 1) {
			flag->PostEventMS(eventDef, 0, 0);
		} else if (numArgs == 2) {
			flag->PostEventMS(eventDef, 0, 0, 0);
		} else {
			flag->PostEventMS(eventDef, 0);
		}
	}
	// The flag's event has been posted by now, whatever the base decides. The base still applies
	// its lock-out, requirement and touch flags before the targets fire. A flag is not a player,
	// so without playerFlag this needs anyTouch or noClient to be set.
	kuTrigger_Multi::Event_Touch(other, trace);
}

// ---- kuTrigger_EntityName -------------------------------------------------------

CLASS_DECLARATION(kuTrigger, kuTrigger_EntityName)
EVENT(EV_Touch, kuTrigger_EntityName::Event_Touch)
EVENT(EV_Activate, kuTrigger_EntityName::Event_Trigger)
EVENT(EV_TriggerAction, kuTrigger_EntityName::Event_TriggerAction)
END_CLASS

void kuTrigger_EntityName::Spawn() {
	SpawnTiming(*this, "kuTrigger_EntityName");
	spawnArgs.GetBool("triggerFirst", "0", triggerFirst);
	entityName = spawnArgs.GetString("entityname");
	if (entityName.Length() == 0) {
		gameLocal.Error("kuTrigger_EntityName '%s' at (%s) doesn't have 'entityname' key specified", GetName(),
		                OriginText(this));
	}
	nextTriggerTime = 0;
	// With noTouch the contents are 0, which stops touches and leaves activation by a matching
	// entity as the way to fire it.
	GetPhysics()->SetContents(spawnArgs.GetBool("noTouch") ? 0 : CONTENTS_TRIGGER);
	spawnArgs.GetBool("testPartialName", "0", testPartialName);
}

void kuTrigger_EntityName::Save(kuSaveGame* savefile) const {
	WriteTiming(*this, savefile);
	savefile->WriteBool(triggerFirst);
	savefile->WriteString(entityName.c_str());
	savefile->WriteBool(testPartialName);
}

void kuTrigger_EntityName::Restore(kuRestoreGame* savefile) {
	ReadTiming(*this, savefile);
	savefile->ReadBool(triggerFirst);
	savefile->ReadString(entityName);
	savefile->ReadBool(testPartialName);
}

bool kuTrigger_EntityName::NameMatches(const kuEntity* ent) const {
	if (testPartialName) {
		// FindText returns a position, and 0 is a match at the very start, hence >= 0. With
		// entityName "door", both "door_1" (position 0) and "big_door" (position 4) match; without
		// testPartialName neither does.
		return kuStr::FindText(ent->name.c_str(), entityName.c_str(), false) >= 0;
	}
	return ent->name.Cmp(entityName.c_str()) == 0;
}

void kuTrigger_EntityName::Fire(kuEntity* activator) {
	FireTrigger(*this, activator);
}

bool kuTrigger_EntityName::Admits(const kuEntity* ent) const {
	// The null test has to stand before NameMatches, which reads the entity's name. Event_Touch
	// and Event_Trigger both rely on it and pass their argument unchecked.
	return gameLocal.time >= nextTriggerTime && ent != nullptr && NameMatches(ent);
}

void kuTrigger_EntityName::Event_Trigger(kuEntity* activator) {
	if (Admits(activator)) {
		ActivateUnlessFirst(*this, activator);
	}
}

void kuTrigger_EntityName::Event_Touch(kuEntity* other, trace_s* trace) {
	if (common->IsClient() || triggerFirst) {
		return;
	}
	if (!Admits(other)) {
		return;
	}
	Fire(other);
}

void kuTrigger_EntityName::TriggerAction(kuEntity* activator) {
	ActivateTargets(activator);
	CallScript();
	// For a one-shot trigger, 1 ms is enough to refuse further firings in the current tick while
	// the removal is pending.
	RestAfterAction(*this, 1);
}

// ---- kuTrigger_Timer ------------------------------------------------------------

CLASS_DECLARATION(kuTrigger, kuTrigger_Timer)
EVENT(EV_Timer, kuTrigger_Timer::Event_Timer)
EVENT(EV_Activate, kuTrigger_Timer::Event_Use)
END_CLASS

void kuTrigger_Timer::Spawn() {
	spawnArgs.GetFloat("random", "1", random);
	spawnArgs.GetFloat("wait", "1", wait);
	spawnArgs.GetBool("start_on", "0", on);
	spawnArgs.GetFloat("delay", "0", delay);
	onName = spawnArgs.GetString("onName");
	offName = spawnArgs.GetString("offName");
	// Keeps the shortest interval above zero: wait 1 with random 1 is changed to 0.999, so
	// intervals run from about 1 to 1999 ms. A negative wait is left alone because it never
	// repeats.
	if (wait >= 0.0f && random >= wait) {
		random = wait - 0.001f;
		gameLocal.Warning("kuTrigger_Timer '%s' at (%s) has random >= wait", GetName(), OriginText(this));
	}
	if (on) {
		PostTimer(kuTriggerDelayMs(delay));
	}
}

void kuTrigger_Timer::Save(kuSaveGame* savefile) const {
	savefile->WriteFloat(random);
	savefile->WriteFloat(wait);
	savefile->WriteBool(on);
	savefile->WriteFloat(delay);
	savefile->WriteString(onName.c_str());
	savefile->WriteString(offName.c_str());
}

void kuTrigger_Timer::Restore(kuRestoreGame* savefile) {
	savefile->ReadFloat(random);
	savefile->ReadFloat(wait);
	savefile->ReadBool(on);
	savefile->ReadFloat(delay);
	savefile->ReadString(onName);
	savefile->ReadString(offName);
}

void kuTrigger_Timer::PostTimer(int ms) {
	PostEventMS(&EV_Timer, ms);
}

void kuTrigger_Timer::Event_Timer() {
	ActivateTargets(this);
	// Each tick posts the next one, so the timer is a chain of single events. A negative wait ends
	// the chain after one tick.
	if (wait >= 0.0f) {
		// an event due now would run again in this same pass and the tick would never end
		const int ms = kuTriggerDelayMs(wait + random * CRandom());
		PostEventMS(&EV_Timer, std::max(ms, 1));
	}
}

void kuTrigger_Timer::Event_Use(kuEntity* activator) {
	if (on) {
		// When offName is set, only the entity of that name may switch the timer off, and a null
		// activator is refused. An empty offName lets anyone do it. Switching on follows the same
		// rule with onName.
		if (offName.Length() > 0 && (activator == nullptr || offName.Icmp(activator->GetName()) != 0)) {
			return;
		}
		on = false;
		// The pending tick has to go along with the flag. If it stayed, switching the timer on
		// again would start a second chain beside the first.
		CancelEvents(&EV_Timer);
	} else {
		if (onName.Length() > 0 && (activator == nullptr || onName.Icmp(activator->GetName()) != 0)) {
			return;
		}
		on = true;
		// The first tick after switching on comes after delay; the wait and its spread apply from
		// the second tick on.
		PostTimer(kuTriggerDelayMs(delay));
	}
}

void kuTrigger_Timer::Enable() {
	// Unlike Event_Use, this ignores onName. The test of on makes repeated calls harmless, since a
	// second PostTimer would double the ticks.
	if (!on) {
		on = true;
		PostTimer(kuTriggerDelayMs(delay));
	}
}

void kuTrigger_Timer::Disable() {
	if (on) {
		on = false;
		CancelEvents(&EV_Timer);
	}
}

// ---- kuTrigger_Count ------------------------------------------------------------

CLASS_DECLARATION(kuTrigger, kuTrigger_Count)
EVENT(EV_Activate, kuTrigger_Count::Event_Trigger)
EVENT(EV_TriggerAction, kuTrigger_Count::Event_TriggerAction)
END_CLASS

void kuTrigger_Count::Spawn() {
	spawnArgs.GetInt("count", "1", goal);
	spawnArgs.GetFloat("delay", "0", delay);
	count = 0;
}

void kuTrigger_Count::Save(kuSaveGame* savefile) const {
	savefile->WriteInt(goal);
	// Both numbers are kept because both change in play: goal turns to -1 once the trigger is used
	// up, so reading it from the spawn keys again would revive it.
	savefile->WriteInt(count);
	savefile->WriteFloat(delay);
}

void kuTrigger_Count::Restore(kuRestoreGame* savefile) {
	savefile->ReadInt(goal);
	savefile->ReadInt(count);
	savefile->ReadFloat(delay);
}

void kuTrigger_Count::Event_Trigger(kuEntity* activator) {
	// A negative goal marks a trigger that has already fired for the last time, so activations
	// arriving during the delay are ignored.
	if (goal < 0) {
		return;
	}
	count++;
	// With a goal of 3 the first two activations only count and the third fires. With "repeat" the
	// count starts over, so the sixth fires too.
	if (count < goal) {
		return;
	}
	if (spawnArgs.GetBool("repeat")) {
		count = 0;
	} else {
		// The -1 is also the message to Event_TriggerAction, which removes the trigger when it
		// finds it. A repeating trigger keeps its goal and stays.
		goal = -1;
	}
	PostEventMS(&EV_TriggerAction, kuTriggerDelayMs(delay), activator);
}

void kuTrigger_Count::Event_TriggerAction(kuEntity* activator) {
	ActivateTargets(activator);
	CallScript();
	if (goal == -1) {
		PostEventMS(&EV_Remove, 0);
	}
}

// ---- kuTrigger_Hurt -------------------------------------------------------------

CLASS_DECLARATION(kuTrigger, kuTrigger_Hurt)
EVENT(EV_Touch, kuTrigger_Hurt::Event_Touch)
EVENT(EV_Activate, kuTrigger_Hurt::Event_Toggle)
END_CLASS

void kuTrigger_Hurt::Spawn() {
	spawnArgs.GetBool("on", "1", on);
	spawnArgs.GetFloat("delay", "1.0", delay);
	// Starting at the current time means the first touch can hurt at once, without waiting out a
	// delay.
	nextTime = gameLocal.time;
	Enable();
}

void kuTrigger_Hurt::Save(kuSaveGame* savefile) const {
	savefile->WriteBool(on);
	savefile->WriteFloat(delay);
	savefile->WriteInt(nextTime);
}

void kuTrigger_Hurt::Restore(kuRestoreGame* savefile) {
	savefile->ReadBool(on);
	savefile->ReadFloat(delay);
	savefile->ReadInt(nextTime);
}

void kuTrigger_Hurt::Event_Touch(kuEntity* other, trace_s* trace) {
	// nextTime belongs to the trigger, not to the victim: after one entity is hurt, others
	// standing in it are spared too until the delay has passed. Switching it off with Event_Toggle
	// leaves touches arriving, and on turns them away here.
	if (common->IsClient() || !on || other == nullptr || gameLocal.time < nextTime) {
		return;
	}
	if (spawnArgs.GetBool("playerOnly") && !other->IsType(kuPlayer::Type)) {
		return;
	}
	// Without kick_from_center the direction stays zero. With it, the direction points from the
	// trigger's origin to the victim's at unit length.
	kuVec3 dir = vec3_origin;
	if (spawnArgs.GetBool("kick_from_center", "0")) {
		dir = other->GetPhysics()->GetOrigin() - GetPhysics()->GetOrigin();
		dir.Normalize();
	}
	// Damage can set off other game code that removes this trigger. The reference turns null in
	// that case, and the test after the call has to come before any member is used again.
	const kuEntityPtr<kuTrigger_Hurt> self(this);
	other->Damage(gameLocal.world, gameLocal.world, dir, spawnArgs.GetString("def_damage", "damage_painTrigger"), 1.0f,
	              -1);
	if (self.GetEntity() == nullptr) {
		return;
	}
	ActivateTargets(other);
	CallScript();
	nextTime = TimeAfter(RestMs(delay));
}

// ---- kuTrigger_Fade -------------------------------------------------------------

CLASS_DECLARATION(kuTrigger, kuTrigger_Fade)
EVENT(EV_Activate, kuTrigger_Fade::Event_Trigger)
END_CLASS

void kuTrigger_Fade::Event_Trigger(kuEntity* activator) {
	kuPlayer* player = gameLocal.GetLocalPlayer();
	// Without a local player there is nothing to fade, and the targets are not activated either.
	if (player == nullptr) {
		return;
	}
	const kuVec4 color = spawnArgs.GetVec4("fadeColor", "0, 0, 0, 1");
	// The same length drives the fade and the posted event, so the targets are activated when the
	// fade is complete. With the default of 0.5 that is 500 ms later.
	const int ms = kuTriggerDelayMs(spawnArgs.GetFloat("fadeTime", "0.5"));
	player->playerView.Fade(color, ms);
	PostEventMS(&EV_FadeActivateTargets, ms, activator);
}

// ---- kuTrigger_Touch ------------------------------------------------------------

CLASS_DECLARATION(kuTrigger, kuTrigger_Touch)
EVENT(EV_Activate, kuTrigger_Touch::Event_Trigger)
END_CLASS

kuTrigger_Touch::~kuTrigger_Touch() {
	// The trigger owns this copy of its clip model, so it has to be freed here.
	delete clipModel;
}

void kuTrigger_Touch::Spawn() {
	const kuClipModel* own = GetPhysics()->GetClipModel();
	if (own != nullptr) {
		// The copy must be taken before SetClipModel below takes the model away from the physics
		// object. If there was none, clipModel is left as it was and TouchEntities has nothing to
		// test with.
		clipModel = new kuClipModel(own);
	}
	// the entity itself is not touched by the usual trigger test
	GetPhysics()->SetClipModel(nullptr, 1.0f);
	if (spawnArgs.GetBool("start_on")) {
		BecomeActive(TF_THINK);
	}
}

void kuTrigger_Touch::Save(kuSaveGame* savefile) const {
	savefile->WriteClipModel(clipModel);
}

void kuTrigger_Touch::Restore(kuRestoreGame* savefile) {
	// Any model already held is freed first, or its pointer would be lost when the saved one is
	// read.
	delete clipModel;
	clipModel = nullptr;
	savefile->ReadClipModel(clipModel);
}

void kuTrigger_Touch::Think() {
	// The entity may be thinking for other reasons, so the flag is tested before searching. The
	// base Think runs in both cases.
	if ((thinkFlags & TF_THINK) != 0) {
		TouchEntities();
	}
	kuEntity::Think();
}

void kuTrigger_Touch::TouchEntities() {
	// Both are required: without a script function the targets are not activated either.
	if (clipModel == nullptr || scriptFunction == nullptr) {
		return;
	}
	kuBounds bounds;
	bounds.FromTransformedBounds(clipModel->GetBounds(), clipModel->GetOrigin(), clipModel->GetAxis());
	// Static because 4096 pointers are a lot for the stack. The buffer is shared by all triggers
	// of this class, so its contents are copied into the lists before any handler can run.
	static kuClipModel* touched[MAX_TOUCH_MODELS];
	const int num = gameLocal.clip.ClipModelsTouchingBounds(bounds, -1, touched, MAX_TOUCH_MODELS);
	// handlers may remove what was collected: hold each by its entity's reference
	kuList<kuEntityPtr<kuEntity>> owners;
	kuList<const kuClipModel*> models;
	owners.SetNum(num);
	models.SetNum(num);
	for (int i = 0; i < num; i++) {
		owners[i].SetEntity(touched[i]->GetEntity());
		models[i] = touched[i];
	}
	const kuEntityPtr<kuTrigger_Touch> self(this);
	for (int i = 0; i < num; i++) {
		kuEntity* ent = owners[i].GetEntity();
		// Once this trigger is gone the loop only runs out its count; nothing after this test may
		// touch a member such as clipModel or scriptFunction.
		if (ent == nullptr || self.GetEntity() == nullptr) {
			continue;
		}
		const kuClipModel* cm = models[i];
		// the collected model may have gone with its entity's model change: it must still be the entity's
		bool current = false;
		for (int id = 0; id < ent->GetPhysics()->GetNumClipModels(); id++) {
			current |= ent->GetPhysics()->GetClipModel(id) == cm;
		}
		// The order matters: cm may point to a freed model, and until current is true only its
		// address may be compared. IsTraceModel is the first real use of it.
		if (!current || !cm->IsTraceModel()) {
			continue;
		}
		// The search above went by bounding boxes, which can overlap where the shapes don't. This
		// tests the two models themselves, and 0 means they don't meet.
		if (gameLocal.clip.ContentsModel(cm->GetOrigin(), cm, cm->GetAxis(), -1, clipModel->Handle(),
		                                 clipModel->GetOrigin(), clipModel->GetAxis()) == 0) {
			continue;
		}
		ActivateTargets(ent);
		kuThread* thread = new kuThread();
		// The function is called on the touching entity, unlike CallScript, which passes none.
		// There is no rest here, so it is started for each touching entity every time the trigger
		// thinks.
		thread->CallFunction(ent, scriptFunction, false);
		thread->DelayedStart(0);
	}
}

void kuTrigger_Touch::Enable() {
	// Here on and off mean thinking or not. The contents used by the base versions play no part,
	// since this trigger gave up its clip model in Spawn.
	BecomeActive(TF_THINK);
}

void kuTrigger_Touch::Disable() {
	BecomeInactive(TF_THINK);
}

void kuTrigger_Touch::Event_Trigger(kuEntity* activator) {
	// TF_THINK itself holds the on state, so activation, Enable, Disable and start_on can't
	// disagree about it.
	if ((thinkFlags & TF_THINK) != 0) {
		BecomeInactive(TF_THINK);
	} else {
		BecomeActive(TF_THINK);
	}
}
