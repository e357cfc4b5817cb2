/*
 * Runs the sound system as one object that ties together the audio device, the samples shared by
 * name, the sound worlds and a pool of stream-buffer contexts. Samples enter through LoadSample,
 * which loads at once in normal running but during a level load only registers them, leaving the
 * data to Preload and EndLevelLoad. Those two read in order of file offset. Render updates the
 * playing world and then the device, while stopping, muting and reloading walk worldList and so
 * reach listed worlds only. The context pool has its own lock, and the other state here is used
 * without one.
 */
#include "sound/SoundSystemLocal.h"

#include <algorithm>
#include <cstring>

#include "framework/Common.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/files/FileSystem.h"
#include "framework/files/File_Manifest.h"
#include "kulib/Heap.h"
#include "renderer/images/Cinematic.h"
#include "sys/Sys.h"

// ---- console variables of the sound subsystem

kuCVar s_noSound("s_noSound", "0", CVAR_BOOL | CVAR_STATIC,
                 "returns NULL for all sounds loaded and does not update the sound rendering");
kuCVar s_useCompression("s_useCompression", "1", CVAR_BOOL | CVAR_STATIC, "Use compressed sound files (mp3/xma)");
kuCVar s_playDefaultSound("s_playDefaultSound", "1", CVAR_BOOL | CVAR_STATIC, "play a beep for missing sounds");
// Read while a shader is parsed, so a new value affects only shaders parsed afterwards. Zero means
// no limit.
kuCVar s_maxSamples("s_maxSamples", "5", CVAR_INTEGER | CVAR_STATIC, "max samples to load per shader");
kuCVar preLoad_Samples("preLoad_Samples", "1", CVAR_SYSTEM | CVAR_BOOL | CVAR_STATIC,
                       "preload samples during beginlevelload");
kuCVar s_singleEmitter("s_singleEmitter", "0", CVAR_INTEGER | CVAR_STATIC, "mute all sounds but this emitter");
kuCVar s_showStartSound("s_showStartSound", "0", CVAR_BOOL | CVAR_STATIC,
                        "print a message every time a sound starts/stops");
kuCVar s_useOcclusion("s_useOcclusion", "1", CVAR_BOOL | CVAR_STATIC, "Attenuate sounds based on walls");
kuCVar s_centerFractionVO("s_centerFractionVO", "0.75", CVAR_FLOAT | CVAR_STATIC,
                          "Portion of VO sounds routed to the center channel");
kuCVar s_lockListener("s_lockListener", "0", CVAR_BOOL | CVAR_STATIC, "lock listener updates");
kuCVar s_constantAmplitude("s_constantAmplitude", "-1", CVAR_FLOAT | CVAR_STATIC, "");
kuCVar s_maxEmitterChannels("s_maxEmitterChannels", "48", CVAR_INTEGER | CVAR_STATIC,
                            "Can be set lower than the absolute max of MAX_HARDWARE_VOICES");
kuCVar s_cushionFadeChannels("s_cushionFadeChannels", "2", CVAR_INTEGER | CVAR_STATIC,
                             "Ramp currentCushionDB so this many emitter channels should be silent");
kuCVar s_cushionFadeRate("s_cushionFadeRate", "60", CVAR_FLOAT | CVAR_STATIC, "DB / second change to currentCushionDB");
kuCVar s_cushionFadeLimit("s_cushionFadeLimit", "-30", CVAR_FLOAT | CVAR_STATIC,
                          "Never cushion fade beyond this level");
kuCVar s_cushionFadeOver("s_cushionFadeOver", "10", CVAR_FLOAT | CVAR_STATIC,
                         "DB above s_cushionFadeLimit to start ramp to silence");
kuCVar s_unpauseFadeInTime("s_unpauseFadeInTime", "250", CVAR_INTEGER | CVAR_STATIC,
                           "When unpausing a sound world, milliseconds to fade sounds in over");
kuCVar s_doorDistanceAdd("s_doorDistanceAdd", "150", CVAR_FLOAT | CVAR_STATIC,
                         "reduce sound volume with this distance when going through a door");
