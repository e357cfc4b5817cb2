// Render demo records: what the main render world writes while a demo is recorded, and the reader that
// replays them into a world. Every record starts with the render world's tag 1 and a command number.

#include <cstring>

#include "framework/Common.h"
#include "framework/CommonLocal.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/DeclSkin.h"
#include "framework/files/DemoFile.h"
#include "kulib/Heap.h"
#include "kulib/geometry/JointTransform.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderSystem.h"
#include "renderer/materials/Material.h"
#include "renderer/models/Model.h"
#include "renderer/models/ModelManager.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/ViewRecords.h"
#include "sound/sound.h"
#include "ui/UserInterface.h"

namespace {

// WriteHeader puts this before each command. ProcessDemoCommand starts reading at the command, so
// the tag has to be consumed before it is called.
const int DEMO_RENDER_WORLD_TAG = 1;
// Must match exactly on replay: ProcessDemoCommand raises an error for any other number.
const int DEMO_MAP_VERSION = 4;
// the record sizes the map record carries, as its readers expect them
const int DEMO_RENDER_ENTITY_SIZE = 272;
// These are fixed numbers rather than sizeof, so a change to the structs does not alter the
// record. The reader here steps over both sizes without comparing them.
const int DEMO_RENDER_LIGHT_SIZE = 232;
// The name takes this many bytes in the stream however short it is; writer and reader must agree
// on it.
const int DEMO_MAP_NAME_LENGTH = 256;
// joint matrices are read this many at a time, so memory grows only with what the stream holds
const int JOINT_READ_CHUNK = 64;
// WriteRenderEntity and ReadJoints copy matrices to and from plain floats, twelve at a time, and
// would corrupt them under another layout.
static_assert(sizeof(kuJointMat) == 12 * sizeof(float), "a joint matrix is 3 rows of 4 floats");

// Stands in for a pointer in a record, since an address means nothing when the demo is replayed.
// For some fields a nonzero marker also tells the reader that a name or index follows later in the
// record.
inline int Marker(const void* p) {
	return p != nullptr ? 1 : 0;
}

// The demo being recorded when this world writes records: only the engine's main world does.
kuDemoFile* DemoFor(const kuRenderWorld* world) {
	// Each Write method asks here first and does nothing on null, so callers need not know whether
	// a demo is being recorded.
	if (common->RW() != world) {
		return nullptr;
	}
	return common->WriteDemo();
}

void WriteHeader(kuDemoFile* f, int command) {
	f->WriteInt(DEMO_RENDER_WORLD_TAG);
	f->WriteInt(command);
}

// Reads count floats; false when the stream ends first.
bool ReadFloats(kuDemoFile* f, float* out, int count) {
	// The count is compared in bytes, so a read that stops partway through a float also fails.
	return f->Read(out, count * (int)sizeof(float)) == count * (int)sizeof(float);
}

}  // namespace

// ==================== writing

void kuRenderWorldLocal::StartWritingDemo(kuDemoFile* demo) {
	// The map record goes first because the portal numbers that follow refer to the map it loads.
	// The records go to the file DemoFor returns, not to the demo argument.
	if (common->RW() != this) {
		return;
	}
	WriteLoadMap();
	kuDemoFile* f = DemoFor(this);
	if (f != nullptr) {
		for (int i = 0; i < numInterAreaPortals; i++) {
			// Only portals with blocking bits get a record.
			if (interAreaPortals[i].blockingBits != 0) {
				WriteHeader(f, DC_SET_PORTAL_STATE);
				// Portals are numbered from 1 in the stream: array entry 0 is written as portal 1.
				f->WriteInt(i + 1);
				f->WriteInt(interAreaPortals[i].blockingBits);
			}
		}
	}
	for (kuRenderLightLocal* light : lightDefList) {
		if (light != nullptr) {
			// Clearing the flags makes WriteVisibleDefs write each light and entity again when it
			// is next seen. A def left marked from an earlier recording would be absent from this
			// one.
			light->archived = false;
		}
	}
	for (kuRenderEntityLocal* def : entityDefList) {
		if (def != nullptr) {
			def->archived = false;
		}
	}
}

void kuRenderWorldLocal::StopWritingDemo() {}

