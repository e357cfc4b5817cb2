#include "game/anim/AFEntity.h"

#include <memory>

#include "game/Game_local.h"
#include "game/physics/Clip.h"
#include "kulib/geometry/TraceModel.h"
#include "kulib/math/Angles.h"
#include "renderer/materials/Material.h"
#include "renderer/models/ModelManager.h"
#include "renderer/world/RenderWorld.h"

CLASS_DECLARATION(kuEntity, kuAFAttachment)
END_CLASS

CLASS_DECLARATION(kuEntity, kuAFEntity_Base)
END_CLASS

int kuAFEntity_Base::BodyForClipModelId(int id) const {
	if (af.IsLoaded()) {
		return af.BodyForClipModelId(id);
	}
	return id >= 0 && id < af.GetPhysics()->GetNumBodies() ? id : 0;
}

void kuAFEntity_Base::SaveState(kuDict& args) const {
	const kuPhysics_AF* afPhysics = af.GetPhysics();
	if (af.IsLoaded()) {
		af.SaveState(args);
	}
	for (int i = 0; !af.IsLoaded() && i < afPhysics->GetNumBodies(); i++) {
		const kuAFBody* body = afPhysics->GetBody(i);
		kuStr pose = body->GetWorldOrigin().ToString(8);
		pose += " ";
		pose += body->GetWorldAxis().ToAngles().ToString(8);
		args.Set(va("body %s", body->GetName().c_str()), pose.c_str());
	}
	for (const kuKeyValue* kv = spawnArgs.MatchPrefix("bindConstraint ", nullptr); kv != nullptr;
	     kv = spawnArgs.MatchPrefix("bindConstraint ", kv)) {
		args.Set(kv->GetKey().c_str(), kv->GetValue().c_str());
	}
	for (const char* key : {"bind", "bindToJoint", "bindToBody"}) {
		if (const kuKeyValue* kv = spawnArgs.FindKey(key)) {
			args.Set(key, kv->GetValue().c_str());
		}
	}
}

CLASS_DECLARATION(kuAFEntity_Base, kuAFEntity_Generic)
END_CLASS

CLASS_DECLARATION(kuAFEntity_Base, kuAFEntity_WithAttachedHead)
END_CLASS

// ---- figures of one model per body

CLASS_DECLARATION(kuEntity, kuMultiModelAF)
END_CLASS

kuMultiModelAF::~kuMultiModelAF() {
	for (int& handle : bodyModelDefHandles) {
		if (handle != -1 && gameLocal.gameRenderWorld != nullptr) {
			gameLocal.gameRenderWorld->FreeEntityDef(handle);
		}
		handle = -1;
	}
	// the entity must not reach the figure once it is gone
	SetPhysics(nullptr);
}

void kuMultiModelAF::Spawn() {
	figurePhysics.SetSelf(this);
}

void kuMultiModelAF::Restore(kuRestoreGame* savefile) {
	figurePhysics.SetSelf(this);
}

void kuMultiModelAF::SetModelForId(int id, const kuStr& modelName) {
	for (int i = bodyModels.Num(); i <= id; i++) {
		bodyModels.Append(nullptr);
	}
	for (int i = bodyModelDefHandles.Num(); i <= id; i++) {
		bodyModelDefHandles.Append(-1);
	}
	bodyModels[id] = modelName.Length() > 0 ? renderModelManager->FindModel(modelName.c_str()) : nullptr;
}

void kuMultiModelAF::Think() {
	RunPhysics();
	Present();
}

void kuMultiModelAF::Present() {
	if ((thinkFlags & TF_VISUALS) == 0) {
		return;
	}
	BecomeInactive(TF_VISUALS);
	if (gameLocal.gameRenderWorld == nullptr) {
		return;
	}
	for (int i = 0; i < bodyModels.Num(); i++) {
		if (bodyModels[i] == nullptr || i >= figurePhysics.GetNumBodies()) {
			continue;
		}
		renderEntity.origin = figurePhysics.GetOrigin(i);
		renderEntity.axis = figurePhysics.GetAxis(i);
		renderEntity.hModel = bodyModels[i];
		renderEntity.bodyNumber = i;
		if (bodyModelDefHandles[i] == -1) {
			bodyModelDefHandles[i] = gameLocal.gameRenderWorld->AddEntityDef(&renderEntity);
		} else {
			gameLocal.gameRenderWorld->UpdateEntityDef(bodyModelDefHandles[i], &renderEntity);
		}
	}
}