kuCVar s_drawSounds("s_drawSounds", "0", CVAR_INTEGER | CVAR_STATIC, "", 0, 2,
                    kuCmdSystem::ArgCompletion_Integer<0, 2>);
kuCVar s_showVoices("s_showVoices", "0", CVAR_BOOL | CVAR_STATIC, "show active voices");
kuCVar s_volume_dB("s_volume_dB", "0", CVAR_ARCHIVE | CVAR_FLOAT | CVAR_STATIC, "volume in dB");
kuCVar s_subFraction("s_subFraction", "0.5", CVAR_ARCHIVE | CVAR_FLOAT | CVAR_STATIC,
                     "Amount of each sound to send to the LFE channel");
kuCVar s_showLevelMeter("s_showLevelMeter", "0", CVAR_BOOL | CVAR_ARCHIVE | CVAR_STATIC, "Show VU meter");
kuCVar s_meterTopTime("s_meterTopTime", "1000", CVAR_INTEGER | CVAR_ARCHIVE | CVAR_STATIC,
                      "How long (in milliseconds) peaks are displayed on the VU meter");
kuCVar s_meterPosition("s_meterPosition", "100 100 20 200", CVAR_ARCHIVE | CVAR_STATIC, "VU meter location (x y w h)");
kuCVar s_device("s_device", "-1", CVAR_INTEGER | CVAR_ARCHIVE | CVAR_STATIC,
                "Which audio device to use (listDevices to list, -1 for default)");
kuCVar s_showPerfData("s_showPerfData", "0", CVAR_BOOL | CVAR_STATIC, "Show XAudio2 Performance data");
kuCVar s_skipHardwareSets("s_skipHardwareSets", "0", CVAR_BOOL | CVAR_STATIC, "Do all calculation, but skip XA2 calls");
kuCVar s_debugHardware("s_debugHardware", "0", CVAR_BOOL | CVAR_STATIC,
                       "Print a message any time a hardware voice changes");

// Defined below the console variables, so within this file it is constructed after them and
// destroyed before them.
kuSoundSystemLocal soundSystemLocal;
kuSoundSystem* soundSystem = &soundSystemLocal;

namespace {

const memTag_t TAG_AUDIO = (memTag_t)33;
const int SAMPLE_HASH_SIZE = 1024;

// Sorting these pairs instead of the samples leaves sampleList in its order, which matters because
// sampleNameIndex stores positions in that list.
struct loadOrder_t {
	int index;   // manifest entry or sample number
	int offset;  // of the cache file in its container
};

// Ascending order lets the reads run forward through the container: offsets 900, 0 and 400 are
// loaded as 0, 400, 900. Entries with equal offsets come out in no fixed order.
void SortByOffset(kuList<loadOrder_t>& list) {
	std::sort(list.Ptr(), list.Ptr() + list.Num(),
	          [](const loadOrder_t& a, const loadOrder_t& b) { return a.offset < b.offset; });
}

}  // namespace

kuSoundSystemLocal::kuSoundSystemLocal() : sampleNameIndex(SAMPLE_HASH_SIZE, SAMPLE_HASH_SIZE) {
	sampleList.SetGranularity(16);
}

// After Shutdown the list is empty and the loop does nothing, so no sample is deleted twice.
kuSoundSystemLocal::~kuSoundSystemLocal() {
	// samples left by a run that never shut the system down go here, not to the leak checker
	for (int i = 0; i < sampleList.Num(); i++) {
		Mem_Delete(sampleList[i]);
	}
	sampleNameIndex.Free();
	sampleList.Clear();
}

// ---- start and stop

void kuSoundSystemLocal::Init() {
	common->Printf("----- Initializing Sound System ------\n");
	diversityRandom.SetSeed(Sys_Milliseconds());
	lastRenderTime = Sys_Milliseconds();
	// With s_noSound set the device stays closed, but the commands are still added, so clearing
	// the variable and running s_restart can open it later.
	if (!s_noSound.GetBool()) {
		audioDevice.Init();
		InitStreamBuffers();
	}
	cmdSystem->AddCommand("testSound", TestSound_f, 0, "tests a sound", kuCmdSystem::ArgCompletion_SoundName);
	cmdSystem->AddCommand("s_restart", Restart_f, 0, "restart sound system");
	cmdSystem->AddCommand("listSamples", ListSamples_f, 0, "lists all loaded sound samples");
	common->Printf("sound system initialized.\n");
	common->Printf("--------------------------------------\n");
}

