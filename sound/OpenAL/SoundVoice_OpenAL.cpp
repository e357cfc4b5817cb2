/*
 * Plays sounds through one OpenAL source per voice and works out how much of a sound each output
 * speaker gets. Create binds the samples, the setters apply position, gain and pitch, and Start
 * picks a block, passes it to SubmitBuffer and sets the source going. Update has to be called
 * while the voice plays, because it moves the source from a lead-in to a separate looping sample.
 * haltedFlag ties Start, Pause, UnPause and Stop together. The speaker layout is static and shared
 * by all voices: InitSurround fills it and CalculateSurround reads it.
 */
#include "sound/OpenAL/SoundVoice_OpenAL.h"

#include <cmath>

#include "kulib/Lib.h"
#include "sound/SoundShader.h"
#include "sound/SoundSystemLocal.h"
#include "sys/Sys.h"

namespace {

// Directions with x forward and y left, indexed by the speaker's bit number in the mask. Entries 2
// and 3, the centre and the bass speaker, stay zero because the panner skips them.
const kuVec2 initialSpeakerPositions[11] = {
    {0.7071f, 0.7071f}, {0.7071f, -0.7071f}, {0.0f, 0.0f},  {0.0f, 0.0f}, {-0.7071f, 0.7071f}, {-0.7071f, -0.7071f},
    {0.9239f, 0.3827f}, {0.9239f, -0.3827f}, {-1.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, -1.0f}};
// Neighbours in a ring around the listener: going right from 0 gives 6, 7, 1, 10, 5, 8, 4, 9 and
// then 0 again. Entries 2 and 3 point at themselves, outside the ring. The left table must stay
// the exact reverse, since speakers are unlinked through both.
const int initialRight[11] = {6, 10, 2, 3, 9, 8, 7, 1, 4, 0, 5};
const int initialLeft[11] = {9, 7, 2, 3, 8, 10, 0, 6, 5, 4, 1};
const int SPEAKER_CENTER = 2;
const int SPEAKER_LFE = 3;

// Reading the error also clears it, so a call here keeps an old error from being blamed on the
// next OpenAL call that is checked.
void ReportALError(const char* file, int line) {
	const ALenum error = alGetError();
	if (error != AL_NO_ERROR) {
		kuLib::Printf("OpenAL Error: %s (0x%x), @ %s %d\n", alGetString(error), error, file, line);
	}
}

}  // namespace

kuVec2 kuSoundVoice_Base::speakerPositions[11];
int kuSoundVoice_Base::speakerLeft[11];
int kuSoundVoice_Base::speakerRight[11];
int kuSoundVoice_Base::dstChannels = 0;
int kuSoundVoice_Base::dstMask = 0;
int kuSoundVoice_Base::dstMap[8];
int kuSoundVoice_Base::invMap[11];
int kuSoundVoice_Base::dstCenter = -1;
int kuSoundVoice_Base::dstLFE = -1;
float kuSoundVoice_Base::omniLevel = 1.0f;

kuSoundVoice_Base::kuSoundVoice_Base()
    : relativePosition(0.0f, 0.0f, 0.0f),
      voiceGain(1.0f),
      centreShare(0.0f),
      voicePitch(1.0f),
      spreadRadius(32.0f),
      suitFilter(0.0f) {}