void kuRenderWorldLocal::WriteLoadMap() {
	kuDemoFile* f = DemoFor(this);
	if (f == nullptr) {
		return;
	}
	WriteHeader(f, DC_LOADMAP);
	f->WriteInt(DEMO_MAP_VERSION);
	f->WriteInt(DEMO_RENDER_ENTITY_SIZE);
	f->WriteInt(DEMO_RENDER_LIGHT_SIZE);
	char name[DEMO_MAP_NAME_LENGTH];
	memset(name, 0, sizeof(name));
	// Copying at most 255 characters into a zeroed buffer keeps a final zero byte; a longer map
	// name is cut. The whole buffer is then written, padding included.
	strncpy(name, mapName.c_str(), DEMO_MAP_NAME_LENGTH - 1);
	f->Write(name, DEMO_MAP_NAME_LENGTH);
}

// Defs are recorded when a view first shows them, not when they are created. The archived flag
// keeps a def out of later views' output until something clears it.
void kuRenderWorldLocal::WriteVisibleDefs(const viewDef_t* viewDef) {
	if (DemoFor(this) == nullptr) {
		return;
	}
	for (const viewEntity_t* v = viewDef->entityList; v != nullptr; v = v->next) {
		kuRenderEntityLocal* def = v->entityDef;
		// A view entity need not have a def behind it; such entries have nothing to record.
		if (def == nullptr || def->archived) {
			continue;
		}
		WriteRenderEntity(def->index, &def->parms);
		def->archived = true;
	}
	for (const viewLight_t* v = viewDef->lightList; v != nullptr; v = v->next) {
		kuRenderLightLocal* light = v->lightDef;
		if (light == nullptr || light->archived) {
			continue;
		}
		WriteRenderLight(light->index, &light->parms);
		light->archived = true;
	}
}

// The order and types of these writes are the format: the DC_RENDERVIEW case in ProcessDemoCommand
// must read the same fields in the same order.
void kuRenderWorldLocal::WriteRenderView(const renderView_s* view) {
	kuDemoFile* f = DemoFor(this);
	if (f == nullptr) {
		return;
	}
	WriteHeader(f, DC_RENDERVIEW);
	f->WriteInt(view->viewId);
	f->WriteFloat(view->fovX);
	f->WriteFloat(view->fovY);
	f->WriteVec3(view->viewOrigin);
	f->WriteMat3(view->viewAxis);
	f->WriteBool(view->closeZNear);
	f->WriteBool(view->forceRefresh);
	// Two filler bytes, which the reader reads and drops.
	f->WriteChar(0);
	f->WriteChar(0);
	// Of the view's times only entry 1 is recorded.
	f->WriteInt(view->times[1]);
	for (float p : view->globalParms) {
		f->WriteFloat(p);
	}
	// Only the presence of an override material is stored, not its name, so the reader replays the
	// view without one.
	f->WriteInt(Marker(view->overrideMaterial));
	if (r_showDemo.GetBool()) {
		common->Printf("write DC_RENDERVIEW: %i\n", view->times[1]);
	}
}