void kuSoundSystemLocal::Shutdown() {
	// the buffers go while the context they belong to is still current
	for (int i = 0; i < sampleList.Num(); i++) {
		Mem_Delete(sampleList[i]);
	}
	sampleList.Clear();
	// The index holds positions in sampleList, so the two are emptied together; a leftover entry
	// would make LoadSample read past the end of the list.
	sampleNameIndex.Free();
	audioDevice.Shutdown();
	FreeStreamBuffers();
}

// Reopens the device under the existing samples. The sample objects survive, so pointers held by
// shaders and channels stay good; only their device buffers are dropped and made again. The order
// is fixed: voices and buffers go while the old device is open, and buffers are remade only once
// the new one is. With s_noSound set, the device is closed and stays so.
void kuSoundSystemLocal::Restart() {
	// the reopened device hands out every voice afresh: a channel that kept its old one would share it
	MuteChannels(nullptr);
	// the samples' buffers die with the device, and a stale name could later delete a new buffer
	for (int i = 0; i < sampleList.Num(); i++) {
		sampleList[i]->DropOpenALBuffer();
	}
	audioDevice.Shutdown();
	if (!s_noSound.GetBool()) {
		audioDevice.Init();
		for (int i = 0; i < sampleList.Num(); i++) {
			sampleList[i]->RemakeOpenALBuffer();
		}
	}
	// The records normally exist already, so this call takes back the contexts still lent out
	// rather than making new ones.
	InitStreamBuffers();
}

void kuSoundSystemLocal::Render() {
	// Leaves before lastRenderTime is set, so SoundTime() stands still while s_noSound is on.
	if (s_noSound.GetBool()) {
		return;
	}
	if (playingWorld != nullptr) {
		playingWorld->Update();
	}
	audioDevice.Update();
	lastRenderTime = Sys_Milliseconds();
}

// Reaches every listed world, not just the playing one, and updates the device right away instead
// of waiting for the next Render.
void kuSoundSystemLocal::StopAllSounds() {
	for (int i = 0; i < worldList.Num(); i++) {
		worldList[i]->StopAllSounds();
	}
	audioDevice.Update();
}

// ---- worlds

kuSoundWorld* kuSoundSystemLocal::AllocSoundWorld(kuRenderWorld* renderWorld) {
	kuSoundWorldLocal* world = new kuSoundWorldLocal(renderWorld);
	// a world past the last slot still works, but no restart or stop reaches it
	if (worldList.Num() < MAX_SOUND_WORLDS) {
		worldList.Append(world);
	}
	return world;
}

void kuSoundSystemLocal::FreeSoundWorld(kuSoundWorld* world) {
	if (world == nullptr) {
		return;
	}
	// The cast relies on every world having come from AllocSoundWorld, which makes no other type.
	delete static_cast<kuSoundWorldLocal*>(world);
}

// Has to run before a world's memory goes, because worldList and playingWorld are plain pointers
// that would dangle. A world that found no free slot is not in the list, so FindIndex gives a
// negative index and only the playing check applies.
void kuSoundSystemLocal::ForgetWorld(const kuSoundWorldLocal* world) {
	const int index = worldList.FindIndex(const_cast<kuSoundWorldLocal*>(world));
	if (index >= 0) {
		worldList.RemoveIndex(index);
	}
	if (playingWorld == world) {
		playingWorld = nullptr;
	}
}

void kuSoundSystemLocal::SetPlayingSoundWorld(kuSoundWorld* world) {
	kuSoundWorldLocal* previous = playingWorld;
	if (world == previous) {
		return;
	}
	// Set before the old world's update, which has to find that it is no longer the playing one.
	// Null is accepted and leaves Render with only the device to update.
	playingWorld = static_cast<kuSoundWorldLocal*>(world);
	// no longer playing, its last update leaves every channel silent
	if (previous != nullptr) {
		previous->Update();
	}
}