// Gives the speakers in the mask output slots, lowest bit first, and records the pairing both ways
// in dstMap and invMap, where -1 means none. The links start afresh from the initial tables, so a
// second call can set another layout. For mask 0x3 only 0 and 1 stay in the ring, each being the
// other's left and right neighbour.
void kuSoundVoice_Base::InitSurround(int outputChannels, int speakerMask) {
	dstChannels = outputChannels;
	dstMask = speakerMask;
	for (int i = 0; i < 11; i++) {
		speakerPositions[i] = initialSpeakerPositions[i];
		speakerLeft[i] = initialLeft[i];
		speakerRight[i] = initialRight[i];
		invMap[i] = -1;
	}
	for (int i = 0; i < 8; i++) {
		dstMap[i] = -1;
	}
	dstCenter = -1;
	dstLFE = -1;
	int slot = 0;
	for (int kind = 0; kind < 11; kind++) {
		if ((speakerMask & (1 << kind)) != 0) {
			// A speaker past the eighth gets no slot but stays in the ring, which is why
			// CalculateSurround tests the neighbour's invMap entry before writing.
			if (slot >= 8) {
				continue;
			}
			dstMap[slot] = kind;
			invMap[kind] = slot;
			if (kind == SPEAKER_CENTER) {
				dstCenter = slot;
			}
			if (kind == SPEAKER_LFE) {
				dstLFE = slot;
			}
			slot++;
		} else if (kind != SPEAKER_CENTER && kind != SPEAKER_LFE) {
			// take the absent speaker out of the ring
			speakerRight[speakerLeft[kind]] = speakerRight[kind];
			speakerLeft[speakerRight[kind]] = speakerLeft[kind];
		}
	}
	// Six outputs with a centre and a bass channel leave four directional speakers, so omniLevel
	// becomes 0.25 and an even spread adds up to one over them.
	const int directional = outputChannels - (dstLFE >= 0 ? 1 : 0) - (dstCenter >= 0 ? 1 : 0);
	omniLevel = directional > 0 ? 1.0f / directional : 1.0f;
}

// With several outputs, out needs room for dstChannels * sourceChannels values. Stereo goes
// straight to the first two slots, mono is panned by relativePosition, and other channel counts
// get silence and a warning.
void kuSoundVoice_Base::CalculateSurround(int sourceChannels, float* out, float scale) const {
	if (dstChannels == 1) {
		if (sourceChannels == 1) {
			out[0] = scale;
		} else if (sourceChannels == 2) {
			out[0] = out[1] = 0.7071f * scale;
		}
		return;
	}
	const float bass = s_subFraction.GetFloat();
	for (int i = 0; i < dstChannels * sourceChannels; i++) {
		out[i] = 0.0f;
	}
	if (sourceChannels == 2) {
		// Index 0 is slot 0 with channel 0 and index 3 is slot 1 with channel 1, so left and right
		// do not mix.
		out[0] = 1.0f;
		out[3] = 1.0f;
		if (dstLFE >= 0) {
			out[dstLFE * 2 + 0] = bass * 0.5f;
			out[dstLFE * 2 + 1] = bass * 0.5f;
		}
	} else if (sourceChannels == 1) {
		float x = relativePosition.x;
		float y = relativePosition.y;
		// Within 0.1 units in the horizontal plane there is no usable direction, and dividing by d
		// could divide by zero, so the speakers share the sound evenly.
		if (x * x + y * y <= 0.01f) {
			for (int i = 0; i < dstChannels; i++) {
				out[i] = omniLevel;
			}
			if (dstCenter >= 0) {
				out[dstCenter] = centreShare;
			}
		} else {
			const float d = sqrtf(x * x + y * y);
			x /= d;
			y /= d;
			float directional = 1.0f;
			float omni = 0.0f;
			// Inside spreadRadius the sound blends from directional to even. At d = 8 with a
			// radius of 32, the speaker pair shares 0.25 and each slot gets 0.75 * omniLevel.
			if (d < spreadRadius) {
				directional = d / spreadRadius;
				omni = (1.0f - d / spreadRadius) * omniLevel;
			}
			float c = 0.0f;
			if (dstCenter >= 0) {
				// Only sounds in front feed the centre. What it takes is removed from both other
				// parts, so raising centreShare moves the sound instead of making it louder.
				c = centreShare * (x > 0.0f ? x : 0.0f);
				directional *= 1.0f - c;
				omni *= 1.0f - c;
			}
			int best = -1;
			float bestDot = -2.0f;
			for (int slot = 0; slot < dstChannels && slot < 8; slot++) {
				const int kind = dstMap[slot];
				if (kind < 0 || kind == SPEAKER_CENTER || kind == SPEAKER_LFE) {
					continue;
				}
				const float dot = speakerPositions[kind].x * x + speakerPositions[kind].y * y;
				if (dot > bestDot) {
					bestDot = dot;
					best = kind;
				}
			}
			float pair[8] = {};
			if (best >= 0) {
				const kuVec2& sp = speakerPositions[best];
				// A positive cross product puts the source to the left of the nearest speaker, so
				// the left neighbour completes the pair.
				const int neighbour = (sp.x * y - sp.y * x) > 0.0f ? speakerLeft[best] : speakerRight[best];
				const kuVec2& np = speakerPositions[neighbour];
				const float e1 = sqrtf((x - sp.x) * (x - sp.x) + (y - sp.y) * (y - sp.y));
				const float e2 = sqrtf((x - np.x) * (x - np.x) + (y - np.y) * (y - np.y));
				const float sum = e1 + e2 > 0.0f ? e1 + e2 : 1.0f;
				// Each speaker is weighted by the distance to the other one, so the nearer is
				// louder and the two weights add up to one. In stereo, a source straight ahead is
				// equally far from both and gives 0.5 and 0.5.
				pair[invMap[best]] += e2 / sum;
				if (invMap[neighbour] >= 0) {
					pair[invMap[neighbour]] += e1 / sum;
				}
			}
			// This also writes omni into the centre and bass slots; the assignments below replace
			// it and so must come after.
			for (int i = 0; i < dstChannels && i < 8; i++) {
				out[i] = pair[i] * directional + omni;
			}
			if (dstCenter >= 0) {
				out[dstCenter] = c;
			}
		}
		if (dstLFE >= 0) {
			out[dstLFE] = bass;
		}
	} else {
		kuLib::Warning("We don't support %d channel sound files", sourceChannels);
	}
	for (int i = 0; i < dstChannels * sourceChannels; i++) {
		out[i] *= scale;
	}
}