// The record has a fixed part, where pointers appear as markers, and then a variable part with the
// names, emitter index and joints that are present. ReadRenderEntity must follow both parts step
// by step; a field added on one side only shifts everything after it.
void kuRenderWorldLocal::WriteRenderEntity(int handle, const renderEntity_s* ent) {
	kuDemoFile* f = DemoFor(this);
	if (f == nullptr) {
		return;
	}
	WriteHeader(f, DC_UPDATE_ENTITYDEF);
	f->WriteInt(handle);
	f->WriteInt(Marker(ent->hModel));
	f->WriteInt(ent->entityNumber);
	f->WriteInt(ent->bodyNumber);
	f->WriteVec3(ent->bounds[0]);
	f->WriteVec3(ent->bounds[1]);
	// The callback, its context and the remote view cannot be rebuilt from a stream. Their markers
	// keep their places in the record, and the reader leaves those fields null.
	f->WriteInt(Marker((const void*)ent->updateCallback));
	f->WriteInt(Marker(ent->callbackContext));
	f->WriteInt(ent->hideInViewId);
	f->WriteInt(ent->hideShadowInViewId);
	f->WriteInt(ent->hideShadowFromLightNumber);
	f->WriteInt(ent->onlyInViewId);
	f->WriteVec3(ent->origin);
	f->WriteMat3(ent->axis);
	f->WriteInt(Marker(ent->customMaterial));
	f->WriteInt(Marker(ent->referenceMaterial));
	f->WriteInt(Marker(ent->customSkin));
	f->WriteInt(Marker(ent->soundEmitter));
	for (float p : ent->materialParms) {
		f->WriteFloat(p);
	}
	for (const kuUserInterface* gui : ent->guis) {
		// Only the presence of each gui is kept; on replay a new one is allocated in its place.
		f->WriteInt(Marker(gui));
	}
	f->WriteInt(Marker(ent->remoteView));
	// The count written is the number of matrices that really follow. An entity with jointCount 5
	// but no matrices writes 0, so the reader does not wait for five.
	const int jointCount = ent->jointMats != nullptr && ent->jointCount > 0 ? ent->jointCount : 0;
	f->WriteInt(jointCount);
	f->WriteInt(Marker(ent->jointMats));
	f->WriteFloat(ent->modelDepthScale);
	f->WriteBool(ent->noSelfShadowing);
	f->WriteBool(ent->noShadowCasting);
	f->WriteBool(ent->skipDynamicInteractions);
	f->WriteBool(ent->weaponDepthRange);
	f->WriteInt(ent->alwaysUpdate);
	// From here the order differs from that of the markers: custom material, skin, model,
	// reference material, emitter. The reader takes them in this same order.
	if (ent->customMaterial != nullptr) {
		f->WriteHashString(ent->customMaterial->GetName());
	}
	if (ent->customSkin != nullptr) {
		f->WriteHashString(ent->customSkin->GetName());
	}
	if (ent->hModel != nullptr) {
		f->WriteHashString(ent->hModel->Name());
	}
	if (ent->referenceMaterial != nullptr) {
		f->WriteHashString(ent->referenceMaterial->GetName());
	}
	if (ent->soundEmitter != nullptr) {
		f->WriteInt(ent->soundEmitter->Index());
	}
	for (int i = 0; i < jointCount; i++) {
		float m[12];
		memcpy(m, &ent->jointMats[i], sizeof(m));
		for (float v : m) {
			f->WriteFloat(v);
		}
	}
	// These two come after the joints, so they can be read only once exactly jointCount matrices
	// have been consumed.
	f->WriteInt(ent->timeGroupNumber);
	f->WriteInt(ent->xraySkinIndex);
	if (r_showDemo.GetBool()) {
		common->Printf("write DC_UPDATE_ENTITYDEF: %i = %s\n", handle,
		               ent->hModel != nullptr ? ent->hModel->Name() : "NULL");
	}
}

// Built like the entity record: fixed fields and markers first, then the shadow model's name, the
// material's name and the emitter's index where present. ReadRenderLight mirrors it.
void kuRenderWorldLocal::WriteRenderLight(int handle, const renderLight_s* light) {
	kuDemoFile* f = DemoFor(this);
	if (f == nullptr) {
		return;
	}
	WriteHeader(f, DC_UPDATE_LIGHTDEF);
	f->WriteInt(handle);
	f->WriteMat3(light->axis);
	f->WriteVec3(light->origin);
	f->WriteInt(light->hideInViewId);
	f->WriteInt(light->onlyInViewId);
	f->WriteBool(light->noShadowCasting);
	f->WriteBool(light->noSpecularLighting);
	f->WriteBool(light->isPointLight);
	f->WriteBool(light->isParallel);
	f->WriteVec3(light->pointRadius);
	f->WriteVec3(light->pointCenter);
	f->WriteVec3(light->projTarget);
	f->WriteVec3(light->projRight);
	f->WriteVec3(light->projUp);
	f->WriteVec3(light->projStart);
	f->WriteVec3(light->projEnd);
	f->WriteInt(Marker(light->prelitShadowModel));
	f->WriteInt(light->lightNumber);
	f->WriteInt(Marker(light->material));
	for (float p : light->materialParms) {
		f->WriteFloat(p);
	}
	f->WriteInt(Marker(light->soundEmitter));
	if (light->prelitShadowModel != nullptr) {
		f->WriteHashString(light->prelitShadowModel->Name());
	}
	if (light->material != nullptr) {
		f->WriteHashString(light->material->GetName());
	}
	if (light->soundEmitter != nullptr) {
		f->WriteInt(light->soundEmitter->Index());
	}
	if (r_showDemo.GetBool()) {
		common->Printf("write DC_UPDATE_LIGHTDEF: %i\n", handle);
	}
}

