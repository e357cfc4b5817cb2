// The actor's script layer: the main thread's states, the three animation-state channels and how idle
// channels follow a busy one, head synchronisation, blinking, joints copied to the head and footsteps.

#include "framework/decls/DeclManager.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/ai/Actor.h"
#include "game/script/Script_Thread.h"
#include "kulib/Heap.h"
#include "renderer/materials/Material.h"

namespace {

constexpr int SND_CHANNEL_BODY = 3;  // footsteps

// The cvar holds an entity number, so script tracing is on for one entity at a time.
bool DebuggingEntity(const kuEntity* ent) {
	return ai_debugScript.GetInteger() == ent->entityNumber;
}

}  // namespace

// ---- one channel

kuAnimState::~kuAnimState() {
	// The channel owns its thread. ForgetThread and Shutdown leave the pointer null, which makes
	// this delete harmless after either.
	delete thread;
}

void kuAnimState::Save(kuSaveGame* savefile) const {
	savefile->WriteObject(actor);
	// The animator is saved as the entity that owns it, and Restore asks that entity for its
	// animator again. Restore reads the fields in exactly this order, so the two must change
	// together.
	savefile->WriteObject(animator != nullptr ? animator->GetEntity() : nullptr);
	savefile->WriteObject(thread);
	savefile->WriteString(state.c_str());
	savefile->WriteInt(animBlendFrames);
	savefile->WriteInt(lastAnimBlendFrames);
	savefile->WriteInt(channel);
	savefile->WriteBool(idleAnim);
	savefile->WriteBool(disabled);
}

void kuAnimState::Restore(kuRestoreGame* savefile) {
	kuClass* obj = nullptr;
	savefile->ReadObject(obj);
	// Null passes here because a disabled channel may have no actor; the last check in this method
	// decides whether that is acceptable. The type has to be tested before the cast below.
	if (obj != nullptr && !obj->IsType(kuActor::Type)) {
		savefile->Error("kuAnimState::Restore: owner is not an actor");
	}
	actor = static_cast<kuActor*>(obj);
	kuEntity* animatorOwner = savefile->ReadEntity("kuAnimState::Restore: the animator's owner");
	animator = animatorOwner != nullptr ? animatorOwner->GetAnimator() : nullptr;
	savefile->ReadObject(obj);
	if (obj != nullptr && !obj->IsType(kuThread::Type)) {
		savefile->Error("kuAnimState::Restore: thread is not a thread");
	}
	thread = static_cast<kuThread*>(obj);
	savefile->ReadString(state);
	savefile->ReadInt(animBlendFrames);
	savefile->ReadInt(lastAnimBlendFrames);
	savefile->ReadInt(channel);
	savefile->ReadBool(idleAnim);
	savefile->ReadBool(disabled);
	// ANIMCHANNEL_ALL is a valid value: a head that is its own entity runs its channel on it.
	if (channel < ANIMCHANNEL_ALL || channel >= ANIM_NumAnimChannels) {
		savefile->Error("kuAnimState::Restore: bad channel %d", channel);
	}
	// a channel that runs needs all three
	if ((actor == nullptr || animator == nullptr || thread == nullptr) && !disabled) {
		savefile->Error("kuAnimState::Restore: a running channel without its actor, animator or thread");
	}
}

// Can be called again: an existing thread is kept and whatever it was running is ended. The state
// name and the disabled flag are left as they were.
void kuAnimState::Init(kuActor* owner, kuAnimator* channelAnimator, int animChannel) {
	actor = owner;
	animator = channelAnimator;
	channel = animChannel;
	if (thread == nullptr) {
		// made during spawning, outside a factory: the heap's one policy holds, as for the main thread
		try {
			thread = new kuThread();
		} catch (const kuAllocError& e) {
			Mem_OutOfMemory("actor animation thread", e.size);
		}
		// The channel deletes the thread itself, so the thread must not go away on its own when
		// its script ends.
		thread->ManualDelete();
	}
	thread->GetInterpreter().ThreadDying();
	// UpdateState decides when the thread runs.
	thread->ManualControl();
}

void kuAnimState::Shutdown() {
	delete thread;
	thread = nullptr;
}

// Unlike Shutdown, this deletes nothing. The channel has to be disabled as well, or UpdateState
// would run a null thread. Init must give it a thread before it is enabled or given a state again.
void kuAnimState::ForgetThread() {
	thread = nullptr;
	disabled = true;
}

void kuAnimState::SetState(const char* name, int blendFrames) {
	// Looked up before anything is changed, so an unknown name raises its error with the old state
	// still in place.
	const function_t* func = actor->scriptObject.GetFunction(name);
	if (func == nullptr) {
		gameLocal.Error("Can't find function '%s' in object '%s'", name, actor->scriptObject.GetTypeName());
	}
	state = name;
	disabled = false;
	animBlendFrames = blendFrames;
	lastAnimBlendFrames = blendFrames;
	thread->CallFunction(actor, func, true);
	// A new state counts as busy until its script asks for an idle animation.
	idleAnim = false;
	if (DebuggingEntity(actor)) {
		gameLocal.Printf("%d: %s: Animstate: %s\n", gameLocal.time, actor->name.c_str(), state.c_str());
	}
}

