/*
 * Loads a sound sample into memory, gives it an OpenAL buffer and keeps the big-endian
 * "generated/" cache of such samples. LoadResource drives it: the cache is tried first, then the
 * source wave, then a built-in tone, and CreateOpenALBuffer decodes ADPCM and uploads the result.
 * Loaders check what they read and drop the sample's earlier data before filling it. The memory
 * copy outlives the upload, so DropOpenALBuffer and RemakeOpenALBuffer can renew the hardware
 * buffer without touching the disk. An alBuffer of 0 means there is none.
 */
#include "sound/OpenAL/SoundSample_OpenAL.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <cmath>
#include <cstring>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/files/FileSystem.h"
#include "kulib/Heap.h"
#include "sound/SoundSystemLocal.h"
#include "sys/Sys.h"

namespace {

const memTag_t TAG_AUDIO = (memTag_t)33;
const int MAX_SAMPLE_PATH = 255;

// Step multipliers in 1/256 units, indexed by the raw 4-bit code, so entries 8 to 15 serve the
// negative codes. Code 0 shrinks the step to 230/256, about 0.9, while code 8 (meaning -8) triples
// it with 768/256.
const int adaptationTable[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};

// Prints a pending OpenAL error with where it was found; true when there was one.
bool CheckALError(const char* file, int line) {
	// alGetError also clears the error it returns, so a call placed before an operation discards
	// stale errors and the call after it reports on that operation alone.
	const ALenum error = alGetError();
	if (error == AL_NO_ERROR) {
		return false;
	}
	const char* text = alGetString(error);
	common->Printf("OpenAL Error: %s (0x%x), @ %s %d\n", text != nullptr ? text : "?", (unsigned)error, file, line);
	return true;
}
#define CHECK_AL_ERROR() CheckALError(__FILE__, __LINE__)

void* AllocData(int size) {
	// A zero-length buffer carries a null data pointer; code that reads or writes the data tests
	// the size first.
	if (size <= 0) {
		return nullptr;
	}
	void* block = Mem_Alloc16((uint64_t)size, TAG_AUDIO);
	if (block == nullptr) {
		Mem_OutOfMemory("sound sample data", (uint64_t)size);
	}
	return block;
}

// Shifts give the same byte order on every machine: 0x12345678 is stored as 12 34 56 78.
void PutBE32(uint8_t* p, uint32_t v) {
	p[0] = (uint8_t)(v >> 24);
	p[1] = (uint8_t)(v >> 16);
	p[2] = (uint8_t)(v >> 8);
	p[3] = (uint8_t)v;
}

void WriteBE32(kuFile* file, uint32_t v) {
	uint8_t b[4];
	PutBE32(b, v);
	file->Write(b, 4);
}

// Reads big-endian fields from a cache file and remembers whether any came up short.
class kuCacheReader {
public:
	explicit kuCacheReader(kuFile* f) : file(f), remaining(f->Length()) {}
	bool Bytes(void* dest, int count) {
		// The count is tested against what is left before reading, so a damaged size cannot run
		// past the file. A failure stays in ok, which lets callers read several fields and test
		// once.
		if (count < 0 || count > remaining || file->Read(dest, count) != count) {
			ok = false;
			return false;
		}
		remaining -= count;
		return true;
	}
	uint32_t U32() {
		// Zeroed so that a refused read yields 0 instead of stray stack bytes; ok tells that 0
		// from a real one.
		uint8_t b[4] = {};
		Bytes(b, 4);
		return (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3];
	}
	int32_t I32() { return (int32_t)U32(); }
	// Accounts for bytes that other code read straight from the file, which would otherwise leave
	// remaining too high.
	void Skip(int count) { remaining -= count; }
	kuFile* file;
	int remaining;
	bool ok = true;
};

// Closes a file read through the file system however the reader leaves.
class kuScopedFile {
public:
	explicit kuScopedFile(kuFile* f) : file(f) {}
	~kuScopedFile() {
		if (file != nullptr) {
			fileSystem->CloseFile(file);
		}
	}
	kuScopedFile(const kuScopedFile&) = delete;
	kuScopedFile& operator=(const kuScopedFile&) = delete;
	kuFile* file;
};

// ".." anywhere, an absolute start or a drive letter would write outside "generated/".
bool IsSafeCachePath(const char* path) {
	return path[0] != '/' && path[0] != '\\' && strstr(path, "..") == nullptr && strchr(path, ':') == nullptr;
}

}  // namespace

