// The script events every actor answers: eyes and foot IK, pain and damage scales, animation look-ups, the
// animation and script states, enemies, the head and sounds. Numbers scripts give as indexes are checked here.

#include "game/Game_local.h"
#include "game/ai/Actor.h"
#include "game/script/Script_Thread.h"

// Binds script event names to argument and result types, then answers them from actor state. The
// argument letters match the handler parameters: "ds" arrives as an int and a string, and the
// trailing 'f' or 's' is the type of the result. Handlers with a result pass it to the calling
// script through a kuThread::Return call. An animation channel number goes through a check that
// raises an error before it is used, while a bad leg number only gives a warning.
const kuEventDef AI_EnableEyeFocus("enableEyeFocus");
const kuEventDef AI_DisableEyeFocus("disableEyeFocus");
const kuEventDef AI_PreventPain("preventPain", "f");
const kuEventDef AI_DisablePain("disablePain");
const kuEventDef AI_EnablePain("enablePain");
const kuEventDef AI_GetPainAnim("getPainAnim", nullptr, 's');
const kuEventDef EV_SetDamageGroupScale("setDamageGroupScale", "sf");
const kuEventDef EV_SetDamageGroupScaleAll("setDamageGroupScaleAll", "f");
const kuEventDef EV_GetDamageGroupScale("getDamageGroupScale", "s", 'f');
const kuEventDef EV_SetDamageCap("setDamageCap", "f");
const kuEventDef AI_SetAnimPrefix("setAnimPrefix", "s");
const kuEventDef AI_StopAnim("stopAnim", "dd");
const kuEventDef AI_SetBlendFrames("setBlendFrames", "dd");
const kuEventDef AI_GetBlendFrames("getBlendFrames", "d", 'd');
const kuEventDef AI_AnimDone("animDone", "dd", 'd');
const kuEventDef AI_HasAnim("hasAnim", "ds", 'f');
const kuEventDef AI_CheckAnim("checkAnim", "ds");
const kuEventDef AI_ChooseAnim("chooseAnim", "ds", 's');
const kuEventDef AI_AnimLength("animLength", "ds", 'f');
const kuEventDef AI_AnimDistance("animDistance", "ds", 'f');
const kuEventDef AI_GetAnimState("getAnimState", "d", 's');
const kuEventDef AI_InAnimState("inAnimState", "ds", 'd');
const kuEventDef AI_FinishAction("finishAction", "s");
const kuEventDef EV_SetWaitState("setWaitState", "s");
const kuEventDef EV_GetWaitState("getWaitState", nullptr, 's');
const kuEventDef AI_GetState("getState", nullptr, 's');
const kuEventDef AI_HasEnemies("hasEnemies", nullptr, 'd');
const kuEventDef AI_NextEnemy("nextEnemy", "e", 'e');
const kuEventDef AI_ClosestEnemyToPoint("closestEnemyToPoint", "v", 'e');
const kuEventDef AI_GetHead("getHead", nullptr, 'e');

namespace {

constexpr int SND_CHANNEL_VOICE = 1;

}  // namespace

// ---- eyes and foot IK

void kuActor::Event_EnableEyeFocus() {
	allowEyeFocus = true;
	const float r = gameLocal.random.RandomFloat();
	// Restarts the wait, so enabling focus does not by itself bring an immediate blink. With
	// blinkMin 1000, blinkMax 5000 and r 0.25 the next blink is due 2000 ms from now.
	blinkTime = gameLocal.time + blinkMin + static_cast<int>(r * static_cast<float>(blinkMax - blinkMin));
}

// Lasts until focus is enabled again; SetAnimState also turns it back on, whichever channel it
// changes.
void kuActor::Event_DisableEyeFocus() {
	allowEyeFocus = false;
	kuAFAttachment* headEnt = head.GetEntity();
	// CheckBlink plays blinks on the head's animator when there is a head, so a blink in progress
	// has to be cleared on that same animator.
	kuAnimator* eyeAnimator = headEnt != nullptr ? headEnt->GetAnimator() : animator;
	eyeAnimator->Clear(ANIMCHANNEL_EYELIDS, gameLocal.time, FRAME2MS(2));
}

void kuActor::Event_EnableWalkIK() {
	walkIK.EnableAll();
}

void kuActor::Event_DisableWalkIK() {
	walkIK.DisableAll();
}

// Legs run from 0 to NumLegs() - 1: with two legs, 2 and -1 are both refused. A warning lets the
// script carry on, and the callers then skip the leg.
bool kuActor::ValidLeg(int num, const char* eventName) const {
	if (num < 0 || num >= walkIK.NumLegs()) {
		gameLocal.Warning("%s: '%s' has no leg %d", eventName, name.c_str(), num);
		return false;
	}
	return true;
}