// ---- OpenAL voice

kuSoundVoice_OpenAL::kuSoundVoice_OpenAL() = default;

void kuSoundVoice_OpenAL::Trace(const char* what) const {
	if (s_debugHardware.GetBool()) {
		kuLib::Printf("%dms: %i %s %s\n", Sys_Milliseconds(), (int)sourceName, what,
		              firstSample != nullptr ? firstSample->name.c_str() : "<null>");
	}
}

// Prepares the voice for a new sound, reusing the source if there is one. A source that is still
// playing is only stopped, and the samples bound before stay bound. leadin must not be null;
// looping may be null, or the same sample for a sound that loops as a whole.
void kuSoundVoice_OpenAL::Create(const kuSoundSample_OpenAL* leadin, const kuSoundSample_OpenAL* looping) {
	if (sourceName != 0 && IsPlaying()) {
		if (!haltedFlag) {
			Stop();
		}
		return;
	}
	buffersIdle = true;
	firstSample = leadin;
	loopSample = looping;
	loopHandOver = 0;
	if (sourceName != 0) {
		sourceRate = (int)leadin->format.samplesPerSec;
	} else {
		sourceFormatTag = leadin->format.formatTag;
		sourceChannels = leadin->format.numChannels;
		sourceRate = (int)leadin->format.samplesPerSec;
		// Clears any earlier error, so the check after alGenSources sees only that call's result.
		ReportALError(__FILE__, __LINE__);
		alGenSources(1, &sourceName);
		if (alGetError() != AL_NO_ERROR) {
			kuLib::Printf("OpenAL Error: alGenSources failed, @ %s %d\n", __FILE__, __LINE__);
			sourceName = 0;
			return;
		}
		// Distance falloff is already part of the gain the channel sets, so OpenAL must not
		// attenuate a second time.
		alSourcef(sourceName, AL_ROLLOFF_FACTOR, 0.0f);
		alSourcei(sourceName, AL_BUFFER, 0);
		if (leadin->alBuffer == 0) {
			if (retiredStreamBuffers[0] != 0) {
				alDeleteBuffers(3, retiredStreamBuffers);
			}
			for (int i = 0; i < 3; i++) {
				retiredStreamBuffers[i] = streamBuffers[i];
			}
			alGenBuffers(3, streamBuffers);
			ReportALError(__FILE__, __LINE__);
		}
		if (s_debugHardware.GetBool()) {
			if (looping == nullptr || looping == leadin) {
				kuLib::Printf("%dms: %i created for %s\n", Sys_Milliseconds(), (int)sourceName, leadin->name.c_str());
			} else {
				kuLib::Printf("%dms: %i created for %s and %s\n", Sys_Milliseconds(), (int)sourceName,
				              leadin->name.c_str(), looping->name.c_str());
			}
		}
	}
	alSourcei(sourceName, AL_SOURCE_RELATIVE, AL_TRUE);
	alSource3f(sourceName, AL_POSITION, 0.0f, 0.0f, 0.0f);
	alSourcef(sourceName, AL_GAIN, 1.0f);
}

