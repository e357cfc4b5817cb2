/*
 * Runs the sounds of one emitter, from the request to the level and position its voices get.
 * StartSound picks samples and fills a channel, Update works out how far away the emitter is and
 * has each channel compute its level, and UpdateHardware turns that level into a gain on a voice.
 * Levels are in decibels and distances in metres, while origins are in game units. In a channel,
 * finishTime 0 means no end and 1 means stopped; channel number 0 addresses all channels of the
 * emitter. Calls that change an emitter are also written to the demo being recorded.
 */
#include <algorithm>
#include <cmath>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/files/DemoFile.h"
#include "kulib/Lib.h"
#include "kulib/math/Math.h"
#include "renderer/world/RenderWorld.h"
#include "sound/SoundSystemLocal.h"
#include "sound/SoundWorldLocal.h"

namespace {

const float METRES_PER_UNIT = 0.0254f;
const float UNITS_PER_METRE = 39.37008f;

// Length of the played range, rounded down: 4096 frames at 22050 Hz give 40960 / 220 = 186 ms.
// Rates below 100 return 0, because the divisor would be zero. Start in the voice uses the same
// rounded rate, so times convert back consistently.
int LengthInMs(const kuSoundSample* sample) {
	if (sample == nullptr || sample->format.samplesPerSec < 100) {
		return 0;
	}
	return (int)(((uint32_t)sample->playLength * 10u) / (sample->format.samplesPerSec / 100u));
}

// The order and types of these writes are part of the demo stream, so changing them changes its
// layout.
void WriteParms(kuFile* file, const soundShaderParms_t& parms) {
	file->WriteFloat(parms.minDistance);
	file->WriteFloat(parms.maxDistance);
	file->WriteFloat(parms.volume);
	file->WriteFloat(parms.shakes);
	file->WriteInt(parms.flags);
	file->WriteInt(parms.soundClass);
}

}  // namespace

// ---- channels

void kuSoundChannel::Mute() {
	// Only the voice is given back; the channel keeps its samples and times, so UpdateHardware can
	// allocate another voice and continue at the right offset. The pointer is cleared because the
	// voice may now serve another channel.
	if (boundVoice != nullptr) {
		soundSystemLocal.FreeVoice(boundVoice);
		boundVoice = nullptr;
	}
}

// Starts from silence, so each early return leaves the channel at -60 dB. The result is a sum in
// decibels of the channel's volume, the fades that apply and the distance loss.
void kuSoundChannel::UpdateVolume(int time) {
	levelDB = -60.0f;
	if (firstSample == nullptr || beginTime > time || (finishTime > 0 && finishTime < time)) {
		return;
	}
	if (firstSample->IsDefault() && !s_playDefaultSound.GetBool()) {
		return;
	}
	const kuSoundWorldLocal* world = ownerEmitter->ownerWorld;
	const bool own = ownerEmitter->listenerKey == world->listenerNumber;
	const int flags = channelParms.flags;
	// A private sound is heard only by the listener the emitter belongs to, an anti-private one
	// only by others; with both flags nobody hears it.
	if ((flags & SHF_PRIVATE) != 0) {
		if (!own || (flags & SHF_ANTI_PRIVATE) != 0) {
			return;
		}
	} else if ((flags & SHF_ANTI_PRIVATE) != 0 && own) {
		return;
	}
	float v = channelParms.volume + channelFade.GetVolume(time) + world->worldFade.GetVolume(time) +
	          world->resumeFade.GetVolume(time);
	if (channelParms.soundClass >= 0 && channelParms.soundClass < 4) {
		v += world->classFades[channelParms.soundClass].GetVolume(time);
	}
	if ((flags & SHF_GLOBAL) == 0 && !own) {
		// Without occlusion the straight line counts; otherwise the path that Update found does.
		const float d = (flags & SHF_NO_OCCLUSION) != 0 ? ownerEmitter->straightDistance : ownerEmitter->pathDistance;
		const float minD = channelParms.minDistance;
		const float maxD = channelParms.maxDistance;
		if (d >= maxD) {
			v = -60.0f;
		} else if (d > minD && maxD > minD) {
			// f falls from 1 at minDistance to 0 at maxDistance, and the gain follows its square.
			// Halfway, f * f is 0.25, which gives 8.65617 * ln(0.25) = -12 dB, and UpdateHardware
			// turns that back into 2^(-12 / 6) = 0.25. The test keeps logf away from zero when the
			// square underflows.
			const float f = 1.0f - (d - minD) / (maxD - minD);
			v += f * f > 0.0f ? 8.65617f * logf(f * f) : -999.0f;
		}
	}
	if (soundSystemLocal.IsMusicMuted() && (flags & SHF_MUSIC) != 0) {
		v = -60.0f;
	}
	levelDB = v;
	if (boundVoice != nullptr) {
		lastAmplitude = boundVoice->GetAmplitude();
	}
}

