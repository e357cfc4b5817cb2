// The world's state record in save files and demos, and the replay of the
// demo's sound records. Counts read from a file are bounded and every read is
// checked, so a damaged record is refused instead of trusted.

#include <climits>
#include <cstdint>

#include "framework/Common.h"
#include "framework/decls/DeclManager.h"
#include "framework/files/DemoFile.h"
#include "kulib/Lib.h"
#include "sound/SoundSystemLocal.h"
#include "sound/SoundWorldLocal.h"

namespace {

// More emitters than any map makes, far fewer than a damaged count asks for.
const int MAX_SAVED_EMITTERS = 65536;
// Declaration names are far shorter.
const int MAX_NAME_LENGTH = 1024;

// Tracks whether every read of a record returned all its bytes.
class recordReader_t {
public:
	explicit recordReader_t(kuFile* f) : file(f) {}
	// The first failed read makes ok false for good, and later calls then read nothing and leave
	// their targets as they were. A caller can therefore read a group of values and test ok once.
	void Int(int& v) { ok = ok && file->ReadInt(v) == 4; }
	void Float(float& v) { ok = ok && file->ReadFloat(v) == 4; }
	void Bool(bool& v) { ok = ok && file->ReadBool(v) == 1; }
	void Vec3(kuVec3& v) { ok = ok && file->ReadVec3(v) == 12; }
	void Mat3(kuMat3& v) { ok = ok && file->ReadMat3(v) == 36; }
	void String(kuStr& s) {
		int length = 0;
		Int(length);
		// The length must stay under the buffer size, which leaves a byte for the terminator: 1023
		// is the longest name accepted.
		if (!ok || length < 0 || length >= MAX_NAME_LENGTH) {
			ok = false;
			return;
		}
		char buffer[MAX_NAME_LENGTH];
		ok = length == 0 || file->Read(buffer, length) == length;
		// A failed read ends the text at its start, so bytes that were not filled are never used.
		buffer[ok ? length : 0] = '\0';
		s = buffer;
	}
	// The order must match WriteFade, as the record holds no field names.
	void Fade(kuSoundFade& f) {
		Int(f.rampBeginTime);
		Int(f.rampEndTime);
		Float(f.rampBeginDB);
		Float(f.rampEndDB);
	}
	// The order must match WriteParms, for emitters and channels as well as for the demo records
	// that carry parameters.
	void Parms(soundShaderParms_t& p) {
		Float(p.minDistance);
		Float(p.maxDistance);
		Float(p.volume);
		Float(p.shakes);
		Int(p.flags);
		Int(p.soundClass);
	}

	// Borrowed from the caller; the reader does not close it.
	kuFile* file;
	bool ok = true;
};

void WriteFade(kuFile* f, const kuSoundFade& fade) {
	f->WriteInt(fade.rampBeginTime);
	f->WriteInt(fade.rampEndTime);
	f->WriteFloat(fade.rampBeginDB);
	f->WriteFloat(fade.rampEndDB);
}

void WriteParms(kuFile* f, const soundShaderParms_t& p) {
	f->WriteFloat(p.minDistance);
	f->WriteFloat(p.maxDistance);
	f->WriteFloat(p.volume);
	f->WriteFloat(p.shakes);
	f->WriteInt(p.flags);
	f->WriteInt(p.soundClass);
}

// A saved time moved onto this world's clock. Times in a damaged save may lie anywhere: the sum is kept
// inside the int range.
int Shift(int time, int64_t delta) {
	// Added in 64 bits, then clamped. A sound begun at 9500 in a save made at 10000 and loaded at
	// 2000 has a delta of -8000 and begins at 1500, still 500 old.
	const int64_t t = time + delta;
	return t > INT_MAX ? INT_MAX : (t < INT_MIN ? INT_MIN : static_cast<int>(t));
}

void ShiftFade(kuSoundFade& fade, int64_t delta) {
	// Clear and SetVolume leave an end time of 0, which marks a constant level with no ramp to
	// move.
	if (fade.rampEndTime > 0) {
		fade.rampBeginTime = Shift(fade.rampBeginTime, delta);
		fade.rampEndTime = Shift(fade.rampEndTime, delta);
	}
}

// Turns a sample pointer into a position in its shader, since pointers mean nothing in a file. It
// gives -1 when there is none, which the reader takes as no sample.
int LastIndexOf(const kuSoundShader* shader, const kuSoundSample* sample) {
	if (shader == nullptr || sample == nullptr) {
		return -1;
	}
	for (int i = shader->entries.Num() - 1; i >= 0; i--) {
		if (shader->entries[i] == sample) {
			return i;
		}
	}
	return -1;
}

}  // namespace

