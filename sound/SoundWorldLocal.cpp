/*
 * Runs one sound world: it owns the emitters and their channels, keeps a clock that stands still
 * during a pause, and decides each frame which channels reach the hardware. Update drives the
 * rest: it drops finished emitters, updates the others, ranks their channels by level, mutes what
 * does not fit, ducks the quiet end of the ranking and then passes the survivors to their voices.
 * Emitter 0 is the world's own, made first and kept in slot 0, and the public lookup does not hand
 * it out. Emitters are reset before they go back to the pool, because shutting a pool down
 * releases its blocks without running destructors. Fades and channel times are measured on
 * GetSoundTime, not on the sound system's clock.
 */
#include "sound/SoundWorldLocal.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <new>

#include "framework/Common.h"
#include "framework/CommonLocal.h"
#include "framework/console/Console.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/DemoFile.h"
#include "kulib/Heap.h"
#include "kulib/Lib.h"
#include "kulib/geometry/Winding.h"
#include "kulib/math/Plane.h"
#include "renderer/world/RenderWorld.h"
#include "sound/SoundSystemLocal.h"

namespace {

const memTag_t TAG_SOUND_POOL = (memTag_t)4;
const int POOL_BLOCK = 16;
const int MAX_RANKED = 48;
const int MAX_HARDWARE_CHANNELS = 64;
const int MAX_PORTAL_DEPTH = 10;

struct rankedChannel_t {
	kuSoundChannel* channel;
	int key;
	int cost;
};

void ShowVoices(const kuSoundWorldLocal& world, const rankedChannel_t* ranked, int count);
void DrawSounds(const kuSoundWorldLocal& world);

}  // namespace

// ---- pools

template <class T>
T* kuSoundPool<T>::Alloc() {
	// Memory is taken only when no freed slot is left, so the cost of a block falls on one call in
	// sixteen at worst.
	if (freeSlots.Num() == 0) {
		// the list grows first, so a block is never held by nothing when memory runs out
		blocks.Append(nullptr);
		T* block = static_cast<T*>(Mem_Alloc16(sizeof(T) * POOL_BLOCK, TAG_SOUND_POOL));
		if (block == nullptr) {
			blocks.SetNum(blocks.Num() - 1);
			Mem_OutOfMemory("sound world pool", sizeof(T) * POOL_BLOCK);
		}
		blocks[blocks.Num() - 1] = block;
		// Pushed from the top down, because slots are taken from the end of the list: block + 0 is
		// handed out first and block + 15 last.
		for (int i = POOL_BLOCK - 1; i >= 0; i--) {
			freeSlots.Append(block + i);
		}
	}
	T* slot = freeSlots[freeSlots.Num() - 1];
	freeSlots.SetNum(freeSlots.Num() - 1);
	allocated++;
	// Placement new resets a reused slot to the member defaults, so nothing of its former owner
	// survives.
	return new (slot) T();
}

template <class T>
void kuSoundPool<T>::Free(T* item) {
	// Ends the object but keeps its memory: the slot goes to the end of the free list and is the
	// next one handed out.
	item->~T();
	freeSlots.Append(item);
	allocated--;
}

template <class T>
void kuSoundPool<T>::Shutdown() {
	// Releases the raw blocks without destroying items still in use, so owners must free those
	// first. The pool's destructor calls this again; after an explicit call it finds empty lists.
	for (int i = 0; i < blocks.Num(); i++) {
		Mem_Free16(blocks[i]);
	}
	blocks.Clear();
	freeSlots.Clear();
	allocated = 0;
}

// The member bodies exist only in this file, so these lines make them available to the rest of the
// program. A pool of another type needs its own line here.
template class kuSoundPool<kuSoundEmitterLocal>;
template class kuSoundPool<kuSoundChannel>;

// ---- fades

