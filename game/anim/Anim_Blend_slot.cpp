// Blend slots: one animation of an animator channel with its clock, rate, cycles and weight fade.

#include <climits>
#include <cstdint>

#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/anim/Anim_Blend.h"
#include "game/anim/JointMat.h"
#include "kulib/math/Simd.h"

namespace {

// A restored slot's times may sit anywhere in the int range: spans between them are taken wide, and what comes
// back is held in the int range.
int ClampedTime(int64_t time) {
	return time > INT_MAX ? INT_MAX : (time < INT_MIN ? INT_MIN : static_cast<int>(time));
}

int64_t ScaledSpan(int64_t span, float rate) {
	const float scaled = static_cast<float>(span) * rate;
	// Only NaN differs from itself. It has to be caught here because it would pass both limit
	// tests below, and converting it to an integer is undefined.
	if (scaled != scaled) {
		return 0;
	}
	// far past any int time, and still a sum away from the int64 ends
	constexpr float limit = 4.0e18f;
	return scaled > limit ? static_cast<int64_t>(limit)
	                      : (scaled < -limit ? -static_cast<int64_t>(limit) : static_cast<int64_t>(scaled));
}

// Folds one slot's weighted value into what the slots before it gave.
void BlendInto(kuVec3& blended, float& blendWeight, const kuVec3& value, float weight) {
	// A running weight of zero means nothing has been blended yet, so the value is taken whole and
	// the old content of blended does not matter.
	if (blendWeight == 0.0f) {
		blended = value;
		blendWeight = weight;
	} else {
		// Each new value moves the result by its share of the total so far, which gives a weighted
		// mean. After a weight of 1.0, a value with weight 0.5 pulls by 0.5 / 1.5, one third of
		// the way.
		const float lerp = weight / (blendWeight + weight);
		blended += (value - blended) * lerp;
		blendWeight += weight;
	}
}

}  // namespace

// Puts the slot into its empty state: animNum 0 makes Anim() answer null, and the methods that
// sample or blend then do nothing. StartAnim calls it first, so times, rate, weights and
// permissions from the previous animation do not carry over.
void kuAnimBlend::Reset(const kuDeclModelDef* def) {
	modelDef = def;
	starttime = 0;
	endtime = 0;
	timeOffset = 0;
	rate = 1.0f;
	blendStartTime = 0;
	blendDuration = 0;
	blendStartValue = 0.0f;
	blendEndValue = 0.0f;
	for (float& w : animWeights) {
		w = 0.0f;
	}
	cycle = 1;
	frame = 0;
	animNum = 0;
	allowMove = true;
	allowFrameCommands = true;
}

// The fields go out in a fixed order that Restore must mirror exactly, types included. The model
// definition is not written; the caller supplies it on restore.
void kuAnimBlend::Save(kuSaveGame* savefile) const {
	savefile->WriteInt(starttime);
	savefile->WriteInt(endtime);
	savefile->WriteInt(timeOffset);
	savefile->WriteFloat(rate);
	savefile->WriteInt(blendStartTime);
	savefile->WriteInt(blendDuration);
	savefile->WriteFloat(blendStartValue);
	savefile->WriteFloat(blendEndValue);
	for (float w : animWeights) {
		savefile->WriteFloat(w);
	}
	savefile->WriteShort(cycle);
	savefile->WriteShort(frame);
	savefile->WriteShort(animNum);
	savefile->WriteBool(allowMove);
	savefile->WriteBool(allowFrameCommands);
}

