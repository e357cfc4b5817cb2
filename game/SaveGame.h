#ifndef GAME_SAVEGAME_H
#define GAME_SAVEGAME_H

// The two files of a save game: the state file, untagged big-endian values in
// the order the Save functions write them, and the string file, every distinct
// text once as a length-prefixed string. Writer and reader are exact mirrors:
// nothing in the state file names or frames a value.

#include "kulib/Lib.h"
#include "kulib/Str.h"
#include "kulib/containers/HashIndex.h"
#include "kulib/containers/List.h"

class kuAngles;
class kuBounds;
class kuClass;
class kuClipModel;
class kuDeclFX;
class kuDeclModelDef;
class kuDeclParticle;
class kuDeclSkin;
class kuDict;
class kuEntity;
class kuFile;
class kuMat3;
class kuMaterial;
class kuRenderModel;
class kuSoundShader;
class kuTraceModel;
class kuTypeInfo;
class kuUserInterface;
class kuVec2;
class kuVec3;
class kuVec4;
class kuVec6;
class kuWinding;
struct contactInfo_t;
struct refSound_t;
struct renderEntity_s;
struct renderLight_s;
struct renderView_s;
struct trace_s;
struct usercmd_t;
typedef int jointHandle_t;

const int SAVEGAME_VERSION = 1400;

// The sizes of the engine core's memory files for saving.
const int SAVEGAME_MAX_STATE_BYTES = 4 * 1024 * 1024;
const int SAVEGAME_MAX_STRING_BYTES = 800 * 1024;

class kuSaveGame {
public:
	kuSaveGame(kuFile* savefile, kuFile* stringTableFile, int saveVersion);
	// Closes a writer that was never closed; a failure then is only reported.
	~kuSaveGame();
	kuSaveGame(const kuSaveGame&) = delete;
	kuSaveGame& operator=(const kuSaveGame&) = delete;

	// Writes the sound world's block, the trace models, every object's state and
	// the string file. A file write that failed or a file past its limit raises a
	// game error: the save is abandoned, never reported as made.
	void Close();

	void AddObject(const kuClass* obj);
	void WriteObjectList();
	void WriteDecls();
	void CallSave_r(const kuTypeInfo* cls, const kuClass* obj);

	void Write(const void* buffer, int len);
	void WriteInt(const int value);
	void WriteJoint(const jointHandle_t value);
	void WriteShort(const short value);
	void WriteByte(const unsigned char value);
	void WriteSignedChar(const signed char value);
	void WriteFloat(const float value);
	void WriteBool(const bool value);
	void WriteString(const char* string);
	void WriteVec2(const kuVec2& vec);
	void WriteVec3(const kuVec3& vec);
	void WriteVec4(const kuVec4& vec);
	void WriteVec6(const kuVec6& vec);
	void WriteWinding(const kuWinding& winding);
	void WriteBounds(const kuBounds& bounds);
	void WriteMat3(const kuMat3& mat);
	void WriteAngles(const kuAngles& angles);
	void WriteObject(const kuClass* obj);
	void WriteStaticObject(const kuClass& obj);
	void WriteDict(const kuDict* dict);
	void WriteMaterial(const kuMaterial* material);
	void WriteSkin(const kuDeclSkin* skin);
	void WriteParticle(const kuDeclParticle* particle);
	void WriteFX(const kuDeclFX* fx);
	void WriteSoundShader(const kuSoundShader* shader);
	void WriteModelDef(const kuDeclModelDef* modelDef);
	void WriteModel(const kuRenderModel* model);
	void WriteUserInterface(const kuUserInterface* ui, bool unique);
	void WriteRenderEntity(const renderEntity_s& renderEntity);
	void WriteRenderLight(const renderLight_s& renderLight);
	void WriteRefSound(const refSound_t& refSound);
	void WriteRenderView(const renderView_s& view);
	void WriteUsercmd(const usercmd_t& usercmd);
	void WriteContactInfo(const contactInfo_t& contactInfo);
	void WriteTrace(const trace_s& trace);
	void WriteTraceModel(const kuTraceModel& trace);
	void WriteClipModel(const kuClipModel* clipModel);
	void WriteSoundCommands();