float kuSoundFade::GetVolume(int time) const {
	// in 64 bits: restored ramps may span more than the int range
	const int64_t length = static_cast<int64_t>(rampEndTime) - rampBeginTime;
	// A ramp without length, or one that is over, gives its end level. This also keeps the
	// division below from meeting zero.
	if (length <= 0 || time >= rampEndTime) {
		return rampEndDB;
	}
	float volume = rampBeginDB;
	// Before its start the ramp holds the begin level. From 0 dB at 1000 to -60 dB at 3000, time
	// 1500 gives -60 * 500 / 2000 = -15 dB.
	if (time > rampBeginTime) {
		volume += (rampEndDB - rampBeginDB) * (float)(static_cast<int64_t>(time) - rampBeginTime) / (float)length;
	}
	return volume;
}

void kuSoundFade::Fade(float to, int length, int time) {
	// a length from a save or a demo may be anything: the end stays inside the int range
	const int64_t end64 = static_cast<int64_t>(time) + length;
	const int end = end64 > INT_MAX ? INT_MAX : (end64 < INT_MIN ? INT_MIN : static_cast<int>(end64));
	if (end == rampEndTime && to == rampEndDB) {
		return;  // the same fade asked again
	}
	// Starts from the level heard now, so a fade that interrupts another does not jump. It must be
	// read before the fields below are overwritten, since GetVolume uses them.
	rampBeginDB = GetVolume(time);
	rampBeginTime = time;
	rampEndTime = end;
	rampEndDB = to;
}

float MapVolumeFromFadeDB(const float volumeDB, const float cushionDB) {
	const float over = s_cushionFadeOver.GetFloat();
	// At or under the cushion a channel is put at -60 dB. Above it, a band s_cushionFadeOver wide
	// is stretched down to meet that floor, and louder channels are left alone.
	if (volumeDB <= cushionDB) {
		return -60.0f;
	}
	// A band of zero or negative width makes the cushion a hard gate and keeps the division below
	// valid.
	if (volumeDB >= cushionDB + over || over <= 0.0f) {
		return volumeDB;
	}
	// With the cushion at -30 and a band of 10, a channel at -25 becomes 5 / 10 * 40 - 60 = -40.
	// At -20 the formula gives -20, so the curve joins the untouched range without a step.
	return (volumeDB - cushionDB) / over * (cushionDB + over + 60.0f) - 60.0f;
}

// ---- world

kuSoundWorldLocal::kuSoundWorldLocal(kuRenderWorld* world) : linkedRenderWorld(world) {
	listenerAxis.Identity();
	worldFade.Clear();
	for (kuSoundFade& fade : classFades) {
		fade.Clear();
	}
	resumeFade.Clear();
	emitterList.SetGranularity(16);
	// Must be the first emitter allocated, since slot 0 is treated specially throughout.
	directEmitter = static_cast<kuSoundEmitterLocal*>(AllocSoundEmitter());
}

kuSoundWorldLocal::~kuSoundWorldLocal() {
	soundSystemLocal.ForgetWorld(this);
	for (int i = 0; i < emitterList.Num(); i++) {
		emitterList[i]->Reset();
		emitterPool.Free(emitterList[i]);
	}
	emitterList.Clear();
	// The pools go last: resetting an emitter above still needs the memory of its channels.
	emitterPool.Shutdown();
	channelPool.Shutdown();
	linkedRenderWorld = nullptr;
	directEmitter = nullptr;
}

void kuSoundWorldLocal::ClearAllSoundEmitters() {
	for (int i = 0; i < emitterList.Num(); i++) {
		emitterList[i]->Reset();
		emitterPool.Free(emitterList[i]);
	}
	// The pool keeps its blocks for reuse. The list has to be empty before the next line, so that
	// the new direct emitter lands in slot 0 again.
	emitterList.SetNum(0);
	directEmitter = static_cast<kuSoundEmitterLocal*>(AllocSoundEmitter());
}

void kuSoundWorldLocal::StopAllSounds() {
	// Emitters are reset but stay in the list, so pointers held by their owners remain valid.
	for (int i = 0; i < emitterList.Num(); i++) {
		emitterList[i]->Reset();
	}
}