void kuAnimBlend::Restore(kuRestoreGame* savefile, const kuDeclModelDef* def) {
	modelDef = def;
	savefile->ReadInt(starttime);
	savefile->ReadInt(endtime);
	savefile->ReadInt(timeOffset);
	savefile->ReadFloat(rate);
	savefile->ReadInt(blendStartTime);
	savefile->ReadInt(blendDuration);
	savefile->ReadFloat(blendStartValue);
	savefile->ReadFloat(blendEndValue);
	for (float& w : animWeights) {
		savefile->ReadFloat(w);
	}
	savefile->ReadShort(cycle);
	savefile->ReadShort(frame);
	savefile->ReadShort(animNum);
	if (modelDef == nullptr) {
		// The definition may have fewer animations than when the game was saved, so a number
		// outside it is dropped and the slot plays nothing. Zero is in range and means an empty
		// slot.
		animNum = 0;
	} else if (animNum < 0 || animNum > modelDef->NumAnims()) {
		gameLocal.Warning("Anim number %d out of range for model '%s' during save game", animNum,
		                  modelDef->GetModelName());
		animNum = 0;
	}
	// Read even when the animation was dropped, so the next reader finds the file at the right
	// position.
	savefile->ReadBool(allowMove);
	savefile->ReadBool(allowFrameCommands);
}

// The animation is looked up by number on each call and not held as a pointer. Null covers a slot
// without a definition as well as one without an animation, and the accessors below turn that into
// an empty name or a zero.
const kuAnim* kuAnimBlend::Anim() const {
	return modelDef != nullptr ? modelDef->GetAnim(animNum) : nullptr;
}

const char* kuAnimBlend::AnimName() const {
	const kuAnim* anim = Anim();
	return anim != nullptr ? anim->Name() : "";
}

const char* kuAnimBlend::AnimFullName() const {
	const kuAnim* anim = Anim();
	return anim != nullptr ? anim->FullName() : "";
}

int kuAnimBlend::NumFrames() const {
	const kuAnim* anim = Anim();
	return anim != nullptr ? anim->NumFrames() : 0;
}

int kuAnimBlend::Length() const {
	const kuAnim* anim = Anim();
	return anim != nullptr ? anim->Length() : 0;
}

int kuAnimBlend::NumSyncedAnims() const {
	const kuAnim* anim = Anim();
	return anim != nullptr ? anim->NumAnims() : 0;
}

// Sets the share of one of the files played together. BlendAnim divides by the sum of the weights,
// but BlendOrigin and BlendDelta use them as given, so pose and root movement agree when the
// weights add up to 1.
bool kuAnimBlend::SetSyncedAnimWeight(int num, float weight) {
	const kuAnim* anim = Anim();
	if (anim == nullptr || num < 0 || num >= anim->NumAnims()) {
		return false;
	}
	animWeights[num] = weight;
	return true;
}

// A straight ramp between the two blend values. With a start at 999, a duration of 200 and values
// 0 to 1, time 1099 gives 100 / 200 = 0.5. A duration of zero is caught by the second test, so the
// division never sees it.
float kuAnimBlend::GetWeight(int currentTime) const {
	const int64_t timeDelta = static_cast<int64_t>(currentTime) - blendStartTime;
	if (timeDelta <= 0) {
		return blendStartValue;
	}
	if (timeDelta >= blendDuration) {
		return blendEndValue;
	}
	const float frac = static_cast<float>(timeDelta) / static_cast<float>(blendDuration);
	return blendStartValue + (blendEndValue - blendStartValue) * frac;
}

void kuAnimBlend::SetWeight(float newWeight, int currentTime, int blendTime) {
	// The new fade starts from the weight reached at this moment, so interrupting a fade causes no
	// jump. It must be read before the other blend fields are overwritten, since GetWeight depends
	// on them.
	blendStartValue = GetWeight(currentTime);
	blendEndValue = newWeight;
	// Starting one unit back makes a blend time of 0 take effect at once: the elapsed time is then
	// 1, which is past the duration, and GetWeight answers the new value at currentTime.
	blendStartTime = currentTime - 1;
	blendDuration = blendTime;
	if (newWeight == 0.0f) {
		// A slot fading to nothing also ends when the fade does, even if it was an endless loop.
		endtime = currentTime + blendTime;
	}
}