// Uses the levelDB left by UpdateVolume, so that has to run first. A voice is taken only once the
// channel can be heard; after that its settings are refreshed on each call.
void kuSoundChannel::UpdateHardware(float volumeAdd, int time) {
	const kuSoundWorldLocal* world = ownerEmitter != nullptr ? ownerEmitter->ownerWorld : nullptr;
	if (world == nullptr || firstSample == nullptr || beginTime > time || (finishTime > 0 && finishTime < time)) {
		return;
	}
	// -60 dB is silence: such a channel takes no voice, and one that has a voice goes quiet
	float gain = volumeAdd + levelDB <= -60.0f ? 0.0f : powf(2.0f, (volumeAdd + levelDB) * 0.16666667f);
	if (gain > 1.0f && (channelParms.flags & SHF_UNCLAMPED) == 0) {
		gain = 1.0f;
	}
	bool startNew = false;
	if (boundVoice == nullptr) {
		if (gain <= 0.00001f) {
			return;
		}
		boundVoice = soundSystemLocal.AllocateVoice(firstSample, loopSample);
		if (boundVoice == nullptr) {
			return;  // asks again next frame
		}
		startNew = true;
	}
	const bool own = ownerEmitter->listenerKey == world->listenerNumber;
	if ((channelParms.flags & (SHF_GLOBAL | SHF_OMNIDIRECTIONAL)) != 0 || own) {
		// A zero position gives the voice no direction, so the sound isn't panned.
		boundVoice->SetPosition(kuVec3(0.0f, 0.0f, 0.0f));
	} else {
		// The dot products with the listener's axes turn the world offset into forward, left and
		// up. apparentOrigin is used so that a sound can seem to come from somewhere other than
		// the emitter itself.
		const kuVec3 delta = ownerEmitter->apparentOrigin - world->listenerOrigin;
		boundVoice->SetPosition(
		    kuVec3(world->listenerAxis[0] * delta, world->listenerAxis[1] * delta, world->listenerAxis[2] * delta));
	}
	boundVoice->centreShare = (channelParms.flags & SHF_VOICE_OR_GUI) != 0 ? s_centerFractionVO.GetFloat() : 0.0f;
	boundVoice->SetGain(gain);
	// minDistance is in metres, but the panner compares spreadRadius with a position in game
	// units.
	boundVoice->spreadRadius = channelParms.minDistance * UNITS_PER_METRE;
	boundVoice->SetPitch(world->slowMotionScale * std::clamp(cvarSystem->GetCVarFloat("timescale"), 0.2f, 5.0f));
	boundVoice->suitFilter = world->suitFilterOn ? 0.5f : 0.0f;
	if (startNew) {
		// Start comes after the position, gain and pitch, so the first moments don't play with
		// settings from the voice's previous use. The offset is the time since beginTime, so a
		// sound that was silent at first joins where it would be by now.
		boundVoice->Start(time - beginTime, channelParms.flags | (channelParms.shakes == 0.0f ? SHF_NO_FLICKER : 0));
	} else {
		boundVoice->Update();
	}
}

// ---- emitters

void kuSoundEmitterLocal::Init(int index, kuSoundWorldLocal* world) {
	ownerWorld = world;
	listIndex = index;
	releasePending = false;
	emitterOrigin.Zero();
	emitterParms = {};
	listenerKey = 0;
	straightDistance = 0.0f;
	pathDistance = 0.0f;
	apparentOrigin.Zero();
	lastKnownArea = -1;
}

// Without immediate, the channels play to their end and CheckForCompletion reports when the
// emitter is empty. A second call is ignored and so isn't recorded twice.
void kuSoundEmitterLocal::Free(bool immediate) {
	if (releasePending) {
		return;
	}
	if (kuDemoFile* demo = ownerWorld->recordingDemo) {
		demo->WriteInt(2);
		demo->WriteInt(3);
		demo->WriteInt(listIndex);
		demo->WriteInt(immediate ? 1 : 0);
	}
	if (immediate) {
		Reset();
	}
	// Must follow Reset, which clears this flag.
	releasePending = true;
}