kuSoundEmitter* kuSoundWorldLocal::AllocSoundEmitter() {
	kuSoundEmitterLocal* emitter = emitterPool.Alloc();
	const int index = emitterList.Append(emitter);
	emitter->Init(index, this);
	// replays know every emitter made after the state record
	if (recordingDemo != nullptr && index > 0) {
		// ProcessDemoCommand starts at the second integer, which selects its case 2. Emitter 0 is
		// not recorded, because a replaying world makes its own.
		recordingDemo->WriteInt(2);
		recordingDemo->WriteInt(2);
		recordingDemo->WriteInt(index);
	}
	return emitter;
}

kuSoundEmitter* kuSoundWorldLocal::EmitterForIndex(int index) {
	// Index 0 is the world's direct emitter and is refused like a negative one; the demo replay
	// relies on the null to skip such a record.
	if (index < 1) {
		return nullptr;
	}
	if (index >= emitterList.Num()) {
		kuLib::Error("kuSoundWorldLocal::EmitterForIndex: %i >= %i", index, emitterList.Num());
	}
	return emitterList[index];
}

float kuSoundWorldLocal::CurrentShakeAmplitude() {
	// A setting of zero or more replaces the measured value; a negative one lets through the sum
	// from the last Update.
	if (s_constantAmplitude.GetFloat() >= 0.0f) {
		return s_constantAmplitude.GetFloat();
	}
	return shakeLevel;
}

void kuSoundWorldLocal::PlaceListener(const kuVec3& origin, const kuMat3& axis, const int listenerId) {
	// Recorded before the lock is looked at, so a demo gets the real listener movement even while
	// the local listener is held still.
	if (recordingDemo != nullptr) {
		recordingDemo->WriteInt(2);
		recordingDemo->WriteInt(1);
		recordingDemo->WriteVec3(origin);
		recordingDemo->WriteMat3(axis);
		recordingDemo->WriteInt(listenerId);
	}
	if (s_lockListener.GetBool()) {
		return;
	}
	listenerAxis = axis;
	listenerOrigin = origin;
	listenerNumber = listenerId;
	// Kept for ResolveOrigin, which ends a path when it reaches this area. Without a render world
	// area 0 is used.
	listenerArea = linkedRenderWorld != nullptr ? linkedRenderWorld->PointInArea(origin) : 0;
}

void kuSoundWorldLocal::FadeSoundClasses(const int soundClass, const float to, const float over) {
	if (soundClass < 0 || soundClass > 3) {
		common->Error("kuSoundWorldLocal::FadeSoundClasses: bad soundClass %i", soundClass);
		return;
	}
	classFades[soundClass].Fade(to, SoundFadeMilliseconds(over), GetSoundTime());
}

int kuSoundWorldLocal::PlayShaderDirectly(const char* name, int channel) {
	const kuSoundShader* shader = nullptr;
	if (name != nullptr && name[0] != '\0' && declManager != nullptr) {
		shader = declManager->FindSound(name, true);
	}
	// A missing name or shader means stop: the channel of the direct emitter is silenced and 0
	// returned.
	if (shader != nullptr) {
		return directEmitter->StartSound(shader, channel, soundSystemLocal.DiversityRandom().RandomFloat(), SHF_GLOBAL,
		                                 true);
	}
	directEmitter->StopSound(channel);
	return 0;
}

int kuSoundWorldLocal::GetSoundTime() const {
	// While paused the clock stays at the moment of the pause, less the pauses before it.
	if (pausedFlag) {
		return pauseStartTime - totalPausedTime;
	}
	return soundSystemLocal.SoundTime() - totalPausedTime;
}

void kuSoundWorldLocal::Pause() {
	// A repeated call keeps the first start time; otherwise the time already spent paused would be
	// lost from the total.
	if (!pausedFlag) {
		pauseStartTime = soundSystemLocal.SoundTime();
		pausedFlag = true;
	}
	for (int e = emitterList.Num() - 1; e > 0; e--) {
		for (kuSoundChannel* channel : emitterList[e]->channelSlots) {
			if (!channel->CanMute() && channel->boundVoice != nullptr) {
				channel->boundVoice->Pause();
			}
		}
	}
}

