/*
 * Writes a game's object graph to a state file and reads it back, with pointers turned into
 * indices of an object list and strings into offsets in a second file. To save, objects are
 * registered with AddObject, WriteObjectList stores their class names, and Close writes the state
 * and then the strings. To load, CreateObjects makes blank instances from the class names and
 * RestoreObjects fills them. The stream has no field tags, so each Read method must take the same
 * fields, in the same order and width, as its Write partner.
 */
#include "game/SaveGame.h"

#include <climits>
#include <cstdarg>
#include <cstring>

#include "cm/CollisionModel.h"
#include "framework/Common.h"
#include "framework/console/UsercmdGen.h"
#include "framework/decls/DeclFX.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/DeclParticle.h"
#include "framework/decls/DeclSkin.h"
#include "framework/files/File.h"
#include "game/Class.h"
#include "game/Entity.h"
#include "game/Game_local.h"
#include "game/ai/Actor.h"
#include "game/anim/Anim.h"
#include "game/anim/Anim_Blend.h"
#include "game/physics/Clip.h"
#include "game/player/Player.h"
#include "game/weapons/Weapon.h"
#include "kulib/Dict.h"
#include "kulib/geometry/TraceModel.h"
#include "kulib/geometry/Winding.h"
#include "kulib/math/Angles.h"
#include "renderer/materials/Material.h"
#include "renderer/models/Model.h"
#include "renderer/models/ModelManager.h"
#include "renderer/world/RenderWorld.h"
#include "sound/SoundShader.h"
#include "sound/sound.h"
#include "ui/UserInterface.h"

namespace {

const int HASH_SIZE = 1024;
// Far above any real save: the objects are the entities and the script threads.
const int MAX_SAVE_OBJECTS = 1 << 20;
// Upper bounds on counts taken from a file. They matter most for a stream, where BytesLeft cannot
// tell how much data backs a count.
const int MAX_WINDING_POINTS = 1 << 16;
const int MAX_DICT_PAIRS = 1 << 20;

// The bits are copied rather than converted, so a float comes back exactly, NaNs and negative zero
// included. memcpy avoids the undefined behaviour of reading a float through an integer pointer.
uint32_t FloatBits(float f) {
	uint32_t bits;
	memcpy(&bits, &f, sizeof(bits));
	return bits;
}

float BitsFloat(uint32_t bits) {
	float f;
	memcpy(&f, &bits, sizeof(f));
	return f;
}

// Bytes 128 to 255 count as negative, the sum wraps at 32 bits.
int StringHash(const char* string) {
	uint32_t hash = 0;
	for (int i = 0; string[i] != '\0'; i++) {
		// Each character is weighted by its place, so "ab" and "ba" differ: "ab" gives 97 * 119 +
		// 98 * 120 = 23303. The sum is kept unsigned because signed overflow is undefined.
		hash += static_cast<uint32_t>(static_cast<int>(static_cast<signed char>(string[i])) * (i + 119));
	}
	return static_cast<int>(hash);
}

// Mixes an address into a hash key. The low four bits are dropped since alignment tends to make
// them equal: 0x12340 gives 0x1234 ^ 0x1 = 0x1235. The key lives only as long as the save; no
// address reaches the file.
int PointerKey(const void* p) {
	const uintptr_t v = reinterpret_cast<uintptr_t>(p);
	return static_cast<int>((v >> 4) ^ (v >> 16));
}

}  // namespace

// ================================================================ kuSaveGame

kuSaveGame::kuSaveGame(kuFile* savefile, kuFile* stringTableFile, int saveVersion)
    : file(savefile),
      stringFile(stringTableFile),
      version(saveVersion),
      stringHash(HASH_SIZE, HASH_SIZE),
      curStringTableOffset(0),
      writeFailed(false),
      objectHash(HASH_SIZE, HASH_SIZE) {
	// larger steps than the reader's: a save registers every entity and thread
	objects.SetGranularity(1024);
	stringTable.SetGranularity(256);
	objects.Clear();
	// Index 0 stands for the null pointer, so real objects start at 1. CreateObjects sets up its
	// list the same way, which keeps the indices of both sides equal.
	objects.Append(nullptr);
}

kuSaveGame::~kuSaveGame() {
	// The list holds at least the null entry until Close clears it, so a non-empty list means that
	// Close has not got past the objects.
	if (objects.Num() > 0) {
		try {
			Close();
		} catch (const kuException&) {
			// already reported by the game's error path; a destructor must not throw
		}
	}
	// A Close that ran through has emptied these already; this covers one that an exception
	// stopped part way.
	FreeTables();
}

void kuSaveGame::FreeTables() {
	objects.Clear();
	objectHash.Free();
	stringHash.Free();
	stringTable.Clear();
}

// All fixed-width values and raw blocks go through here. A short write only sets writeFailed, so
// the many small writers need no checks of their own; Close reports the failure once. A length of
// zero or less writes nothing and is no failure.
void kuSaveGame::Put(const void* buffer, int len) {
	if (len <= 0) {
		return;
	}
	if (file == nullptr || file->Write(buffer, len) != len) {
		writeFailed = true;
	}
}