// Hands the channels back to the world before the list is cleared, since the list holds the
// emitter's pointers to them.
void kuSoundEmitterLocal::Reset() {
	for (kuSoundChannel* channel : channelSlots) {
		ownerWorld->FreeSoundChannel(channel);
	}
	channelSlots.Clear();
	releasePending = false;
	emitterOrigin.Zero();
	emitterParms = {};
	listenerKey = 0;
	straightDistance = 0.0f;
	pathDistance = 0.0f;
	apparentOrigin.Zero();
	lastKnownArea = -1;
}

void kuSoundEmitterLocal::UpdateEmitter(const kuVec3& origin, int listenerId, const soundShaderParms_t* parms) {
	if (kuDemoFile* demo = ownerWorld->recordingDemo) {
		demo->WriteInt(2);
		demo->WriteInt(4);
		demo->WriteInt(listIndex);
		demo->WriteVec3(origin);
		demo->WriteInt(listenerId);
		// Null parms are recorded as defaults, so the record has the same layout either way.
		WriteParms(demo, parms != nullptr ? *parms : soundShaderParms_t{});
	}
	emitterOrigin = origin;
	listenerKey = listenerId;
	emitterParms = parms != nullptr ? *parms : soundShaderParms_t{};
}

// Zero in over means not set, so an override can't force a value to zero. Flags are combined, so
// it can add flags but not remove them.
void kuSoundEmitterLocal::OverrideParms(const soundShaderParms_t* base, const soundShaderParms_t* over,
                                        soundShaderParms_t* out) {
	if (over == nullptr) {
		*out = *base;
		return;
	}
	out->minDistance = over->minDistance != 0.0f ? over->minDistance : base->minDistance;
	out->maxDistance = over->maxDistance != 0.0f ? over->maxDistance : base->maxDistance;
	out->shakes = over->shakes != 0.0f ? over->shakes : base->shakes;
	out->volume = over->volume != 0.0f ? over->volume : base->volume;
	out->soundClass = over->soundClass != 0 ? over->soundClass : base->soundClass;
	out->flags = base->flags | over->flags;
}