// The source goes before the buffers, because OpenAL refuses to delete a buffer that is still
// attached to a source. haltedFlag is set again so that Start will play a source created later.
void kuSoundVoice_OpenAL::DestroyInternal() {
	if (sourceName == 0) {
		return;
	}
	Trace("destroyed");
	alDeleteSources(1, &sourceName);
	sourceName = 0;
	for (ALuint* names : {streamBuffers, retiredStreamBuffers}) {
		if (names[0] != 0 && names[1] != 0 && names[2] != 0) {
			alDeleteBuffers(3, names);
			names[0] = names[1] = names[2] = 0;
		}
	}
	ReportALError(__FILE__, __LINE__);
	streamCursor = 0;
	meterWanted = false;
	haltedFlag = true;
}

// True only for a loop that differs from the lead-in; a sample that loops by itself needs no
// hand-over, just AL_LOOPING.
bool kuSoundVoice_OpenAL::LoopPending() const {
	return loopSample != nullptr && loopSample != firstSample;
}

// Begins the sound offsetMs after its start, which lets a channel that was silent at first join
// late. alSourcePlay is called only while haltedFlag is set, so a voice whose sound ran out by
// itself has to go through Stop before it can start again.
void kuSoundVoice_OpenAL::Start(int offsetMs, int flags) {
	if (s_debugHardware.GetBool()) {
		kuLib::Printf("%dms: %i starting %s @ %dms\n", Sys_Milliseconds(), (int)sourceName,
		              firstSample != nullptr ? firstSample->name.c_str() : "<null>", offsetMs);
	}
	if (firstSample == nullptr || sourceName == 0) {
		return;
	}
	if (firstSample->IsDefault()) {
		kuLib::Warning("Starting defaulted sound sample %s", firstSample->name.c_str());
	}
	meterWanted = (flags & SHF_NO_FLICKER) == 0;
	// Dividing the rate first keeps the product small at the cost of some precision: 1500 ms at
	// 22050 Hz gives 220 * 1500 / 10 = 33000 frames. Rounding down to a multiple of 128 then makes
	// that 32896.
	uint32_t frames = ((firstSample->format.samplesPerSec / 100u) * (uint32_t)offsetMs) / 10u;
	const kuSoundSample_OpenAL* sample = firstSample;
	bool submit = true;
	if (loopSample != nullptr) {
		frames &= ~127u;
		if (frames >= (uint32_t)firstSample->playLength) {
			sample = loopSample;
			frames = loopSample->playLength > 0 ? frames % (uint32_t)loopSample->playLength : 0;
		}
	} else {
		if (frames >= (uint32_t)firstSample->playLength) {
			return;  // the sound is over
		}
		frames &= ~127u;
		submit = frames < (uint32_t)firstSample->playLength;
	}
	if (submit) {
		frames += (uint32_t)sample->playStart;
		int previous = 0;
		for (int i = 0; i < sample->buffers.Num(); i++) {
			// The counts are read as running totals: with totals of 4096 and 8192, frame 5000
			// falls in block 1, 904 frames in.
			if ((uint32_t)sample->buffers[i].numSamples > frames) {
				SubmitBuffer(sample, i, (int)frames - previous);
				break;
			}
			previous = sample->buffers[i].numSamples;
		}
		// a lead-in with a looping sample of its own: the loop is queued behind it
		if (sample == firstSample && LoopPending() && firstSample->alBuffer != 0 && loopSample->alBuffer != 0) {
			// Drops older errors so the check below judges only the queueing. SubmitBuffer has
			// attached a single buffer, and OpenAL queues nothing on such a source until it is
			// detached. Looping must be off, or the whole queue would repeat, lead-in included.
			alGetError();
			alSourcei(sourceName, AL_BUFFER, 0);
			alSourcei(sourceName, AL_LOOPING, AL_FALSE);
			const ALuint queue[2] = {firstSample->alBuffer, loopSample->alBuffer};
			alSourceQueueBuffers(sourceName, 2, queue);
			if (alGetError() == AL_NO_ERROR) {
				loopHandOver = 1;
			} else {
				// OpenAL can refuse the queue, for example when the two formats differ. The
				// lead-in then plays alone and Update attaches the loop once it stops.
				alSourcei(sourceName, AL_BUFFER, (ALint)firstSample->alBuffer);
				loopHandOver = 2;
			}
		}
	}
	if (haltedFlag) {
		Trace("unpausing");
		alSourcePlay(sourceName);
		haltedFlag = false;
	}
}