kuSoundVoice_OpenAL* kuSoundSystemLocal::AllocateVoice(const kuSoundSample* leadin, const kuSoundSample* looping) {
	return audioDevice.AllocateVoice(leadin, looping);
}

void kuSoundSystemLocal::FreeVoice(kuSoundVoice_OpenAL* voice) {
	audioDevice.FreeVoice(voice);
}

// The sample must not be null here, since MuteChannels takes null to mean every channel.
void kuSoundSystemLocal::StopVoicesWithSample(const kuSoundSample_OpenAL* sample) {
	MuteChannels(sample);
}

// Compares both sample slots of a channel, as the sample may be its first sound or the one it
// loops. Worlds that are not playing are covered too, since their channels can also refer to the
// sample.
void kuSoundSystemLocal::MuteChannels(const kuSoundSample_OpenAL* sample) {
	for (int w = 0; w < worldList.Num(); w++) {
		const kuSoundWorldLocal* world = worldList[w];
		for (int e = 0; e < world->NumEmitters(); e++) {
			for (kuSoundChannel* channel : world->GetEmitter(e)->channelSlots) {
				if (sample == nullptr || channel->firstSample == sample || channel->loopSample == sample) {
					channel->Mute();
				}
			}
		}
	}
}

void kuSoundSystemLocal::OnReloadSound(const kuDecl* decl) {
	for (int w = 0; w < worldList.Num(); w++) {
		worldList[w]->OnReloadSound(decl);
	}
}

cinematicFrame_t kuSoundSystemLocal::ImageForTime(int milliseconds, bool waveform) {
	// no picture of the sound on this platform
	(void)milliseconds;
	(void)waveform;
	cinematicFrame_t frame = {};
	frame.status = CIN_IDLE;
	return frame;
}

// ---- samples

kuSoundSample* kuSoundSystemLocal::LoadSample(const char* name) {
	// Reduces different spellings of a file to one key, so that it is loaded once:
	// "Sound\VO\Door.WAV" becomes "sound/vo/door.wav" and then "sound/vo/door". Only the letters A
	// to Z are lowered; other bytes stay as they are.
	kuStr canonical = name;
	for (int i = 0; i < canonical.Length(); i++) {
		if (canonical[i] >= 'A' && canonical[i] <= 'Z') {
			canonical[i] = (char)(canonical[i] - 'A' + 'a');
		}
	}
	canonical.BackSlashesToSlashes();
	// everything from the last '.' goes, as in a name with a dotted folder
	const int dot = canonical.Last('.');
	if (dot >= 0) {
		canonical = canonical.Left(dot);
	}
	const int hash = kuStr::Hash(canonical.c_str());
	for (int i = sampleNameIndex.First(hash); i != -1; i = sampleNameIndex.Next(i)) {
		// Different names can share a hash chain, so only the full comparison decides.
		if (sampleList[i]->name.Cmp(canonical.c_str()) == 0) {
			// A hit only marks the sample. During a level load this mark is what makes
			// EndLevelLoad fetch the data.
			sampleList[i]->usedThisLevel = true;
			return sampleList[i];
		}
	}
	kuSoundSample* sample = Mem_New<kuSoundSample, TAG_AUDIO>();
	sample->name = canonical;
	// The position goes into the index, so samples must not be moved or removed singly without
	// rebuilding it.
	const int number = sampleList.Append(sample);
	sampleNameIndex.Add(hash, number);
	// During a level load the data waits, so that EndLevelLoad can read all files in container
	// order. At other times it is loaded at once, and keepLoaded then protects it from the next
	// BeginLevelLoad.
	if (levelLoadActive) {
		sample->usedThisLevel = true;
	} else {
		sample->keepLoaded = true;
		sample->LoadResource();
	}
	// Known names have returned above, so a name gets here only when its sample is first created.
	if (cvarSystem->GetCVarBool("fs_buildgame")) {
		fileSystem->AddSamplePreload(canonical.c_str());
	}
	return sample;
}