void kuAnimBlend::Clear(int currentTime, int clearTime) {
	if (clearTime == 0) {
		Reset(modelDef);
	} else {
		SetWeight(0.0f, currentTime, clearTime);
	}
}

// Derives endtime from start, offset, length, cycles and rate, and must run after a change to the
// start, cycle count or rate. An endtime of -1 means the slot has no end.
void kuAnimBlend::UpdateEndTime() {
	const kuAnim* anim = Anim();
	if (anim == nullptr) {
		cycle = -1;
		endtime = 0;
		return;
	}
	if (cycle < 0) {
		cycle = -1;
		endtime = -1;
		return;
	}
	if (cycle == 0) {
		cycle = 1;
	}
	const int length = anim->Length();
	if (rate == 1.0f) {
		// With a start of 1000, an offset of 200, a length of 500 and 2 cycles the end is 1000 -
		// 200 + 1000 = 1800.
		endtime = starttime - timeOffset + length * cycle;
	} else if (rate == 0.0f) {
		// At rate zero the animation time stands still and the end is not reached.
		endtime = -1;
	} else {
		// the offset is animation time, so it scales with the rest: the end is where the animation time reaches
		// length x cycles
		endtime = kuMath::ClampedInt(int64_t(starttime) +
		                             kuMath::ClampedInt((static_cast<float>(length) * cycle - timeOffset) / rate));
	}
}

// A negative count loops without end and 0 is taken as 1; UpdateEndTime brings both into that
// form.
void kuAnimBlend::SetCycleCount(int count) {
	cycle = static_cast<short>(count);
	UpdateEndTime();
}

void kuAnimBlend::SetStartTime(int startTime) {
	starttime = startTime;
	UpdateEndTime();
}

void kuAnimBlend::SetPlaybackRate(int currentTime, float newRate) {
	if (rate == newRate) {
		return;
	}
	// The animation time must be taken under the old rate. The offset is then chosen so that the
	// new rate gives the same time now, and the pose does not jump: started at 1000 and changed
	// from rate 1 to 2 at 1500, the time is 500 and the offset becomes 500 - 1000 = -500.
	const int animTime = AnimTime(currentTime);
	if (newRate == 1.0f) {
		timeOffset = animTime - (currentTime - starttime);
	} else {
		timeOffset = kuMath::ClampedInt(
		    animTime - int64_t(kuMath::ClampedInt(static_cast<float>(int64_t(currentTime) - starttime) * newRate)));
	}
	rate = newRate;
	UpdateEndTime();
}

int kuAnimBlend::PlayLength() const {
	if (animNum == 0) {
		return 0;
	}
	if (endtime < 0) {
		return -1;
	}
	// Adding the offset back gives the animation's whole length at rate 1: an end of 1800, a start
	// of 1000 and an offset of 200 make 1000. An empty slot answers 0 and an endless one -1.
	return ClampedTime(static_cast<int64_t>(endtime) - starttime + timeOffset);
}

// The common start of the three ways to play. The slot is reset before the checks, so a failed
// start leaves it empty instead of running the old animation. Callers fill in times and fade after
// a non-null result.
const kuAnim* kuAnimBlend::StartAnim(const kuDeclModelDef* def, int num, int currentTime, int blendTime) {
	Reset(def);
	const kuAnim* anim = def != nullptr ? def->GetAnim(num) : nullptr;
	if (anim == nullptr) {
		return nullptr;
	}
	const kuMD5Anim* md5anim = anim->MD5Anim(0);
	if (md5anim != nullptr && def->NumJoints() != md5anim->NumJoints()) {
		gameLocal.Warning("Model '%s' has different # of joints than anim '%s'", def->GetModelName(), md5anim->Name());
		return nullptr;
	}
	animNum = static_cast<short>(num);
	// The first file gets the full weight and the others stay at zero until SetSyncedAnimWeight
	// raises them.
	animWeights[0] = 1.0f;
	return anim;
}

