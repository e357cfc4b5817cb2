// The particle cache: a parsed declaration with its sampled bounds, one file
// a declaration. Integers, the magic, the checksum and the four argument
// arrays are big-endian; single floats, vectors and string lengths little-endian.

#include <cstring>
#include <memory>
#include <string>

#include "framework/Common.h"
#include "framework/decls/DeclParticle.h"
#include "framework/decls/DeclTable.h"
#include "framework/files/FileSystem.h"
#include "renderer/materials/Material.h"

namespace {

const uint32_t BPRT_MAGIC = 0x42505265;  // "BPRe"

// Built from shifts rather than a memory copy, so the bytes come out the same on any host:
// 0x42505265 is stored as 42 50 52 65. Signed fields pass through a cast to uint32_t, and BigInt
// casts them back.
void WriteBig32(kuFile* f, uint32_t v) {
	const byte b[4] = {(byte)(v >> 24), (byte)(v >> 16), (byte)(v >> 8), (byte)v};
	f->Write(b, 4);
}

// Copies bit patterns, so a value returns exactly as it was. No count is stored: BigFloats must be
// called with the same n.
void WriteBigFloats(kuFile* f, const float* values, int n) {
	for (int i = 0; i < n; i++) {
		uint32_t bits;
		memcpy(&bits, &values[i], 4);
		WriteBig32(f, bits);
	}
}

// A missing declaration is stored as the empty name, which the load turns back into a null
// pointer.
void WriteName(kuFile* f, const kuDecl* decl) {
	f->WriteString(decl != nullptr && decl->GetName() != nullptr ? decl->GetName() : "");
}

// Field order is shared with ReadParm. The table goes in by name, since its pointer means nothing
// to a later run.
void WriteParm(kuFile* f, const kuParticleParm& parm) {
	WriteName(f, parm.table);
	f->WriteFloat(parm.from);
	f->WriteFloat(parm.to);
}

// Every read is checked: a field the file cannot back fails the whole load.
class kuCacheReader {
public:
	explicit kuCacheReader(kuFile* f) : f(f) {}

	// The failure sticks: once ok is false the file is not touched again and every later read
	// returns false. That lets ReadStage read a whole run of fields and test Ok() once at the end.
	bool Bytes(void* out, int n) { return ok = ok && f->Read(out, n) == n; }
	bool Big32(uint32_t& v) {
		byte b[4];
		if (!Bytes(b, 4)) {
			return false;
		}
		v = ((uint32_t)b[0] << 24) | ((uint32_t)b[1] << 16) | ((uint32_t)b[2] << 8) | b[3];
		return true;
	}
	bool BigInt(int& v) {
		uint32_t u;
		if (!Big32(u)) {
			return false;
		}
		v = (int)u;
		return true;
	}
	bool BigFloats(float* values, int n) {
		for (int i = 0; i < n; i++) {
			uint32_t bits;
			if (!Big32(bits)) {
				return false;
			}
			memcpy(&values[i], &bits, 4);
		}
		return true;
	}
	bool Float(float& v) { return ok = ok && f->ReadFloat(v) == 4; }
	bool Vec3(kuVec3& v) { return Float(v.x) && Float(v.y) && Float(v.z); }
	bool Vec4(kuVec4& v) { return Float(v.x) && Float(v.y) && Float(v.z) && Float(v.w); }
	bool Bool(bool& v) {
		byte b;
		if (!Bytes(&b, 1)) {
			return false;
		}
		v = b != 0;
		return true;
	}
	// A length the rest of the file cannot hold is a damaged file; a negative one is the empty name.
	bool String(std::string& s) {
		s.clear();
		byte b[4];
		if (!Bytes(b, 4)) {
			return false;
		}
		// Assembled low byte first, so 05 00 00 00 is a length of 5.
		const int len = (int)((uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24));
		if (len <= 0) {
			return true;
		}
		// Tested before the resize, so a damaged length cannot ask for a huge allocation. Clearing
		// ok here also stops the reads that follow.
		if (len > Remaining() || len > kuFile::MAX_STRING_LENGTH) {
			return ok = false;
		}
		s.resize(len);
		return Bytes(&s[0], len);
	}
	int Remaining() const { return f->Length() - f->Tell(); }
	bool Ok() const { return ok; }

private:
	kuFile* f;
	bool ok = true;
};

// All three fields are read before the table is looked up, so a truncated file causes no lookup.
// An empty name leaves the table null, and the parameter then runs from .. to.
bool ReadParm(kuCacheReader& in, kuParticleParm& parm) {
	std::string name;
	if (!in.String(name) || !in.Float(parm.from) || !in.Float(parm.to)) {
		return false;
	}
	parm.table = nullptr;
	if (!name.empty()) {
		parm.table = static_cast<const kuDeclTable*>(declManager->FindType(DECL_TABLE, name.c_str(), false));
	}
	return true;
}

// The trailer, and a stage without names.
const int TRAILER_SIZE = 28;
// Five empty names at 4 bytes of length each, four flag bytes and 64 fields of 4 bytes: 20 + 4 +
// 256 = 280. A field added to or removed from the stage layout must change this number too.
const int MIN_STAGE_SIZE = 280;

}  // namespace