CLASS_DECLARATION(kuMultiModelAF, kuChain)
END_CLASS

void kuChain::Spawn() {
	BuildFromSpawnArgs(GetPhysics()->GetOrigin());
}

void kuChain::Restore(kuRestoreGame* savefile) {
	if (figurePhysics.GetNumBodies() == 0) {
		BuildFromSpawnArgs(spawnArgs.GetVector("origin", "0 0 0"));
	}
}

void kuChain::BuildFromSpawnArgs(const kuVec3& origin) {
	const bool drop = spawnArgs.GetBool("drop", "0");
	const int numLinks = spawnArgs.GetInt("links", "3");
	kuStr defaultLength = va("%f", numLinks * 32.0f);
	defaultLength.StripTrailing('0');
	defaultLength.StripTrailing('.');
	const float length = spawnArgs.GetFloat("length", defaultLength.c_str());
	const float width = spawnArgs.GetFloat("width", "8");
	const float density = spawnArgs.GetFloat("density", "0.2");
	// no links, no bodies: the division would give nothing usable
	const float linkLength = numLinks > 0 ? length / numLinks : 0.0f;

	figurePhysics.SetSelf(this);
	figurePhysics.SetGravity(gameLocal.GetGravity());
	figurePhysics.SetClipMask(CONTENTS_SOLID | CONTENTS_BODY);
	SetPhysics(&figurePhysics);
	BuildChain("link", origin, linkLength, width, density, numLinks, !drop);
}

void kuChain::BuildChain(const kuStr& name, const kuVec3& origin, float linkLength, float linkWidth, float density,
                         int numLinks, bool bindToWorld) {
	kuTraceModel trm;
	trm.InitBone();
	trm.SetupBone(linkLength, linkWidth);
	trm.Translate(-trm.offset);

	kuVec3 center = origin - kuVec3(0.0f, 0.0f, linkLength * 0.5f);
	kuAFBody* lastBody = nullptr;
	for (int i = 0; i < numLinks; i++) {
		// held until the figure owns them
		std::unique_ptr<kuClipModel> clip(new kuClipModel(trm));
		clip->SetContents(CONTENTS_SOLID);
		clip->Link(gameLocal.clip, this, 0, center, mat3_identity);
		std::unique_ptr<kuAFBody> fresh(new kuAFBody(name + va("%d", i), nullptr, density));
		fresh->SetClipModel(clip.release());
		fresh->SetDensity(density);
		fresh->SetWorldOrigin(center);
		fresh->SetWorldAxis(mat3_identity);
		figurePhysics.AddBody(fresh.get());
		kuAFBody* body = fresh.release();
		SetModelForId(figurePhysics.GetBodyId(body), spawnArgs.GetString("model"));

		const kuVec3 top = center + kuVec3(0.0f, 0.0f, linkLength * 0.5f);
		if (bindToWorld) {
			kuAFConstraint_UniversalJoint* uj;
			if (lastBody == nullptr) {
				uj = new kuAFConstraint_UniversalJoint(name + va("%d", i), body, nullptr);
				uj->SetShafts(kuVec3(0, 0, -1), kuVec3(0, 0, 1));
			} else {
				uj = new kuAFConstraint_UniversalJoint(name + va("%d", i), lastBody, body);
				uj->SetShafts(kuVec3(0, 0, 1), kuVec3(0, 0, -1));
			}
			uj->SetAnchor(top);
			uj->SetFriction(0.9f);
			figurePhysics.AddConstraint(uj);
		} else if (lastBody != nullptr) {
			kuAFConstraint_BallAndSocketJoint* bsj =
			    new kuAFConstraint_BallAndSocketJoint(kuStr("joint") + va("%d", i), lastBody, body);
			bsj->SetAnchor(top);
			bsj->SetConeLimit(kuVec3(0, 0, 1), 60.0f, kuVec3(0, 0, 1));
			figurePhysics.AddConstraint(bsj);
		}
		center -= kuVec3(0.0f, 0.0f, linkLength);
		lastBody = body;
	}
}
