// The articulated figure's debug drawing, and its save-game record.

#include "cm/CollisionModel.h"
#include "game/Game_local.h"
#include "game/SaveGame.h"
#include "game/SysCvar.h"
#include "game/physics/Clip.h"
#include "game/physics/Physics_AF.h"
#include "game/player/Player.h"
#include "renderer/world/RenderWorld.h"

// ---- debug drawing

namespace {

// Without a local player the identity matrix stands in, so labels can still be drawn with a valid
// orientation.
kuMat3 ViewAxis() {
	const kuPlayer* player = gameLocal.GetLocalPlayer();
	return player != nullptr ? player->viewAngles.ToMat3() : mat3_identity;
}

// DrawModel takes no colour argument; the colour goes through the cm_drawColor cvar instead and
// stays in force for whatever is drawn next. That is why DebugDraw sets red again after each
// highlight.
void SetDrawColor(const kuVec4& color) {
	kuLib::cvarSystem->SetCVarString("cm_drawColor", color.ToString(0));
}

}  // namespace

void kuPhysics_AF::DrawBody(kuAFBody* body) {
	if (collisionModelManager == nullptr) {
		return;
	}
	const kuClipModel* model = body->clipModel;
	// The pose comes from the clip model and not from body->current, so the drawing shows where
	// the body was last linked for collision.
	collisionModelManager->DrawModel(model->Handle(), model->GetOrigin(), model->GetAxis(), vec3_origin, 0.0f);
}