void kuSoundWorldLocal::UnPause() {
	// the engine unpauses its world every frame: only a world that was paused fades in again, or it would
	// never rise above silence
	if (pausedFlag) {
		pausedFlag = false;
		// Takes the whole pause off the clock so it goes on where it stopped. Paused at 5000 and
		// resumed at 8000 with no earlier pause, the total becomes 3000 and the clock reads 5000.
		// The fade below needs this corrected time.
		totalPausedTime += soundSystemLocal.SoundTime() - pauseStartTime;
		// Sets a flat level first, because Fade begins at the current volume and would otherwise
		// start from wherever the last ramp stands.
		resumeFade.SetVolume(-60.0f);
		resumeFade.Fade(0.0f, s_unpauseFadeInTime.GetInteger(), GetSoundTime());
	}
	for (int e = emitterList.Num() - 1; e > 0; e--) {
		for (kuSoundChannel* channel : emitterList[e]->channelSlots) {
			if (!channel->CanMute() && channel->boundVoice != nullptr) {
				channel->boundVoice->UnPause();
			}
		}
	}
}

void kuSoundWorldLocal::Skip(int time) {
	// Less paused time means a later clock: skipping 500 moves GetSoundTime forward by 500, paused
	// or not.
	totalPausedTime -= time;
	resumeFade.SetVolume(-60.0f);
	resumeFade.Fade(0.0f, s_unpauseFadeInTime.GetInteger(), GetSoundTime());
}

kuSoundChannel* kuSoundWorldLocal::AllocSoundChannel() {
	return channelPool.Alloc();
}

void kuSoundWorldLocal::FreeSoundChannel(kuSoundChannel* channel) {
	// The voice has to be handed back first. The channel's destructor does not do it, and the next
	// user of the slot starts with a null voice pointer.
	channel->Mute();
	channelPool.Free(channel);
}

void kuSoundWorldLocal::OnReloadSound(const kuDecl* decl) {
	for (int i = 0; i < emitterList.Num(); i++) {
		emitterList[i]->OnReloadSound(decl);
	}
}

// Fills the gap with the last emitter instead of shifting the list, so the moved emitter gets a
// new listIndex. Not meant for slot 0, which has to keep the direct emitter.
void kuSoundWorldLocal::ReclaimEmitter(int index) {
	kuSoundEmitterLocal* emitter = emitterList[index];
	emitter->Reset();
	emitterPool.Free(emitter);
	const int last = emitterList.Num() - 1;
	if (index != last) {
		emitterList[index] = emitterList[last];
		emitterList[index]->listIndex = index;
	}
	emitterList.SetNum(last);
}

// ---- the per-frame update