kuSoundSample_OpenAL::kuSoundSample_OpenAL() {
	buffers.SetGranularity(16);
	amplitude.SetGranularity(16);
}

kuSoundSample_OpenAL::~kuSoundSample_OpenAL() {
	FreeData();
}

// Leaves alBuffer alone, because FreeData still needs the name to delete the buffer after this
// call. The zeroed format makes LengthInMsec return 0.
void kuSoundSample_OpenAL::ClearFields() {
	loaded = false;
	timestamp = -1;
	dataSize = 0;
	playStart = 0;
	playLength = 0;
	memset(&format, 0, sizeof(format));
}

void kuSoundSample_OpenAL::FreeData() {
	if (buffers.Num() > 0) {
		// Voices must let go first: OpenAL refuses to delete a buffer that is still attached to a
		// source.
		soundSystemLocal.StopVoicesWithSample(this);
		for (int i = 0; i < buffers.Num(); i++) {
			Mem_Free16(buffers[i].data);
		}
		buffers.Clear();
	}
	amplitude.Clear();
	ClearFields();
	if (alBuffer != 0 && alIsBuffer(alBuffer)) {
		CHECK_AL_ERROR();
		alDeleteBuffers(1, &alBuffer);
		if (CHECK_AL_ERROR()) {
			common->Warning("kuSoundSample_OpenAL::FreeData: error unloading data from OpenAL hardware buffer");
		} else {
			// Cleared only after a successful delete; on failure the name is kept.
			alBuffer = 0;
		}
	}
}

// ---- loading

void kuSoundSample_OpenAL::LoadResource() {
	FreeData();
	if (name.Icmpn("_default", 8) == 0 || s_noSound.GetBool()) {
		MakeDefault();
		return;
	}
	const bool useCompression = s_useCompression.GetBool();
	kuStr languagePath = name;
	// Voice lines are looked up in the current language first, then under the plain name. With
	// sys_lang "french", "sound/vo/a" is tried as "sound/vo/french/a" and then as "sound/vo/a".
	const bool voiceOver = languagePath.Find("/vo/") >= 0;
	if (voiceOver) {
		languagePath.Replace("/vo/", va("/vo/%s/", cvarSystem->GetCVarString("sys_lang")));
	}
	const kuStr* passes[2] = {&languagePath, &name};
	const int numPasses = voiceOver ? 2 : 1;
	bool isLoaded = false;
	kuStr sourcePath;
	for (int pass = 0; pass < numPasses && !isLoaded; pass++) {
		const kuStr& p = *passes[pass];
		const kuStr cachePath = kuStr("generated/") + p + ".kuwav";
		sourcePath = p + (useCompression ? ".msadpcm" : ".wav");
		// A cache file that loads wins over the source, with no comparison of timestamps. With
		// compression on, the order is .kuwav, .msadpcm, .wav for each path.
		isLoaded = LoadGeneratedSample(cachePath) || LoadWav(sourcePath);
		if (!isLoaded && useCompression) {
			sourcePath.SetFileExtension(".wav");
			isLoaded = LoadWav(sourcePath);
		}
	}
	if (!isLoaded) {
		MakeDefault();
		return;
	}
	// When resources are being built, the cache is written for the plain name and, for voice
	// lines, for each language but English, not just for the one loaded here.
	if (cvarSystem->GetCVarBool("fs_buildresources")) {
		fileSystem->AddSamplePreload(name.c_str());
		WriteAllSamples(name);
		if (sourcePath.Find("/vo/") >= 0) {
			for (int i = 0; i < Sys_NumLangs(); i++) {
				if (kuStr::Icmp(Sys_Lang(i), "english") == 0) {
					continue;
				}
				kuStr languageName = name;
				languageName.Replace("/vo/", va("/vo/%s/", Sys_Lang(i)));
				WriteAllSamples(languageName);
			}
		}
	}
	// Comes last, since it may replace ADPCM blocks with decoded frames or the whole sample with
	// the tone.
	CreateOpenALBuffer();
}