// Draws whatever the af_ cvars ask for. The highlights come first, because the bodies they draw
// are remembered and then left out of the plain pass over all bodies.
void kuPhysics_AF::DebugDraw() {
	kuRenderWorld* world = gameLocal.gameRenderWorld;
	if (world == nullptr) {
		return;
	}
	const kuMat3 viewAxis = ViewAxis();
	const kuAFBody* highlightBody = nullptr;
	kuAFBody* constrainedBody1 = nullptr;
	kuAFBody* constrainedBody2 = nullptr;

	if (af_highlightConstraint.GetString()[0] != '\0') {
		kuAFConstraint* constraint = GetConstraint(af_highlightConstraint.GetString());
		if (constraint != nullptr) {
			kuVec3 center;
			constraint->GetCenter(center);
			// The cone's direction is built from the view axes, so the marker slants the same way
			// on screen from whatever side the figure is seen.
			world->DebugCone(colorYellow, center, (viewAxis[2] - viewAxis[1]) * 4.0f, 0.0f, 1.0f, 0);
			if (af_showConstrainedBodies.GetBool()) {
				SetDrawColor(colorCyan);
				constrainedBody1 = constraint->body1;
				DrawBody(constrainedBody1);
				SetDrawColor(colorBlue);
				constrainedBody2 = constraint->body2;
				// A constraint may have no second body, when it holds body1 to the world or to a
				// master; constrainedBody2 then stays null and matches no body in the loop below.
				if (constrainedBody2 != nullptr) {
					DrawBody(constrainedBody2);
				}
				SetDrawColor(colorRed);
			}
		}
	}

	if (af_highlightBody.GetString()[0] != '\0') {
		kuAFBody* body = GetBody(af_highlightBody.GetString());
		if (body != nullptr) {
			// The highlighted body may also be one of the constrained bodies. It is then drawn a
			// second time, in yellow, after the cyan or blue.
			highlightBody = body;
			SetDrawColor(colorYellow);
			DrawBody(body);
			SetDrawColor(colorRed);
		}
	}

	if (af_showBodies.GetBool()) {
		for (kuAFBody* body : bodies) {
			// Drawing these again in the plain colour would cover their highlight.
			if (body == constrainedBody1 || body == constrainedBody2 || body == highlightBody) {
				continue;
			}
			DrawBody(body);
		}
	}
	if (af_showBodyNames.GetBool()) {
		for (const kuAFBody* body : bodies) {
			world->DrawTextA(body->name.c_str(), body->current->worldOrigin, 0.08f, colorCyan, viewAxis, 1);
		}
	}
	if (af_showMass.GetBool()) {
		for (const kuAFBody* body : bodies) {
			// The leading newline puts the mass one line below the body's name, since both texts
			// start at the same origin. The inertia text further down starts with three newlines
			// for the same reason.
			world->DrawTextA(va("\n%1.2f", 1.0f / body->invMass), body->current->worldOrigin, 0.08f, colorCyan,
			                 viewAxis, 1);
		}
	}
	// The text hangs on the first body, so a figure without bodies has no place for it. It is
	// lifted 8 units along the view's up axis to stay clear of that body's own labels.
	if (af_showTotalMass.GetBool() && bodies.Num() > 0) {
		world->DrawTextA(va("\n%1.2f", totalMass), bodies[0]->current->worldOrigin + viewAxis[2] * 8.0f, 0.15f,
		                 colorCyan, viewAxis, 1);
	}
	if (af_showInertia.GetBool()) {
		for (const kuAFBody* body : bodies) {
			const kuMat3& I = body->inertiaTensor;
			world->DrawTextA(va("\n\n\n( %.1f %.1f %.1f )\n( %.1f %.1f %.1f )\n( %.1f %.1f %.1f )", I[0].x, I[0].y,
			                    I[0].z, I[1].x, I[1].y, I[1].z, I[2].x, I[2].y, I[2].z),
			                 body->current->worldOrigin, 0.05f, colorCyan, viewAxis, 1);
		}
	}
	if (af_showVelocity.GetBool()) {
		for (const kuAFBody* body : bodies) {
			DrawVelocity(body->GetClipModel()->GetId(), 0.1f, 4.0f);
		}
	}
	if (af_showConstraints.GetBool()) {
		for (kuAFConstraint* constraint : primaryConstraints) {
			constraint->DebugDraw();
		}
		if (!af_showPrimaryOnly.GetBool()) {
			for (kuAFConstraint* constraint : auxiliaryConstraints) {
				constraint->DebugDraw();
			}
		}
	}
	if (af_showConstraintNames.GetBool()) {
		const auto drawName = [&](kuAFConstraint* constraint) {
			kuVec3 center;
			constraint->GetCenter(center);
			world->DrawTextA(constraint->name.c_str(), center, 0.08f, colorCyan, viewAxis, 1);
		};
		for (kuAFConstraint* constraint : primaryConstraints) {
			drawName(constraint);
		}
		if (!af_showPrimaryOnly.GetBool()) {
			for (kuAFConstraint* constraint : auxiliaryConstraints) {
				drawName(constraint);
			}
		}
	}
	// A negative atRest means the figure is awake, so af_showActive draws the trees of moving
	// figures and leaves resting ones out.
	if (af_showTrees.GetBool() || (af_showActive.GetBool() && current.atRest < 0)) {
		for (int i = 0; i < trees.Num(); i++) {
			trees[i]->DebugDraw(*kuStr::ColorForIndex(i + 3));
		}
	}
}

// ---- save games