// Returns the bytes handed to OpenAL, or 0 when nothing was submitted. A sample with its own
// OpenAL buffer is attached whole; otherwise one block is copied into a stream buffer and queued.
int kuSoundVoice_OpenAL::SubmitBuffer(const kuSoundSample_OpenAL* sample, int bufferNumber, int offset) {
	(void)offset;
	if (sample == nullptr || bufferNumber < 0 || bufferNumber >= sample->buffers.Num() || sourceName == 0) {
		return 0;
	}
	if (sample->alBuffer != 0) {
		alSourcei(sourceName, AL_BUFFER, (ALint)sample->alBuffer);
		alSourcei(sourceName, AL_LOOPING, sample == loopSample ? AL_TRUE : AL_FALSE);
		return sample->dataSize;
	}
	int freeBuffers = 3;
	if (!buffersIdle) {
		ALint processed = 0;
		alGetSourcei(sourceName, AL_BUFFERS_PROCESSED, &processed);
		freeBuffers = processed;
		if (processed > 0) {
			// The freed names are written to the front of streamBuffers, so entry 0 is one that
			// can be refilled.
			alSourceUnqueueBuffers(sourceName, processed, streamBuffers);
			if (processed == 3) {
				buffersIdle = true;
			}
		}
	}
	// streamBuffers stays zero when the source was created for a sample with its own OpenAL
	// buffer.
	if (freeBuffers <= 0 || streamBuffers[0] == 0) {
		return 0;
	}
	const kuSoundSample_OpenAL::sampleBuffer& block = sample->buffers[bufferNumber];
	alBufferData(streamBuffers[0], sample->format.numChannels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, block.data,
	             block.bufferSize, (ALsizei)sample->format.samplesPerSec);
	alSourceQueueBuffers(sourceName, 1, &streamBuffers[0]);
	if (bufferNumber == 0) {
		buffersIdle = false;
	}
	return block.bufferSize;
}

// Submits the block that follows bufferNumber. After the lead-in's last block comes block 0 of the
// looping sample, which in turn wraps to its own block 0.
int kuSoundVoice_OpenAL::OnBufferStart(const kuSoundSample_OpenAL* sample, int bufferNumber) {
	int next = bufferNumber + 1;
	if (sample != nullptr && next >= sample->buffers.Num()) {
		if (sample == firstSample && loopSample != nullptr && loopSample->buffers.Num() > 0) {
			sample = loopSample;
		}
		next = 0;
	}
	return SubmitBuffer(sample, next, 0);
}