void kuSoundWorldLocal::Update() {
	if (s_noSound.GetBool()) {
		return;
	}
	// out-of-range values would let channels past the ranked list or the cushion past its end
	const int limit = std::clamp(s_maxEmitterChannels.GetInteger() + 1, 1, MAX_RANKED);
	// The limit is one more than the number of channels kept, which leaves room to insert a
	// channel before the quietest is dropped. A setting of 10 gives a limit of 11 and at most 10
	// survivors.
	rankedChannel_t ranked[MAX_RANKED];
	int count = 0;
	int hardware = 0;
	const int now = GetSoundTime();

	// Walks backwards because ReclaimEmitter moves the last emitter into the freed slot: that one
	// has already been handled, so none is skipped or updated twice.
	for (int e = emitterList.Num() - 1; e >= 0; e--) {
		kuSoundEmitterLocal* emitter = emitterList[e];
		if (emitter->CheckForCompletion(now)) {
			// The direct emitter stays even when it has nothing to play.
			if (e > 0) {
				ReclaimEmitter(e);
			}
			continue;
		}
		emitter->Update(now);
		for (kuSoundChannel* channel : emitter->channelSlots) {
			// Hundredths of a decibel as an integer, so -12.5 dB ranks as -1250.
			int key = (int)(channel->levelDB * 100.0f);
			if (!channel->CanMute()) {
				key += 100000;
			}
			// The hardware budget counts sample channels, so a stereo sample takes two. A channel
			// without a sample counts as one.
			const int cost = channel->firstSample != nullptr ? channel->firstSample->format.numChannels : 1;
			int at = 0;
			// Equal keys go behind those already ranked, so the first one found keeps its place.
			while (at < count && ranked[at].key >= key) {
				at++;
			}
			if (at == count) {
				// The quietest so far is muted at once when it does not fit; nothing ranked has to
				// make way for it.
				if (count >= MAX_RANKED - 1 || hardware + cost > MAX_HARDWARE_CHANNELS) {
					channel->Mute();
					continue;
				}
				ranked[count++] = {channel, key, cost};
				hardware += cost;
			} else {
				// A louder channel goes in even over the budget, and the loop below pays for it
				// from the quiet end. The trim after each insertion leaves a free element for this
				// shift.
				hardware += cost;
				for (int i = count; i > at; i--) {
					ranked[i] = ranked[i - 1];
				}
				ranked[at] = {channel, key, cost};
				count++;
			}
			// With 63 of 64 units used, a louder stereo channel brings 65, and dropping one mono
			// channel from the tail settles it. The limit is at least 1, so the loop ends by the
			// time the list is empty.
			while (count >= limit || hardware > MAX_HARDWARE_CHANNELS) {
				count--;
				ranked[count].channel->Mute();
				hardware -= ranked[count].cost;
			}
		}
	}

	// the cushion ducks the quiet channels so that a few of them are always silent
	const int cushionChannels = std::clamp(s_cushionFadeChannels.GetInteger(), 0, limit - 1);
	// Rank of the first channel in the cushion: a limit of 48 with 4 cushion channels gives 44.
	// Its level becomes the target, so it and the quieter ones sink to -60 dB.
	const int c = limit - cushionChannels;
	float target = -60.0f;
	if (count > c && ranked[c].channel->levelDB >= -60.0f) {
		target = std::min(s_cushionFadeLimit.GetFloat(), ranked[c].channel->levelDB);
	}
	// Guards the division when no engine rate is set yet.
	const float hz = com_engineHz_latched > 0.0f ? com_engineHz_latched : 60.0f;
	const float step = s_cushionFadeRate.GetFloat() / hz;
	float cushion;
	// Moves toward the target by at most one step per update and stops on it, so channels do not
	// drop out or return abruptly. A rate of 60 at 60 Hz is 1 dB per update.
	if (target <= currentCushionDB) {
		cushion = std::max(target, currentCushionDB - step);
	} else {
		cushion = std::min(target, currentCushionDB + step);
	}
	for (int i = 0; i < count; i++) {
		ranked[i].channel->levelDB = MapVolumeFromFadeDB(ranked[i].channel->levelDB, cushion);
	}
	currentCushionDB = cushion;
	shakeLevel = 0.0f;
	for (int i = 0; i < count; i++) {
		kuSoundChannel* channel = ranked[i].channel;
		channel->UpdateHardware(0.0f, now);
		// Tested after UpdateHardware, and only channels with a voice add to the shake.
		if (channel->boundVoice != nullptr) {
			shakeLevel += channel->channelParms.shakes * channel->boundVoice->voiceGain * channel->lastAmplitude;
		}
	}

	if (s_showVoices.GetBool()) {
		ShowVoices(*this, ranked, count);
	}
	if (s_drawSounds.GetInteger() != 0 && linkedRenderWorld != nullptr) {
		DrawSounds(*this);
	}
}

// ---- debug displays