// Stores the high byte first whatever the machine's byte order: 0x01020304 becomes the bytes 1, 2,
// 3, 4. GetBE32 puts them together again.
void kuSaveGame::PutBE32(uint32_t value) {
	const unsigned char bytes[4] = {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
	                                static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
	Put(bytes, 4);
}

// Finishes the save; call it after WriteObjectList, since CreateObjects reads the class names
// before RestoreObjects reads what is written here. Sounds, trace models and objects must keep
// this order, which RestoreObjects follows.
void kuSaveGame::Close() {
	WriteSoundCommands();
	kuClipModel::SaveTraceModels(this);
	// Starts at 1 to pass over the null entry. Objects are saved in index order, the order in
	// which the class names were listed.
	for (int i = 1; i < objects.Num(); i++) {
		CallSave_r(objects[i]->GetType(), objects[i]);
	}
	objects.Clear();
	objectHash.Free();

	// The strings go out only now, because saving the objects can still add new ones. Each entry
	// is a 4-byte length and then the text without a terminator, in table order, which makes the
	// offsets handed out by WriteString come true.
	for (int i = 0; i < stringTable.Num(); i++) {
		if (stringFile == nullptr) {
			break;
		}
		const kuStr& text = stringTable[i].text;
		if (stringFile->WriteInt(text.Length()) != 4 ||
		    stringFile->Write(text.c_str(), text.Length()) != text.Length()) {
			writeFailed = true;
		}
	}
	stringHash.Free();
	stringTable.Clear();

	// The errors come after the tables are released: if one throws, the destructor then finds an
	// empty object list and does not run Close again.
	if (file != nullptr && file->Length() > SAVEGAME_MAX_STATE_BYTES) {
		gameLocal.Error("OVERFLOWED SAVE GAME FILE BUFFER");
	}
	if (stringFile != nullptr && stringFile->Length() > SAVEGAME_MAX_STRING_BYTES) {
		gameLocal.Error("OVERFLOWED SAVE GAME FILE BUFFER");
	}
	if (writeFailed) {
		gameLocal.Error("kuSaveGame::Close: writing the save game failed");
	}
}

// Returns 0 for null, the object's index if it is registered, and -1 otherwise. The hash only
// narrows the search; the pointers themselves are compared, so colliding keys do no harm.
int kuSaveGame::FindObject(const kuClass* obj) const {
	if (obj == nullptr) {
		return 0;
	}
	for (int i = objectHash.First(PointerKey(obj)); i != -1; i = objectHash.Next(i)) {
		if (objects[i] == obj) {
			return i;
		}
	}
	return -1;
}

// Registers an object once. A repeated object is ignored, and so is null, for which FindObject
// answers 0.
void kuSaveGame::AddObject(const kuClass* obj) {
	if (FindObject(obj) >= 0) {
		return;
	}
	// The hash entry takes the current length as its index, so it must be added before the append
	// makes the list longer.
	objectHash.Add(PointerKey(obj), objects.Num());
	objects.Append(obj);
}

void kuSaveGame::WriteObjectList() {
	// The null entry is not counted: with three objects the list has four entries and 3 is
	// written.
	WriteInt(objects.Num() - 1);
	for (int i = 1; i < objects.Num(); i++) {
		WriteString(objects[i]->GetClassname());
	}
}

// Saves the base classes' parts first, from the root down. A class without a Save of its own
// carries its parent's method pointer and is skipped, so no part is written twice. With A, B and C
// in a line and only A and C having their own Save, A's runs, B adds nothing and C's follows.
// CallRestore_r must choose the same way.
void kuSaveGame::CallSave_r(const kuTypeInfo* cls, const kuClass* obj) {
	if (cls->superType != nullptr) {
		CallSave_r(cls->superType, obj);
		if (cls->superType->Save == cls->Save) {
			// inherited: it ran already
			return;
		}
	}
	(obj->*(cls->Save))(this);
}

void kuSaveGame::Write(const void* buffer, int len) {
	Put(buffer, len);
}

void kuSaveGame::WriteInt(const int value) {
	PutBE32(static_cast<uint32_t>(value));
}

void kuSaveGame::WriteJoint(const jointHandle_t value) {
	PutBE32(static_cast<uint32_t>(value));
}

void kuSaveGame::WriteShort(const short value) {
	// Converted to unsigned before shifting, so negative values have a defined byte pattern: -2
	// becomes 0xFFFE and is stored as FF FE.
	const uint16_t v = static_cast<uint16_t>(value);
	const unsigned char bytes[2] = {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
	Put(bytes, 2);
}

void kuSaveGame::WriteByte(const unsigned char value) {
	Put(&value, 1);
}

void kuSaveGame::WriteSignedChar(const signed char value) {
	Put(&value, 1);
}

void kuSaveGame::WriteFloat(const float value) {
	PutBE32(FloatBits(value));
}

void kuSaveGame::WriteBool(const bool value) {
	// Goes through the file's own bool writer rather than Put. The result must be one byte, which
	// is what ReadBool takes.
	if (file == nullptr || file->WriteBool(value) != 1) {
		writeFailed = true;
	}
}

// Writes a string as its offset in the string file, so equal strings share one entry. Null and
// empty both become -1 and both load as an empty string; the asset readers turn that into a null
// pointer.
void kuSaveGame::WriteString(const char* string) {
	if (string == nullptr || string[0] == '\0') {
		WriteInt(-1);
		return;
	}
	const int hash = StringHash(string);
	// Different strings can share a hash, so the text decides. A match reuses the earlier offset
	// and adds nothing to the table.
	for (int i = stringHash.First(hash); i != -1; i = stringHash.Next(i)) {
		if (stringTable[i].text.Cmp(string) == 0) {
			WriteInt(stringTable[i].offset);
			return;
		}
	}
	stringTableEntry_t entry;
	entry.text = string;
	entry.offset = curStringTableOffset;
	stringHash.Add(hash, stringTable.Num());
	stringTable.Append(entry);
	WriteInt(curStringTableOffset);
	// Steps over the 4-byte length and the text that Close will write. If "abc" is the first
	// string it gets offset 0 and the next one gets 7. This sum and the layout in Close must
	// change together.
	curStringTableOffset += 4 + entry.text.Length();
}

void kuSaveGame::WriteVec2(const kuVec2& vec) {
	WriteFloat(vec.x);
	WriteFloat(vec.y);
}

void kuSaveGame::WriteVec3(const kuVec3& vec) {
	WriteFloat(vec.x);
	WriteFloat(vec.y);
	WriteFloat(vec.z);
}

void kuSaveGame::WriteVec4(const kuVec4& vec) {
	for (int i = 0; i < 4; i++) {
		WriteFloat(vec[i]);
	}
}

void kuSaveGame::WriteVec6(const kuVec6& vec) {
	for (int i = 0; i < 6; i++) {
		WriteFloat(vec[i]);
	}
}

void kuSaveGame::WriteWinding(const kuWinding& winding) {
	WriteInt(winding.GetNumPoints());
	for (int i = 0; i < winding.GetNumPoints(); i++) {
		// Five floats a point make 20 bytes, the minimum size ReadWinding gives to ReadCount.
		for (int j = 0; j < 5; j++) {
			WriteFloat(winding[i][j]);
		}
	}
}

void kuSaveGame::WriteBounds(const kuBounds& bounds) {
	WriteVec3(bounds[0]);
	WriteVec3(bounds[1]);
}

void kuSaveGame::WriteMat3(const kuMat3& mat) {
	for (int i = 0; i < 3; i++) {
		WriteVec3(mat[i]);
	}
}

void kuSaveGame::WriteAngles(const kuAngles& angles) {
	WriteFloat(angles.pitch);
	WriteFloat(angles.yaw);
	WriteFloat(angles.roll);
}

// Only objects registered before can be referred to. An unknown one is logged and written as 0, so
// it loads as null rather than stopping the save.
void kuSaveGame::WriteObject(const kuClass* obj) {
	int index = FindObject(obj);
	if (index < 0) {
		gameLocal.DPrintf("kuSaveGame::WriteObject - WriteObject FindIndex failed\n");
		index = 0;
	}
	WriteInt(index);
}

// Saves an object in place, at this point of the stream, without looking it up in the object list.
// The reader must already have an object of the same type to hand to ReadStaticObject.
void kuSaveGame::WriteStaticObject(const kuClass& obj) {
	CallSave_r(obj.GetType(), &obj);
}

void kuSaveGame::WriteDict(const kuDict* dict) {
	if (dict == nullptr) {
		// -1 keeps a null dictionary apart from an empty one, which writes 0. On loading, -1
		// leaves the target dictionary as it is, while 0 clears it.
		WriteInt(-1);
		return;
	}
	WriteInt(dict->GetNumKeyVals());
	for (int i = 0; i < dict->GetNumKeyVals(); i++) {
		const kuKeyValue* kv = dict->GetKeyVal(i);
		WriteString(kv->GetKey().c_str());
		WriteString(kv->GetValue().c_str());
	}
}

// Lists, type by type, the names of the declarations that have been parsed, so that ReadDecls can
// look them up again on loading.
void kuSaveGame::WriteDecls() {
	for (int t = 0; t < declManager->GetNumDeclTypes(); t++) {
		const declType_t type = static_cast<declType_t>(t);
		for (int j = 0; j < declManager->GetNumDecls(type); j++) {
			const kuDecl* decl = declManager->DeclByIndex(type, j, false);
			if (decl == nullptr || decl->GetState() == DS_UNPARSED) {
				continue;
			}
			// An empty name would be written as -1 and end the type's list early for the reader.
			if (decl->GetName()[0] != '\0') {
				WriteString(decl->GetName());
			}
		}
		// Ends this type's list: ReadString turns -1 into an empty string, on which ReadDecls goes
		// to the next type. It is written even when the type has no names.
		WriteInt(-1);
	}
}

// Assets are saved by name and looked up again on loading, so null needs no flag of its own. The
// writers below do the same.
void kuSaveGame::WriteMaterial(const kuMaterial* material) {
	WriteString(material != nullptr ? material->GetName() : nullptr);
}

void kuSaveGame::WriteSkin(const kuDeclSkin* skin) {
	WriteString(skin != nullptr ? skin->GetName() : nullptr);
}

void kuSaveGame::WriteParticle(const kuDeclParticle* particle) {
	WriteString(particle != nullptr ? particle->GetName() : nullptr);
}

void kuSaveGame::WriteFX(const kuDeclFX* fx) {
	WriteString(fx != nullptr ? fx->GetName() : nullptr);
}

void kuSaveGame::WriteSoundShader(const kuSoundShader* shader) {
	WriteString(shader != nullptr ? shader->GetName() : nullptr);
}

void kuSaveGame::WriteModelDef(const kuDeclModelDef* modelDef) {
	WriteString(modelDef != nullptr ? modelDef->GetName() : nullptr);
}

void kuSaveGame::WriteModel(const kuRenderModel* model) {
	WriteString(model != nullptr ? model->Name() : nullptr);
}

void kuSaveGame::WriteUserInterface(const kuUserInterface* ui, bool unique) {
	// A GUI without a name counts as none, since its name could not find it again. Only the -1 is
	// written then, and the reader must stop there too, before the unique flag.
	if (ui == nullptr || ui->Name()[0] == '\0') {
		WriteInt(-1);
		return;
	}
	WriteString(ui->Name());
	WriteBool(unique);
	// The GUI writes a block of its own whose length is not stored, so a failure here raises an
	// error at once instead of waiting for Close.
	if (file == nullptr || !ui->WriteToSaveGame(file)) {
		gameLocal.Error("kuSaveGame::WriteUserInterface: ui failed to write properly\n");
	}
}

// Writes the fields that mean something outside this run. Callbacks, the remote view and the joint
// matrices are left out; ReadRenderEntity sets them to null.
void kuSaveGame::WriteRenderEntity(const renderEntity_s& renderEntity) {
	WriteModel(renderEntity.hModel);
	WriteInt(renderEntity.entityNumber);
	WriteInt(renderEntity.bodyNumber);
	WriteBounds(renderEntity.bounds);
	WriteInt(renderEntity.hideInViewId);
	WriteInt(renderEntity.hideShadowInViewId);
	WriteInt(renderEntity.hideShadowFromLightNumber);
	WriteInt(renderEntity.onlyInViewId);
	WriteVec3(renderEntity.origin);
	WriteMat3(renderEntity.axis);
	WriteMaterial(renderEntity.customMaterial);
	WriteMaterial(renderEntity.referenceMaterial);
	WriteSkin(renderEntity.customSkin);
	// A sound emitter is saved as its index in the sound world, with 0 for none. The reader asks
	// for an emitter only when the index is above 0.
	WriteInt(renderEntity.soundEmitter != nullptr ? renderEntity.soundEmitter->Index() : 0);
	for (int i = 0; i < MAX_ENTITY_SHADER_PARMS; i++) {
		WriteFloat(renderEntity.materialParms[i]);
	}
	for (int i = 0; i < MAX_RENDERENTITY_GUI; i++) {
		const kuUserInterface* gui = renderEntity.guis[i];
		// The null test comes first, so IsUniqued is not called on an empty slot.
		WriteUserInterface(gui, gui != nullptr && gui->IsUniqued());
	}
	WriteFloat(renderEntity.modelDepthScale);
	WriteBool(renderEntity.noSelfShadowing);
	WriteBool(renderEntity.noShadowCasting);
	WriteBool(renderEntity.skipDynamicInteractions);
	WriteBool(renderEntity.weaponDepthRange);
	WriteInt(renderEntity.alwaysUpdate);
	WriteInt(renderEntity.timeGroupNumber);
	WriteInt(renderEntity.xraySkinIndex);
}

void kuSaveGame::WriteRenderLight(const renderLight_s& renderLight) {
	WriteMat3(renderLight.axis);
	WriteVec3(renderLight.origin);
	WriteInt(renderLight.hideInViewId);
	WriteInt(renderLight.onlyInViewId);
	WriteBool(renderLight.noShadowCasting);
	WriteBool(renderLight.noSpecularLighting);
	WriteBool(renderLight.isPointLight);
	WriteBool(renderLight.isParallel);
	WriteVec3(renderLight.pointRadius);
	WriteVec3(renderLight.pointCenter);
	WriteVec3(renderLight.projTarget);
	WriteVec3(renderLight.projRight);
	WriteVec3(renderLight.projUp);
	WriteVec3(renderLight.projStart);
	WriteVec3(renderLight.projEnd);
	WriteInt(renderLight.lightNumber);
	WriteMaterial(renderLight.material);
	for (int i = 0; i < MAX_ENTITY_SHADER_PARMS; i++) {
		WriteFloat(renderLight.materialParms[i]);
	}
	WriteInt(renderLight.soundEmitter != nullptr ? renderLight.soundEmitter->Index() : 0);
}

void kuSaveGame::WriteRefSound(const refSound_t& refSound) {
	WriteInt(refSound.referenceSound != nullptr ? refSound.referenceSound->Index() : 0);
	WriteVec3(refSound.origin);
	WriteInt(refSound.listenerId);
	WriteSoundShader(refSound.shader);
	WriteFloat(refSound.diversity);
	WriteBool(refSound.waitfortrigger);
	WriteFloat(refSound.minDistance);
	WriteFloat(refSound.maxDistance);
	WriteFloat(refSound.volume);
	WriteFloat(refSound.shakes);
	WriteInt(refSound.soundShaderFlags);
	WriteInt(refSound.soundClass);
}

void kuSaveGame::WriteRenderView(const renderView_s& view) {
	WriteInt(view.viewId);
	// Four filler integers hold a place in the layout. ReadRenderView reads and drops them, so
	// both loops must keep the same length.
	for (int i = 0; i < 4; i++) {
		WriteInt(0);
	}
	WriteFloat(view.fovX);
	WriteFloat(view.fovY);
	WriteVec3(view.viewOrigin);
	WriteMat3(view.viewAxis);
	WriteBool(view.closeZNear);
	// Only the first of the view's times is saved; reading leaves the others untouched.
	WriteInt(view.times[0]);
	for (int i = 0; i < 12; i++) {
		WriteFloat(view.globalParms[i]);
	}
}

void kuSaveGame::WriteUsercmd(const usercmd_t& usercmd) {
	WriteByte(usercmd.buttons);
	WriteSignedChar(usercmd.forwardMove);
	WriteSignedChar(usercmd.rightMove);
	WriteShort(usercmd.angles[0]);
	WriteShort(usercmd.angles[1]);
	WriteShort(usercmd.angles[2]);
	WriteShort(usercmd.mouseX);
	WriteShort(usercmd.mouseY);
	WriteByte(usercmd.impulse);
	WriteByte(usercmd.impulseSequence);
}

void kuSaveGame::WriteContactInfo(const contactInfo_t& contactInfo) {
	WriteInt(static_cast<int>(contactInfo.type));
	WriteVec3(contactInfo.point);
	WriteVec3(contactInfo.normal);
	WriteFloat(contactInfo.dist);
	WriteInt(contactInfo.contents);
	WriteMaterial(contactInfo.material);
	WriteInt(contactInfo.modelFeature);
	WriteInt(contactInfo.trmFeature);
	WriteInt(contactInfo.entityNum);
	WriteInt(contactInfo.clipModelId);
}

void kuSaveGame::WriteTrace(const trace_s& trace) {
	WriteFloat(trace.fraction);
	WriteVec3(trace.endPos);
	WriteMat3(trace.endAxis);
	WriteContactInfo(trace.contact);
}

void kuSaveGame::WriteTraceModel(const kuTraceModel& trace) {
	WriteInt(static_cast<int>(trace.type));
	WriteInt(trace.numVerts);
	// Every slot of the vertex, edge and polygon arrays is written, used or not, so a trace model
	// takes the same number of bytes whatever its counts are. The reader can then go through it
	// without relying on the counts.
	for (int i = 0; i < MAX_TRM_VERTICES; i++) {
		WriteVec3(trace.verts[i]);
	}
	WriteInt(trace.numEdges);
	for (int i = 0; i < MAX_TRM_EDGES + 1; i++) {
		WriteInt(trace.edges[i].v[0]);
		WriteInt(trace.edges[i].v[1]);
		WriteVec3(trace.edges[i].normal);
	}
	WriteInt(trace.numPolys);
	for (int i = 0; i < MAX_TRM_POLYGONS; i++) {
		const trmPolygon_t& poly = trace.polys[i];
		WriteVec3(poly.normal);
		WriteFloat(poly.dist);
		WriteBounds(poly.bounds);
		WriteInt(poly.numEdges);
		for (int j = 0; j < MAX_TRM_POLYGON_EDGES; j++) {
			WriteInt(poly.edges[j]);
		}
	}
	WriteVec3(trace.offset);
	WriteBounds(trace.bounds);
	WriteBool(trace.isConvex);
	// Fills the one-byte flag up to four bytes. ReadTraceModel takes these three bytes as well.
	const unsigned char padding[3] = {0, 0, 0};
	Write(padding, 3);
}

void kuSaveGame::WriteClipModel(const kuClipModel* clipModel) {
	if (clipModel == nullptr) {
		WriteBool(false);
		return;
	}
	// The flag tells the reader whether a clip model's state follows; a null one leaves just the
	// false byte.
	WriteBool(true);
	clipModel->Save(this);
}

void kuSaveGame::WriteSoundCommands() {
	kuSoundWorld* world = common->SW();
	// Without a sound world nothing is written, not even a marker; ReadSoundCommands likewise
	// reads nothing when there is no world.
	if (world != nullptr && file != nullptr) {
		world->WriteToSaveGame(file);
	}
}

// ============================================================= kuRestoreGame

kuRestoreGame::kuRestoreGame(kuFile* savefile, kuFile* stringTableFile, int saveVersion)
    : file(savefile), stringFile(stringTableFile), version(saveVersion) {
	objects.SetGranularity(16);
}

kuRestoreGame::~kuRestoreGame() {
	objects.Clear();
}

// Every failed read ends here. The loaded objects are given up before the game's error is raised,
// since half-read objects must not live on. Callers count on this not returning: CreateObjects,
// for one, would go on to use a null type.
void kuRestoreGame::Error(const char* fmt, ...) {
	char text[1024];
	va_list argptr;
	va_start(argptr, fmt);
	// The text is formatted before anything is freed, because arguments such as an entity's name
	// can point into the objects about to be deleted. Longer messages are cut to fit the buffer.
	vsnprintf(text, sizeof(text), fmt, argptr);
	va_end(argptr);
	// the game's load lets go of its pointers into the objects too: the error path shuts its map down
	if (gameLocal.RestoreUnderWay() == this) {
		gameLocal.AbandonRestore();
	} else {
		AbandonObjects();
	}
	// Passed through "%s" so that percent signs from names in the file are not taken as format
	// codes.
	gameLocal.Error("%s", text);
}

// Deletes a load that failed part way. One full pass first cuts the links between the objects, and
// only then does DeleteObjects run; otherwise one object's destructor could follow a pointer to an
// object already gone. Entries can be null here, when the failure came while they were being
// created.
void kuRestoreGame::AbandonObjects() {
	// links between objects of the load may be half read, or point at one deleted before
	for (int i = 1; i < objects.Num(); i++) {
		if (objects[i] != nullptr && objects[i]->IsType(kuEntity::Type)) {
			kuEntity* ent = static_cast<kuEntity*>(objects[i]);
			ent->bindMaster = nullptr;
			ent->teamMaster = nullptr;
			ent->teamChain = nullptr;
		}
		// an actor's threads are objects of the load too: deleted once, by the list
		if (objects[i] != nullptr && objects[i]->IsType(kuActor::Type)) {
			static_cast<kuActor*>(objects[i])->ForgetThreads();
		}
		// and a player's weapons
		if (objects[i] != nullptr && objects[i]->IsType(kuPlayer::Type)) {
			static_cast<kuPlayer*>(objects[i])->ForgetWeapons();
		}
		// and a weapon its owner, its thread, its world model and its particles' emitters
		if (objects[i] != nullptr && objects[i]->IsType(kuWeapon::Type)) {
			static_cast<kuWeapon*>(objects[i])->ForgetRestoredObjects();
		}
	}
	DeleteObjects();
}

void kuRestoreGame::DeleteObjects() {
	if (objects.Num() > 0) {
		// Drops the null entry, so what remains is just the objects this list owns. On an empty
		// list the whole method does nothing, which makes a second call harmless.
		objects.RemoveIndex(0);
	}
	for (int i = 0; i < objects.Num(); i++) {
		delete objects[i];
		objects[i] = nullptr;
	}
	objects.Clear();
}

// Gives the bytes not yet read when the state lies in memory, and INT_MAX for other files or none.
// ReadCount and ReadDict use it to refuse counts that the data cannot back.
int kuRestoreGame::BytesLeft() const {
	const kuFile_Memory* memory = dynamic_cast<const kuFile_Memory*>(file);
	if (memory == nullptr) {
		// a stream cannot tell: short reads stop a damaged one instead
		return INT_MAX;
	}
	return memory->Length() - memory->Tell();
}

void kuRestoreGame::Get(void* buffer, int len) {
	if (len <= 0) {
		return;
	}
	// Unlike the writing side, a short read is an error at once, as everything after it would be
	// misread.
	if (file == nullptr || file->Read(buffer, len) != len) {
		Error("kuRestoreGame: the state file ends early");
	}
}

uint32_t kuRestoreGame::GetBE32() {
	unsigned char bytes[4];
	Get(bytes, 4);
	return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
	       (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3];
}

// Reads an element count and refuses one that is negative, above max, or too large for the bytes
// left at minBytes each. With 100 bytes left and 20 a point, 5 points pass and 6 do not. Dividing
// instead of multiplying keeps a huge count from overflowing. minBytes must be the least an
// element can take, or good files are refused.
int kuRestoreGame::ReadCount(int max, int minBytes, const char* what) {
	int count;
	ReadInt(count);
	if (count < 0 || count > max || (minBytes > 0 && count > BytesLeft() / minBytes)) {
		Error("kuRestoreGame: bad %s count %d", what, count);
	}
	return count;
}

// Creates every object before any state is read, so that ReadObject can resolve a reference to an
// object that comes later in the file. The list must match the saving side's index for index. The
// minimum of 4 bytes an object is its class name's offset.
void kuRestoreGame::CreateObjects() {
	const int num = ReadCount(MAX_SAVE_OBJECTS, 4, "object");
	objects.Clear();
	if (BytesLeft() != INT_MAX) {
		// the count is bound by the bytes the file holds: room for all at once
		objects.Resize(num + 1);
	}
	objects.Append(nullptr);
	kuStr classname;
	for (int i = 1; i <= num; i++) {
		ReadString(classname);
		kuTypeInfo* type = kuClass::GetClass(classname.c_str());
		if (type == nullptr) {
			Error("kuRestoreGame::CreateObjects: Unknown class '%s'", classname.c_str());
		}
		// grown one by one, so a huge count in a short file costs nothing
		objects.Append(nullptr);
		try {
			objects[i] = type->CreateInstance();
		} catch (const kuException&) {
			// an abstract class's factory raised: free the rest before passing it on (its entry is still null,
			// and the error path may have freed them all already, shutting the game's map down)
			DeleteObjects();
			// Passes the same exception on; unlike the failures around it, this one does not go
			// through Error.
			throw;
		}
		if (objects[i] == nullptr) {
			Error("kuRestoreGame::CreateObjects: out of memory for '%s'", classname.c_str());
		}
	}
}

// Reads what Close wrote, in the same order, then checks the links, and only at the end lets the
// objects act on their state.
void kuRestoreGame::RestoreObjects() {
	// The sounds must come first: while objects are restored, their emitters are looked up by
	// index in the sound world.
	ReadSoundCommands();
	kuClipModel::RestoreTraceModels(this);
	for (int i = 1; i < objects.Num(); i++) {
		CallRestore_r(objects[i]->GetType(), objects[i]);
	}
	// All links have been read by now, so they can be checked before the visual updates below make
	// use of the entities.
	CheckBindTeams();
	for (int i = 1; i < objects.Num(); i++) {
		if (objects[i]->IsType(kuPlayer::Type)) {
			static_cast<kuPlayer*>(objects[i])->CheckRestoredWeapons(this);
		}
	}
	for (int i = 1; i < objects.Num(); i++) {
		if (objects[i]->IsType(kuEntity::Type)) {
			kuEntity* ent = static_cast<kuEntity*>(objects[i]);
			// A pass of its own, since an entity may depend on others that come later in the list
			// and had no state during the first loop.
			ent->UpdateVisuals();
			ent->Present();
		}
	}
}

// Checks the pointers read from the file before other code follows them; the limit on steps is the
// number of entities, which no chain without a repeat can exceed.
void kuRestoreGame::CheckBindTeams() {
	// Every walk of a team's chain, the destructor's among them, must end: each member is reached from its
	// head, whose own master is itself, and no chain runs in a circle.
	int entities = 0;
	for (int i = 1; i < objects.Num(); i++) {
		entities += objects[i]->IsType(kuEntity::Type) ? 1 : 0;
	}
	int members = 0;
	int reached = 0;
	for (int i = 1; i < objects.Num(); i++) {
		if (!objects[i]->IsType(kuEntity::Type)) {
			continue;
		}
		const kuEntity* ent = static_cast<const kuEntity*>(objects[i]);
		const kuEntity* master = ent->GetTeamMaster();
		if (master == nullptr) {
			if (ent->GetNextTeamEntity() != nullptr) {
				Error("kuRestoreGame: '%s' is in a team chain without a team", ent->GetName());
			}
			continue;
		}
		// Counts the entities that name a team master, while reached counts those found by walking
		// from the heads. For a chain A, B, C headed by A both come to 3; if B's next link is
		// missing, reached stops at 2 and the test after the loop fails.
		members++;
		if (master->GetTeamMaster() != master) {
			Error("kuRestoreGame: the team master of '%s' heads no team", ent->GetName());
		}
		// Only a head walks its chain, so each team is walked once.
		if (master != ent) {
			continue;
		}
		for (const kuEntity* m = ent; m != nullptr; m = m->GetNextTeamEntity()) {
			// A member that names another head is refused, so chains of different teams cannot
			// overlap. A circle is caught by the count: with two entities, A to B and back to A
			// makes reached 3, above 2.
			if (m->GetTeamMaster() != master || ++reached > entities) {
				Error("kuRestoreGame: the team of '%s' is broken", ent->GetName());
			}
		}
	}
	if (reached != members) {
		Error("kuRestoreGame: a team member is not in its team's chain");
	}
	// so must every walk up the bind masters
	for (int i = 1; i < objects.Num(); i++) {
		if (!objects[i]->IsType(kuEntity::Type)) {
			continue;
		}
		const kuEntity* ent = static_cast<const kuEntity*>(objects[i]);
		int steps = 0;
		for (const kuEntity* m = ent->GetBindMaster(); m != nullptr; m = m->GetBindMaster()) {
			// Coming back to ent shows a circle through it. The step limit catches one that does
			// not include it: from A to B to C and back to B never meets A, but with three
			// entities the fourth step fails.
			if (m == ent || ++steps > entities) {
				Error("kuRestoreGame: the bind masters of '%s' run in a circle", ent->GetName());
			}
		}
	}
}

// Restores base classes first and skips inherited methods by the same test as CallSave_r, so each
// part reads the bytes its own Save wrote.
void kuRestoreGame::CallRestore_r(const kuTypeInfo* cls, kuClass* obj) {
	if (cls->superType != nullptr) {
		CallRestore_r(cls->superType, obj);
		if (cls->superType->Restore == cls->Restore) {
			return;
		}
	}
	(obj->*(cls->Restore))(this);
}

void kuRestoreGame::Read(void* buffer, int len) {
	Get(buffer, len);
}

void kuRestoreGame::ReadInt(int& value) {
	value = static_cast<int>(GetBE32());
}

void kuRestoreGame::ReadJoint(jointHandle_t& value) {
	value = static_cast<jointHandle_t>(GetBE32());
}

void kuRestoreGame::ReadShort(short& value) {
	unsigned char bytes[2];
	Get(bytes, 2);
	value = static_cast<short>(static_cast<uint16_t>((bytes[0] << 8) | bytes[1]));
}

void kuRestoreGame::ReadByte(unsigned char& value) {
	Get(&value, 1);
}

void kuRestoreGame::ReadSignedChar(signed char& value) {
	Get(&value, 1);
}

void kuRestoreGame::ReadFloat(float& value) {
	value = BitsFloat(GetBE32());
}

void kuRestoreGame::ReadBool(bool& value) {
	unsigned char byte;
	Get(&byte, 1);
	// The byte is read as a number first, since a bool that holds anything but 0 or 1 is
	// undefined. Any non-zero byte counts as true.
	value = byte != 0;
}

// Follows an offset from the state file into the string file. A negative offset gives an empty
// string and does not touch the string file.
void kuRestoreGame::ReadString(kuStr& string) {
	int offset;
	ReadInt(offset);
	if (offset < 0) {
		string.Empty();
		return;
	}
	const int length = stringFile != nullptr ? stringFile->Length() : 0;
	int stringLength = -1;
	// The tests depend on their order. Without a string file length is 0, so any offset of 0 or
	// more fails the first test before the pointer is used. Then the 4-byte length must fit, and
	// the text after it: in a 7-byte file with "abc" at 0, offset 0 leaves 7 - 0 - 4 = 3 bytes,
	// just enough, while offset 4 is refused.
	if (offset > length - 4 || stringFile->Seek(offset, FS_FROM_START) != 0 || stringFile->ReadInt(stringLength) != 4 ||
	    stringLength < 0 || stringLength > length - offset - 4) {
		Error("kuRestoreGame::ReadString: bad string offset %d", offset);
	}
	// Goes back to the length, which the check has consumed, because the file's ReadString starts
	// from it.
	stringFile->Seek(offset, FS_FROM_START);
	if (stringFile->ReadString(string) != stringLength) {
		Error("kuRestoreGame::ReadString: bad string offset %d", offset);
	}
}

void kuRestoreGame::ReadVec2(kuVec2& vec) {
	ReadFloat(vec.x);
	ReadFloat(vec.y);
}

void kuRestoreGame::ReadVec3(kuVec3& vec) {
	ReadFloat(vec.x);
	ReadFloat(vec.y);
	ReadFloat(vec.z);
}

void kuRestoreGame::ReadVec4(kuVec4& vec) {
	for (int i = 0; i < 4; i++) {
		ReadFloat(vec[i]);
	}
}

void kuRestoreGame::ReadVec6(kuVec6& vec) {
	for (int i = 0; i < 6; i++) {
		ReadFloat(vec[i]);
	}
}

void kuRestoreGame::ReadWinding(kuWinding& winding) {
	const int num = ReadCount(MAX_WINDING_POINTS, 20, "winding point");
	// Room for the points must be there before the count is set and the loop writes into them. The
	// old points are all overwritten.
	if (!winding.EnsureCapacity(num, false)) {
		Error("kuRestoreGame::ReadWinding: out of memory");
	}
	winding.SetNumPoints(num);
	for (int i = 0; i < num; i++) {
		for (int j = 0; j < 5; j++) {
			ReadFloat(winding[i][j]);
		}
	}
}

void kuRestoreGame::ReadBounds(kuBounds& bounds) {
	ReadVec3(bounds[0]);
	ReadVec3(bounds[1]);
}

void kuRestoreGame::ReadMat3(kuMat3& mat) {
	for (int i = 0; i < 3; i++) {
		ReadVec3(mat[i]);
	}
}

void kuRestoreGame::ReadAngles(kuAngles& angles) {
	ReadFloat(angles.pitch);
	ReadFloat(angles.yaw);
	ReadFloat(angles.roll);
}

// Index 0 gives null. During RestoreObjects the object found may not have been restored yet, so a
// Restore method can keep the pointer but should not rely on the target's state.
void kuRestoreGame::ReadObject(kuClass*& obj) {
	int index;
	ReadInt(index);
	if (index < 0 || index >= objects.Num()) {
		Error("kuRestoreGame::ReadObject: invalid object index");
	}
	obj = objects[index];
}

kuEntity* kuRestoreGame::ReadEntity(const char* what) {
	kuClass* obj = nullptr;
	ReadObject(obj);
	// The type is checked before the cast, which does no checking itself. Null passes as a missing
	// entity; what names the field in the message.
	if (obj != nullptr && !obj->IsType(kuEntity::Type)) {
		Error("%s is a '%s', not an entity", what, obj->GetClassname());
	}
	return static_cast<kuEntity*>(obj);
}

void kuRestoreGame::ReadStaticObject(kuClass& obj) {
	CallRestore_r(obj.GetType(), &obj);
}

void kuRestoreGame::ReadDict(kuDict* dict) {
	int num;
	ReadInt(num);
	if (num < 0) {
		return;
	}
	// A pair takes at least 8 bytes, two string offsets of 4 each. ReadCount is not used because a
	// negative count means a null dictionary here, not an error.
	if (num > MAX_DICT_PAIRS || num > BytesLeft() / 8) {
		Error("kuRestoreGame: bad %s count %d", "dictionary pair", num);
	}
	dict->Clear();
	kuStr key;
	kuStr value;
	for (int i = 0; i < num; i++) {
		ReadString(key);
		ReadString(value);
		dict->Set(key.c_str(), value.c_str());
	}
}

void kuRestoreGame::ReadDecls() {
	kuStr name;
	for (int t = 0; t < declManager->GetNumDeclTypes(); t++) {
		const declType_t type = static_cast<declType_t>(t);
		for (;;) {
			// The empty string that ends a type's list is taken by this read, so the next type
			// starts at its first name.
			ReadString(name);
			if ((name.Length() == 0)) {
				break;
			}
			declManager->FindType(type, name.c_str(), true);
		}
	}
}

void kuRestoreGame::ReadMaterial(const kuMaterial*& material) {
	kuStr name;
	ReadString(name);
	material = (name.Length() == 0) ? nullptr : declManager->FindMaterial(name.c_str(), true);
}

void kuRestoreGame::ReadSkin(const kuDeclSkin*& skin) {
	kuStr name;
	ReadString(name);
	skin = (name.Length() == 0) ? nullptr : declManager->FindSkin(name.c_str(), true);
}

void kuRestoreGame::ReadParticle(const kuDeclParticle*& particle) {
	kuStr name;
	ReadString(name);
	particle = (name.Length() == 0)
	               ? nullptr
	               : static_cast<const kuDeclParticle*>(declManager->FindType(DECL_PARTICLE, name.c_str(), true));
}

void kuRestoreGame::ReadFX(const kuDeclFX*& fx) {
	kuStr name;
	ReadString(name);
	fx = (name.Length() == 0) ? nullptr
	                          : static_cast<const kuDeclFX*>(declManager->FindType(DECL_FX, name.c_str(), true));
}

void kuRestoreGame::ReadSoundShader(const kuSoundShader*& shader) {
	kuStr name;
	ReadString(name);
	shader = (name.Length() == 0) ? nullptr : declManager->FindSound(name.c_str(), true);
}

void kuRestoreGame::ReadModelDef(const kuDeclModelDef*& modelDef) {
	kuStr name;
	ReadString(name);
	modelDef = (name.Length() == 0)
	               ? nullptr
	               : static_cast<const kuDeclModelDef*>(declManager->FindType(DECL_MODELDEF, name.c_str(), false));
}

void kuRestoreGame::ReadModel(kuRenderModel*& model) {
	kuStr name;
	ReadString(name);
	model = (name.Length() == 0) ? nullptr : renderModelManager->FindModel(name.c_str());
}

void kuRestoreGame::ReadUserInterface(kuUserInterface*& ui) {
	kuStr name;
	ReadString(name);
	if ((name.Length() == 0)) {
		ui = nullptr;
		return;
	}
	bool unique;
	ReadBool(unique);
	ui = uiManager->FindGui(name.c_str(), true, unique, false);
	// Without the GUI its state block, of unrecorded length, cannot be skipped.
	if (ui == nullptr || !ui->ReadFromSaveGame(file)) {
		// Cleared before Error rather than after: the reference may lie inside one of the loaded
		// objects, which Error frees.
		ui = nullptr;
		Error("kuSaveGame::ReadUserInterface: ui failed to read properly\n");
	}
	ui->StateChanged(gameLocal.time, false);
}

void kuRestoreGame::ReadRenderEntity(renderEntity_s& renderEntity) {
	ReadModel(renderEntity.hModel);
	ReadInt(renderEntity.entityNumber);
	ReadInt(renderEntity.bodyNumber);
	ReadBounds(renderEntity.bounds);
	// These pointers belong to the run that saved and cannot be stored. An owner that needs them
	// has to set them again after reading.
	renderEntity.updateCallback = nullptr;
	renderEntity.callbackContext = nullptr;
	ReadInt(renderEntity.hideInViewId);
	ReadInt(renderEntity.hideShadowInViewId);
	ReadInt(renderEntity.hideShadowFromLightNumber);
	ReadInt(renderEntity.onlyInViewId);
	ReadVec3(renderEntity.origin);
	ReadMat3(renderEntity.axis);
	ReadMaterial(renderEntity.customMaterial);
	ReadMaterial(renderEntity.referenceMaterial);
	ReadSkin(renderEntity.customSkin);
	int index;
	ReadInt(index);
	// Relies on the sound world having been restored already. An index of 0 or less, or no sound
	// world, gives no emitter.
	renderEntity.soundEmitter = index > 0 && common->SW() != nullptr ? common->SW()->EmitterForIndex(index) : nullptr;
	for (int i = 0; i < MAX_ENTITY_SHADER_PARMS; i++) {
		ReadFloat(renderEntity.materialParms[i]);
	}
	for (int i = 0; i < MAX_RENDERENTITY_GUI; i++) {
		ReadUserInterface(renderEntity.guis[i]);
	}
	renderEntity.remoteView = nullptr;
	// The joint count is reset together with the matrices, so that no count is left behind for an
	// array that is gone.
	renderEntity.jointCount = 0;
	renderEntity.jointMats = nullptr;
	ReadFloat(renderEntity.modelDepthScale);
	ReadBool(renderEntity.noSelfShadowing);
	ReadBool(renderEntity.noShadowCasting);
	ReadBool(renderEntity.skipDynamicInteractions);
	ReadBool(renderEntity.weaponDepthRange);
	ReadInt(renderEntity.alwaysUpdate);
	ReadInt(renderEntity.timeGroupNumber);
	ReadInt(renderEntity.xraySkinIndex);
}

void kuRestoreGame::ReadRenderLight(renderLight_s& renderLight) {
	ReadMat3(renderLight.axis);
	ReadVec3(renderLight.origin);
	ReadInt(renderLight.hideInViewId);
	ReadInt(renderLight.onlyInViewId);
	ReadBool(renderLight.noShadowCasting);
	ReadBool(renderLight.noSpecularLighting);
	ReadBool(renderLight.isPointLight);
	ReadBool(renderLight.isParallel);
	ReadVec3(renderLight.pointRadius);
	ReadVec3(renderLight.pointCenter);
	ReadVec3(renderLight.projTarget);
	ReadVec3(renderLight.projRight);
	ReadVec3(renderLight.projUp);
	ReadVec3(renderLight.projStart);
	ReadVec3(renderLight.projEnd);
	renderLight.prelitShadowModel = nullptr;
	ReadInt(renderLight.lightNumber);
	ReadMaterial(renderLight.material);
	for (int i = 0; i < MAX_ENTITY_SHADER_PARMS; i++) {
		ReadFloat(renderLight.materialParms[i]);
	}
	int index;
	ReadInt(index);
	renderLight.soundEmitter = index > 0 && common->SW() != nullptr ? common->SW()->EmitterForIndex(index) : nullptr;
}

void kuRestoreGame::ReadRefSound(refSound_t& refSound) {
	int index;
	ReadInt(index);
	refSound.referenceSound = index > 0 && common->SW() != nullptr ? common->SW()->EmitterForIndex(index) : nullptr;
	ReadVec3(refSound.origin);
	ReadInt(refSound.listenerId);
	ReadSoundShader(refSound.shader);
	ReadFloat(refSound.diversity);
	ReadBool(refSound.waitfortrigger);
	ReadFloat(refSound.minDistance);
	ReadFloat(refSound.maxDistance);
	ReadFloat(refSound.volume);
	ReadFloat(refSound.shakes);
	ReadInt(refSound.soundShaderFlags);
	ReadInt(refSound.soundClass);
}

void kuRestoreGame::ReadRenderView(renderView_s& view) {
	ReadInt(view.viewId);
	for (int i = 0; i < 4; i++) {
		int reserved;
		ReadInt(reserved);
	}
	ReadFloat(view.fovX);
	ReadFloat(view.fovY);
	ReadVec3(view.viewOrigin);
	ReadMat3(view.viewAxis);
	ReadBool(view.closeZNear);
	ReadInt(view.times[0]);
	for (int i = 0; i < 12; i++) {
		ReadFloat(view.globalParms[i]);
	}
}

void kuRestoreGame::ReadUsercmd(usercmd_t& usercmd) {
	// The command's fields are filled through locals, as the readers take references to exact
	// types that the fields need not have.
	signed char c;
	ReadByte(usercmd.buttons);
	ReadSignedChar(c);
	usercmd.forwardMove = c;
	ReadSignedChar(c);
	usercmd.rightMove = c;
	short s;
	for (int i = 0; i < 3; i++) {
		ReadShort(s);
		usercmd.angles[i] = s;
	}
	ReadShort(s);
	usercmd.mouseX = s;
	ReadShort(s);
	usercmd.mouseY = s;
	ReadByte(usercmd.impulse);
	ReadByte(usercmd.impulseSequence);
}

void kuRestoreGame::ReadContactInfo(contactInfo_t& contactInfo) {
	// An enum cannot bind to the int reference ReadInt takes, so the value goes through a local
	// and a cast.
	int type;
	ReadInt(type);
	contactInfo.type = static_cast<contactType_t>(type);
	ReadVec3(contactInfo.point);
	ReadVec3(contactInfo.normal);
	ReadFloat(contactInfo.dist);
	ReadInt(contactInfo.contents);
	ReadMaterial(contactInfo.material);
	ReadInt(contactInfo.modelFeature);
	ReadInt(contactInfo.trmFeature);
	ReadInt(contactInfo.entityNum);
	ReadInt(contactInfo.clipModelId);
}

void kuRestoreGame::ReadTrace(trace_s& trace) {
	ReadFloat(trace.fraction);
	ReadVec3(trace.endPos);
	ReadMat3(trace.endAxis);
	ReadContactInfo(trace.contact);
}

// Reads the fixed-size block first and checks the counts at the end. That order works because the
// loops run over the full arrays and never use the counts just read.
void kuRestoreGame::ReadTraceModel(kuTraceModel& trace) {
	int value;
	ReadInt(value);
	trace.type = static_cast<trmShape_t>(value);
	ReadInt(trace.numVerts);
	for (int i = 0; i < MAX_TRM_VERTICES; i++) {
		ReadVec3(trace.verts[i]);
	}
	ReadInt(trace.numEdges);
	for (int i = 0; i < MAX_TRM_EDGES + 1; i++) {
		ReadInt(trace.edges[i].v[0]);
		ReadInt(trace.edges[i].v[1]);
		ReadVec3(trace.edges[i].normal);
	}
	ReadInt(trace.numPolys);
	for (int i = 0; i < MAX_TRM_POLYGONS; i++) {
		trmPolygon_t& poly = trace.polys[i];
		ReadVec3(poly.normal);
		ReadFloat(poly.dist);
		ReadBounds(poly.bounds);
		ReadInt(poly.numEdges);
		for (int j = 0; j < MAX_TRM_POLYGON_EDGES; j++) {
			ReadInt(poly.edges[j]);
		}
	}
	ReadVec3(trace.offset);
	ReadBounds(trace.bounds);
	ReadBool(trace.isConvex);
	unsigned char padding[3];
	Read(padding, 3);
	// the counts index fixed arrays: refuse ones that do not fit
	if (trace.numVerts < 0 || trace.numVerts > MAX_TRM_VERTICES || trace.numEdges < 0 ||
	    trace.numEdges > MAX_TRM_EDGES || trace.numPolys < 0 || trace.numPolys > MAX_TRM_POLYGONS) {
		Error("kuRestoreGame::ReadTraceModel: bad counts");
	}
	// Every polygon slot is checked, also those past numPolys, since all of them were filled from
	// the file.
	for (int i = 0; i < MAX_TRM_POLYGONS; i++) {
		if (trace.polys[i].numEdges < 0 || trace.polys[i].numEdges > MAX_TRM_POLYGON_EDGES) {
			Error("kuRestoreGame::ReadTraceModel: bad counts");
		}
	}
}

void kuRestoreGame::ReadClipModel(kuClipModel*& clipModel) {
	bool restoreClipModel;
	ReadBool(restoreClipModel);
	if (!restoreClipModel) {
		clipModel = nullptr;
		return;
	}
	// given to its owner only once read: a failed read deletes the load's objects, the owner among them
	kuClipModel* model = new kuClipModel();
	try {
		model->Restore(this);
	} catch (...) {
		// The model is not in the object list, so Error does not free it; nobody else holds it yet
		// and it must be deleted here. All exceptions are caught, then passed on unchanged.
		delete model;
		throw;
	}
	clipModel = model;
}

void kuRestoreGame::ReadSoundCommands() {
	kuSoundWorld* world = common->SW();
	if (world == nullptr) {
		return;
	}
	// Sounds still playing are stopped before the saved state is read into the world.
	world->StopAllSounds();
	if (file == nullptr || !world->ReadFromSaveGame(file)) {
		Error("kuRestoreGame::ReadSoundCommands: the sound world failed to read");
	}
}