void kuAnimState::StopAnim(int frames) {
	// Drops the pending blend, so the next animation starts without one unless a new blend is set.
	animBlendFrames = 0;
	animator->Clear(channel, gameLocal.time, FRAME2MS(frames));
}

// The blend serves one animation only. After SetState with 4 frames the first animation blends
// over 4 and the next starts with 0, while lastAnimBlendFrames still says 4 for channels that
// follow. Animation 0 plays nothing but spends the blend too.
void kuAnimState::PlayAnim(int anim) {
	if (anim != 0) {
		animator->PlayAnim(channel, anim, gameLocal.time, FRAME2MS(animBlendFrames));
	}
	animBlendFrames = 0;
}

void kuAnimState::CycleAnim(int anim) {
	if (anim != 0) {
		animator->CycleAnim(channel, anim, gameLocal.time, FRAME2MS(animBlendFrames));
	}
	animBlendFrames = 0;
}

void kuAnimState::Enable(int blendFrames) {
	// A running channel is left alone, so callers can enable it freely without restarting its
	// script.
	if (!disabled) {
		return;
	}
	disabled = false;
	animBlendFrames = blendFrames;
	lastAnimBlendFrames = blendFrames;
	if (state.Length() != 0) {
		// The state starts again from the top of its function; it does not resume where it was
		// disabled.
		SetState(state.c_str(), blendFrames);
	}
}

void kuAnimState::Disable() {
	// The state name and thread are kept, which is what lets Enable start the state again.
	disabled = true;
	idleAnim = false;
}

// Tells whether the animation is within blendFrames of its end, so the next one can blend in over
// its tail. If it ends at 5000 and the frames come to 64 ms, this is true from 4936 on.
bool kuAnimState::AnimDone(int blendFrames) const {
	const int endTime = animator->CurrentAnim(channel)->GetEndTime();
	if (endTime < 0) {
		return false;  // cycles for ever
	}
	return gameLocal.time >= endTime - FRAME2MS(blendFrames);
}

animFlags_t kuAnimState::GetAnimFlags() const {
	// A disabled channel or a finished animation reports no flags, so an old prevent_idle_override
	// cannot go on holding other channels back.
	if (disabled || AnimDone(0)) {
		return animFlags_t{};
	}
	return animator->GetAnimFlags(animator->CurrentAnim(channel)->AnimNum());
}

bool kuAnimState::UpdateState() {
	if (disabled) {
		return false;
	}
	// Set on each run so a change of the debug cvar takes effect while the state is running.
	thread->GetInterpreter().SetDebug(DebuggingEntity(actor));
	thread->Execute();
	return true;
}

// ---- the main thread

kuThread* kuActor::ConstructScriptObject() {
	if (!scriptObject.HasObject()) {
		gameLocal.Error("No scriptobject set on '%s'.  Check the '%s' entityDef.", name.c_str(), GetEntityDefName());
	}
	if (scriptThread != nullptr) {
		// Constructing again reuses the thread, but whatever script it was running must end first.
		scriptThread->GetInterpreter().ThreadDying();
	} else {
		// made outside a factory, often mid-frame: the heap's one policy holds, as for any other thread
		try {
			scriptThread = new kuThread();
		} catch (const kuAllocError& e) {
			Mem_OutOfMemory("actor script thread", e.size);
		}
		scriptThread->ManualDelete();
		scriptThread->ManualControl();
		scriptThread->SetThreadName(name.c_str());
	}
	const function_t* constructor = scriptObject.GetConstructor();
	if (constructor == nullptr) {
		gameLocal.Error("Missing constructor on '%s' for entity '%s'", scriptObject.GetTypeName(), name.c_str());
	}
	// The object's variables are cleared before the constructor is set up, so nothing from an
	// earlier life of the object is left when it runs.
	scriptObject.ClearObject();
	scriptThread->CallFunction(this, constructor, true);
	// The constructor has only been set up; the caller gets the thread in order to run it.
	return scriptThread;
}

// Drops all four threads without deleting them, where ShutdownThreads deletes them. Afterwards
// UpdateScript does nothing and the channels stay off.
void kuActor::ForgetThreads() {
	headAnim.ForgetThread();
	torsoAnim.ForgetThread();
	legsAnim.ForgetThread();
	scriptThread = nullptr;
}

void kuActor::ShutdownThreads() {
	headAnim.Shutdown();
	torsoAnim.Shutdown();
	legsAnim.Shutdown();
	if (scriptThread != nullptr) {
		scriptThread->GetInterpreter().ThreadDying();
		delete scriptThread;
		scriptThread = nullptr;
	}
}

bool kuActor::DebuggingScript() const {
	return DebuggingEntity(this);
}