void kuAnimBlend::PlayAnim(const kuDeclModelDef* def, int num, int currentTime, int blendTime) {
	const kuAnim* anim = StartAnim(def, num, currentTime, blendTime);
	if (anim == nullptr) {
		return;
	}
	starttime = currentTime;
	// Rate is 1, offset 0 and cycle 1 after the reset, so this is the end UpdateEndTime would
	// compute.
	endtime = currentTime + anim->Length();
	cycle = 1;
	blendStartTime = currentTime - 1;
	blendDuration = blendTime;
	blendStartValue = 0.0f;
	blendEndValue = 1.0f;
}

void kuAnimBlend::CycleAnim(const kuDeclModelDef* def, int num, int currentTime, int blendTime) {
	const kuAnim* anim = StartAnim(def, num, currentTime, blendTime);
	if (anim == nullptr) {
		return;
	}
	cycle = -1;
	endtime = -1;
	starttime = currentTime;
	if (anim->GetAnimFlags().random_cycle_start) {
		// a loop that starts anywhere in its length
		const float r = gameLocal.random.RandomFloat();
		if (anim->MD5Anim(0) != nullptr) {
			// Moving the start into the past makes the loop begin part way through: with a length
			// of 1000 and r at 0.25 the start lies 250 back, and AnimTime answers 250 straight
			// away.
			starttime = currentTime - static_cast<int>(r * static_cast<float>(anim->Length()));
		}
	}
	blendStartTime = currentTime - 1;
	blendDuration = blendTime;
	blendStartValue = 0.0f;
	blendEndValue = 1.0f;
}

// Holds one frame, numbered from 1. A non-zero frame field stops the clock for this slot: AnimTime
// and sampling use it in place of the elapsed time, and the slot does not end by time.
void kuAnimBlend::SetFrame(const kuDeclModelDef* def, int num, int newFrame, int currentTime, int blendTime) {
	const kuAnim* anim = StartAnim(def, num, currentTime, blendTime);
	if (anim == nullptr) {
		return;
	}
	starttime = currentTime;
	endtime = -1;
	cycle = -1;
	const int numFrames = anim->MD5Anim(0) != nullptr ? anim->NumFrames() : 0;
	// The lower limit is applied first and the upper one last. Of 30 frames, 0 becomes 1 and 50
	// becomes 30; if there are no frames the result is 0, which means no held frame.
	int f = newFrame < 1 ? 1 : newFrame;
	if (f > numFrames) {
		f = numFrames;
	}
	frame = static_cast<short>(f);
	blendStartTime = currentTime - 1;
	blendDuration = blendTime;
	blendStartValue = 0.0f;
	blendEndValue = 1.0f;
}

int kuAnimBlend::AnimTime(int currentTime) const {
	const kuAnim* anim = Anim();
	if (anim == nullptr) {
		return 0;
	}
	if (frame != 0) {
		// Multiplied before dividing to keep the precision: frame 13 gives 12 * 1000 / 24 = 500.
		return (frame - 1) * 1000 / 24;
	}
	int64_t time = static_cast<int64_t>(currentTime) - starttime;
	if (rate != 1.0f) {
		time = ScaledSpan(time, rate);
	}
	time += timeOffset;
	const int length = anim->Length();
	// Only endless loops are wrapped; a finite slot keeps counting through its cycles, which lets
	// SetPlaybackRate preserve the cycles already played. The length test avoids a division by
	// zero.
	if (cycle < 0 && length > 0) {
		time %= length;
		// The remainder keeps the sign of the time in C++, so a time before the start needs a
		// length added: -200 in a length of 1000 becomes 800.
		if (time < 0) {
			time += length;
		}
	}
	return ClampedTime(time);
}