// ---- level loads

void kuSoundSystemLocal::BeginLevelLoad() {
	levelLoadActive = true;
	for (int i = 0; i < sampleList.Num(); i++) {
		kuSoundSample* sample = sampleList[i];
		// Samples loaded outside a level load keep both their data and their mark.
		if (sample->keepLoaded) {
			continue;
		}
		// Only the data goes; the object stays in the list because shaders still point at it. With
		// the mark cleared, the sample gets data again only if this level asks for it through
		// LoadSample or Preload.
		sample->FreeData();
		sample->usedThisLevel = false;
	}
}

// Works in two passes: it first collects the manifest's samples with their offsets, then loads
// them in sorted order. Names containing "/vo/" in any case are passed over, and so are entries
// without a cache file.
void kuSoundSystemLocal::Preload(kuPreloadManifest& manifest) {
	const int start = Sys_Milliseconds();
	kuList<loadOrder_t> order;
	for (int i = 0; i < manifest.NumResources(); i++) {
		const preloadEntry_s& entry = manifest.GetPreloadEntry(i);
		if (entry.resType != PRELOAD_SAMPLE || entry.resourceName.Find("/vo/", false) >= 0) {
			continue;
		}
		// "sound/door.wav" is looked up as "generated/sound/door.kuwav".
		kuStr cacheName = kuStr("generated/") + entry.resourceName;
		cacheName.SetFileExtension("kuwav");
		kuResourceCacheEntry rc;
		if (fileSystem->GetResourceCacheEntry(cacheName.c_str(), rc)) {
			order.Append({i, rc.offset});
		}
	}
	SortByOffset(order);
	for (int i = 0; i < order.Num(); i++) {
		// a longer name is cut to the 255 characters the copy holds
		kuStrStatic<256> name;
		const kuStr& full = manifest.GetPreloadEntry(order[i].index).resourceName;
		kuStr cut;
		full.Left(255, cut);
		name = cut;
		name.Replace("generated/", "");
		kuSoundSample* sample = LoadSample(name.c_str());
		// LoadSample may return a sample that already has its data, for instance when two entries
		// reduce to the same name, and that one is not read again.
		if (sample != nullptr && !sample->loaded) {
			sample->LoadResource();
			sample->usedThisLevel = true;
		}
	}
	// Counts the entries found in the cache, including those that were already loaded.
	common->Printf("%05d sounds preloaded in %5.1f seconds\n", order.Num(), (Sys_Milliseconds() - start) * 0.001);
	common->Printf("----------------------------------------\n");
}

void kuSoundSystemLocal::EndLevelLoad() {
	// Cleared first, so a sample created from here on is loaded at once instead of waiting for a
	// pass that has already gone by.
	levelLoadActive = false;
	common->Printf("----- kuSoundSystemLocal::EndLevelLoad -----\n");
	const int start = Sys_Milliseconds();
	kuList<loadOrder_t> order;
	for (int i = 0; i < sampleList.Num(); i++) {
		const kuSoundSample* sample = sampleList[i];
		// Leaves out what Preload has already fetched and what this level never asked for; the
		// latter stays listed without data.
		if (sample->keepLoaded || sample->loaded || !sample->usedThisLevel) {
			continue;
		}
		kuResourceCacheEntry rc;
		const kuStr cacheName = kuStr("generated/") + sample->name + ".kuwav";
		// Unlike in Preload, a sample without a cache entry is kept: it gets offset 0, sorts to
		// the front and still has LoadResource called.
		const int offset = fileSystem->GetResourceCacheEntry(cacheName.c_str(), rc) ? rc.offset : 0;
		order.Append({i, offset});
	}
	SortByOffset(order);
	for (int i = 0; i < order.Num(); i++) {
		sampleList[order[i].index]->LoadResource();
	}
	common->Printf("%5i sounds loaded in %5.1f seconds\n", order.Num(), (Sys_Milliseconds() - start) * 0.001);
	common->Printf("----------------------------------------\n");
}