void kuActor::Event_EnableLegIK(int num) {
	if (ValidLeg(num, "EnableLegIK")) {
		walkIK.EnableLeg(num);
	}
}

void kuActor::Event_DisableLegIK(int num) {
	if (ValidLeg(num, "DisableLegIK")) {
		walkIK.DisableLeg(num);
	}
}

// ---- pain and damage

void kuActor::Event_PreventPain(float duration) {
	// Seconds become a deadline in game milliseconds: 1.5 gives now + 1500. A later call replaces
	// the deadline, even with an earlier one.
	preventPainTime = gameLocal.time + static_cast<int>(duration * 1000.0f);
}

// SetAnimState sets allowPain again for a torso or legs state, so this holds at most until the
// next such change. A head state leaves it alone.
void kuActor::Event_DisablePain() {
	allowPain = false;
}

void kuActor::Event_EnablePain() {
	allowPain = true;
}

void kuActor::Event_GetPainAnim() {
	kuThread::ReturnString(painAnim.Length() != 0 ? painAnim.c_str() : "pain");
}

// The two lists run in parallel by index. There is no early exit because several entries may carry
// the same group name and all must change. An unknown name changes nothing.
void kuActor::Event_SetDamageGroupScale(const char* groupName, float scale) {
	for (int i = 0; i < damageScale.Num() && i < damageGroups.Num(); i++) {
		if (damageGroups[i] == groupName) {
			damageScale[i] = scale;
		}
	}
}

void kuActor::Event_SetDamageGroupScaleAll(float scale) {
	for (int i = 0; i < damageScale.Num(); i++) {
		damageScale[i] = scale;
	}
}

void kuActor::Event_GetDamageGroupScale(const char* groupName) {
	for (int i = 0; i < damageScale.Num() && i < damageGroups.Num(); i++) {
		if (damageGroups[i] == groupName) {
			kuThread::ReturnFloat(damageScale[i]);
			return;
		}
	}
	// An unknown group reads as 0, the same answer as a group whose scale was set to 0.
	kuThread::ReturnFloat(0.0f);
}

// The limits are tested before the cast because converting a float outside the range of int is
// undefined. So 3e9 becomes INT_MAX, while 75.9 is cut to 75.
void kuActor::Event_SetDamageCap(float cap) {
	// below 0 means no cap; huge values stay in range
	damageCap = cap >= 2147483520.0f ? INT_MAX : cap <= -2147483520.0f ? INT_MIN : static_cast<int>(cap);
}

// ---- animations

kuAnimator* kuActor::ChannelAnimator(int channel) {
	// Animation numbers belong to one animator, so a number from GetAnim must be used with the
	// animator returned here for the same channel. Both pick the head's animator for the head
	// channel, and without a head this gives null where GetAnim gives 0.
	if (channel != ANIMCHANNEL_HEAD) {
		return animator;
	}
	kuAFAttachment* headEnt = head.GetEntity();
	return headEnt != nullptr ? headEnt->GetAnimator() : nullptr;
}

void kuActor::Event_SetAnimPrefix(const char* prefix) {
	animPrefix = prefix;
}

void kuActor::Event_StopAnim(int channel, int frames) {
	EventChannel(channel).StopAnim(frames);
}

void kuActor::Event_SetBlendFrames(int channel, int blendFrames) {
	kuAnimState& animState = EventChannel(channel);
	// The first value is used up by the next animation started on the channel; the second stays,
	// for channels that are later synced to this one. Both are set so the two agree.
	animState.animBlendFrames = blendFrames;
	animState.lastAnimBlendFrames = blendFrames;
}

// Reads 0 once an animation has started, since starting one spends the pending blend.
void kuActor::Event_GetBlendFrames(int channel) {
	kuThread::ReturnInt(EventChannel(channel).animBlendFrames);
}

void kuActor::Event_AnimDone(int channel, int blendFrames) {
	kuThread::ReturnInt(EventChannel(channel).AnimDone(blendFrames) ? 1 : 0);
}

void kuActor::Event_HasAnim(int channel, const char* animname) {
	// Called only for its error on an unknown channel. GetAnim would take such a number for a body
	// channel and search the body's animations.
	EventChannel(channel);
	kuThread::ReturnFloat(GetAnim(channel, animname) != 0 ? 1.0f : 0.0f);
}