int kuAnimBlend::GetFrameNumber(int currentTime) const {
	const kuAnim* anim = Anim();
	if (anim == nullptr) {
		return 1;
	}
	if (frame != 0) {
		return frame;
	}
	const kuMD5Anim* md5anim = anim->MD5Anim(0);
	if (md5anim == nullptr) {
		return 1;
	}
	frameBlend_t frameinfo;
	md5anim->ConvertTimeToFrame(AnimTime(currentTime), cycle, frameinfo);
	// Frames are counted from 0 in the animation file and from 1 here, as in SetFrame. Without
	// something to sample the answer is 1.
	return frameinfo.frame1 + 1;
}

bool kuAnimBlend::IsDone(int currentTime) const {
	// A finite slot is done when its time has run out. Endless slots hold -1 and do not pass the
	// first condition, and a held frame is exempt; those are done once they have faded to zero,
	// which the return line tests.
	if (frame == 0 && endtime > 0 && currentTime >= endtime) {
		return true;
	}
	// restored times may sit anywhere in the int range: their sum is taken wide
	return blendEndValue <= 0.0f && (int64_t)currentTime >= (int64_t)blendStartTime + blendDuration;
}

// Tells whether the pose may differ from the last one, so a still pose need not be built again. A
// running fade changes it even on a held frame.
bool kuAnimBlend::FrameHasChanged(int currentTime) const {
	if (animNum == 0) {
		return false;
	}
	// The exact end time still counts as a change, so the last pose can be brought in before the
	// slot goes quiet.
	if (endtime > 0 && currentTime > endtime) {
		return false;
	}
	if (static_cast<int64_t>(currentTime) < static_cast<int64_t>(blendStartTime) + blendDuration &&
	    blendStartValue != blendEndValue) {
		return true;
	}
	if (frame != 0) {
		return currentTime == starttime;
	}
	const kuAnim* anim = Anim();
	const kuMD5Anim* md5anim = anim != nullptr ? anim->MD5Anim(0) : nullptr;
	if (md5anim == nullptr) {
		return true;
	}
	// A single frame looks the same at all times, so it is news only at the moment it starts.
	if (md5anim->NumFrames() == 1) {
		return currentTime == starttime;
	}
	return true;
}

void kuAnimBlend::CallFrameCommands(kuEntity* ent, int fromTime, int toTime) const {
	if (!allowFrameCommands || ent == nullptr || frame != 0 || (endtime > 0 && fromTime > endtime)) {
		return;
	}
	const kuAnim* anim = Anim();
	if (anim == nullptr || !anim->HasFrameCommands() || toTime <= starttime) {
		return;
	}
	const kuMD5Anim* md5anim = anim->MD5Anim(0);
	if (md5anim == nullptr) {
		return;
	}
	const int t1 = AnimTime(fromTime);
	int t2 = AnimTime(toTime);
	if (t2 < t1) {
		// An earlier end time means the loop came round within the span. Adding one length keeps
		// the span running forward: from 900 to 100 in a length of 1000 becomes 900 to 1100.
		t2 = ClampedTime(static_cast<int64_t>(t2) + anim->Length());
	}
	frameBlend_t frame1, frame2;
	md5anim->ConvertTimeToFrame(t1, cycle, frame1);
	md5anim->ConvertTimeToFrame(t2, cycle, frame2);
	// A span that starts at or before time zero passes -1, one before the first frame. That tells
	// it apart from a span that starts later but still within frame 0.
	anim->CallFrameCommands(ent, t1 <= 0 ? -1 : frame1.frame1, frame2.frame1);
}