namespace {

// Bytes of a saved body: its floats, vectors and matrices.
const int SAVED_BODY_MIN_BYTES = 288;
// Both limits go to ReadCount in Restore as the largest count it should accept, together with the
// fewest bytes one entry can take.
const int MAX_SAVED_BODIES = 4096;
const int MAX_SAVED_CONSTRAINTS = 8192;

// ReadState reads these fields in the same order. A field added to one has to be added to the
// other at the same place, or everything after it in the save is read from the wrong position.
void WriteState(kuSaveGame* savefile, const AFPState_s& state) {
	savefile->WriteInt(state.atRest);
	savefile->WriteFloat(state.noMoveTime);
	savefile->WriteFloat(state.activateTime);
	savefile->WriteFloat(state.lastTimeStep);
	savefile->WriteVec6(state.pushVelocity);
}

void ReadState(kuRestoreGame* savefile, AFPState_s& state) {
	savefile->ReadInt(state.atRest);
	savefile->ReadFloat(state.noMoveTime);
	savefile->ReadFloat(state.activateTime);
	savefile->ReadFloat(state.lastTimeStep);
	savefile->ReadVec6(state.pushVelocity);
}

// The scale is the value ApplyFriction last worked out from the other three fields. With it in the
// save, GetJointFrictionScale and GetContactFrictionScale give the same answer after a load,
// before the next step computes it again.
void WriteDent(kuSaveGame* savefile, const AFFrictionDent_s& dent) {
	savefile->WriteFloat(dent.dent);
	savefile->WriteFloat(dent.start);
	savefile->WriteFloat(dent.end);
	savefile->WriteFloat(dent.scale);
}

void ReadDent(kuRestoreGame* savefile, AFFrictionDent_s& dent) {
	savefile->ReadFloat(dent.dent);
	savefile->ReadFloat(dent.start);
	savefile->ReadFloat(dent.end);
	savefile->ReadFloat(dent.scale);
}

}  // namespace

// Writes a plain sequence without field names, so Restore must mirror the order exactly. Bodies
// and constraints go out in list order, and that order is all that ties a record to its body or
// constraint on loading.
void kuPhysics_AF::Save(kuSaveGame* savefile) const {
	WriteState(savefile, current);
	WriteState(savefile, saved);
	savefile->WriteInt(bodies.Num());
	for (const kuAFBody* body : bodies) {
		body->Save(savefile);
	}
	// The flag tells Restore whether a master body's record follows; without it the next bytes
	// could not be told apart from the constraint count.
	savefile->WriteBool(masterBody != nullptr);
	if (masterBody != nullptr) {
		masterBody->Save(savefile);
	}
	savefile->WriteInt(constraints.Num());
	for (const kuAFConstraint* constraint : constraints) {
		constraint->Save(savefile);
	}
	savefile->WriteBool(changed);
	savefile->WriteFloat(linearFriction);
	savefile->WriteFloat(angularFriction);
	savefile->WriteFloat(contactFriction);
	savefile->WriteFloat(bouncyness);
	savefile->WriteFloat(totalMass);
	savefile->WriteFloat(forcedTotalMass);
	savefile->WriteVec2(suspendVelocity);
	savefile->WriteVec2(suspendAcceleration);
	savefile->WriteFloat(noMoveTime);
	savefile->WriteFloat(noMoveTranslation);
	savefile->WriteFloat(noMoveRotation);
	savefile->WriteFloat(minMoveTime);
	savefile->WriteFloat(maxMoveTime);
	savefile->WriteFloat(impulseThreshold);
	savefile->WriteFloat(timeScale);
	savefile->WriteFloat(timeScaleRampStart);
	savefile->WriteFloat(timeScaleRampEnd);
	savefile->WriteFloat(jointFrictionScale);
	WriteDent(savefile, jointFrictionDent);
	savefile->WriteFloat(contactFrictionScale);
	WriteDent(savefile, contactFrictionDent);
	savefile->WriteBool(enableCollision);
	savefile->WriteBool(selfCollision);
	savefile->WriteBool(comeToRest);
	savefile->WriteBool(linearTime);
	savefile->WriteBool(noImpact);
	savefile->WriteBool(worldConstraintsLocked);
	savefile->WriteBool(forcePushable);
}