// False means one of two things: the file could not be opened and the sample is untouched, or it
// was refused and the sample now holds the tone. LoadResource goes on to the next candidate in
// both cases.
bool kuSoundSample_OpenAL::LoadWav(const kuStr& path) {
	if (path.Length() > MAX_SAMPLE_PATH) {
		return false;
	}
	kuWaveFile wave;
	if (!wave.Open(path.c_str())) {
		return false;
	}
	// whatever an earlier try left (the tone of a refused file) gives way
	FreeData();
	// The loudness track sits beside the wave under the same name with an "amp" extension. It is
	// optional, so the result of LoadAmplitude is ignored.
	kuStr ampPath = path;
	ampPath.SetFileExtension("amp");
	LoadAmplitude(ampPath);

	const char* error = wave.ReadWaveFormat(format);
	// Plain and extensible PCM must be 16-bit because GetOpenALBufferFormat offers no other width.
	if (error == nullptr &&
	    (format.formatTag == kuWaveFile::FORMAT_PCM || kuWaveFile::IsExtensible(format.formatTag)) &&
	    format.bitsPerSample != 16) {
		error = "Not a 16 bit PCM wav file";
	}
	if (error == nullptr) {
		error = kuWaveFile::CheckSampleFormat(format);
	}
	if (error != nullptr) {
		common->Warning("LoadWav( %s ) : %s", path.c_str(), error);
		MakeDefault();
		return false;
	}

	timestamp = wave.GetFile()->Timestamp();
	uint32_t size = wave.SeekToChunk(kuWaveChunkId("data"));
	kuFile* file = wave.GetFile();
	if (format.formatTag == kuWaveFile::FORMAT_XMA2) {
		const uint32_t blocks = format.extra.xma2.blockCount;
		const uint32_t bytesPerBlock = format.extra.xma2.bytesPerBlock;
		// Tested before the size check below, where blocks - 1 would wrap around for zero.
		if (blocks == 0) {
			common->Warning("LoadWav( %s ) : %s", path.c_str(), "No data blocks in file");
			MakeDefault();
			return false;
		}
		// the last block takes the rest, so the others must leave it at least one byte
		if ((uint64_t)(blocks - 1) * bytesPerBlock >= size) {
			common->Warning("LoadWav( %s ) : %s", path.c_str(), "Data chunk too small for its blocks");
			MakeDefault();
			return false;
		}
		dataSize = (int32_t)size;
		for (uint32_t i = 0; i < blocks; i++) {
			sampleBuffer& b = buffers.Alloc();
			// Every block but the last has the nominal size. With 3 blocks of 2048 bytes in a
			// 5000-byte chunk, the last gets 5000 - 4096 = 904.
			b.bufferSize = (int32_t)(i + 1 < blocks ? bytesPerBlock : size - (blocks - 1) * bytesPerBlock);
			b.data = AllocData(b.bufferSize);
			file->Read(b.data, b.bufferSize);
		}
		const uint32_t seekSize = wave.SeekToChunk(kuWaveChunkId("seek"));
		// The table holds one 4-byte big-endian entry per block. It is read after the data because
		// seeking to it moves the file position away from the data chunk.
		if (seekSize != 4 * blocks) {
			common->Warning("LoadWav( %s ) : %s", path.c_str(), "Wrong number of entries in seek table");
			MakeDefault();
			return false;
		}
		for (uint32_t i = 0; i < blocks; i++) {
			uint8_t v[4] = {};
			file->Read(v, 4);
			// Entries are running totals, not per-block counts, which is why the last one below
			// stands for the length of the whole sample.
			buffers[(int)i].numSamples =
			    (int32_t)((uint32_t)v[0] << 24 | (uint32_t)v[1] << 16 | (uint32_t)v[2] << 8 | v[3]);
		}
		playStart = (int32_t)format.extra.xma2.loopBegin;
		playLength = (int32_t)format.extra.xma2.loopLength;
		const int64_t loopEnd = (int64_t)playStart + playLength;
		// The loop may not reach past the data: with a last total of 3000, a start of 0 and a
		// length of 3500, playLength becomes 3000.
		if (buffers[buffers.Num() - 1].numSamples < loopEnd) {
			playLength = buffers[buffers.Num() - 1].numSamples - playStart;
		} else {
			// Otherwise cut at the loop end. For totals 1000, 2000, 3000 and a loop end of 1500,
			// the second block is the first to pass it: its total becomes 1500 and the third block
			// is freed.
			for (int i = 0; i < buffers.Num(); i++) {
				if (buffers[i].numSamples > loopEnd) {
					buffers[i].numSamples = (int32_t)loopEnd;
					for (int j = buffers.Num() - 1; j > i; j--) {
						Mem_Free16(buffers[j].data);
					}
					buffers.SetNum(i + 1);
					break;
				}
			}
		}
	} else {
		// only whole frames (PCM) or whole blocks (ADPCM) play
		const uint32_t wholeBlocks = size / format.blockSize;
		// For mono ADPCM with 1024-byte blocks of 2036 samples, 5000 bytes hold 4 whole blocks, so
		// 8144 frames play; the decoder drops the tail. For stereo PCM with 4-byte frames, 4003
		// bytes are trimmed to 4000, which is 1000 frames.
		if (format.formatTag == kuWaveFile::FORMAT_ADPCM) {
			playLength = (int32_t)(wholeBlocks * format.extra.adpcm.samplesPerBlock);
		} else {
			size = wholeBlocks * format.blockSize;
			playLength = (int32_t)wholeBlocks;
		}
		playStart = 0;
		dataSize = (int32_t)size;
		sampleBuffer& b = buffers.Alloc();
		b.bufferSize = (int32_t)size;
		b.numSamples = playLength;
		b.data = AllocData(b.bufferSize);
		if (size > 0) {
			file->Read(b.data, (int)size);
		}
	}
	wave.Close();
	// The first two bytes of the sub-format hold the ordinary tag, low byte first. Without this
	// step CreateOpenALBuffer would swap in the tone and LoadGeneratedSample would refuse the
	// cached copy.
	if (kuWaveFile::IsExtensible(format.formatTag)) {
		// from here on plain PCM, in the cache too
		format.formatTag = (uint16_t)(format.extra.extensible.subFormat[0] | format.extra.extensible.subFormat[1] << 8);
	}
	loaded = true;
	return true;
}