// Magic, checksum and stage count, then the stages, then the trailer. Fields carry no tags or
// sizes, so the order here and in ReadStage must stay identical; a change to one alone shifts
// everything after it.
void kuDeclParticle::WriteBinary(kuFile* f, uint32_t checksum) const {
	if (f == nullptr) {
		return;
	}
	WriteBig32(f, BPRT_MAGIC);
	WriteBig32(f, checksum);
	WriteBig32(f, (uint32_t)stages.Num());
	for (int i = 0; i < stages.Num(); i++) {
		const kuParticleStage* s = stages[i];
		WriteName(f, s->material);
		WriteBig32(f, (uint32_t)s->count);
		f->WriteFloat(s->cycles);
		WriteBig32(f, (uint32_t)s->cycleMs);
		f->WriteFloat(s->bunching);
		f->WriteFloat(s->time);
		f->WriteFloat(s->timeOffset);
		f->WriteFloat(s->deadTime);
		WriteBig32(f, (uint32_t)s->distribution);
		WriteBigFloats(f, s->distributionArgs, 4);
		WriteBig32(f, (uint32_t)s->direction);
		WriteBigFloats(f, s->directionArgs, 4);
		WriteParm(f, s->speed);
		f->WriteFloat(s->gravity);
		f->WriteUnsignedChar(s->gravityWorld ? 1 : 0);
		f->WriteUnsignedChar(s->randomDistribution ? 1 : 0);
		f->WriteUnsignedChar(s->entityColor ? 1 : 0);
		WriteBig32(f, (uint32_t)s->customPathType);
		WriteBigFloats(f, s->customPathArgs, 8);
		f->WriteVec3(s->offset);
		WriteBig32(f, (uint32_t)s->animationFrames);
		f->WriteFloat(s->animationRate);
		f->WriteFloat(s->angle);
		WriteParm(f, s->rotation);
		WriteBig32(f, (uint32_t)s->orientation);
		WriteBigFloats(f, s->orientationArgs, 4);
		WriteParm(f, s->size);
		WriteParm(f, s->aspect);
		f->WriteVec4(s->color);
		f->WriteVec4(s->fadeColor);
		f->WriteFloat(s->fadeIn);
		f->WriteFloat(s->fadeOut);
		f->WriteFloat(s->fadeIndex);
		f->WriteUnsignedChar(s->hidden ? 1 : 0);
		f->WriteFloat(s->boundsExpansion);
		f->WriteVec3(s->bounds[0]);
		f->WriteVec3(s->bounds[1]);
	}
	f->WriteVec3(bounds[0]);
	f->WriteVec3(bounds[1]);
	f->WriteFloat(depthHack);
}