// Callers use the result without testing it, because an unknown name ends in an error here and
// does not come back as null.
const function_t* kuActor::GetScriptFunction(const char* funcname) {
	const function_t* func = scriptObject.GetFunction(funcname);
	if (func == nullptr) {
		if (scriptThread != nullptr) {
			scriptThread->Error("Unknown function '%s' in '%s'", funcname, scriptObject.GetTypeName());
		}
		gameLocal.Error("Unknown function '%s' in '%s'", funcname, scriptObject.GetTypeName());
	}
	return func;
}

void kuActor::SetState(const function_t* newState) {
	if (newState == nullptr) {
		gameLocal.Error("kuActor::SetState: Null state");
	}
	if (scriptThread == nullptr) {
		gameLocal.Warning("kuActor::SetState: '%s' has no script thread for state '%s'", name.c_str(),
		                  newState->Name());
		return;
	}
	if (DebuggingScript()) {
		gameLocal.Printf("%d: %s: State: %s\n", gameLocal.time, name.c_str(), newState->Name());
	}
	// Both are set so that UpdateScript sees no switch still waiting. They differ only while a
	// change has been asked for and not yet made.
	state = newState;
	nextState = newState;
	scriptThread->CallFunction(this, state, true);
}

void kuActor::SetState(const char* statename) {
	// Tested before the name is looked up, so an actor without a thread gets a warning even for a
	// name that does not exist.
	if (scriptThread == nullptr) {
		gameLocal.Warning("kuActor::SetState: '%s' has no script thread for state '%s'", name.c_str(), statename);
		return;
	}
	SetState(GetScriptFunction(statename));
}

void kuActor::UpdateScript() {
	if (scriptThread == nullptr) {
		return;
	}
	scriptThread->GetInterpreter().SetDebug(DebuggingScript());
	// a state that keeps switching gets 20 runs a call; the switch it asks for last waits for the next call
	int pass;
	// Say A is running and B was asked for: pass 0 starts B and runs it. If B asks for C, pass 1
	// starts C and runs it; if C asks for nothing, the loop leaves with pass at 1.
	for (pass = 0; pass < 20; pass++) {
		if (nextState != state) {
			SetState(nextState);
		}
		if (scriptThread->IsWaiting()) {
			break;
		}
		scriptThread->Execute();
		if (nextState == state) {
			break;
		}
	}
	// Each break leaves pass below 20, so this is reached only when the state was still changing
	// after the last run.
	if (pass == 20) {
		scriptThread->Warning("kuActor::UpdateScript: exited loop to prevent lockup");
	}
}

void kuActor::Event_SetNextState(const char* statename) {
	if (scriptThread == nullptr) {
		gameLocal.Warning("kuActor::SetState: '%s' has no script thread for state '%s'", name.c_str(), statename);
		return;
	}
	// Only notes the wish: the calling script keeps running, and UpdateScript makes the switch
	// later.
	nextState = GetScriptFunction(statename);
	// naming the current state starts it again
	if (nextState == state) {
		// UpdateScript acts when the two pointers differ, so clearing this one is what makes it
		// start the same state afresh.
		state = nullptr;
	}
}

void kuActor::Event_SetState(const char* statename) {
	// Event_SetNextState makes the same test, but its return would not stop the use of the thread
	// below.
	if (scriptThread == nullptr) {
		gameLocal.Warning("kuActor::SetState: '%s' has no script thread for state '%s'", name.c_str(), statename);
		return;
	}
	Event_SetNextState(statename);
	// Ends the current run at once, so UpdateScript can move to the new state instead of letting
	// the old one finish its code.
	scriptThread->GetInterpreter().DoneProcessing();
}

// ---- animation-state channels

kuAnimState* kuActor::GetAnimStateChannel(int channel) {
	// Scripts name channels by these three numbers only. The head is found under ANIMCHANNEL_HEAD
	// even when its own channel field holds ANIMCHANNEL_ALL.
	switch (channel) {
		case ANIMCHANNEL_HEAD:
			return &headAnim;
		case ANIMCHANNEL_TORSO:
			return &torsoAnim;
		case ANIMCHANNEL_LEGS:
			return &legsAnim;
		default:
			return nullptr;
	}
}

// Raises an error for an unknown channel, so the reference is valid for callers; some call it for
// that check alone.
kuAnimState& kuActor::EventChannel(int channel) {
	kuAnimState* animState = GetAnimStateChannel(channel);
	if (animState == nullptr) {
		gameLocal.Error("Unknown anim group");
	}
	return *animState;
}

// The order shows: a torso state set by the head's script runs in this same update, while a head
// state set by the legs' script waits for the next one.
void kuActor::UpdateAnimState() {
	headAnim.UpdateState();
	torsoAnim.UpdateState();
	legsAnim.UpdateState();
}