bool kuSoundSample_OpenAL::LoadAmplitude(const kuStr& path) {
	// Cleared before opening, so a missing file cannot leave the previous sample's loudness
	// behind.
	amplitude.Clear();
	kuScopedFile scoped(fileSystem->OpenFileRead(path.c_str()));
	kuFile* file = scoped.file;
	if (file == nullptr) {
		return false;
	}
	const int length = file->Length();
	amplitude.SetNum(length);
	if (length > 0) {
		file->Read(amplitude.Ptr(), length);
	}
	return true;
}

float kuSoundSample_OpenAL::GetAmplitude(int timeMs) const {
	if (timeMs < 0 || timeMs > LengthInMsec()) {
		return 0.0f;
	}
	if (IsDefault()) {
		return 1.0f;
	}
	// One byte covers 1/60 of a second: 500 ms reads entry 30, and a value of 255 gives 1.0. Times
	// past the end of the track give 0.
	const unsigned index = (unsigned)timeMs * 60u / 1000u;
	if (index < (unsigned)amplitude.Num()) {
		return amplitude[(int)index] / 255.0f;
	}
	return 0.0f;
}

int kuSoundSample_OpenAL::LengthInMsec() const {
	if (format.samplesPerSec < 100) {
		return 0;
	}
	// Milliseconds are frames * 1000 / rate with both factors divided by 100, so the rate loses
	// its last two digits: 4096 frames at 22050 give 40960 / 220 = 186. Rates below 100 return
	// early because the divisor would be 0.
	return (int)((int64_t)playLength * 10 / (int64_t)(format.samplesPerSec / 100));
}

int kuSoundSample_OpenAL::GetOpenALBufferFormat() const {
	// 16-bit formats serve ADPCM too, since CreateOpenALBuffer decodes it before the upload.
	return format.numChannels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
}

// ---- the generated cache