void kuRenderWorldLocal::WriteFreeEntity(int handle) {
	kuDemoFile* f = DemoFor(this);
	if (f == nullptr) {
		return;
	}
	// The record is only the handle, with no check that this entity was ever written to the demo.
	WriteHeader(f, DC_DELETE_ENTITYDEF);
	f->WriteInt(handle);
	if (r_showDemo.GetBool()) {
		common->Printf("write DC_DELETE_ENTITYDEF: %i\n", handle);
	}
}

void kuRenderWorldLocal::WriteFreeLight(int handle) {
	kuDemoFile* f = DemoFor(this);
	if (f == nullptr) {
		return;
	}
	WriteHeader(f, DC_DELETE_LIGHTDEF);
	f->WriteInt(handle);
	if (r_showDemo.GetBool()) {
		common->Printf("write DC_DELETE_LIGHTDEF: %i\n", handle);
	}
}

// On replay both values go straight to SetPortalState, so portal must be in the numbering that
// method takes.
void kuRenderWorldLocal::WritePortalState(int portal, int blockingBits) {
	kuDemoFile* f = DemoFor(this);
	if (f == nullptr) {
		return;
	}
	WriteHeader(f, DC_SET_PORTAL_STATE);
	f->WriteInt(portal);
	f->WriteInt(blockingBits);
}

// ==================== reading

namespace {

// The emitter of an index read from a demo: none when the game's sound world has no such emitter.
kuSoundEmitter* DemoEmitter(int index) {
	kuSoundWorld* sw = common->SW();
	// Index 0 counts as no emitter, and the upper bound is exclusive: with NumEmitters() at 4,
	// indices 1 to 3 are looked up.
	if (sw == nullptr || index < 1 || index >= sw->NumEmitters()) {
		return nullptr;
	}
	return sw->EmitterForIndex(index);
}

// What a record read from a demo owns until its def takes it.
struct demoEntityParts_t {
	// There is no destructor on purpose of ownership: once a def has taken these pointers they
	// must outlive this struct, so Release is called by hand and only when no def holds them.
	kuJointMat* joints = nullptr;
	kuUserInterface* guis[MAX_RENDERENTITY_GUI] = {};
	void Release() {
		Mem_Free16(joints);
		joints = nullptr;
		for (kuUserInterface*& gui : guis) {
			delete gui;
			gui = nullptr;
		}
	}
};

// The joint matrices, read a chunk at a time; null with count 0 when there are none. A stream that ends
// before count matrices is the engine's error.
kuJointMat* ReadJoints(kuDemoFile* f, int count) {
	if (count <= 0) {
		return nullptr;
	}
	kuList<float> floats;
	floats.SetGranularity(JOINT_READ_CHUNK * 12);
	// A count read from the stream is not used to reserve memory up front; a false large count
	// fails at the first chunk the stream cannot fill. For 150 joints the chunks are 64, 64 and
	// 22.
	for (int read = 0; read < count;) {
		const int chunk = count - read < JOINT_READ_CHUNK ? count - read : JOINT_READ_CHUNK;
		const int at = floats.Num();
		floats.SetNum(at + chunk * 12);
		if (!ReadFloats(f, floats.Ptr() + at, chunk * 12)) {
			common->Error("ReadRenderEntity: demo ends within %i joints", count);
		}
		read += chunk;
	}
	// room for an even count; an odd count repeats its last matrix in the extra slot
	const int slots = (count + 1) & ~1;
	// The floats are gathered in a list first, because the 16-byte aligned block is allocated once
	// at its final size, after all the data has arrived.
	kuJointMat* joints = static_cast<kuJointMat*>(Mem_Alloc16(slots * (int)sizeof(kuJointMat), TAG_RENDER_STATIC));
	if (joints == nullptr) {
		Mem_OutOfMemory("ReadRenderEntity joints", (uint64_t)slots * sizeof(kuJointMat));
	}
	for (int i = 0; i < count; i++) {
		memcpy(&joints[i], floats.Ptr() + i * 12, sizeof(kuJointMat));
	}
	// For 5 joints there are 6 slots, and joints[5] becomes a copy of joints[4] instead of
	// uninitialised memory.
	if (slots != count) {
		joints[count] = joints[count - 1];
	}
	return joints;
}

}  // namespace