void kuSoundWorldLocal::WriteToSaveGame(kuFile* savefile) {
	// The clock goes first, because the reader needs it to shift the times that follow.
	savefile->WriteInt(GetSoundTime());
	WriteFade(savefile, worldFade);
	for (const kuSoundFade& fade : classFades) {
		WriteFade(savefile, fade);
	}
	savefile->WriteFloat(slowMotionScale);
	savefile->WriteBool(suitFilterOn);
	savefile->WriteMat3(listenerAxis);
	savefile->WriteVec3(listenerOrigin);
	savefile->WriteInt(listenerNumber);
	savefile->WriteInt(listenerArea);
	savefile->WriteFloat(shakeLevel);
	// The count includes the direct emitter, but the loop starts behind it: a count of 3 is
	// followed by two emitter records. The reader counts the same way.
	savefile->WriteInt(emitterList.Num());
	for (int e = 1; e < emitterList.Num(); e++) {
		const kuSoundEmitterLocal* emitter = emitterList[e];
		savefile->WriteBool(emitter->releasePending);
		savefile->WriteVec3(emitter->emitterOrigin);
		savefile->WriteInt(emitter->listenerKey);
		WriteParms(savefile, emitter->emitterParms);
		savefile->WriteInt(emitter->channelSlots.Num());
		for (const kuSoundChannel* c : emitter->channelSlots) {
			savefile->WriteInt(c->beginTime);
			savefile->WriteInt(c->finishTime);
			savefile->WriteInt(c->channelNumber);
			savefile->WriteBool(c->slowAllowed);
			WriteParms(savefile, c->channelParms);
			WriteFade(savefile, c->channelFade);
			// The shader is saved by name and the samples as positions within it, so loading can
			// look them up again.
			savefile->WriteString(c->playingShader != nullptr ? c->playingShader->GetName() : "");
			savefile->WriteInt(LastIndexOf(c->playingShader, c->firstSample));
			savefile->WriteInt(LastIndexOf(c->playingShader, c->loopSample));
		}
	}
}

bool kuSoundWorldLocal::ReadFromSaveGame(kuFile* savefile) {
	if (ReadState(savefile)) {
		return true;
	}
	// A failed read may leave emitters half filled, so they are all dropped and the world goes on
	// with just its direct emitter.
	ClearAllSoundEmitters();
	common->Warning("kuSoundWorldLocal::ReadFromSaveGame: damaged sound world record");
	return false;
}

