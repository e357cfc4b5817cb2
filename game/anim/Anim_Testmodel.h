#ifndef GAME_ANIM_ANIM_TESTMODEL_H
#define GAME_ANIM_ANIM_TESTMODEL_H

// The test model of the model-testing console commands: an animated entity in
// front of the player whose animations are chosen, stepped and blended from
// the console, with an optional head bound to a joint that takes copies of
// chosen body joints, turning in place like a turntable.

#include "game/Entity.h"
#include "game/anim/Anim_Blend.h"
#include "game/physics/Physics_Parametric.h"

class kuCmdArgs;

class kuTestModel : public kuAnimatedEntity {
public:
	CLASS_PROTOTYPE(kuTestModel);

	kuTestModel();
	~kuTestModel() override;

	// Nothing is kept: a test model belongs to the console session, not to the game.
	void Save(kuSaveGame* savefile) const;
	void Restore(kuRestoreGame* savefile);

	void Spawn();
	void Think() override;
	bool ShouldConstructScriptObjectAtSpawn() const override { return false; }

	void TestAnim(const kuCmdArgs& args);
	void BlendAnim(const kuCmdArgs& args);
	void NextAnim(const kuCmdArgs& args);
	void PrevAnim(const kuCmdArgs& args);
	void NextFrame(const kuCmdArgs& args);
	void PrevFrame(const kuCmdArgs& args);

	kuAnimatedEntity* GetHead() const { return head.GetEntity(); }
	int GetAnimNum() const { return animNum; }
	int GetHeadAnimNum() const { return headAnimNum; }
	int GetFrameNum() const { return frameNum; }
	int GetAppliedMode() const { return appliedMode; }
	int GetPlayStartTime() const { return playStartTime; }
	int GetPlayLength() const { return playLength; }
	const kuStr& GetAnimName() const { return animName; }
	int NumCopiedJoints() const { return copiedJoints.Num(); }
	kuPhysics_Parametric* GetTurntable() { return &turntablePhysics; }

private:
	struct copyJoints_t {
		jointModTransform_t mod;
		jointHandle_t from;
		jointHandle_t to;
	};

	kuEntityPtr<kuAnimatedEntity> head;
	kuAnimator* headAnimator = nullptr;
	kuPhysics_Parametric turntablePhysics;
	kuStr animName;
	int animNum = 0;
	int headAnimNum = 0;
	int appliedMode = 0;
	int frameNum = 0;
	int playStartTime = 0;
	int playLength = 0;
	kuList<copyJoints_t> copiedJoints;

	void Event_Footstep();
	void ApplyMode(int mode);
	void PlayOnce(int blendTime);
	// The head's animation of the body's name, else its "idle"; 0 when it has neither.
	void ChooseHeadAnim(const char* name);
	void PrintAnim(const char* what, kuAnimator* anim, int num) const;
	void StepTo(int num);
};

#endif