void kuActor::SetAnimState(int channel, const char* statename, int blendFrames) {
	if (scriptObject.GetFunction(statename) == nullptr) {
		gameLocal.Error("Can't find function '%s' in object '%s'", statename, scriptObject.GetTypeName());
	}
	switch (channel) {
		case ANIMCHANNEL_HEAD:
			headAnim.SetState(statename, blendFrames);
			allowEyeFocus = true;
			break;
		case ANIMCHANNEL_TORSO:
			torsoAnim.SetState(statename, blendFrames);
			// Torso and legs wake each other, so a half that was overridden gets its script back
			// when the other changes state. An overridden head is not woken here; it needs its own
			// state or an enable.
			legsAnim.Enable(blendFrames);
			allowPain = true;
			allowEyeFocus = true;
			break;
		case ANIMCHANNEL_LEGS:
			legsAnim.SetState(statename, blendFrames);
			torsoAnim.Enable(blendFrames);
			allowPain = true;
			allowEyeFocus = true;
			break;
		default:
			gameLocal.Error("kuActor::SetAnimState: Unknown anim group");
	}
}

const char* kuActor::GetAnimState(int channel) const {
	// The pointer goes into the channel's own string, so it should not be kept across a change of
	// state.
	switch (channel) {
		case ANIMCHANNEL_HEAD:
			return headAnim.state.c_str();
		case ANIMCHANNEL_TORSO:
			return torsoAnim.state.c_str();
		case ANIMCHANNEL_LEGS:
			return legsAnim.state.c_str();
		default:
			gameLocal.Error("kuActor::GetAnimState: Unknown anim group");
	}
}

bool kuActor::InAnimState(int channel, const char* statename) const {
	switch (channel) {
		case ANIMCHANNEL_HEAD:
			return headAnim.state == statename;
		case ANIMCHANNEL_TORSO:
			return torsoAnim.state == statename;
		case ANIMCHANNEL_LEGS:
			return legsAnim.state == statename;
		default:
			gameLocal.Error("kuActor::InAnimState: Unknown anim group");
	}
}

const char* kuActor::WaitState() const {
	// Callers in C++ test for null when nothing is awaited; the script event returns an empty
	// string for the same case.
	return waitState.Length() != 0 ? waitState.c_str() : nullptr;
}

int kuActor::GetAnim(int channel, const char* animname) {
	kuAnimator* channelAnimator = animator;
	if (channel == ANIMCHANNEL_HEAD) {
		kuAFAttachment* headEnt = head.GetEntity();
		// Without a head entity the head channel has no animations here; the body's animator is
		// not searched instead.
		if (headEnt == nullptr) {
			return 0;
		}
		channelAnimator = headEnt->GetAnimator();
	}
	// With prefix "rifle" and name "walk", "rifle_walk" is tried first and "walk" is the fallback.
	// A prefix therefore needs its own animations only where they differ.
	if (animPrefix.Length() != 0) {
		if (const int anim = channelAnimator->GetAnim(va("%s_%s", animPrefix.c_str(), animname))) {
			return anim;
		}
	}
	return channelAnimator->GetAnim(animname);
}

void kuActor::SyncAnimChannels(int toChannel, int fromChannel, int blendFrames) {
	const int blendTime = FRAME2MS(blendFrames);
	kuAFAttachment* headEnt = head.GetEntity();
	// A separate head has its own animator, so an animation number from the body means nothing to
	// it. The match is made by name, the full name first and then the short one.
	if (toChannel == ANIMCHANNEL_HEAD && headEnt != nullptr) {
		kuAnimator* headAnimator = headEnt->GetAnimator();
		const kuAnimBlend* bodyBlend = animator->CurrentAnim(fromChannel);
		int anim = 0;
		if (const kuAnim* bodyAnim = bodyBlend->Anim()) {
			anim = headAnimator->GetAnim(bodyAnim->FullName());
			if (anim == 0) {
				anim = headAnimator->GetAnim(bodyAnim->Name());
			}
		}
		if (anim == 0) {
			// The head has nothing like the body's animation, so it goes to its idle instead of
			// keeping an unrelated one.
			headEnt->PlayIdleAnim(blendTime);
			return;
		}
		headAnimator->PlayAnim(ANIMCHANNEL_ALL, anim, gameLocal.time, blendTime);
		kuAnimBlend* headBlend = headAnimator->CurrentAnim(ANIMCHANNEL_ALL);
		headBlend->SetCycleCount(bodyBlend->GetCycleCount());
		// Puts the head in step with the body: if the body began at 2000 and it is now 2600, the
		// head is also 600 ms in. This must come after PlayAnim, which starts the animation at the
		// current time.
		headBlend->SetStartTime(bodyBlend->GetStartTime());
		return;
	}
	if (fromChannel == ANIMCHANNEL_HEAD && headEnt != nullptr) {
		const kuAnimBlend* headBlend = headEnt->GetAnimator()->CurrentAnim(ANIMCHANNEL_ALL);
		int anim = 0;
		if (const kuAnim* headAnimation = headBlend->Anim()) {
			anim = GetAnim(toChannel, headAnimation->FullName());
			if (anim == 0) {
				anim = GetAnim(toChannel, headAnimation->Name());
			}
		}
		// The other way round there is no idle fallback: without a match the body channel keeps
		// what it is playing.
		if (anim != 0) {
			animator->PlayAnim(toChannel, anim, gameLocal.time, blendTime);
			kuAnimBlend* bodyBlend = animator->CurrentAnim(toChannel);
			bodyBlend->SetCycleCount(headBlend->GetCycleCount());
			bodyBlend->SetStartTime(headBlend->GetStartTime());
		}
		return;
	}
	// Both channels are on the body's animator, including the head channel of an actor without a
	// head entity, so the animator can sync them itself.
	animator->SyncAnimChannels(toChannel, fromChannel, gameLocal.time, blendTime);
}