// Reads in exactly the order of WriteToSaveGame; a field added to one must be added to the other
// at the same place.
bool kuSoundWorldLocal::ReadState(kuFile* savefile) {
	recordReader_t in(savefile);
	int savedTime = 0;
	in.Int(savedTime);
	// The distance from the saved clock to this world's clock. Widened first, because the
	// difference of two ints may not fit in an int.
	const int64_t delta = static_cast<int64_t>(GetSoundTime()) - savedTime;
	in.Fade(worldFade);
	ShiftFade(worldFade, delta);
	for (kuSoundFade& fade : classFades) {
		in.Fade(fade);
		ShiftFade(fade, delta);
	}
	in.Float(slowMotionScale);
	in.Bool(suitFilterOn);
	in.Mat3(listenerAxis);
	in.Vec3(listenerOrigin);
	in.Int(listenerNumber);
	in.Int(listenerArea);
	in.Float(shakeLevel);
	int emitterCount = 0;
	in.Int(emitterCount);
	// The direct emitter is always counted, so less than 1 cannot be a valid record. The check
	// comes before the clearing and before the count drives any allocation.
	if (!in.ok || emitterCount < 1 || emitterCount > MAX_SAVED_EMITTERS) {
		return false;
	}
	// Leaves a new direct emitter in slot 0, so the emitters made below get the same indices as
	// the saved ones, starting at 1.
	ClearAllSoundEmitters();
	for (int e = 1; e < emitterCount; e++) {
		kuSoundEmitterLocal* emitter = static_cast<kuSoundEmitterLocal*>(AllocSoundEmitter());
		in.Bool(emitter->releasePending);
		in.Vec3(emitter->emitterOrigin);
		in.Int(emitter->listenerKey);
		in.Parms(emitter->emitterParms);
		int channelCount = 0;
		in.Int(channelCount);
		// The upper bound is the fixed capacity of channelSlots, which the loop below fills.
		if (!in.ok || channelCount < 0 || channelCount > kuSoundEmitterLocal::MAX_CHANNELS_PER_EMITTER) {
			return false;
		}
		for (int i = 0; i < channelCount; i++) {
			kuSoundChannel* c = AllocSoundChannel();
			// Attached before its fields are read, so that a channel of a refused record still
			// belongs to an emitter when the world is cleared.
			emitter->channelSlots.Append(c);
			c->ownerEmitter = emitter;
			in.Int(c->beginTime);
			in.Int(c->finishTime);
			in.Int(c->channelNumber);
			in.Bool(c->slowAllowed);
			in.Parms(c->channelParms);
			in.Fade(c->channelFade);
			ShiftFade(c->channelFade, delta);
			kuStr name;
			in.String(name);
			int leadin = -1;
			int looping = -1;
			in.Int(leadin);
			in.Int(looping);
			// Checked before the name and the positions are used for the lookup.
			if (!in.ok) {
				return false;
			}
			const kuSoundShader* shader = declManager->FindSound(name.c_str(), true);
			c->playingShader = shader;
			const int n = shader != nullptr ? shader->entries.Num() : 0;
			// The shader may have fewer samples now than when it was saved. Without a valid first
			// sample the channel counts as ended in CheckForCompletion, and a loop sample alone is
			// not accepted.
			if (leadin >= 0 && leadin < n) {
				c->firstSample = shader->entries[leadin];
				if (looping >= 0 && looping < n) {
					c->loopSample = shader->entries[looping];
				}
			}
			c->beginTime = Shift(c->beginTime, delta);
			// 0 means no end and must stay 0. An end still ahead is shifted, while one already
			// reached becomes 1, the mark for a requested stop. Saved at 10000 with a delta of
			// -8000, an end of 12000 becomes 4000 and an end of 9000 becomes 1.
			if (c->finishTime != 0) {
				c->finishTime = savedTime < c->finishTime ? Shift(c->finishTime, delta) : 1;
			}
		}
	}
	return in.ok;
}

void kuSoundWorldLocal::StartWritingDemo(kuDemoFile* demo) {
	recordingDemo = demo;
	// Opens the recording with the full state as kind 0, so the replay has the emitters that later
	// records refer to by index.
	demo->WriteInt(2);
	demo->WriteInt(0);
	WriteToSaveGame(demo);
}