// Samples this slot's pose and folds it into blendFrame for the joints of one channel. blendWeight
// carries the weight gathered by earlier slots, and zero means none has contributed, so callers
// pass the same variable from slot to slot. False means the slot gave nothing to the pose.
bool kuAnimBlend::BlendAnim(int currentTime, int channel, int numJoints, kuJointQuat* blendFrame, float& blendWeight,
                            bool removeOriginOffset, bool overrideBlend, bool printInfo) const {
	const kuAnim* anim = Anim();
	// The joint count is limited because the scratch poses below are fixed arrays of
	// MD5_MAX_JOINTS.
	if (anim == nullptr || numJoints <= 0 || numJoints > MD5_MAX_JOINTS) {
		return false;
	}
	float weight = GetWeight(currentTime);
	// Finished or weightless slots are skipped only when there is a pose to fall back on; the
	// first one is sampled regardless, so the pose gets filled.
	if (blendWeight > 0.0f) {
		if ((endtime >= 0 && currentTime >= endtime) || weight == 0.0f) {
			return false;
		}
		if (overrideBlend) {
			// Leaves the earlier slots just the remainder, so the total comes to 1 and this slot's
			// share equals its weight: at 0.3 the old pose keeps 0.7. At a full weight the
			// remainder is 0 and the slot replaces the pose as if it were first.
			blendWeight = 1.0f - weight;
		}
	}

	// the first slot of channel 0 writes straight into the pose
	alignas(16) kuJointQuat work[MD5_MAX_JOINTS];
	alignas(16) kuJointQuat mix[MD5_MAX_JOINTS];
	kuJointQuat* jointFrame = channel == ANIMCHANNEL_ALL && blendWeight == 0.0f ? blendFrame : work;

	const int time = AnimTime(currentTime);
	const int numChannelJoints = modelDef->NumJointsOnChannel(channel);
	const int* index = modelDef->GetChannelJoints(channel);

	// a reload may have given a file another skeleton since the slot started: such a file is not sampled
	for (int i = 0; i < anim->NumAnims(); i++) {
		const kuMD5Anim* md5anim = anim->MD5Anim(i);
		if (md5anim != nullptr && md5anim->NumJoints() != numJoints) {
			return false;
		}
	}
	// These values stand for frame 0 without interpolation, and they serve when the first of
	// several files is absent.
	frameBlend_t frameinfo = {0, 0, 0, 1.0f, 0.0f};
	const int numAnims = anim->NumAnims();
	if (numAnims == 1) {
		const kuMD5Anim* md5anim = anim->MD5Anim(0);
		if (md5anim == nullptr) {
			return false;
		}
		if (frame != 0) {
			md5anim->GetSingleFrame(frame - 1, jointFrame, index, numChannelJoints);
		} else {
			md5anim->ConvertTimeToFrame(time, cycle, frameinfo);
			md5anim->GetInterpolatedFrame(frameinfo, jointFrame, index, numChannelJoints);
		}
	} else {
		if (frame == 0 && anim->MD5Anim(0) != nullptr) {
			anim->MD5Anim(0)->ConvertTimeToFrame(time, cycle, frameinfo);
		}
		float mixWeight = 0.0f;
		for (int i = 0; i < numAnims; i++) {
			const kuMD5Anim* md5anim = anim->MD5Anim(i);
			if (md5anim == nullptr || animWeights[i] <= 0.0f) {
				continue;
			}
			mixWeight += animWeights[i];
			// The sum equals the weight itself for the first file used, which is written directly;
			// later ones go through the scratch pose and are blended in. Weights 0.5, 0.25 and
			// 0.25 blend by 0.25 / 0.75 and then 0.25 / 1.0, which leaves the shares as given.
			kuJointQuat* target = mixWeight == animWeights[i] ? jointFrame : mix;
			if (frame != 0) {
				md5anim->GetSingleFrame(frame - 1, target, index, numChannelJoints);
			} else {
				md5anim->GetInterpolatedFrame(frameinfo, target, index, numChannelJoints);
			}
			if (target == mix) {
				SIMDProcessor->BlendJoints(jointFrame, mix, animWeights[i] / mixWeight, index, numChannelJoints);
			}
		}
		if (mixWeight == 0.0f) {
			return false;
		}
	}

	if (removeOriginOffset) {
		// The root's movement is taken out of the pose because BlendDelta reports it separately;
		// keeping it here too would move the model twice. A slot not allowed to move keeps it.
		if (allowMove) {
			jointFrame[0].t.Zero();
		}
		if (anim->GetAnimFlags().anim_turn) {
			// For turning animations the root gets a fixed quarter turn about the x axis, and the
			// turn itself is reported by BlendDeltaRotation.
			jointFrame[0].q = kuQuat(-0.70710677f, 0.0f, 0.0f, 0.70710677f);
		}
	}

	if (blendWeight == 0.0f) {
		blendWeight = weight;
		// Only this channel's joints are copied from the scratch pose, so joints posed by other
		// channels stay. Channel 0 was sampled straight into blendFrame and needs no copy.
		if (channel != ANIMCHANNEL_ALL) {
			for (int i = 0; i < numChannelJoints; i++) {
				const int j = index[i];
				blendFrame[j].t = jointFrame[j].t;
				blendFrame[j].q = jointFrame[j].q;
			}
		}
	} else {
		// The sum is raised before the division, so the factor is this slot's share of the new
		// total: two slots of weight 1 meet at 1 / 2.
		blendWeight += weight;
		SIMDProcessor->BlendJoints(blendFrame, jointFrame, weight / blendWeight, index, numChannelJoints);
	}

	if (printInfo) {
		if (frame != 0) {
			gameLocal.Printf("  %s: '%s', %d, %.2f%%\n", channelNames[channel], anim->FullName(), frame,
			                 weight * 100.0f);
		} else {
			gameLocal.Printf("  %s: '%s', %.3f, %.2f%%\n", channelNames[channel], anim->FullName(),
			                 frameinfo.frame1 + frameinfo.backlerp, weight * 100.0f);
		}
	}
	return true;
}