void kuRenderWorldLocal::ReadRenderEntity() {
	kuDemoFile* f = common->ReadDemo();
	if (f == nullptr) {
		// what the record makes is the playing demo's: without one nothing would free it
		common->Error("ReadRenderEntity: no demo is playing");
	}
	int handle = 0;
	f->ReadInt(handle);
	// A negative handle is refused here because it would later be used as an index into
	// entityDefList.
	if (handle < 0) {
		common->Error("ReadRenderEntity: index < 0");
	}
	renderEntity_s ent;
	// Fields that the record does not carry, or carries only as a marker, stay zero or null.
	memset(&ent, 0, sizeof(ent));
	// Markers are read into locals, never into the pointer fields of ent, so a number from the
	// stream cannot end up as an address.
	int model = 0, callback = 0, context = 0, customMaterial = 0, referenceMaterial = 0, customSkin = 0, emitter = 0,
	    remoteView = 0, joints = 0;
	int guis[MAX_RENDERENTITY_GUI] = {};
	f->ReadInt(model);
	f->ReadInt(ent.entityNumber);
	f->ReadInt(ent.bodyNumber);
	f->ReadVec3(ent.bounds[0]);
	f->ReadVec3(ent.bounds[1]);
	f->ReadInt(callback);
	f->ReadInt(context);
	f->ReadInt(ent.hideInViewId);
	f->ReadInt(ent.hideShadowInViewId);
	f->ReadInt(ent.hideShadowFromLightNumber);
	f->ReadInt(ent.onlyInViewId);
	f->ReadVec3(ent.origin);
	f->ReadMat3(ent.axis);
	f->ReadInt(customMaterial);
	f->ReadInt(referenceMaterial);
	f->ReadInt(customSkin);
	f->ReadInt(emitter);
	for (float& p : ent.materialParms) {
		f->ReadFloat(p);
	}
	for (int& g : guis) {
		f->ReadInt(g);
	}
	f->ReadInt(remoteView);
	f->ReadInt(ent.jointCount);
	f->ReadInt(joints);
	f->ReadFloat(ent.modelDepthScale);
	f->ReadBool(ent.noSelfShadowing);
	f->ReadBool(ent.noShadowCasting);
	f->ReadBool(ent.skipDynamicInteractions);
	f->ReadBool(ent.weaponDepthRange);
	f->ReadInt(ent.alwaysUpdate);
	// Each name is in the stream only if its marker was nonzero. Reading one that is absent, or
	// skipping one that is present, would put the rest of the record out of step.
	if (customMaterial != 0) {
		ent.customMaterial = declManager->FindMaterial(f->ReadHashString(), true);
	}
	if (customSkin != 0) {
		ent.customSkin = declManager->FindSkin(f->ReadHashString(), true);
	}
	if (model != 0) {
		ent.hModel = renderModelManager->FindModel(f->ReadHashString());
	}
	if (referenceMaterial != 0) {
		ent.referenceMaterial = declManager->FindMaterial(f->ReadHashString(), true);
	}
	if (emitter != 0) {
		int index = 0;
		f->ReadInt(index);
		ent.soundEmitter = DemoEmitter(index);
	}
	// Checked before parts exists, so there is nothing to release when this fails.
	if (ent.jointCount < 0) {
		common->Error("ReadRenderEntity: %i joints", ent.jointCount);
	}
	demoEntityParts_t parts;
	// Until UpdateEntityDef takes the joints and guis, parts is their only owner. Any exception in
	// between, such as a stream ending within the joints, has to pass through the catch below.
	try {
		parts.joints = ReadJoints(f, ent.jointCount);
		for (int i = 0; i < MAX_RENDERENTITY_GUI; i++) {
			if (guis[i] != 0 && uiManager != nullptr) {
				parts.guis[i] = uiManager->Alloc();
			}
		}
		f->ReadInt(ent.timeGroupNumber);
		f->ReadInt(ent.xraySkinIndex);
		ent.jointMats = parts.joints;
		memcpy(ent.guis, parts.guis, sizeof(ent.guis));
		// On success the def holds the joints and guis, which is why nothing is released on the
		// normal path.
		UpdateEntityDef(handle, &ent);
	} catch (...) {
		// nothing took them: the def was refused
		const kuRenderEntityLocal* def = handle < entityDefList.Num() ? entityDefList[handle] : nullptr;
		// The update may have failed before or after the def stored the pointers. If the def holds
		// both sets, freeing them would leave it with dangling pointers, so they are released only
		// when it does not.
		if (def == nullptr || def->parms.jointMats != parts.joints ||
		    memcmp(def->parms.guis, parts.guis, sizeof(parts.guis)) != 0) {
			parts.Release();
		}
		// The caller still sees the original error; the catch is there only for the cleanup.
		throw;
	}
	if (r_showDemo.GetBool()) {
		common->Printf("DC_UPDATE_ENTITYDEF: %i = %s\n", handle, ent.hModel != nullptr ? ent.hModel->Name() : "NULL");
	}
}