void kuSoundWorldLocal::ProcessDemoCommand(kuDemoFile* demo) {
	if (demo == nullptr) {
		return;
	}
	int kind = 0;
	// The cast turns a negative kind into a huge number, so one comparison rejects both ends of
	// the range.
	if (demo->ReadInt(kind) == 0 || (unsigned int)kind > 8u) {
		return;
	}
	recordReader_t in(demo);
	switch (kind) {
		case 0:
			ReadFromSaveGame(demo);
			// A world that was paused starts its clock again here, so the restored sounds can
			// advance.
			UnPause();
			break;
		case 1: {
			kuVec3 origin;
			kuMat3 axis;
			int listenerId = 0;
			in.Vec3(origin);
			in.Mat3(axis);
			in.Int(listenerId);
			// The listener moves only when the whole record was read, not to a half-read place.
			if (in.ok) {
				PlaceListener(origin, axis, listenerId);
			}
			break;
		}
		case 2: {
			int index = 0;
			in.Int(index);
			if (!in.ok) {
				return;
			}
			// New emitters must arrive in order. With five in the list, 5 adds the next one, 3
			// already exists and changes nothing, and 6 would leave a gap and is an error.
			if (index < 1 || index > emitterList.Num()) {
				common->Error("kuSoundWorldLocal::ProcessDemoCommand: bad emitter number");
				return;
			}
			if (index == emitterList.Num()) {
				AllocSoundEmitter();
			}
			break;
		}
		case 3: {
			int index = 0;
			int immediate = 0;
			in.Int(index);
			in.Int(immediate);
			if (!in.ok) {
				return;
			}
			// Null for an index below 1, in which case the record is read but has no effect.
			if (kuSoundEmitter* emitter = EmitterForIndex(index)) {
				emitter->Free(immediate != 0);
			}
			break;
		}
		case 4: {
			int index = 0;
			kuVec3 origin;
			int listenerId = 0;
			soundShaderParms_t parms = {};
			in.Int(index);
			in.Vec3(origin);
			in.Int(listenerId);
			in.Parms(parms);
			// The record is read completely before the emitter is touched, so a short one changes
			// nothing.
			if (!in.ok) {
				return;
			}
			if (kuSoundEmitter* emitter = EmitterForIndex(index)) {
				emitter->UpdateEmitter(origin, listenerId, &parms);
			}
			break;
		}
		case 5: {
			int index = 0;
			in.Int(index);
			// The name stands between the index and the channel in the record, so it has to be
			// read at this point to keep the later fields in step.
			const char* name = demo->ReadHashString();
			kuStr shaderName = name != nullptr ? name : "";
			int channel = 0;
			float diversity = 0.0f;
			int flags = 0;
			in.Int(channel);
			in.Float(diversity);
			in.Int(flags);
			if (!in.ok) {
				return;
			}
			if (kuSoundEmitter* emitter = EmitterForIndex(index)) {
				emitter->StartSound(declManager->FindSound(shaderName.c_str(), true), channel, diversity, flags, true);
			}
			break;
		}
		case 6: {
			int index = 0;
			int channel = 0;
			soundShaderParms_t parms = {};
			in.Int(index);
			in.Int(channel);
			in.Parms(parms);
			if (!in.ok) {
				return;
			}
			if (kuSoundEmitter* emitter = EmitterForIndex(index)) {
				// The parameters live only in this call's frame, so the pointer is good only until
				// ModifySound returns.
				emitter->ModifySound(channel, &parms);
			}
			break;
		}
		case 7: {
			int index = 0;
			int channel = 0;
			in.Int(index);
			in.Int(channel);
			if (!in.ok) {
				return;
			}
			if (kuSoundEmitter* emitter = EmitterForIndex(index)) {
				emitter->StopSound(channel);
			}
			break;
		}
		case 8: {
			int index = 0;
			int channel = 0;
			float to = 0.0f;
			float over = 0.0f;
			in.Int(index);
			in.Int(channel);
			// The target level comes before the length, the same order in which FadeSound takes
			// them.
			in.Float(to);
			in.Float(over);
			if (!in.ok) {
				return;
			}
			if (kuSoundEmitter* emitter = EmitterForIndex(index)) {
				emitter->FadeSound(channel, to, over);
			}
			break;
		}
	}
}