// Returns the length in milliseconds of the first sample, or 0 when nothing was started. The
// request is recorded before the s_noSound test, so a demo made with sound off still contains it.
int kuSoundEmitterLocal::StartSound(const kuSoundShader* shader, const int channel, float diversity, int shaderFlags,
                                    bool allowSlow) {
	if (shader == nullptr) {
		return 0;
	}
	if (kuDemoFile* demo = ownerWorld->recordingDemo) {
		demo->WriteInt(2);
		demo->WriteInt(5);
		demo->WriteInt(listIndex);
		demo->WriteHashString(shader->GetName());
		demo->WriteInt(channel);
		demo->WriteFloat(diversity);
		demo->WriteInt(shaderFlags);
	}
	if (s_noSound.GetBool()) {
		return 0;
	}
	const int now = ownerWorld->GetSoundTime();
	const bool show = s_showStartSound.GetBool();
	if (show) {
		common->Printf("%dms: StartSound(%d:%d): %s: ", now, listIndex, channel, shader->GetName());
	}
	soundShaderParms_t parms;
	OverrideParms(&shader->parms, &emitterParms, &parms);
	parms.flags = shaderFlags | emitterParms.flags | shader->parms.flags;
	const int n = shader->entries.Num();
	if (n == 0) {
		if (show) {
			common->Printf("^1No Entries\n");
		}
		return 0;
	}
	// A looping channel has finishTime 0 and so blocks a play-once shader until it is stopped.
	if ((parms.flags & SHF_PLAY_ONCE) != 0) {
		for (const kuSoundChannel* c : channelSlots) {
			if (c->playingShader == shader && c->firstSample != nullptr &&
			    (c->finishTime <= 0 || c->finishTime >= now)) {
				if (show) {
					common->Printf("^3Not started because of playOnce\n");
				}
				return 0;
			}
		}
	}
	// Keeps one shader from being started twice at the same sound time; a channel stopped in the
	// meantime doesn't count.
	for (const kuSoundChannel* c : channelSlots) {
		if (c->playingShader == shader && c->beginTime == now && c->finishTime != 1) {
			if (show) {
				common->Printf("^1Already started this frame\n");
			}
			return 0;
		}
	}
	// A numbered channel holds one sound, so the old one is freed before the new one is set up.
	// Sounds on channel 0 replace nothing and can overlap.
	if (channel != 0) {
		for (int i = 0; i < channelSlots.Num(); i++) {
			kuSoundChannel* c = channelSlots[i];
			if (c->playingShader != nullptr && c->channelNumber == channel) {
				if (show) {
					common->Printf("^3OVERRIDE %s: ", c->playingShader->GetName());
				}
				channelSlots.RemoveIndex(i);
				ownerWorld->FreeSoundChannel(c);
				break;
			}
		}
	}
	const bool looping = (parms.flags & SHF_LOOPING) != 0;
	kuSoundSample* leadin = nullptr;
	kuSoundSample* loop = nullptr;
	// With a lead-in and looping, entry 0 plays once and entry 1 repeats after it. A single entry
	// is used as it is, and the remaining cases choose one by diversity.
	if (shader->leadin && looping) {
		leadin = shader->entries[0];
		loop = n >= 2 ? shader->entries[1] : nullptr;
	} else if (shader->leadin && n == 1) {
		leadin = shader->entries[0];
	} else if (!shader->leadin && n == 1) {
		leadin = shader->entries[0];
		loop = looping ? leadin : nullptr;
	} else {
		int i;
		if ((parms.flags & SHF_NO_DUPS) == 0) {
			i = (int)(n * diversity);
		} else {
			// Draws from one entry fewer and steps over the latest pick. With 4 entries and
			// diversity 0.5, i is 1; if entry 1 was the latest, it becomes 2, and if entry 3 was,
			// it stays 1. There are at least two entries here, since single ones were handled
			// above.
			i = (int)((n - 1) * diversity);
			int latest = 0;
			for (int j = 1; j < n; j++) {
				if (shader->entries[j]->lastPickTime > shader->entries[latest]->lastPickTime) {
					latest = j;
				}
			}
			if (latest <= i) {
				i++;
			}
		}
		// A diversity of exactly 1 would give an index one past the end.
		i = std::clamp(i, 0, n - 1);
		shader->entries[i]->lastPickTime = now;
		leadin = shader->entries[i];
		loop = looping ? leadin : nullptr;
	}
	if (channelSlots.Num() >= MAX_CHANNELS_PER_EMITTER) {
		// Frees channels that have ended to make room before giving up; the result isn't needed
		// here.
		CheckForCompletion(now);
		if (channelSlots.Num() >= MAX_CHANNELS_PER_EMITTER) {
			if (show) {
				common->Printf("^1No free emitter channels!\n");
			}
			return 0;
		}
	}
	kuSoundChannel* chan = ownerWorld->AllocSoundChannel();
	if (chan == nullptr) {
		if (show) {
			common->Printf("^1No free global channels!\n");
		}
		return 0;
	}
	channelSlots.Append(chan);
	chan->ownerEmitter = this;
	chan->channelParms = parms;
	chan->playingShader = shader;
	chan->channelNumber = channel;
	chan->firstSample = leadin;
	chan->loopSample = loop;
	chan->slowAllowed = allowSlow;
	const int length = LengthInMs(leadin);
	int offset = 0;
	if (!looping) {
		chan->beginTime = now;
		// The extra 100 ms keep the channel, and with it the voice, beyond the calculated length,
		// which was rounded down.
		chan->finishTime = now + length + 100;
	} else if (shader->leadin || length == 0) {
		// A lead-in must be heard from its beginning, and a length of 0 can't be used for the
		// logarithm or the remainder below.
		chan->beginTime = now;
		chan->finishTime = 0;
	} else {
		kuRandom2& random = soundSystemLocal.DiversityRandom();
		random.RandomFloat();
		// Starts the loop at a random point, so that equal loops don't run in step. A length of
		// 3000 ms gives bits = 11, so the 15-bit seed is shifted by 4 and lies in 0..2047. From
		// 65536 ms on, the masked shift is at least 17 and the offset is 0.
		const int bits = (int)floorf(log2f((float)length));
		const unsigned int s = ((unsigned int)random.GetSeed() & 0x7FFFu) >> ((unsigned int)(15 - bits) & 31u);
		offset = (int)(s % (unsigned int)length);
		// Moving the start into the past makes UpdateHardware pass the offset on to the voice.
		chan->beginTime = now - offset;
		chan->finishTime = 0;
	}
	if (show) {
		if (loop != nullptr && loop != leadin) {
			common->Printf("Playing %s then looping %s\n", leadin->name.c_str(), loop->name.c_str());
		} else {
			common->Printf("Playing %s @ %d\n", leadin->name.c_str(), offset);
		}
	}
	return length;
}