int kuActor::EventAnim(int channel, const char* animname) {
	kuAFAttachment* headEnt = head.GetEntity();
	if (channel == ANIMCHANNEL_HEAD && headEnt == nullptr) {
		gameLocal.DPrintf("missing '%s' animation on '%s' (%s)\n", animname, name.c_str(), GetEntityDefName());
		return 0;
	}
	const int anim = GetAnim(channel, animname);
	if (anim == 0) {
		// Names the definition that lacks the animation: the head's for the head channel, the
		// actor's own for the others.
		const char* source = channel == ANIMCHANNEL_HEAD ? spawnArgs.GetString("def_head", "") : GetEntityDefName();
		gameLocal.DPrintf("missing '%s' animation on '%s' (%s)\n", animname, name.c_str(), source);
	}
	return anim;
}

void kuActor::Event_AnimState(int channel, const char* statename, int blendFrames) {
	SetAnimState(channel, statename, blendFrames);
}

void kuActor::Event_PlayAnim(int channel, const char* animname) {
	StartEventAnim(channel, animname, false);
}

void kuActor::Event_PlayCycle(int channel, const char* animname) {
	StartEventAnim(channel, animname, true);
}

void kuActor::StartEventAnim(int channel, const char* animname, bool cycle) {
	kuAnimState& animState = EventChannel(channel);
	const int anim = EventAnim(channel, animname);
	if (anim == 0) {
		kuThread::ReturnInt(0);
		return;
	}
	animState.idleAnim = false;
	if (cycle) {
		animState.CycleAnim(anim);
	} else {
		animState.PlayAnim(anim);
	}
	// Read after the start, so the flag is that of the new animation. An animation can use it to
	// keep idle channels from joining in.
	if (!animState.GetAnimFlags().prevent_idle_override) {
		switch (channel) {
			case ANIMCHANNEL_HEAD:
				// a cycle on the head takes the torso along only when the legs follow too
				if (torsoAnim.IsIdle() && (!cycle || legsAnim.IsIdle())) {
					torsoAnim.animBlendFrames = headAnim.lastAnimBlendFrames;
					// Uses the kept blend because starting the animation has just set
					// animBlendFrames to 0. With a 4-frame state the head blended over 4, and the
					// torso and legs now follow over 4 as well.
					SyncAnimChannels(ANIMCHANNEL_TORSO, ANIMCHANNEL_HEAD, headAnim.lastAnimBlendFrames);
					if (legsAnim.IsIdle()) {
						legsAnim.animBlendFrames = headAnim.lastAnimBlendFrames;
						SyncAnimChannels(ANIMCHANNEL_LEGS, ANIMCHANNEL_HEAD, headAnim.lastAnimBlendFrames);
					}
				}
				break;
			case ANIMCHANNEL_TORSO:
				// The torso sits between the other two, so each idle neighbour follows it
				// independently of the other.
				if (headAnim.IsIdle()) {
					headAnim.animBlendFrames = torsoAnim.lastAnimBlendFrames;
					SyncAnimChannels(ANIMCHANNEL_HEAD, ANIMCHANNEL_TORSO, torsoAnim.lastAnimBlendFrames);
				}
				if (legsAnim.IsIdle()) {
					legsAnim.animBlendFrames = torsoAnim.lastAnimBlendFrames;
					animator->SyncAnimChannels(ANIMCHANNEL_LEGS, ANIMCHANNEL_TORSO, gameLocal.time,
					                           FRAME2MS(torsoAnim.lastAnimBlendFrames));
				}
				break;
			default:  // legs
				if (torsoAnim.IsIdle()) {
					torsoAnim.animBlendFrames = legsAnim.lastAnimBlendFrames;
					animator->SyncAnimChannels(ANIMCHANNEL_TORSO, ANIMCHANNEL_LEGS, gameLocal.time,
					                           FRAME2MS(legsAnim.lastAnimBlendFrames));
					// The head follows the legs only through an idle torso; a busy torso leads the
					// head itself.
					if (headAnim.IsIdle()) {
						headAnim.animBlendFrames = legsAnim.lastAnimBlendFrames;
						SyncAnimChannels(ANIMCHANNEL_HEAD, ANIMCHANNEL_LEGS, legsAnim.lastAnimBlendFrames);
					}
				}
				break;
		}
	}
	kuThread::ReturnInt(1);
}