	int GetBuildNumber() const { return version; }
	kuFile* GetFile() { return file; }

private:
	struct stringTableEntry_t {
		kuStr text;
		int offset;
	};

	kuFile* file;
	kuFile* stringFile;
	kuList<const kuClass*> objects;
	int version;
	kuHashIndex stringHash;
	kuList<stringTableEntry_t> stringTable;
	int curStringTableOffset;
	bool writeFailed;  // a file write wrote fewer bytes than asked
	// Object to list index: the reference look-up stays linear in the objects.
	kuHashIndex objectHash;

	void Put(const void* buffer, int len);
	void PutBE32(uint32_t value);
	int FindObject(const kuClass* obj) const;
	void FreeTables();
};

class kuRestoreGame {
public:
	kuRestoreGame(kuFile* savefile, kuFile* stringTableFile, int saveVersion);
	// Frees the list only: the objects belong to the game.
	~kuRestoreGame();
	kuRestoreGame(const kuRestoreGame&) = delete;
	kuRestoreGame& operator=(const kuRestoreGame&) = delete;

	void ReadDecls();
	void CreateObjects();
	// The objects CreateObjects made, from 1; 0 stands for null.
	int NumObjects() const { return objects.Num(); }
	kuClass* ObjectAt(int index) const { return objects[index]; }
	void RestoreObjects();
	void DeleteObjects();
	// Deletes the objects of a load that failed, with their links to one another dropped first.
	void AbandonObjects();
	// Deletes the objects of the load, then raises the game error.
	[[noreturn]] void Error(const char* fmt, ...) KU_PRINTF(2, 3);
	void CallRestore_r(const kuTypeInfo* cls, kuClass* obj);

	void Read(void* buffer, int len);
	void ReadInt(int& value);
	void ReadJoint(jointHandle_t& value);
	void ReadShort(short& value);
	void ReadByte(unsigned char& value);
	void ReadSignedChar(signed char& value);
	void ReadFloat(float& value);
	void ReadBool(bool& value);
	void ReadString(kuStr& string);
	void ReadVec2(kuVec2& vec);
	void ReadVec3(kuVec3& vec);
	void ReadVec4(kuVec4& vec);
	void ReadVec6(kuVec6& vec);
	void ReadWinding(kuWinding& winding);
	void ReadBounds(kuBounds& bounds);
	void ReadMat3(kuMat3& mat);
	void ReadAngles(kuAngles& angles);
	void ReadObject(kuClass*& obj);
	// An object reference that must be an entity or none; anything else is a damaged save, refused with
	// "<what> is a '<class>', not an entity".
	kuEntity* ReadEntity(const char* what);
	void ReadStaticObject(kuClass& obj);
	void ReadDict(kuDict* dict);
	void ReadMaterial(const kuMaterial*& material);
	void ReadSkin(const kuDeclSkin*& skin);
	void ReadParticle(const kuDeclParticle*& particle);
	void ReadFX(const kuDeclFX*& fx);
	void ReadSoundShader(const kuSoundShader*& shader);
	void ReadModelDef(const kuDeclModelDef*& modelDef);
	void ReadModel(kuRenderModel*& model);
	void ReadUserInterface(kuUserInterface*& ui);
	void ReadRenderEntity(renderEntity_s& renderEntity);
	void ReadRenderLight(renderLight_s& renderLight);
	void ReadRefSound(refSound_t& refSound);
	void ReadRenderView(renderView_s& view);
	void ReadUsercmd(usercmd_t& usercmd);
	void ReadContactInfo(contactInfo_t& contactInfo);
	void ReadTrace(trace_s& trace);
	void ReadTraceModel(kuTraceModel& trace);
	void ReadClipModel(kuClipModel*& clipModel);
	void ReadSoundCommands();

	// A count read from the state file, refused (through Error) when negative,
	// above max, or when count * minBytes is more than the state file can still hold.
	int ReadCount(int max, int minBytes, const char* what);

	int GetBuildNumber() const { return version; }
	kuFile* GetFile() { return file; }

private:
	kuFile* file;
	kuFile* stringFile;
	kuList<kuClass*> objects;
	int version;

	void CheckBindTeams();
	void Get(void* buffer, int len);
	uint32_t GetBE32();
	int BytesLeft() const;
};

#endif