// Changes channels that already exist, by the rule of OverrideParms: zero leaves a value alone and
// flags are only added. The new values are heard from the next UpdateVolume on.
void kuSoundEmitterLocal::ModifySound(const int channel, const soundShaderParms_t* parms) {
	if (parms == nullptr) {
		return;
	}
	if (kuDemoFile* demo = ownerWorld->recordingDemo) {
		demo->WriteInt(2);
		demo->WriteInt(6);
		demo->WriteInt(listIndex);
		demo->WriteInt(channel);
		WriteParms(demo, *parms);
	}
	for (int i = channelSlots.Num() - 1; i >= 0; i--) {
		kuSoundChannel* c = channelSlots[i];
		if (channel != 0 && c->channelNumber != channel) {
			continue;
		}
		if (s_showStartSound.GetBool()) {
			common->Printf("%dms: ModifySound(%d:%d): %s\n", ownerWorld->GetSoundTime(), listIndex, channel,
			               c->playingShader != nullptr ? c->playingShader->GetName() : "");
		}
		soundShaderParms_t& p = c->channelParms;
		if (parms->minDistance != 0.0f) {
			p.minDistance = parms->minDistance;
		}
		if (parms->maxDistance != 0.0f) {
			p.maxDistance = parms->maxDistance;
		}
		if (parms->shakes != 0.0f) {
			p.shakes = parms->shakes;
		}
		if (parms->volume != 0.0f) {
			p.volume = parms->volume;
		}
		if (parms->soundClass != 0) {
			p.soundClass = parms->soundClass;
		}
		p.flags |= parms->flags;
	}
}

void kuSoundEmitterLocal::StopSound(const int channel) {
	if (kuDemoFile* demo = ownerWorld->recordingDemo) {
		demo->WriteInt(2);
		demo->WriteInt(7);
		demo->WriteInt(listIndex);
		demo->WriteInt(channel);
	}
	for (kuSoundChannel* c : channelSlots) {
		if (channel != 0 && c->channelNumber != channel) {
			continue;
		}
		if (s_showStartSound.GetBool()) {
			common->Printf("%dms: StopSound(%d:%d): %s\n", ownerWorld->GetSoundTime(), listIndex, channel,
			               c->playingShader != nullptr ? c->playingShader->GetName() : "");
		}
		// The channel is only marked as ended and stays in the list, so the slots don't change
		// during the loop; CheckForCompletion removes it later.
		c->finishTime = 1;
	}
}

void kuSoundEmitterLocal::FadeSound(const int channel, float to, float over) {
	if (kuDemoFile* demo = ownerWorld->recordingDemo) {
		demo->WriteInt(2);
		demo->WriteInt(8);
		demo->WriteInt(listIndex);
		demo->WriteInt(channel);
		demo->WriteFloat(to);
		demo->WriteFloat(over);
	}
	const int now = ownerWorld->GetSoundTime();
	for (kuSoundChannel* c : channelSlots) {
		if (channel != 0 && c->channelNumber != channel) {
			continue;
		}
		if (s_showStartSound.GetBool()) {
			common->Printf("%dms: FadeSound(%d:%d): %s to %.2fdb over %.2f seconds\n", now, listIndex, channel,
			               c->playingShader != nullptr ? c->playingShader->GetName() : "", to, over);
		}
		// The target is a final level, but UpdateVolume adds the fade to the channel's volume, so
		// the volume is subtracted first. With a volume of -10 and a target of -30, the fade goes
		// to -20.
		c->channelFade.Fade(to - c->channelParms.volume, SoundFadeMilliseconds(over), now);
	}
}

// For channel 0 a listed channel is enough, even one stopped but not yet removed. For a number,
// the first channel that has it decides.
bool kuSoundEmitterLocal::CurrentlyPlaying(const int channel) const {
	if (channel == 0) {
		return channelSlots.Num() > 0;
	}
	for (const kuSoundChannel* c : channelSlots) {
		if (c->channelNumber == channel) {
			return c->finishTime != 1;
		}
	}
	return false;
}