// Fills an already built figure in place: the bodies and constraints exist, and just their
// contents are read. The lists must therefore be in the same order as when the game was saved.
void kuPhysics_AF::Restore(kuRestoreGame* savefile) {
	ReadState(savefile, current);
	ReadState(savefile, saved);
	// the figure is built from its declaration before the restore; the save must describe the same one
	const int numBodies = savefile->ReadCount(MAX_SAVED_BODIES, SAVED_BODY_MIN_BYTES, "figure bodies");
	if (numBodies != bodies.Num()) {
		savefile->Error("kuPhysics_AF::Restore: the save has %d bodies where the figure has %d", numBodies,
		                bodies.Num());
	}
	for (kuAFBody* body : bodies) {
		body->Restore(savefile);
	}
	bool hasMaster = false;
	savefile->ReadBool(hasMaster);
	if (hasMaster) {
		// The figure may or may not be bound at this moment, so an existing master body is reused
		// and a missing one created. In the other branch the delete also works on a null pointer.
		if (masterBody == nullptr) {
			masterBody = new kuAFBody();
		}
		masterBody->Restore(savefile);
	} else {
		delete masterBody;
		masterBody = nullptr;
	}
	// The smallest constraint entry is four bytes because the loop for surplus suspensions below
	// takes a single int for each.
	const int numConstraints = savefile->ReadCount(MAX_SAVED_CONSTRAINTS, 4, "figure constraints");
	// More constraints than the figure has can be valid, fewer cannot. With 12 in the figure and
	// 16 in the save, the first 12 are restored and the last four must all be suspensions.
	if (numConstraints < constraints.Num()) {
		savefile->Error("kuPhysics_AF::Restore: the save has %d constraints where the figure has %d", numConstraints,
		                constraints.Num());
	}
	for (kuAFConstraint* constraint : constraints) {
		constraint->Restore(savefile);
	}
	// suspensions a vehicle added after the declaration's constraints are built again by the vehicle
	for (int i = constraints.Num(); i < numConstraints; i++) {
		int savedType = 0;
		savefile->ReadInt(savedType);
		// The int is read to step over the entry as well as to check it. This relies on a
		// suspension's record being nothing more than its type; if suspensions ever save more,
		// this loop has to read it too.
		if (savedType != CONSTRAINT_SUSPENSION) {
			savefile->Error("kuPhysics_AF::Restore: the save has %d constraints where the figure has %d",
			                numConstraints, constraints.Num());
		}
	}
	// The value read here is replaced at the end of the method, but it still has to be read to
	// keep the following fields in step.
	savefile->ReadBool(changed);
	savefile->ReadFloat(linearFriction);
	savefile->ReadFloat(angularFriction);
	savefile->ReadFloat(contactFriction);
	savefile->ReadFloat(bouncyness);
	savefile->ReadFloat(totalMass);
	savefile->ReadFloat(forcedTotalMass);
	savefile->ReadVec2(suspendVelocity);
	savefile->ReadVec2(suspendAcceleration);
	savefile->ReadFloat(noMoveTime);
	savefile->ReadFloat(noMoveTranslation);
	savefile->ReadFloat(noMoveRotation);
	savefile->ReadFloat(minMoveTime);
	savefile->ReadFloat(maxMoveTime);
	savefile->ReadFloat(impulseThreshold);
	savefile->ReadFloat(timeScale);
	savefile->ReadFloat(timeScaleRampStart);
	savefile->ReadFloat(timeScaleRampEnd);
	savefile->ReadFloat(jointFrictionScale);
	ReadDent(savefile, jointFrictionDent);
	savefile->ReadFloat(contactFrictionScale);
	ReadDent(savefile, contactFrictionDent);
	savefile->ReadBool(enableCollision);
	savefile->ReadBool(selfCollision);
	savefile->ReadBool(comeToRest);
	savefile->ReadBool(linearTime);
	savefile->ReadBool(noImpact);
	savefile->ReadBool(worldConstraintsLocked);
	savefile->ReadBool(forcePushable);
	// Whatever the save said, the figure is marked as changed, so that data derived from its
	// bodies and constraints is not taken over from before the load.
	changed = true;
	// This comes last because linking uses the origins and axes just read; until then the clip
	// models are still where the figure stood before the load.
	UpdateClipModels();
}