namespace {

// Ends the line in each case, also without a sample, since the caller adds no line break of its
// own.
void AppendSampleText(kuStr& text, const kuSoundChannel* channel) {
	const kuSoundSample* lead = channel->firstSample;
	const kuSoundSample* loop = channel->loopSample;
	if (lead == nullptr) {
		text += "\n";
		return;
	}
	const int rate = (int)(lead->format.samplesPerSec / 1000);
	if (loop == nullptr) {
		text += va("%ikhz*%i %s\n", rate, lead->format.numChannels, lead->name.c_str());
	} else if (loop == lead) {
		text += va("%ikhz*%i <LOOPING> %s\n", rate, lead->format.numChannels, lead->name.c_str());
	} else {
		text += va("%ikhz*%i %s | %ikhz*%i %s\n", rate, lead->format.numChannels, lead->name.c_str(),
		           (int)(loop->format.samplesPerSec / 1000), loop->format.numChannels, loop->name.c_str());
	}
}

void ShowVoices(const kuSoundWorldLocal& world, const rankedChannel_t* ranked, int count) {
	// one handle for the whole run, so that the text is posted once a frame
	static kuOverlayHandle handle;
	kuSoundHardware_OpenAL& hardware = soundSystemLocal.Hardware();
	kuStr text = va("currentCushionDB: %5.1f  freeVoices: %i zombieVoices: %i buffers:%i/%i\n", world.currentCushionDB,
	                hardware.NumFreeVoices(), hardware.NumZombieVoices(), soundSystemLocal.NumLentStreamContexts(),
	                soundSystemLocal.NumIdleStreamContexts());
	for (int i = 0; i < count; i++) {
		const kuSoundChannel* channel = ranked[i].channel;
		text += va("%5.1f db [%3i:%2i] %s", channel->levelDB, channel->ownerEmitter->listIndex, channel->channelNumber,
		           channel->CanMute() ? "" : " <CANT MUTE>\n");
		AppendSampleText(text, channel);
	}
	if (console != nullptr) {
		console->PrintOverlay(handle, JUSTIFY_LEFT, "%s", text.c_str());
	}
}

void DrawSounds(const kuSoundWorldLocal& world) {
	const int lifetime = 20;
	kuRenderWorld* renderWorld = world.linkedRenderWorld;
	for (int e = 0; e < world.emitterList.Num(); e++) {
		const kuSoundEmitterLocal* emitter = world.emitterList[e];
		// Below any real gain, so a voice at gain 0 is still drawn while an emitter with no voice
		// is skipped.
		float gain = -1.0f;
		for (const kuSoundChannel* channel : emitter->channelSlots) {
			if (channel->boundVoice != nullptr) {
				gain = std::max(gain, channel->boundVoice->voiceGain);
			}
		}
		if (gain < 0.0f) {
			continue;  // nothing of it is heard
		}
		const kuVec3& origin = emitter->emitterOrigin;
		renderWorld->DebugBounds(kuVec4(gain, gain, 1.0f, 1.0f), kuBounds(kuVec3(-10, -10, -10), kuVec3(10, 10, 10)),
		                         origin, lifetime);
		// The red line leads to the point the sound seems to come from when that differs from its
		// real place.
		if (emitter->apparentOrigin != origin) {
			renderWorld->DebugLine(kuVec4(1.0f, 0.0f, 0.0f, 1.0f), origin, emitter->apparentOrigin, lifetime);
		}
		kuVec3 textPos = origin;
		textPos.z -= 8.0f;
		const kuVec4 white(1.0f, 1.0f, 1.0f, 1.0f);
		renderWorld->DrawTextA(va("%i", emitter->listIndex), textPos, 0.1f, white, world.listenerAxis, 1, lifetime);
		for (const kuSoundChannel* channel : emitter->channelSlots) {
			textPos.z += 8.0f;
			const bool defaulted = channel->firstSample != nullptr && channel->firstSample->IsDefault();
			renderWorld->DrawTextA(
			    va("%s (%i %i/%i)%s", channel->playingShader != nullptr ? channel->playingShader->GetName() : "",
			       (int)emitter->pathDistance, (int)channel->channelParms.minDistance,
			       (int)channel->channelParms.maxDistance, defaulted ? " *DEFAULTED*" : ""),
			    textPos, 0.1f, white, world.listenerAxis, 1, lifetime);
		}
	}
}

}  // namespace