void kuAnimBlend::BlendOrigin(int currentTime, kuVec3& blendPos, float& blendWeight, bool removeOriginOffset) const {
	if (frame != 0 || (endtime > 0 && currentTime > endtime)) {
		return;
	}
	const kuAnim* anim = Anim();
	// Mirrors BlendAnim: where the root's movement has been removed from the pose, the slot has no
	// origin to add.
	if (anim == nullptr || (allowMove && removeOriginOffset)) {
		return;
	}
	const float weight = GetWeight(currentTime);
	if (weight == 0.0f) {
		return;
	}
	const int time = AnimTime(currentTime);
	kuVec3 pos(0.0f, 0.0f, 0.0f);
	for (int i = 0; i < anim->NumAnims(); i++) {
		kuVec3 animpos;
		anim->GetOrigin(animpos, i, time, cycle);
		pos += animpos * animWeights[i];
	}
	BlendInto(blendPos, blendWeight, pos, weight);
}

// Decides for both delta methods whether the slot moves the entity over a span, and finds the
// animation times at its two ends. The output values are meaningful only when the result is not
// null. The weight is the one at the end of the span.
const kuAnim* kuAnimBlend::DeltaSpan(int fromTime, int toTime, bool turnsOnly, float& weight, int& time1,
                                     int& time2) const {
	if (frame != 0 || !allowMove || (endtime > 0 && fromTime > endtime)) {
		return nullptr;
	}
	const kuAnim* anim = Anim();
	if (anim == nullptr || (turnsOnly && !anim->GetAnimFlags().anim_turn)) {
		return nullptr;
	}
	weight = GetWeight(toTime);
	if (weight == 0.0f) {
		return nullptr;
	}
	time1 = AnimTime(fromTime);
	time2 = AnimTime(toTime);
	// One wrap is allowed for, so the span has to be shorter than one loop of the animation.
	if (time2 < time1) {
		time2 = ClampedTime(static_cast<int64_t>(time2) + anim->Length());
	}
	return anim;
}