bool kuSoundSample_OpenAL::LoadGeneratedSample(const kuStr& path) {
	// Reads the fields in exactly the order WriteGeneratedSample puts them. A missing file leaves
	// the sample as it was; a damaged one leaves it empty, and the first error found skips the
	// remaining sections.
	kuScopedFile scoped(fileSystem->OpenFileReadMemory(path.c_str()));
	kuFile* file = scoped.file;
	if (file == nullptr) {
		return false;
	}
	FreeData();
	kuCacheReader in(file);
	const char* error = nullptr;
	char magic[4] = {};
	uint8_t loadedByte = 0;
	in.Bytes(magic, 4);
	uint64_t stamp = (uint64_t)in.U32() << 32;
	stamp |= in.U32();
	in.Bytes(&loadedByte, 1);
	playStart = in.I32();
	playLength = in.I32();
	if (!in.ok || memcmp(magic, "mzrt", 4) != 0 || loadedByte > 1) {
		error = "not a sample cache";
	}
	if (error == nullptr) {
		// ReadWaveFormatDirect reads from the file itself, so the distance it moved is taken off
		// the reader's budget afterwards.
		const int before = file->Tell();
		if (!kuWaveFile::ReadWaveFormatDirect(format, file)) {
			error = "bad format record";
		} else {
			in.Skip(file->Tell() - before);
			error = kuWaveFile::CheckSampleFormat(format);
			if (error == nullptr && kuWaveFile::IsExtensible(format.formatTag)) {
				error = "extensible formats are stored as PCM";
			}
		}
	}
	if (error == nullptr) {
		const int32_t ampCount = in.I32();
		// Checked before SetNum, so a corrupt count cannot trigger a huge allocation.
		if (!in.ok || ampCount < 0 || ampCount > in.remaining) {
			error = "amplitude count exceeds the file";
		} else {
			amplitude.SetNum(ampCount);
			in.Bytes(amplitude.Ptr(), ampCount);
		}
	}
	if (error == nullptr) {
		dataSize = in.I32();
		const int32_t numBuffers = in.I32();
		const bool xma2 = format.formatTag == kuWaveFile::FORMAT_XMA2;
		// every buffer takes at least its 8 header bytes
		if (!in.ok || (xma2 ? numBuffers < 1 || numBuffers > in.remaining / 8 : numBuffers != 1)) {
			error = "buffer count does not fit the file";
		}
		int64_t total = 0;
		for (int i = 0; error == nullptr && i < numBuffers; i++) {
			const int32_t frames = in.I32();
			const int32_t size = in.I32();
			if (!in.ok || frames < 0 || size < 0 || size > in.remaining) {
				error = "buffer exceeds the file";
				break;
			}
			// The entry joins the list before its bytes are read, so FreeData releases it if a
			// later check fails.
			sampleBuffer& b = buffers.Alloc();
			b.numSamples = frames;
			b.bufferSize = size;
			b.data = AllocData(size);
			in.Bytes(b.data, size);
			total += size;
		}
		if (error == nullptr && total != dataSize) {
			error = "data size does not match its buffers";
		}
		if (error == nullptr && !xma2) {
			// The play range is checked against frames worked out from the stored bytes, not
			// against the frame count in the file. Mono PCM of 8000 bytes has 4000 frames, so
			// start 0 with length 4001 is refused.
			const int64_t wholeBlocks = buffers[0].bufferSize / format.blockSize;
			const int64_t frames = format.formatTag == kuWaveFile::FORMAT_ADPCM
			                           ? wholeBlocks * format.extra.adpcm.samplesPerBlock
			                           : wholeBlocks;
			if (playStart < 0 || playLength < 0 || (int64_t)playStart + playLength > frames) {
				error = "play range exceeds the data";
			}
		}
	}
	if (error != nullptr) {
		common->Warning("LoadGeneratedSample( %s ) : %s", path.c_str(), error);
		FreeData();
		return false;
	}
	timestamp = (int64_t)stamp;
	loaded = loadedByte != 0;
	return true;
}