// Searches portal by portal for the shortest way to the listener and leaves its length and last
// turning point in def. The caller must set def->pathDistance to the greatest length of interest
// beforehand, as it bounds the search. The render world must be present.
void kuSoundWorldLocal::ResolveOrigin(int stackDepth, const soundPortalTrace_t* prevStack, int soundArea, float dist,
                                      const kuVec3& soundOrigin, kuSoundEmitterLocal* def) {
	if (dist >= def->pathDistance) {
		return;  // a path at least as short is known
	}
	if (soundArea == listenerArea) {
		const float total = dist + (soundOrigin - listenerOrigin).Length();
		if (total < def->pathDistance) {
			def->pathDistance = total;
			def->apparentOrigin = soundOrigin;
		}
		return;
	}
	if (stackDepth == MAX_PORTAL_DEPTH) {
		return;
	}
	// The areas on the current path form a chain through the callers' stack frames, so no memory
	// is allocated. The links hold only while those calls run.
	soundPortalTrace_t newStack = {soundArea, prevStack};
	const int numPortals = linkedRenderWorld->NumPortalsInArea(soundArea);
	for (int p = 0; p < numPortals; p++) {
		const portalExit_t portal = linkedRenderWorld->GetPortal(soundArea, p);
		if (portal.winding == nullptr) {
			continue;
		}
		// A blocked portal does not stop the sound but makes the path longer, so an open detour
		// can win.
		const float occlusion =
		    (portal.blockingBits & (PORTAL_BLOCKS_VIEW | PORTAL_BLOCKS_AIR)) != 0 ? s_doorDistanceAdd.GetFloat() : 0.0f;
		const int otherArea = portal.areas[0] == soundArea ? portal.areas[1] : portal.areas[0];
		bool onStack = false;
		// An area already on the path is not entered again, which prevents circles.
		for (const soundPortalTrace_t* s = &newStack; s != nullptr; s = s->traceParent) {
			if (s->traceArea == otherArea) {
				onStack = true;
				break;
			}
		}
		if (onStack) {
			continue;
		}
		const kuWinding& w = *portal.winding;
		kuVec3 normal;
		float planeDist;
		w.GetPlane(normal, planeDist);
		const kuVec3 dir = listenerOrigin - soundOrigin;
		const float along = dir * normal;
		kuVec3 source;
		if (along != 0.0f) {
			// Where the straight line to the listener crosses the portal's plane. With the plane
			// 40 units ahead and the listener 100 ahead, t is 0.4.
			const float t = (planeDist - soundOrigin * normal) / along;
			source = soundOrigin + dir * t;
			const int n = w.GetNumPoints();
			for (int j = 0; j < n; j++) {
				const kuVec3 v1 = w[j].ToVec3();
				const kuVec3 v2 = w[(j + 1) % n].ToVec3();
				// A crossing point outside an edge is pulled back onto it, edge by edge, so the
				// path bends around the rim of the opening.
				kuVec3 edgeNormal = normal.Cross(v2 - v1);
				edgeNormal.Normalize();
				const float outside = (source - v2) * edgeNormal;
				if (outside > 0.0f) {
					source -= edgeNormal * outside;
				}
			}
		} else {
			// The line runs parallel to the portal and has no single crossing point, so the centre
			// stands in.
			source = w.GetCenter();
		}
		// The portal point becomes the new origin. With 100 behind it, 50 to the portal and a door
		// penalty of 150, the next area starts at 300.
		ResolveOrigin(stackDepth + 1, &newStack, otherArea, dist + (source - soundOrigin).Length() + occlusion, source,
		              def);
	}
}