void kuActor::Event_CheckAnim(int channel, const char* animname) {
	EventChannel(channel);
	if (GetAnim(channel, animname) != 0) {
		return;
	}
	if (animPrefix.Length() != 0) {
		// GetAnim has already tried the plain name too, so both were missing even though the
		// message shows the prefixed one.
		gameLocal.Error("Can't find anim '%s_%s' for '%s'", animPrefix.c_str(), animname, name.c_str());
	}
	gameLocal.Error("Can't find anim '%s' for '%s'", animname, name.c_str());
}

void kuActor::Event_ChooseAnim(int channel, const char* animname) {
	EventChannel(channel);
	const int anim = GetAnim(channel, animname);
	kuAnimator* channelAnimator = ChannelAnimator(channel);
	// The name is that of the entry found, so the script can tell a prefixed animation from the
	// plain one. An empty string means nothing was found.
	kuThread::ReturnString(anim != 0 && channelAnimator != nullptr ? channelAnimator->AnimFullName(anim) : "");
}

void kuActor::Event_AnimLength(int channel, const char* animname) {
	EventChannel(channel);
	const int anim = GetAnim(channel, animname);
	kuAnimator* channelAnimator = ChannelAnimator(channel);
	if (anim == 0 || channelAnimator == nullptr) {
		kuThread::ReturnFloat(0.0f);
		return;
	}
	// Milliseconds to seconds: 1500 returns 1.5.
	kuThread::ReturnFloat(static_cast<float>(channelAnimator->AnimLength(anim)) * 0.001f);
}

void kuActor::Event_AnimDistance(int channel, const char* animname) {
	EventChannel(channel);
	const int anim = GetAnim(channel, animname);
	kuAnimator* channelAnimator = ChannelAnimator(channel);
	if (anim == 0 || channelAnimator == nullptr) {
		kuThread::ReturnFloat(0.0f);
		return;
	}
	// Straight-line length of the whole movement: 30 forward and 40 sideways returns 50, whatever
	// path the animation took.
	kuThread::ReturnFloat(channelAnimator->TotalMovementDelta(anim).Length());
}

// ---- animation and script states

void kuActor::Event_GetAnimState(int channel) {
	// Disabling a channel keeps its state name, so the name returned here may belong to a channel
	// that is not running.
	kuThread::ReturnString(GetAnimState(channel));
}

void kuActor::Event_InAnimState(int channel, const char* statename) {
	kuThread::ReturnInt(InAnimState(channel, statename) ? 1 : 0);
}

void kuActor::Event_FinishAction(const char* actionname) {
	// Only the action being waited for can end the wait; a late finish from some other action
	// leaves it in place.
	if (waitState == actionname) {
		waitState = "";
	}
}

void kuActor::Event_SetWaitState(const char* waitstate) {
	waitState = waitstate;
}

void kuActor::Event_GetWaitState() {
	kuThread::ReturnString(waitState.c_str());
}

void kuActor::Event_GetState() {
	// The state is null for a while after a script asks for its current state again, until
	// UpdateScript restarts it.
	kuThread::ReturnString(state != nullptr ? state->Name() : "");
}

// ---- enemies, head and sound

void kuActor::Event_HasEnemies() {
	kuThread::ReturnInt(HasEnemies() ? 1 : 0);
}

void kuActor::Event_NextEnemy(kuEntity* ent) {
	kuActor* actor = nullptr;
	// Null or the actor itself starts from the front of the list.
	if (ent == nullptr || ent == this) {
		actor = enemyList.Next();
	} else {
		if (!ent->IsType(kuActor::Type)) {
			gameLocal.Error("'%s' cannot be an enemy", ent->name.c_str());
		}
		actor = static_cast<kuActor*>(ent);
		// Following enemyNode from an actor on another list would return that list's members, so
		// membership is checked first.
		if (actor->enemyNode.ListHead() != &enemyList) {
			gameLocal.Error("'%s' is not in '%s' enemy list", actor->name.c_str(), name.c_str());
		}
	}
	for (; actor != nullptr; actor = actor->enemyNode.Next()) {
		if (!actor->IsHidden()) {
			kuThread::ReturnEntity(actor);
			return;
		}
	}
	kuThread::ReturnEntity(nullptr);
}

void kuActor::Event_ClosestEnemyToPoint(const kuVec3& pos) {
	kuThread::ReturnEntity(ClosestEnemyToPoint(pos));
}

void kuActor::Event_GetHead() {
	kuThread::ReturnEntity(head.GetEntity());
}

void kuActor::Event_StopSound(int channel, int netSync) {
	// A voice may be playing on the head or on the body, so this channel is stopped on both.
	if (channel == SND_CHANNEL_VOICE) {
		if (kuAFAttachment* headEnt = head.GetEntity()) {
			headEnt->StopSound(channel, netSync != 0);
		}
	}
	StopSound(channel, netSync != 0);
}