void kuSoundSample_OpenAL::WriteGeneratedSample(kuFile* file) const {
	if (file == nullptr) {
		return;
	}
	// The layout must change together with LoadGeneratedSample. Buffers are written as held, so an
	// ADPCM sample has to be written before CreateOpenALBuffer decodes it: its tag stays ADPCM,
	// and a reader would take the decoded frames for encoded blocks.
	file->Write("mzrt", 4);
	WriteBE32(file, (uint32_t)((uint64_t)timestamp >> 32));
	WriteBE32(file, (uint32_t)timestamp);
	const uint8_t loadedByte = loaded ? 1 : 0;
	file->Write(&loadedByte, 1);
	WriteBE32(file, (uint32_t)playStart);
	WriteBE32(file, (uint32_t)playLength);
	kuWaveFile::WriteWaveFormatDirect(format, file);
	WriteBE32(file, (uint32_t)amplitude.Num());
	if (amplitude.Num() > 0) {
		file->Write(amplitude.Ptr(), amplitude.Num());
	}
	WriteBE32(file, (uint32_t)dataSize);
	WriteBE32(file, (uint32_t)buffers.Num());
	for (int i = 0; i < buffers.Num(); i++) {
		WriteBE32(file, (uint32_t)buffers[i].numSamples);
		WriteBE32(file, (uint32_t)buffers[i].bufferSize);
		if (buffers[i].bufferSize > 0) {
			file->Write(buffers[i].data, buffers[i].bufferSize);
		}
	}
}

void kuSoundSample_OpenAL::WriteAllSamples(const kuStr& samplePath) {
	if (!IsSafeCachePath(samplePath.c_str())) {
		return;
	}
	// A separate sample reads the source afresh and never goes through CreateOpenALBuffer, so
	// ADPCM reaches the cache still encoded. The .msadpcm file is preferred here whatever
	// s_useCompression says.
	kuSoundSample scratch;
	if (!scratch.LoadWav(samplePath + ".msadpcm") && !scratch.LoadWav(samplePath + ".wav")) {
		return;
	}
	kuFile* file = fileSystem->OpenFileWrite((kuStr("generated/") + samplePath + ".kuwav").c_str(), "fs_savepath");
	if (file == nullptr) {
		return;
	}
	scratch.WriteGeneratedSample(file);
	fileSystem->CloseFile(file);
}

// ---- the tone and the OpenAL buffer

void kuSoundSample_OpenAL::MakeDefault() {
	FreeData();
	loaded = true;
	format.formatTag = kuWaveFile::FORMAT_PCM;
	format.numChannels = 1;
	format.samplesPerSec = 22050;
	format.avgBytesPerSec = 44100;
	format.blockSize = 2;
	format.bitsPerSample = 16;
	timestamp = -1;
	dataSize = 8192;
	sampleBuffer& b = buffers.Alloc();
	b.bufferSize = 8192;
	b.numSamples = 4096;
	b.data = AllocData(b.bufferSize);
	int16_t* frames = static_cast<int16_t*>(b.data);
	for (int n = 0; n < 4096; n++) {
		// Each value is used twice, so frames 16 and 17 both hold the peak of 16384. A period is
		// 64 frames, about 345 Hz at 22050, and 4096 frames make 64 full periods, so the tone
		// loops without a jump.
		const int even = n & ~1;
		frames[n] = (int16_t)(16384.0 * sin(2.0 * M_PI * even / 64.0));
	}
	playStart = 0;
	playLength = 4096;
	// The result is ignored on purpose of order: callers come here when an upload fails, and
	// trying again from here would recurse.
	FillOpenALBuffer(b.data, b.bufferSize, "MakeDefault");
}

bool kuSoundSample_OpenAL::FillOpenALBuffer(const void* data, int size, const char* who) {
	// without a device (s_noSound, tests of loading) the data stays in memory only
	if (alcGetCurrentContext() == nullptr) {
		return true;
	}
	// Discards older errors so that the check after alGenBuffers judges that call alone.
	CHECK_AL_ERROR();
	alGenBuffers(1, &alBuffer);
	if (CHECK_AL_ERROR()) {
		common->Warning("kuSoundSample_OpenAL::%s: error generating OpenAL hardware buffer", who);
		alBuffer = 0;
		return false;
	}
	if (!alIsBuffer(alBuffer)) {
		alBuffer = 0;
		return false;
	}
	CHECK_AL_ERROR();
	// OpenAL copies the data, so the sample keeps ownership of its memory and can upload it again
	// later.
	alBufferData(alBuffer, GetOpenALBufferFormat(), data, size, (ALsizei)format.samplesPerSec);
	if (CHECK_AL_ERROR()) {
		common->Warning("kuSoundSample_OpenAL::%s: error loading data into OpenAL hardware buffer", who);
		// A buffer without data is deleted at once, so a nonzero alBuffer after this method means
		// a filled one.
		alDeleteBuffers(1, &alBuffer);
		CHECK_AL_ERROR();
		alBuffer = 0;
		return false;
	}
	return true;
}