void kuActor::Event_IdleAnim(int channel, const char* animname) {
	kuAnimState& animState = EventChannel(channel);
	const int anim = EventAnim(channel, animname);
	if (anim == 0) {
		// The channel becomes idle even without the animation, so busy channels can still lead it.
		animState.BecomeIdle();
		kuThread::ReturnInt(0);
		return;
	}
	switch (channel) {
		case ANIMCHANNEL_HEAD:
			headAnim.BecomeIdle();
			// An idle channel normally copies a busy one. When the torso's animation forbids that,
			// the head plays its own idle cycle.
			if (torsoAnim.GetAnimFlags().prevent_idle_override) {
				headAnim.CycleAnim(anim);
			} else if (torsoAnim.IsIdle()) {
				if (legsAnim.IsIdle()) {
					// All three are idle, so there is nobody to follow: the head plays the cycle
					// and the others copy it.
					headAnim.CycleAnim(anim);
					torsoAnim.animBlendFrames = headAnim.lastAnimBlendFrames;
					SyncAnimChannels(ANIMCHANNEL_TORSO, ANIMCHANNEL_HEAD, headAnim.lastAnimBlendFrames);
					legsAnim.animBlendFrames = headAnim.lastAnimBlendFrames;
					SyncAnimChannels(ANIMCHANNEL_LEGS, ANIMCHANNEL_HEAD, headAnim.lastAnimBlendFrames);
				} else {
					// Only the legs are busy, so head and torso both copy them. No cycle was
					// started here, so the head's pending blend is still unspent and is the one to
					// use.
					SyncAnimChannels(ANIMCHANNEL_HEAD, ANIMCHANNEL_LEGS, headAnim.animBlendFrames);
					torsoAnim.animBlendFrames = headAnim.lastAnimBlendFrames;
					SyncAnimChannels(ANIMCHANNEL_TORSO, ANIMCHANNEL_LEGS, headAnim.lastAnimBlendFrames);
				}
			} else {
				SyncAnimChannels(ANIMCHANNEL_HEAD, ANIMCHANNEL_TORSO, headAnim.animBlendFrames);
			}
			break;
		case ANIMCHANNEL_TORSO:
			torsoAnim.BecomeIdle();
			if (legsAnim.GetAnimFlags().prevent_idle_override) {
				torsoAnim.CycleAnim(anim);
			} else if (legsAnim.IsIdle()) {
				torsoAnim.CycleAnim(anim);
				legsAnim.animBlendFrames = torsoAnim.lastAnimBlendFrames;
				animator->SyncAnimChannels(ANIMCHANNEL_LEGS, ANIMCHANNEL_TORSO, gameLocal.time,
				                           FRAME2MS(torsoAnim.lastAnimBlendFrames));
			} else {
				// The torso copies the busy legs without starting its own cycle, so its pending
				// blend has not been used up and applies here.
				animator->SyncAnimChannels(ANIMCHANNEL_TORSO, ANIMCHANNEL_LEGS, gameLocal.time,
				                           FRAME2MS(torsoAnim.animBlendFrames));
			}
			// Must follow the choice above, because the head copies whatever the torso ended up
			// playing.
			if (headAnim.IsIdle()) {
				SyncAnimChannels(ANIMCHANNEL_HEAD, ANIMCHANNEL_TORSO, torsoAnim.lastAnimBlendFrames);
			}
			break;
		default:  // legs
			legsAnim.BecomeIdle();
			if (torsoAnim.GetAnimFlags().prevent_idle_override) {
				legsAnim.CycleAnim(anim);
			} else if (torsoAnim.IsIdle()) {
				legsAnim.CycleAnim(anim);
				torsoAnim.animBlendFrames = legsAnim.lastAnimBlendFrames;
				animator->SyncAnimChannels(ANIMCHANNEL_TORSO, ANIMCHANNEL_LEGS, gameLocal.time,
				                           FRAME2MS(legsAnim.lastAnimBlendFrames));
				// With a busy torso the head is left alone, since the torso leads it and not the
				// legs.
				if (headAnim.IsIdle()) {
					SyncAnimChannels(ANIMCHANNEL_HEAD, ANIMCHANNEL_LEGS, legsAnim.lastAnimBlendFrames);
				}
			} else {
				animator->SyncAnimChannels(ANIMCHANNEL_LEGS, ANIMCHANNEL_TORSO, gameLocal.time,
				                           FRAME2MS(legsAnim.animBlendFrames));
			}
			break;
	}
	kuThread::ReturnInt(1);
}