// Uses a reader of its own on the same file, so it continues at the current position, but the
// caller's reader does not see a failure here. The return value is the only sign of it.
bool kuDeclParticle::ReadStage(kuFile* f, kuParticleStage* s) {
	kuCacheReader in(f);
	std::string materialName;
	in.String(materialName);
	in.BigInt(s->count);
	in.Float(s->cycles);
	in.BigInt(s->cycleMs);
	in.Float(s->bunching);
	in.Float(s->time);
	in.Float(s->timeOffset);
	in.Float(s->deadTime);
	in.BigInt(s->distribution);
	in.BigFloats(s->distributionArgs, 4);
	in.BigInt(s->direction);
	in.BigFloats(s->directionArgs, 4);
	ReadParm(in, s->speed);
	in.Float(s->gravity);
	in.Bool(s->gravityWorld);
	in.Bool(s->randomDistribution);
	in.Bool(s->entityColor);
	in.BigInt(s->customPathType);
	in.BigFloats(s->customPathArgs, 8);
	in.Vec3(s->offset);
	in.BigInt(s->animationFrames);
	in.Float(s->animationRate);
	in.Float(s->angle);
	ReadParm(in, s->rotation);
	in.BigInt(s->orientation);
	in.BigFloats(s->orientationArgs, 4);
	ReadParm(in, s->size);
	ReadParm(in, s->aspect);
	in.Vec4(s->color);
	in.Vec4(s->fadeColor);
	in.Float(s->fadeIn);
	in.Float(s->fadeOut);
	in.Float(s->fadeIndex);
	in.Bool(s->hidden);
	in.Float(s->boundsExpansion);
	in.Vec3(s->bounds[0]);
	in.Vec3(s->bounds[1]);
	// The single check for all the reads above. On failure the stage is left partly filled, and
	// the caller has to discard it.
	if (!in.Ok()) {
		return false;
	}
	// Looked up only once the whole stage has been read, so a damaged stage asks for no material.
	s->material = materialName.empty() ? nullptr : declManager->FindMaterial(materialName.c_str());
	return true;
}

// Header checks come first and return without touching the declaration. From FreeData on, the old
// stages are given up, and any failure ends in another FreeData.
bool kuDeclParticle::LoadBinary(kuFile* f, uint32_t checksum) {
	if (f == nullptr) {
		return false;
	}
	kuCacheReader in(f);
	uint32_t magic = 0;
	uint32_t storedChecksum = 0;
	if (!in.Big32(magic) || magic != BPRT_MAGIC || !in.Big32(storedChecksum)) {
		return false;
	}
	// In production mode a checksum that differs from the text's is accepted.
	if (storedChecksum != checksum && !fileSystem->InProductionMode()) {
		return false;
	}
	// The count is bounded before anything is allocated: two stages need at least 2 * 280 + 28 =
	// 588 bytes after the count.
	int numStages = 0;
	// no text parse makes more stages, and each needs its bytes
	if (!in.BigInt(numStages) || numStages < 0 || numStages > MAX_PARTICLE_STAGES ||
	    (int64_t)numStages * MIN_STAGE_SIZE + TRAILER_SIZE > in.Remaining()) {
		return false;
	}
	FreeData();
	for (int i = 0; i < numStages; i++) {
		std::unique_ptr<kuParticleStage> owned(new kuParticleStage);
		kuParticleStage* stage = owned.get();
		stages.Append(stage);  // owned by the list only once it holds it
		owned.release();
		// The list already holds this stage, so the FreeData on failure covers the half-read one
		// as well.
		if (!ReadStage(f, stage)) {
			FreeData();
			return false;
		}
	}
	// Read into locals and copied to the members only after the end-of-file check has passed.
	kuBounds readBounds;
	float readDepthHack = 0.0f;
	// the trailer ends the file: anything after it means the file is not what was written
	if (!in.Vec3(readBounds[0]) || !in.Vec3(readBounds[1]) || !in.Float(readDepthHack) || in.Remaining() != 0) {
		FreeData();
		return false;
	}
	bounds = readBounds;
	depthHack = readDepthHack;
	return true;
}