// Returns the loudest sample amplitude at this moment. It comes from the samples' own tables, so
// volume, fades and distance play no part.
float kuSoundEmitterLocal::CurrentAmplitude() {
	const int now = ownerWorld->GetSoundTime();
	float amplitude = 0.0f;
	for (const kuSoundChannel* c : channelSlots) {
		if (c->beginTime > now || (c->finishTime > 0 && c->finishTime <= now) || c->firstSample == nullptr) {
			continue;
		}
		const int t = now - c->beginTime;
		const int leadinLength = LengthInMs(c->firstSample);
		float a = 0.0f;
		if (leadinLength != 0 && t < leadinLength) {
			a = c->firstSample->GetAmplitude(t);
		} else if (c->loopSample != nullptr) {
			const int loopLength = LengthInMs(c->loopSample);
			if (loopLength == 0) {
				continue;
			}
			// Time after the lead-in wraps around the loop: a lead-in of 500 ms, a loop of 300 ms
			// and t = 1250 read the loop at 750 % 300 = 150 ms.
			a = c->loopSample->GetAmplitude((t - leadinLength) % loopLength);
		}
		amplitude = std::max(amplitude, a);
	}
	return amplitude;
}

// Frees the channels that have ended and returns true once a released emitter has none left. It
// runs backwards because RemoveIndex shifts the later entries down.
bool kuSoundEmitterLocal::CheckForCompletion(int time) {
	for (int i = channelSlots.Num() - 1; i >= 0; i--) {
		kuSoundChannel* c = channelSlots[i];
		if (c->CheckForCompletion(time)) {
			channelSlots.RemoveIndex(i);
			ownerWorld->FreeSoundChannel(c);
		}
	}
	return releasePending && channelSlots.Num() == 0;
}

// Has to run before the channels' UpdateHardware, which uses the level and apparentOrigin set
// here.
void kuSoundEmitterLocal::Update(int time) {
	const kuSoundWorldLocal* world = ownerWorld;
	const float lengthSqr = (world->listenerOrigin - emitterOrigin).LengthSqr();
	straightDistance = lengthSqr > kuMath::FLT_SMALLEST_NON_DENORMAL ? sqrtf(lengthSqr) * METRES_PER_UNIT : 0.0f;
	pathDistance = straightDistance;
	apparentOrigin = emitterOrigin;
	for (kuSoundChannel* c : channelSlots) {
		// Silences the channels before the early returns below, so none keeps a level from the
		// previous update.
		c->levelDB = -60.0f;
	}
	if ((s_singleEmitter.GetInteger() > 0 && s_singleEmitter.GetInteger() != listIndex) || world->listenerArea == -1 ||
	    soundSystemLocal.IsMuted() ||
	    soundSystemLocal.GetPlayingSoundWorld() != static_cast<const kuSoundWorld*>(world)) {
		return;
	}
	if (listenerKey != world->listenerNumber) {
		float maxDistance = 0.0f;
		bool positional = false;
		bool occlusion = false;
		for (const kuSoundChannel* c : channelSlots) {
			if ((c->channelParms.flags & SHF_GLOBAL) != 0) {
				continue;
			}
			positional = true;
			// The largest range among the channels decides, so the emitter stays in play while any
			// of them could reach the listener.
			maxDistance = std::max(maxDistance, c->channelParms.maxDistance);
			if ((c->channelParms.flags & SHF_NO_OCCLUSION) == 0) {
				occlusion = true;
			}
		}
		if (positional && maxDistance <= straightDistance) {
			return;  // everything out of range
		}
		if (occlusion && s_useOcclusion.GetBool() && world->linkedRenderWorld != nullptr) {
			int area = world->linkedRenderWorld->PointInArea(emitterOrigin);
			if (area == -1) {
				// An origin outside every area, such as inside a wall, falls back to the last area
				// the emitter was found in.
				area = lastKnownArea;
			} else {
				lastKnownArea = area;
			}
			if (area != -1 && area != world->listenerArea) {
				// The search works in game units and starts from the furthest useful distance. If
				// no shorter path is stored, the conversion back yields about maxDistance, where
				// the falloff has reached silence.
				pathDistance = maxDistance * UNITS_PER_METRE;
				ownerWorld->ResolveOrigin(0, nullptr, area, 0.0f, emitterOrigin, this);
				pathDistance *= METRES_PER_UNIT;
			}
		}
	}
	for (kuSoundChannel* c : channelSlots) {
		// Comes last because the level depends on both distances set above.
		c->UpdateVolume(time);
	}
}