void kuActor::Event_OverrideAnim(int channel) {
	// Stops the channel's script; from here it copies a neighbour until it is enabled or given a
	// new state.
	EventChannel(channel).Disable();
	switch (channel) {
		case ANIMCHANNEL_HEAD:
			// The torso is the head's first choice. When it is idle there is nothing of its own to
			// copy, so the legs lead.
			if (torsoAnim.IsIdle()) {
				SyncAnimChannels(ANIMCHANNEL_HEAD, ANIMCHANNEL_LEGS, legsAnim.lastAnimBlendFrames);
			} else {
				SyncAnimChannels(ANIMCHANNEL_HEAD, ANIMCHANNEL_TORSO, torsoAnim.lastAnimBlendFrames);
			}
			break;
		case ANIMCHANNEL_TORSO:
			animator->SyncAnimChannels(ANIMCHANNEL_TORSO, ANIMCHANNEL_LEGS, gameLocal.time,
			                           FRAME2MS(legsAnim.lastAnimBlendFrames));
			if (headAnim.IsIdle()) {
				SyncAnimChannels(ANIMCHANNEL_HEAD, ANIMCHANNEL_TORSO, torsoAnim.lastAnimBlendFrames);
			}
			break;
		// The legs have only the torso to follow, and the head is not touched.
		default:  // legs
			animator->SyncAnimChannels(ANIMCHANNEL_LEGS, ANIMCHANNEL_TORSO, gameLocal.time,
			                           FRAME2MS(torsoAnim.lastAnimBlendFrames));
			break;
	}
}

void kuActor::Event_EnableAnim(int channel, int blendFrames) {
	EventChannel(channel).Enable(blendFrames);
}

void kuActor::Event_SetSyncedAnimWeight(int channel, int anim, float weight) {
	EventChannel(channel);
	const bool headEntity = head.GetEntity() != nullptr;
	switch (channel) {
		case ANIMCHANNEL_HEAD:
			animator->CurrentAnim(headEntity ? ANIMCHANNEL_ALL : ANIMCHANNEL_HEAD)->SetSyncedAnimWeight(anim, weight);
			// Idle channels are playing a copy of this one's animation, so they need the same
			// weight to stay alike. The legs take part only when the torso between them is idle
			// too.
			if (torsoAnim.IsIdle()) {
				animator->CurrentAnim(ANIMCHANNEL_TORSO)->SetSyncedAnimWeight(anim, weight);
				if (legsAnim.IsIdle()) {
					animator->CurrentAnim(ANIMCHANNEL_LEGS)->SetSyncedAnimWeight(anim, weight);
				}
			}
			break;
		case ANIMCHANNEL_TORSO:
			animator->CurrentAnim(ANIMCHANNEL_TORSO)->SetSyncedAnimWeight(anim, weight);
			if (legsAnim.IsIdle()) {
				animator->CurrentAnim(ANIMCHANNEL_LEGS)->SetSyncedAnimWeight(anim, weight);
			}
			if (headEntity && headAnim.IsIdle()) {
				animator->CurrentAnim(ANIMCHANNEL_ALL)->SetSyncedAnimWeight(anim, weight);
			}
			break;
		default:  // legs
			animator->CurrentAnim(ANIMCHANNEL_LEGS)->SetSyncedAnimWeight(anim, weight);
			if (torsoAnim.IsIdle()) {
				animator->CurrentAnim(ANIMCHANNEL_TORSO)->SetSyncedAnimWeight(anim, weight);
				if (headEntity && headAnim.IsIdle()) {
					animator->CurrentAnim(ANIMCHANNEL_ALL)->SetSyncedAnimWeight(anim, weight);
				}
			}
			break;
	}
}

// ---- body set-up, blinking, head joints and footsteps

void kuActor::SetupBody() {
	animator->ClearAllAnims(gameLocal.time, 0);
	animator->ClearAllJoints();

	kuAFAttachment* headEnt = head.GetEntity();
	// Joint numbers belong to one animator, so the eyes are looked up where they really are. The
	// head entity must already be attached when this runs, as the choices of channel below depend
	// on it too.
	kuAnimator* eyeAnimator = headEnt != nullptr ? headEnt->GetAnimator() : animator;
	leftEyeJoint = eyeAnimator->GetJointHandle(spawnArgs.GetString("bone_leftEye", ""));
	rightEyeJoint = eyeAnimator->GetJointHandle(spawnArgs.GetString("bone_rightEye", ""));

	// An eye_height key in the spawn arguments replaces the measurement and sets only the height.
	if (spawnArgs.FindKey("eye_height") == nullptr) {
		const int idle = eyeAnimator->GetAnim("idle");
		if (idle != 0 && leftEyeJoint != -1) {
			kuVec3 pos;
			kuMat3 axis;
			// The idle animation is posed just long enough to read where the left eye is, then
			// cleared, and the forced update drops the pose used for measuring.
			eyeAnimator->PlayAnim(ANIMCHANNEL_ALL, idle, gameLocal.time, 0);
			eyeAnimator->GetJointTransform(leftEyeJoint, gameLocal.time, pos, axis);
			eyeAnimator->ClearAllAnims(gameLocal.time, 0);
			eyeAnimator->ForceUpdate();
			eyeOffset = pos + modelOffset;
			if (headEnt != nullptr) {
				// The joint was measured from the head entity's origin, while eyeOffset is from
				// the body's. An eye 4 above a head that sits 64 above the body comes to 68, with
				// no model offset.
				eyeOffset += headEnt->GetPhysics()->GetOrigin() - GetPhysics()->GetOrigin();
			}
		} else {
			// Without an idle animation or a left eye joint the eyes are put 6 units below the top
			// of the bounds: a top of 74 gives 68.
			eyeOffset.z = GetPhysics()->GetBounds(-1)[1].z - 6.0f;
		}
	} else {
		eyeOffset.z = spawnArgs.GetFloat("eye_height");
	}

	if (headEnt != nullptr) {
		// The head entity is a whole model of its own, so the head channel drives all of it.
		// Otherwise it drives just the head part of the body's animator.
		headAnim.Init(this, headEnt->GetAnimator(), ANIMCHANNEL_ALL);
	} else {
		headAnim.Init(this, animator, ANIMCHANNEL_HEAD);
	}
	waitState = "";
	torsoAnim.Init(this, animator, ANIMCHANNEL_TORSO);
	legsAnim.Init(this, animator, ANIMCHANNEL_LEGS);
}