void kuSoundSample_OpenAL::CreateOpenALBuffer() {
	if (buffers.Num() == 0) {
		return;
	}
	const char* failure = nullptr;
	switch (format.formatTag) {
		case kuWaveFile::FORMAT_ADPCM: {
			uint8_t* data = static_cast<uint8_t*>(buffers[0].data);
			int32_t size = buffers[0].bufferSize;
			// Works on local copies: on failure buffers[0] still owns its old block, on success
			// that block has been freed and the new pointer must be stored. The tag remains ADPCM,
			// so a second pass through here would decode plain frames as blocks.
			if (MS_ADPCM_decode(&data, &size) < 0) {
				failure = "could not decode ADPCM '%s' to 16 bit format";
				break;
			}
			buffers[0].data = data;
			buffers[0].bufferSize = size;
			dataSize = size;
			break;
		}
		case kuWaveFile::FORMAT_XMA2:
			failure = "could not decode XMA2 '%s' to 16 bit format";
			break;
		case kuWaveFile::FORMAT_EXTENSIBLE:
		case kuWaveFile::FORMAT_EXTENSIBLE_FILE:
			failure = "could not decode extensible WAV format '%s' to 16 bit format";
			break;
		default:
			break;
	}
	if (failure != nullptr) {
		// one sample that cannot play must not end a level load: the tone stands in
		kuStr text = "kuSoundSample_OpenAL::CreateOpenALBuffer: ";
		text += va(failure, name.c_str());
		// Passed through "%s" so that a percent sign in the sample name is printed, not taken as a
		// format.
		common->Warning("%s", text.c_str());
		MakeDefault();
		return;
	}
	if (!FillOpenALBuffer(buffers[0].data, buffers[0].bufferSize, "CreateOpenALBuffer")) {
		MakeDefault();
	}
}

void kuSoundSample_OpenAL::DropOpenALBuffer() {
	if (alBuffer != 0 && alcGetCurrentContext() != nullptr && alIsBuffer(alBuffer)) {
		CHECK_AL_ERROR();
		alDeleteBuffers(1, &alBuffer);
		CHECK_AL_ERROR();
	}
	// Zeroed even without a context, because RemakeOpenALBuffer skips a sample whose name is not
	// 0. The data in memory stays.
	alBuffer = 0;
}

void kuSoundSample_OpenAL::RemakeOpenALBuffer() {
	if (!loaded || buffers.Num() == 0 || alBuffer != 0) {
		return;
	}
	// after CreateOpenALBuffer the first buffer holds 16-bit frames, ADPCM decoded
	if (format.formatTag != kuWaveFile::FORMAT_PCM && format.formatTag != kuWaveFile::FORMAT_ADPCM) {
		return;
	}
	// Uploads directly instead of through CreateOpenALBuffer, which would decode the already
	// decoded ADPCM again.
	if (!FillOpenALBuffer(buffers[0].data, buffers[0].bufferSize, "CreateOpenALBuffer")) {
		MakeDefault();
	}
}

// ---- MS-ADPCM

int16_t kuSoundSample_OpenAL::MS_ADPCM_nibble(MS_ADPCM_decodeState_t& state, int8_t code) {
	const int c = code & 0x0F;
	// Sign-extends the 4-bit code: 13 becomes -3.
	const int s = (c & 0x08) ? c - 16 : c;
	// Coefficients are in 1/256 units. Samples 1000 and 900 with coefficients 512 and -256 predict
	// (512000 - 230400) / 256 = 1100; code 13 with a step of 100 then gives 1100 - 300 = 800.
	const int64_t prediction = ((int64_t)state.sample1 * state.coef1 + (int64_t)state.sample2 * state.coef2) / 256;
	int64_t value = prediction + (int64_t)s * state.delta;
	value = value < -32768 ? -32768 : (value > 32767 ? 32767 : value);
	const int delta = (int)state.delta * adaptationTable[c];
	// The step never falls below 16, and 4096 is 16 * 256. From a step of 100, code 13 gives 23000
	// >> 8 = 89.
	state.delta = (uint16_t)(delta >= 4096 ? delta >> 8 : 16);
	// The older sample must take the newer one before that is overwritten.
	state.sample2 = state.sample1;
	state.sample1 = (int16_t)value;
	return (int16_t)value;
}