// Needs no cleanup path like ReadRenderEntity's: the model, material and emitter are looked up
// elsewhere, and nothing is allocated here for the light to own.
void kuRenderWorldLocal::ReadRenderLight() {
	kuDemoFile* f = common->ReadDemo();
	if (f == nullptr) {
		common->Error("ReadRenderLight: no demo is playing");
	}
	int handle = 0;
	f->ReadInt(handle);
	if (handle < 0) {
		common->Error("ReadRenderLight: index < 0 ");
	}
	renderLight_s light;
	memset(&light, 0, sizeof(light));
	int prelit = 0, material = 0, emitter = 0;
	f->ReadMat3(light.axis);
	f->ReadVec3(light.origin);
	f->ReadInt(light.hideInViewId);
	f->ReadInt(light.onlyInViewId);
	f->ReadBool(light.noShadowCasting);
	f->ReadBool(light.noSpecularLighting);
	f->ReadBool(light.isPointLight);
	f->ReadBool(light.isParallel);
	f->ReadVec3(light.pointRadius);
	f->ReadVec3(light.pointCenter);
	f->ReadVec3(light.projTarget);
	f->ReadVec3(light.projRight);
	f->ReadVec3(light.projUp);
	f->ReadVec3(light.projStart);
	f->ReadVec3(light.projEnd);
	f->ReadInt(prelit);
	f->ReadInt(light.lightNumber);
	f->ReadInt(material);
	for (float& p : light.materialParms) {
		f->ReadFloat(p);
	}
	f->ReadInt(emitter);
	// The same order as in WriteRenderLight: shadow model, material, emitter index.
	if (prelit != 0) {
		light.prelitShadowModel = renderModelManager->FindModel(f->ReadHashString());
	}
	if (material != 0) {
		light.material = declManager->FindMaterial(f->ReadHashString(), true);
	}
	if (emitter != 0) {
		int index = 0;
		f->ReadInt(index);
		light.soundEmitter = DemoEmitter(index);
	}
	UpdateLightDef(handle, &light);
	if (r_showDemo.GetBool()) {
		common->Printf("DC_UPDATE_LIGHTDEF: %i\n", handle);
	}
}