void kuAnimBlend::BlendDelta(int fromTime, int toTime, kuVec3& blendDelta, float& blendWeight) const {
	float weight;
	int time1, time2;
	const kuAnim* anim = DeltaSpan(fromTime, toTime, false, weight, time1, time2);
	if (anim == nullptr) {
		return;
	}
	kuVec3 pos1(0.0f, 0.0f, 0.0f), pos2(0.0f, 0.0f, 0.0f);
	for (int i = 0; i < anim->NumAnims(); i++) {
		kuVec3 p1, p2;
		anim->GetOrigin(p1, i, time1, cycle);
		anim->GetOrigin(p2, i, time2, cycle);
		pos1 += p1 * animWeights[i];
		pos2 += p2 * animWeights[i];
	}
	// The movement is the difference of the two mixed origins, so where the animation's path
	// begins cancels out.
	BlendInto(blendDelta, blendWeight, pos2 - pos1, weight);
}

void kuAnimBlend::BlendDeltaRotation(int fromTime, int toTime, kuQuat& blendDelta, float& blendWeight) const {
	float weight;
	int time1, time2;
	const kuAnim* anim = DeltaSpan(fromTime, toTime, true, weight, time1, time2);
	if (anim == nullptr) {
		return;
	}
	kuQuat q1(0.0f, 0.0f, 0.0f, 1.0f), q2(0.0f, 0.0f, 0.0f, 1.0f);
	float mixWeight = 0.0f;
	for (int i = 0; i < anim->NumAnims(); i++) {
		if (animWeights[i] <= 0.0f) {
			continue;
		}
		mixWeight += animWeights[i];
		kuQuat r1, r2;
		anim->GetOriginRotation(r1, i, time1, cycle);
		anim->GetOriginRotation(r2, i, time2, cycle);
		// Holds for the first file used, whose rotations are taken as they are. Later ones are
		// turned towards by their share of the running sum, as in the pose mix of BlendAnim.
		if (animWeights[i] == mixWeight) {
			q1 = r1;
			q2 = r2;
		} else {
			const float lerp = animWeights[i] / mixWeight;
			q1.Slerp(q1, r1, lerp);
			q2.Slerp(q2, r2, lerp);
		}
	}
	// The rotation that leads from the first orientation to the second. If no file had a positive
	// weight both are still the identity, and so is the result.
	const kuQuat delta = q1.Inverse() * q2;
	if (blendWeight == 0.0f) {
		blendDelta = delta;
		blendWeight = weight;
	} else {
		// The same running mean as BlendInto, with Slerp because rotations cannot be mixed by
		// adding components.
		const float lerp = weight / (blendWeight + weight);
		blendDelta.Slerp(blendDelta, delta, lerp);
		blendWeight += weight;
	}
}

// Widens the given bounds and does not reset them, so results from several slots gather in one
// box. Files are included whatever their synced weight, which can make the box larger than the
// pose but leaves none out.
bool kuAnimBlend::AddBounds(int currentTime, kuBounds& bounds, bool removeOriginOffset) const {
	if (endtime > 0 && currentTime > endtime) {
		return false;
	}
	const kuAnim* anim = Anim();
	if (anim == nullptr || GetWeight(currentTime) == 0.0f) {
		return false;
	}
	const int time = AnimTime(currentTime);
	// The box has to follow the root when the pose keeps its movement, the opposite of the case in
	// which BlendAnim zeroes the root.
	const bool addOrigin = !allowMove || !removeOriginOffset;
	for (int i = 0; i < anim->NumAnims(); i++) {
		const kuMD5Anim* md5anim = anim->MD5Anim(i);
		if (md5anim == nullptr) {
			continue;
		}
		kuBounds b;
		md5anim->GetBounds(b, time, cycle);
		if (addOrigin) {
			kuVec3 pos;
			md5anim->GetOrigin(pos, time, cycle);
			b.TranslateSelf(pos);
		}
		bounds.AddBounds(b);
	}
	return true;
}