int kuSoundSample_OpenAL::MS_ADPCM_decode(uint8_t** data, int32_t* size) const {
	// Returns -1 with data and size unchanged, or 0 after freeing the old block and handing over
	// the new one, which is null when there is no whole block.
	if (format.formatTag != kuWaveFile::FORMAT_ADPCM || kuWaveFile::CheckSampleFormat(format) != nullptr || *size < 0) {
		return -1;
	}
	const int channels = format.numChannels;
	const int blockSize = format.blockSize;
	const int samplesPerBlock = format.extra.adpcm.samplesPerBlock;
	const int blocks = *size / blockSize;
	// Four mono blocks of 2036 samples need 4 * 2036 * 2 = 16288 bytes. The 64-bit product is
	// tested before it is narrowed to the 32-bit size.
	const int64_t outSize = (int64_t)blocks * samplesPerBlock * channels * 2;
	if (outSize > 0x7FFFFFFF) {
		return -1;
	}
	uint8_t* out = nullptr;
	if (outSize > 0) {
		out = static_cast<uint8_t*>(Mem_Alloc16((uint64_t)outSize, TAG_AUDIO));
		if (out == nullptr) {
			return -1;
		}
	}
	const uint8_t* in = *data;
	int16_t* dest = reinterpret_cast<int16_t*>(out);
	// Each channel's first two samples come from the block header, so only the rest are coded:
	// 2034 codes fill 1017 bytes, which with 7 header bytes make a 1024-byte mono block.
	const int codes = (samplesPerBlock - 2) * channels;
	for (int block = 0; block < blocks; block++) {
		// Found from the block number, so leftover bytes in one block cannot shift the next.
		const uint8_t* p = in + (int64_t)block * blockSize;
		MS_ADPCM_decodeState_t state[2] = {};
		for (int ch = 0; ch < channels; ch++) {
			int index = p[ch];
			// The seven standard coefficient pairs are numbered 0 to 6; a larger index, such as 9,
			// is read as 6.
			if (index > 6) {
				index = 6;
			}
			state[ch].predictor = (uint8_t)index;
			state[ch].coef1 = format.extra.adpcm.aCoef[index].coef1;
			state[ch].coef2 = format.extra.adpcm.aCoef[index].coef2;
		}
		p += channels;
		// The header is grouped by field, not by channel: all predictors, then all steps, all
		// newer samples and all older ones, with 16-bit values low byte first.
		for (int ch = 0; ch < channels; ch++, p += 2) {
			state[ch].delta = (uint16_t)(p[0] | p[1] << 8);
		}
		for (int ch = 0; ch < channels; ch++, p += 2) {
			state[ch].sample1 = (int16_t)(p[0] | p[1] << 8);
		}
		for (int ch = 0; ch < channels; ch++, p += 2) {
			state[ch].sample2 = (int16_t)(p[0] | p[1] << 8);
		}
		// sample2 is the older of the two, so it is output first.
		for (int ch = 0; ch < channels; ch++) {
			*dest++ = state[ch].sample2;
		}
		for (int ch = 0; ch < channels; ch++) {
			*dest++ = state[ch].sample1;
		}
		// two codes a byte, high nibble first; stereo alternates the channels
		for (int i = 0; i < codes; i += 2) {
			const uint8_t byte = *p++;
			*dest++ = MS_ADPCM_nibble(state[0], (int8_t)(byte >> 4));
			// With an odd number of codes the last low nibble is padding. For mono, channels - 1
			// is 0, so both nibbles feed the same state.
			if (i + 1 < codes) {
				*dest++ = MS_ADPCM_nibble(state[channels - 1], (int8_t)(byte & 0x0F));
			}
		}
	}
	// Freed only now, because every block above was read from it.
	Mem_Free16(*data);
	*data = out;
	*size = (int32_t)outSize;
	return 0;
}