// Only submits data, with the same rounding to 128 frames as Start; playing the source is left to
// the caller. Returns 0 when the offset is past the lead-in and there is no loop to enter.
int kuSoundVoice_OpenAL::RestartAt(int offsetSamples) {
	offsetSamples &= ~127;
	const kuSoundSample_OpenAL* sample = firstSample;
	if (sample == nullptr) {
		return 0;
	}
	if (offsetSamples >= sample->playLength) {
		if (loopSample == nullptr || loopSample->playLength <= 0) {
			return 0;
		}
		sample = loopSample;
		offsetSamples %= loopSample->playLength;
	}
	const int frame = offsetSamples + sample->playStart;
	int previous = 0;
	for (int i = 0; i < sample->buffers.Num(); i++) {
		if (sample->buffers[i].numSamples > frame) {
			return SubmitBuffer(sample, i, frame - previous);
		}
		previous = sample->buffers[i].numSamples;
	}
	return 0;
}

// Does nothing unless a hand-over is waiting, and its result is always true.
bool kuSoundVoice_OpenAL::Update() {
	if (sourceName == 0 || haltedFlag || loopHandOver == 0) {
		return true;
	}
	if (loopHandOver == 1) {
		ALint processed = 0;
		alGetSourcei(sourceName, AL_BUFFERS_PROCESSED, &processed);
		if (processed >= 1) {
			ALuint done = 0;
			// The lead-in has to leave the queue before looping is turned on, so that only the
			// loop repeats. This must happen during the loop's first pass, since a source that has
			// already stopped is not restarted here.
			alSourceUnqueueBuffers(sourceName, 1, &done);
			alSourcei(sourceName, AL_LOOPING, AL_TRUE);
			loopHandOver = 0;
		}
	} else {
		ALint state = 0;
		alGetSourcei(sourceName, AL_SOURCE_STATE, &state);
		// A buffer can't be attached to a playing source, so this waits for the lead-in to stop.
		if (state == AL_STOPPED) {
			alSourcei(sourceName, AL_BUFFER, (ALint)loopSample->alBuffer);
			alSourcei(sourceName, AL_LOOPING, AL_TRUE);
			alSourcePlay(sourceName);
			loopHandOver = 0;
		}
	}
	return true;
}

// Asks OpenAL itself, so a paused source and one that ran out both count as not playing.
bool kuSoundVoice_OpenAL::IsPlaying() const {
	if (sourceName == 0) {
		return false;
	}
	ALint state = 0;
	alGetSourcei(sourceName, AL_SOURCE_STATE, &state);
	return state == AL_PLAYING;
}

void kuSoundVoice_OpenAL::Pause() {
	if (sourceName != 0 && !haltedFlag) {
		Trace("pausing");
		alSourcePause(sourceName);
		haltedFlag = true;
	}
}

void kuSoundVoice_OpenAL::UnPause() {
	if (sourceName != 0 && haltedFlag) {
		Trace("unpausing");
		alSourcePlay(sourceName);
		haltedFlag = false;
	}
}

void kuSoundVoice_OpenAL::Stop() {
	if (sourceName != 0 && !haltedFlag) {
		Trace("stopping");
		// The source must be stopped before its buffer is detached. Detaching also empties a
		// queue, which releases the samples' buffers for deletion.
		alSourceStop(sourceName);
		alSourcei(sourceName, AL_BUFFER, 0);
		haltedFlag = true;
		loopHandOver = 0;
	}
}

void kuSoundVoice_OpenAL::SetPosition(const kuVec3& p) {
	relativePosition = p;
	if (sourceName != 0) {
		// OpenAL has x to the right, y up and forward along negative z. A sound 10 units to the
		// left, (0, 10, 0), becomes (-10, 0, 0).
		alSource3f(sourceName, AL_POSITION, -p.y, p.z, -p.x);
	}
}

void kuSoundVoice_OpenAL::SetGain(float g) {
	voiceGain = g;
	if (sourceName != 0) {
		// The source gets at most 1, while voiceGain keeps the value as given.
		alSourcef(sourceName, AL_GAIN, g < 1.0f ? g : 1.0f);
	}
}

void kuSoundVoice_OpenAL::SetPitch(float p) {
	voicePitch = p;
	if (sourceName != 0) {
		alSourcef(sourceName, AL_PITCH, p);
	}
}