// Handles one record per call, after its tag has been read. True means only that a frame is
// complete; false covers every other record as well as a missing or exhausted stream.
bool kuRenderWorldLocal::ProcessDemoCommand(kuDemoFile* readDemo, renderView_s* renderView, int* demoTimeOffset) {
	(void)demoTimeOffset;
	if (readDemo == nullptr) {
		return false;
	}
	int command = 0;
	if (readDemo->ReadInt(command) != (int)sizeof(command)) {
		return false;  // the end of the stream
	}
	const bool show = r_showDemo.GetBool();
	switch (command) {
		case DC_RENDERVIEW: {
			// Writes straight into the caller's view, so fields outside the record, such as the
			// other times, keep the values they had.
			readDemo->ReadInt(renderView->viewId);
			readDemo->ReadFloat(renderView->fovX);
			readDemo->ReadFloat(renderView->fovY);
			readDemo->ReadVec3(renderView->viewOrigin);
			readDemo->ReadMat3(renderView->viewAxis);
			readDemo->ReadBool(renderView->closeZNear);
			readDemo->ReadBool(renderView->forceRefresh);
			char pad = 0;
			readDemo->ReadChar(pad);
			readDemo->ReadChar(pad);
			readDemo->ReadInt(renderView->times[1]);
			for (float& p : renderView->globalParms) {
				readDemo->ReadFloat(p);
			}
			int overrideMarker = 0;
			// The marker must be consumed to stay in step, but with no name in the record the
			// material is cleared either way.
			readDemo->ReadInt(overrideMarker);
			renderView->overrideMaterial = nullptr;
			if (show) {
				common->Printf("DC_RENDERVIEW: %i\n", renderView->times[1]);
			}
			return false;
		}
		case DC_UPDATE_ENTITYDEF:
			// This reads from common->ReadDemo(), not from readDemo, so the two must be the same
			// stream. The same goes for ReadRenderLight.
			ReadRenderEntity();
			return false;
		case DC_DELETE_ENTITYDEF: {
			int handle = 0;
			// handle starts at 0, so going on after a failed read would free entity 0.
			if (readDemo->ReadInt(handle) != (int)sizeof(handle)) {
				return false;
			}
			if (show) {
				common->Printf("DC_DELETE_ENTITYDEF: %i\n", handle);
			}
			FreeEntityDef(handle);
			return false;
		}
		case DC_UPDATE_LIGHTDEF:
			ReadRenderLight();
			return false;
		case DC_DELETE_LIGHTDEF: {
			int handle = 0;
			// As for entities, a failed read must not free light 0.
			if (readDemo->ReadInt(handle) != (int)sizeof(handle)) {
				return false;
			}
			if (show) {
				common->Printf("DC_DELETE_LIGHTDEF: %i\n", handle);
			}
			FreeLightDef(handle);
			return false;
		}
		case DC_LOADMAP: {
			int version = 0, entitySize = 0, lightSize = 0;
			readDemo->ReadInt(version);
			readDemo->ReadInt(entitySize);
			readDemo->ReadInt(lightSize);
			char name[DEMO_MAP_NAME_LENGTH];
			memset(name, 0, sizeof(name));
			readDemo->Read(name, DEMO_MAP_NAME_LENGTH);
			// Ends the string even if the stream filled all 256 bytes without a zero.
			name[DEMO_MAP_NAME_LENGTH - 1] = '\0';
			if (version != DEMO_MAP_VERSION) {
				common->Error("Demo version mismatch.\n");
			}
			if (show) {
				common->Printf("DC_LOADMAP: %s\n", name);
			}
			// loading writes compiled files named after the map: a name from outside must stay in its folders
			if (name[0] != '\0' && !Com_IsSafeMapName(name)) {
				common->Error("Demo map name '%s' is not a safe map name", name);
			}
			// An empty name skips the check above and is passed on as it is.
			InitFromMap(name);
			return false;
		}
		case DC_CROP_RENDER: {
			if (show) {
				common->Printf("DC_CROP_RENDER\n");
			}
			int width = 0, height = 0;
			// The sizes are read even when there is no render system to use them, so the next
			// record starts in the right place.
			readDemo->ReadInt(width);
			readDemo->ReadInt(height);
			if (renderSystem != nullptr) {
				renderSystem->CropRenderSize(width, height);
			}
			return false;
		}
		case DC_UNCROP:
			if (show) {
				common->Printf("DC_UNCROP\n");
			}
			if (renderSystem != nullptr) {
				renderSystem->UnCrop();
			}
			return false;
		case DC_CAPTURE_RENDER: {
			if (show) {
				common->Printf("DC_CAPTURE_RENDER\n");
			}
			// Read before the render system is tested, for the same reason: the name has to leave
			// the stream in either case.
			const kuStr image = readDemo->ReadHashString();
			if (renderSystem != nullptr) {
				renderSystem->CaptureRenderToImage(image.c_str(), false);
			}
			return false;
		}
		case DC_END_OF_FRAME:
			return true;
		case DC_DEFINE_MODEL: {
			kuRenderModel* model = renderModelManager->AllocModel();
			try {
				model->ReadFromDemoFile(readDemo);
			} catch (...) {
				// Until AddModel is called nothing else refers to the model, so a failed read must
				// delete it here. After that the model manager knows it, and ownedModels notes
				// that it came in through this world.
				delete model;
				throw;
			}
			renderModelManager->AddModel(model);
			ownedModels.Append(model);
			if (show) {
				common->Printf("DC_DEFINE_MODEL\n");
			}
			return false;
		}
		case DC_SET_PORTAL_STATE: {
			int portal = 0, bits = 0;
			readDemo->ReadInt(portal);
			readDemo->ReadInt(bits);
			// The number goes on as recorded, counting from 1 for the records StartWritingDemo
			// makes.
			SetPortalState(portal, bits);
			if (show) {
				common->Printf("DC_SET_PORTAL_STATE: %i %i\n", portal, bits);
			}
			return false;
		}
		// Nothing is read after the command; the record is only reported when r_showDemo is on.
		case DC_GUI_MODEL:
			if (show) {
				common->Printf("DC_GUI_MODEL\n");
			}
			return false;
		default:
			// Records carry no length, so an unknown command cannot be skipped to find the next
			// one.
			common->Error("Bad token in demo stream");
	}
	return false;
}