// ---- stream-buffer contexts

void kuSoundSystemLocal::InitStreamBuffers() {
	kuScopedCriticalSection lock(bufferContextLock);
	// The first call makes the records and puts a pointer to each on the idle stack. A later call
	// only takes back the lent ones: 140 idle and 4 lent become 144 idle and none lent. A borrower
	// that releases its context after that is ignored, as the context is no longer on the lent
	// list.
	if (contextRecords.Num() == 0) {
		contextRecords.SetNum(MAX_STREAM_CONTEXTS);
		for (int i = 0; i < MAX_STREAM_CONTEXTS; i++) {
			idleContextStack.Append(&contextRecords[i]);
		}
	} else {
		for (int i = 0; i < lentContextList.Num() && idleContextStack.Num() < MAX_STREAM_CONTEXTS; i++) {
			idleContextStack.Append(lentContextList[i]);
		}
		lentContextList.Clear();
	}
}

// Empties the records too, so the next InitStreamBuffers builds the pool anew. Contexts still held
// by a borrower must not be used after this.
void kuSoundSystemLocal::FreeStreamBuffers() {
	kuScopedCriticalSection lock(bufferContextLock);
	idleContextStack.Clear();
	lentContextList.Clear();
	contextRecords.Clear();
}

// Returns null once all contexts are lent, so callers have to check. The one released last is lent
// first, and its fields still hold what the previous borrower wrote, so the new one must set them.
kuSoundSystemLocal::bufferContext_t* kuSoundSystemLocal::ObtainStreamBufferContext() {
	kuScopedCriticalSection lock(bufferContextLock);
	if (idleContextStack.Num() == 0) {
		return nullptr;
	}
	bufferContext_t* context = idleContextStack[idleContextStack.Num() - 1];
	idleContextStack.SetNum(idleContextStack.Num() - 1);
	if (lentContextList.Num() < MAX_STREAM_CONTEXTS) {
		lentContextList.Append(context);
	}
	return context;
}

void kuSoundSystemLocal::ReleaseStreamBufferContext(bufferContext_t* context) {
	kuScopedCriticalSection lock(bufferContextLock);
	const int index = lentContextList.FindIndex(context);
	// A null pointer, a context that is not lent or a second release ends here. Without this check
	// the same context could sit on the idle stack twice and go to two borrowers.
	if (index < 0) {
		return;
	}
	lentContextList.RemoveIndex(index);
	if (idleContextStack.Num() < MAX_STREAM_CONTEXTS) {
		idleContextStack.Append(context);
	}
}

// ---- commands

void kuSoundSystemLocal::ListSamples_f(const kuCmdArgs& args) {
	(void)args;
	common->Printf("Sound samples\n-------------\n");
	// Summed in bytes and divided once, so the total can exceed the sum of the rows: two samples
	// of 1500 bytes print 1 kb each but 2 kb in total.
	int64_t total = 0;
	for (int i = 0; i < soundSystemLocal.sampleList.Num(); i++) {
		const kuSoundSample* sample = soundSystemLocal.sampleList[i];
		common->Printf("%05dkb\t%s\n", sample->dataSize / 1024, sample->name.c_str());
		total += sample->dataSize;
	}
	common->Printf("--------------------------\n");
	common->Printf("%05dkb total size\n", (int)(total / 1024));
}

// Command handlers are static and have no object of their own, so they work on the global
// soundSystemLocal.
void kuSoundSystemLocal::Restart_f(const kuCmdArgs& args) {
	(void)args;
	soundSystemLocal.Restart();
}

void kuSoundSystemLocal::TestSound_f(const kuCmdArgs& args) {
	// The count includes the command itself, so "testSound door" has two arguments and Argv(1) is
	// "door".
	if (args.Argc() != 2) {
		common->Printf("Usage: testSound <file>\n");
		return;
	}
	// With no world playing, the command does nothing and prints nothing.
	if (kuSoundWorld* world = soundSystemLocal.playingWorld) {
		world->PlayShaderDirectly(args.Argv(1), -1);
	}
}