void kuActor::CheckBlink() {
	// The due time is not moved while blinking is off. If a state change turns eye focus back on
	// after that time has passed, the next call blinks at once.
	if (blinkAnim == 0 || health <= 0 || !allowEyeFocus || gameLocal.time < blinkTime) {
		return;
	}
	kuAFAttachment* headEnt = head.GetEntity();
	kuAnimator* eyeAnimator = headEnt != nullptr ? headEnt->GetAnimator() : animator;
	eyeAnimator->PlayAnim(ANIMCHANNEL_EYELIDS, blinkAnim, gameLocal.time, 1);
	// whole milliseconds added to the clock: the sum stays exact however long the game runs
	const float r = gameLocal.random.RandomFloat();
	blinkTime = gameLocal.time + blinkMin + static_cast<int>(r * static_cast<float>(blinkMax - blinkMin));
}

// Lets joints of a separate head follow matching joints of the body; copy.from is a joint on the
// body and copy.to one on the head.
void kuActor::CopyJointsFromBodyToHead() {
	kuAFAttachment* headEnt = head.GetEntity();
	if (headEnt == nullptr) {
		return;
	}
	kuAnimator* headAnimator = headEnt->GetAnimator();
	const kuVec3 headOrigin = headEnt->GetPhysics()->GetOrigin();
	const kuMat3 headAxis = headEnt->GetPhysics()->GetAxis();
	for (int i = 0; i < copyJoints.Num(); i++) {
		const copyJoint_t& copy = copyJoints[i];
		kuVec3 pos;
		kuMat3 axis;
		// This mode places the joint at the body joint's place in the world, so that transform has
		// to be turned into the head's own space first.
		if (copy.mod == JOINTMOD_WORLD_OVERRIDE) {
			GetJointWorldTransform(copy.from, gameLocal.time, pos, axis);
			pos -= headOrigin;
			// The dot products with the head's axes undo its rotation. For a head turned 90
			// degrees left, a joint 5 units away along world y comes out 5 units along the head's
			// forward axis.
			headAnimator->SetJointPos(copy.to, copy.mod,
			                          kuVec3(pos * headAxis[0], pos * headAxis[1], pos * headAxis[2]));
			// The transpose of a rotation matrix is its inverse, so this removes the head's own
			// rotation from the joint's.
			headAnimator->SetJointAxis(copy.to, copy.mod, axis * headAxis.Transpose());
		} else {
			// A local transform does not depend on where either entity stands, so it is copied
			// over unchanged.
			animator->GetJointLocalTransform(copy.from, gameLocal.time, pos, axis);
			headAnimator->SetJointPos(copy.to, copy.mod, pos);
			headAnimator->SetJointAxis(copy.to, copy.mod, axis);
		}
	}
}

void kuActor::PlayFootStepSound() {
	const kuPhysics* phys = GetPhysics();
	// No sound in the air: the first contact is read below, so there must be at least one.
	if (!phys->HasGroundContacts() || phys->GetNumContacts() == 0) {
		return;
	}
	const kuMaterial* material = phys->GetContact(0).material;
	if (material == nullptr) {
		return;
	}
	// The surface type picks the key: a type named "metal" looks for snd_footstep_metal. If that
	// is not set, the general snd_footstep is used, and if neither is set the step is silent.
	const char* sound = spawnArgs.GetString(va("snd_footstep_%s", surfaceTypeNames[material->GetSurfaceType()]), "");
	if (*sound == '\0') {
		sound = spawnArgs.GetString("snd_footstep", "");
	}
	if (*sound != '\0') {
		StartSoundShader(declManager->FindSound(sound), SND_CHANNEL_BODY, 0, false, nullptr);
	}
}

void kuActor::Event_Footstep() {
	PlayFootStepSound();
}
