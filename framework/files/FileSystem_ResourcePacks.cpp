// "buildGame": turns the manifests and preload lists that map loads recorded
// (with fs_buildresources) into the containers the game ships with: one per
// map, "_common", the sound containers per language and "_ordered.resources".

#include <cstring>

#include "framework/Common.h"
#include "framework/files/FileSystemLocal.h"
#include "sys/Sys.h"

namespace {

// A map container holds at most this many names; the rest of a bigger map is dropped.
const int MAX_PACK_NAMES = 16384;

// The code becomes the end of a sound container's name, as in "_sound_pc_fr"; the folder is what
// WriteResourcePacks looks for inside the sample names.
struct languageFolder_t {
	const char* code;
	const char* folder;
};

// Tried in this order: the English voice-overs lie directly under "sound/vo/", so it comes last.
const languageFolder_t LANGUAGE_FOLDERS[] = {
    {"fr", "sound/vo/french/"},  {"it", "sound/vo/italian/"},  {"gr", "sound/vo/german/"},
    {"sp", "sound/vo/spanish/"}, {"jp", "sound/vo/japanese/"}, {"en", "sound/vo/"},
};
// Taken from the table, so a new row gets its own list and container without another change.
const int NUM_LANGUAGES = sizeof(LANGUAGE_FOLDERS) / sizeof(LANGUAGE_FOLDERS[0]);

const char* const LANGUAGE_NAMES[] = {"english", "french", "italian", "german", "spanish", "japanese"};

// Bare names: BuildOrderedStartupContainer turns "ai_base" into "script/ai_base.script". The order
// here is the order inside the container. A script that does not open is left out with a warning
// by WriteResourceFile.
const char* const STARTUP_SCRIPTS[] = {
    "vork_main",
    "vork_defs",
    "vork_events",
    "vork_util",
    "weapon_base",
    "ai_base",
    "weapon_fists",
    "weapon_pistol",
    "weapon_shotgun",
    "weapon_machinegun",
    "weapon_chaingun",
    "weapon_handgrenade",
    "weapon_plasmagun",
    "weapon_rocketlauncher",
    "weapon_qvz",
    "weapon_zevuriro",
    "weapon_chainsaw",
    "weapon_flashlight",
    "weapon_pda",
    "ai_monster_base",
    "ai_monster_zombie_base",
    "ai_monster_demon_raiser",
    "ai_monster_beast_wisp",
    "ai_monster_demon_hornedknight",
    "ai_monster_demon_spitter",
    "ai_monster_demon_grub",
    "ai_monster_demon_bloater",
    "ai_monster_demon_charger",
    "ai_monster_demon_bonewalker",
    "ai_monster_beast_crawler",
    "ai_monster_demon_blinker",
    "ai_monster_flying_ember",
    "ai_monster_flying_floater",
    "ai_monster_zombie",
    "ai_monster_zombie_orderly",
    "ai_monster_zombie_cutter",
    "ai_monster_zombie_worker",
    "ai_monster_zombie_trooper_cgun",
    "ai_monster_zombie_trooper_tentacle",
    "ai_monster_zombie_guard_pistol",
    "ai_monster_turret",
    "ai_monster_boss_vessra",
    "ai_monster_boss_colossus",
    "ai_monster_boss_warden",
    "ai_monster_boss_warden_seeker",
    "ai_monster_boss_torvak",
    "ai_character",
    "ai_character_prone",
    "ai_character_sentry",
    "ai_player",
    "ai_research2_scientist1",
    "ai_cinematic_le",
    "map_office1",
    "map_research1",
    "map_research2",
    "map_research3",
    "map_research3_crane",
    "map_research4",
    "map_grotto",
    "map_grotto2",
    "map_signal1",
    "map_signalyard_lift",
    "map_signalyard",
    "map_nexus",
    "map_heartboss",
    "map_sigma1",
    "map_sigma2a",
    "map_sigma2b",
    "map_sigma3",
    "map_sigma5",
    "map_powerworks",
    "map_abyss1",
    "map_dezirivo",
    "map_reclaim1",
    "map_reclaim2",
    "map_dig3",
    "map_voriruvo1",
    "map_colonycity2",
    "map_re_daridedezov",
    "map_skytram",
    "v3er_events",
    "weapon_vitalstone_passive",
    "weapon_vitalstone_active1",
    "weapon_vitalstone_active2",
    "weapon_vitalstone_active3",
    "weapon_shotgun_double",
    "weapon_grabber",
    "ai_monster_stalker_abysstime",
    "ai_monster_stalker_berserk",
    "ai_monster_stalker_invul",
    "ai_monster_boss_zadavedu",
    "ai_monster_demon_vulgar",
    "ai_monster_demon_v3er_bruiser",
    "ai_monster_dummy_target",
    "ai_monster_dummy",
    "ai_monster_demon_sentry",
    "ai_monster_beast_crawler_jump",
    "ai_monster_turret_ancient",
    "ai_monster_flying_shade",
    "ai_character_zuzaro3",
    "v3er_airlock",
    "v3er_vitalstone",
    "map_zuzaro1",
    "map_zuzaro2_abysstime",
    "map_zuzaro2",
    "map_zuzaro3",
    "map_zuzaro4",
    "map_zuzaro5",
    "map_zuzaro5_cloud",
    "map_zuzaro6",
    "map_zuzaro6_berzerk",
    "map_vidova1",
    "map_vidova2",
    "map_vidova2_invul",
    "map_vidova3",
    "map_vidova4",
    "map_sigmax",
    "map_abyss",
    "map_zadavedu",
    "z3uz-ai_monster_boss_warden2",
    "ai_follower",
};

// One listing for AddTree: the folder to walk, the pattern to match and whether ListFilesTree is
// asked to sort.
struct startupListing_t {
	const char* folder;
	const char* pattern;
	bool sort;
};

// The rows are listed from top to bottom, and their files lie in the container in that order,
// ahead of the scripts.
const startupListing_t STARTUP_LISTINGS[] = {
    {"materials", "*.mtr", true},
    {"renderprogs", "*.vpada", true},
    {"renderprogs", "*.ppada", true},
    {"renderprogs", "*.cgb", true},
    {"renderprogs/gl", "*.*", true},
    {"skins", "*.skin", true},
    {"sound", "*.sndshd", false},
    {"def", "*.def", false},
    {"fx", "*.fx", false},
    {"particles", "*.prt", false},
    {"af", "*.af", false},
    {"newpdas", "*.pda", false},
};

// Matches anywhere in the name, not just at its end, so ".bimage" is also found in a name that
// goes on after it.
bool Contains(const char* name, const char* text) {
	return kuStr::FindText(name, text, false) >= 0;
}

// Adds the name unless the list already holds it, compared with case.
void AddOnce(kuList<kuStr>& list, const kuStr& name) {
	// The whole list is walked for each add, so building a list takes time with the square of its
	// length. The first add of a name fixes its position.
	for (const kuStr& s : list) {
		if (s.Cmp(name.c_str()) == 0) {
			return;
		}
	}
	list.Append(name);
}

// The listings take an extension, not a pattern: "*.mtr" matches what ends in ".mtr", "*.*" everything.
const char* PatternExtension(const char* pattern) {
	if (kuStr::Cmp(pattern, "*.*") == 0) {
		return "";
	}
	// "*.mtr" loses its star. A pattern without one goes through unchanged, which is why
	// WriteResourcePacks can pass ".manifest" directly.
	return pattern[0] == '*' ? pattern + 1 : pattern;
}

// Collects a whole tree through AddOnce, so listings that overlap leave one copy of a name, at the
// place where it first came up. The listing has to go back through FreeFileList once its names are
// taken.
void AddTree(kuList<kuStr>& list, const char* folder, const char* pattern, bool sort) {
	kuFileList* files = fileSystem->ListFilesTree(folder, PatternExtension(pattern), sort);
	for (const kuStr& name : files->GetList()) {
		AddOnce(list, name);
	}
	fileSystem->FreeFileList(files);
}

// Names without the folder, from the operating-system folder that relativePath names under basePath.
void ListOSFolder(const char* relativePath, const char* basePath, const char* pattern, kuList<kuStr>& names) {
	const kuStr osPath = fileSystem->RelativePathToOSPath(relativePath, basePath);
	Sys_ListFiles(osPath.c_str(), PatternExtension(pattern), names);
}

// Manifests named so take no part in the test for common files and keep their common files.
bool SharesCommonFiles(const char* manifestName) {
	return strstr(manifestName, "_startup") == nullptr && strstr(manifestName, "_pc") == nullptr;
}

}  // namespace

// Lists the shader sources straight from the operating-system folders under the base path and puts
// the folder back in front, since ListOSFolder returns bare names: "x.cgb" becomes
// "renderprogs/cgb/x.cgb". It appends without a duplicate test; WriteResourcePacks later passes
// the list through AddOnce.
void kuFileSystemLocal::AddRenderProgs(kuList<kuStr>& files) {
	const char* const folders[][2] = {
	    {"renderprogs/cgb", "*.cgb"},
	    {"renderprogs/hlsl", "*.vpada"},
	    {"renderprogs/hlsl", "*.ppada"},
	    {"renderprogs/gl", "*.*"},
	};
	for (const auto& f : folders) {
		kuList<kuStr> names;
		ListOSFolder(f[0], "fs_basepath", f[1], names);
		for (const kuStr& name : names) {
			files.Append(kuStr(va("%s/%s", f[0], name.c_str())));
		}
	}
}

// Goes through AddTree, so a font that the maps already made common is not listed twice.
void kuFileSystemLocal::AddFonts(kuList<kuStr>& files) {
	AddTree(files, "generated/images/newfonts", "*.bimage", false);
	AddTree(files, "newfonts", "*.dat", false);
}

// Gathers the startup files in a fixed order: the listings, the scripts, the shell menu and the
// font data. It depends on no manifest. kuResourceContainer::Init opens the result through
// OpenFileReadMemory instead of as a plain file.
void kuFileSystemLocal::BuildOrderedStartupContainer() {
	kuList<kuStr> ordered;
	ordered.SetGranularity(1024);
	for (const startupListing_t& l : STARTUP_LISTINGS) {
		AddTree(ordered, l.folder, l.pattern, l.sort);
	}
	for (const char* script : STARTUP_SCRIPTS) {
		AddOnce(ordered, kuStr(va("script/%s.script", script)));
	}
	ordered.Append("generated/swf/shell.bswf");
	AddTree(ordered, "newfonts", "*.dat", false);
	kuResourceContainer::WriteResourceFile("_ordered.resources", ordered, false);
}

// Works in stages that build on each other: load the recordings, find what the maps share, take
// that out of the maps, write the map containers, then "_common", then the sounds. The sound list
// fills up during both the map stage and the "_common" stage, so it can be split by language only
// after them.
void kuFileSystemLocal::WriteResourcePacks() {
	kuList<kuStr> manifestNames;
	kuList<kuStr> preloadNames;
	// The recordings are looked up in the save path, where WriteManifestFile and WriteManifest put
	// them.
	ListOSFolder("maps/", "fs_savepath", ".manifest", manifestNames);
	ListOSFolder("maps/", "fs_savepath", ".preload", preloadNames);

	kuList<kuFileManifest*> manifests;
	for (const kuStr& name : manifestNames) {
		kuFileManifest* manifest = new kuFileManifest;
		// A manifest that does not open is dropped here, so it neither narrows the set of common
		// files nor gets a container.
		if (!manifest->LoadManifest(va("maps/%s", name.c_str()))) {
			delete manifest;
			continue;
		}
		// The language files have containers of their own.
		for (const char* language : LANGUAGE_NAMES) {
			manifest->RemoveAll(va("strings/%s", language));
		}
		manifests.Append(manifest);
	}

	kuList<kuPreloadManifest*> preloads;
	for (const kuStr& name : preloadNames) {
		const kuStr path = va("maps/%s", name.c_str());
		// A startup list would narrow the common preloads to what the startup itself loads. Its
		// file still ships, because the folder is listed afresh for "_common" below.
		if (path.Find("_startup") >= 0) {
			continue;
		}
		kuPreloadManifest* preload = new kuPreloadManifest;
		if (!preload->LoadManifest(path.c_str())) {
			delete preload;
			continue;
		}
		preloads.Append(preload);
	}

	// Files every map shares.
	kuList<kuStr> commonList;
	commonList.SetGranularity(16384);
	// A name is common when each manifest that SharesCommonFiles accepts holds it. Candidates come
	// from the other manifests too, but those cannot veto. With a single map, its names other than
	// .cfg and .lang ones count as common and so leave its container.
	for (const kuFileManifest* manifest : manifests) {
		for (int i = 0; i < manifest->NumFiles(); i++) {
			const kuStr& name = manifest->GetFileNameByIndex(i);
			// A map's .cfg files stay in its own container, and .lang files are filtered out again
			// further down.
			if (kuStr::CheckExtension(name.c_str(), ".cfg") || Contains(name.c_str(), ".lang")) {
				continue;
			}
			bool everywhere = true;
			for (const kuFileManifest* other : manifests) {
				// FindFile ignores case, as does RemoveAll below, so maps that spell a name
				// differently still agree on it.
				if (SharesCommonFiles(other->GetManifestName()) && other->FindFile(name.c_str()) < 0) {
					everywhere = false;
					break;
				}
			}
			if (everywhere) {
				AddOnce(commonList, name);
			}
		}
	}

	// Preload entries every map shares.
	kuPreloadManifest commonPreloads;
	for (const kuPreloadManifest* preload : preloads) {
		for (int i = 0; i < preload->NumResources(); i++) {
			const preloadEntry_s& entry = preload->GetPreloadEntry(i);
			bool everywhere = true;
			for (const kuPreloadManifest* other : preloads) {
				// The path test above saw the file's name; this one sees the name stored inside
				// the list.
				if (strstr(other->GetManifestName(), "_startup") != nullptr) {
					continue;
				}
				bool found = false;
				for (int j = 0; j < other->NumResources() && !found; j++) {
					// Only names are compared. A map that loads the same image with other
					// parameters still counts as holding it, and the test further down then keeps
					// both variants.
					found = other->GetPreloadEntry(j).resourceName.Icmp(entry.resourceName.c_str()) == 0;
				}
				if (!found) {
					everywhere = false;
					break;
				}
			}
			if (!everywhere) {
				common->Printf("preload missed %s\n", entry.resourceName.c_str());
				continue;
			}
			// An image counts as held only when its name and four parameters match, so one image
			// with filter 0 and again with filter 1 gives two entries. For other kinds the name
			// alone decides.
			bool held = false;
			for (int j = 0; j < commonPreloads.NumResources() && !held; j++) {
				const preloadEntry_s& c = commonPreloads.GetPreloadEntry(j);
				held =
				    c.resourceName.Icmp(entry.resourceName.c_str()) == 0 &&
				    (c.resType != PRELOAD_IMAGE || (c.imgFilter == entry.imgFilter && c.imgRepeat == entry.imgRepeat &&
				                                    c.imgUsage == entry.imgUsage && c.imgLayout == entry.imgLayout));
			}
			if (!held) {
				commonPreloads.entries.Append(entry);
			}
			common->Printf("Common preload added %s\n", entry.resourceName.c_str());
		}
	}

	// Added after the search for shared names, so these go into "_common" even when no manifest
	// lists them, and before the removal below, so the maps do not carry them a second time.
	AddRenderProgs(commonList);
	AddFonts(commonList);

	for (kuFileManifest* manifest : manifests) {
		if (SharesCommonFiles(manifest->GetManifestName())) {
			for (const kuStr& name : commonList) {
				manifest->RemoveAll(name.c_str());
			}
		}
	}

	// One container per map; the sound samples go to the sound containers instead.
	kuList<kuStr> soundList;
	soundList.SetGranularity(2048);
	// Images, compiled models and sound samples each to their list; false for any other name.
	auto TakeAsset = [&](const kuStr& name, kuList<kuStr>& images, kuList<kuStr>& models) {
		if (Contains(name.c_str(), ".bimage")) {
			AddOnce(images, name);
		} else if (IsBinaryModel(name)) {
			AddOnce(models, name);
		} else if (IsSoundSample(name)) {
			// Captured by reference and shared by all calls: the map loop and the "_common" pass
			// both feed this one list.
			AddOnce(soundList, name);
		} else {
			return false;
		}
		return true;
	};
	for (const kuFileManifest* manifest : manifests) {
		// A startup manifest gets no container of its own; its files join "_common". This runs
		// after the common names were taken out of the maps, so a map that also lists such a file
		// keeps its own copy.
		if (strstr(manifest->GetManifestName(), "_startup.manifest") != nullptr) {
			for (int i = 0; i < manifest->NumFiles(); i++) {
				const kuStr& name = manifest->GetFileNameByIndex(i);
				if (!kuStr::CheckExtension(name.c_str(), ".cfg")) {
					AddOnce(commonList, name);
				}
			}
			continue;
		}
		kuList<kuStr> images, models, anims, collisions, pack;
		images.SetGranularity(2048);
		models.SetGranularity(2048);
		anims.SetGranularity(2048);
		collisions.SetGranularity(2048);
		// With 20000 names, the last 3616 are never looked at, their sound samples included.
		const int count = manifest->NumFiles() < MAX_PACK_NAMES ? manifest->NumFiles() : MAX_PACK_NAMES;
		for (int i = 0; i < count; i++) {
			const kuStr& name = manifest->GetFileNameByIndex(i);
			if (TakeAsset(name, images, models)) {
				continue;
			} else if (Contains(name.c_str(), ".cin")) {
				continue;
			} else if (Contains(name.c_str(), ".bmd5anim")) {
				AddOnce(anims, name);
			} else if (Contains(name.c_str(), ".bcmodel")) {
				AddOnce(collisions, name);
			} else if (!Contains(name.c_str(), ".lang")) {
				AddOnce(pack, name);
			}
		}
		// The other names come first, in manifest order. Then each kind follows as one block, so
		// files of a kind lie together in the container.
		for (const kuList<kuStr>* group : {&images, &models, &anims, &collisions}) {
			for (const kuStr& name : *group) {
				if (pack.Num() >= MAX_PACK_NAMES) {
					break;
				}
				AddOnce(pack, name);
			}
		}
		// The manifest's name also names the container, with the ending set to "resources". When
		// nothing is left in the pack, no file is written.
		kuResourceContainer::WriteResourceFile(manifest->GetManifestName(), pack, false);
	}

	// The preload lists travel in "_common", the new common one included.
	kuList<kuStr> preloadFiles;
	// Listed again instead of taken from the loaded lists, so the startup lists and those that
	// failed to load are included.
	ListOSFolder("maps", "fs_savepath", ".preload", preloadFiles);
	for (const kuStr& name : preloadFiles) {
		commonList.Append(kuStr(va("maps/%s", name.c_str())));
	}
	// Lies outside "maps", so the listing above cannot find it. The name must match the one given
	// to WriteManifest below.
	commonList.Append("_common.preload");

	kuList<kuStr> images, models, finalList;
	finalList.SetGranularity(16);
	// Samples move to the sound list, images and models to the end. Animations and collision
	// models stay among the other names here, unlike in the map containers. AddOnce also drops the
	// duplicates that plain appends left in the common list.
	for (const kuStr& name : commonList) {
		if (!TakeAsset(name, images, models) && !Contains(name.c_str(), ".cin") && !Contains(name.c_str(), ".lang")) {
			AddOnce(finalList, name);
		}
	}
	for (const kuStr& name : images) {
		AddOnce(finalList, name);
	}
	for (const kuStr& name : models) {
		AddOnce(finalList, name);
	}
	// Written first, so that the container holds the new file.
	commonPreloads.WriteManifest("_common.preload");
	kuResourceContainer::WriteResourceFile("_common", finalList, false);

	// Each sample to the first language whose folder holds it; the rest stay in "_sound_pc".
	kuList<kuStr> languageLists[NUM_LANGUAGES];
	// Runs backwards because RemoveIndex moves the later samples down by one; a forward loop would
	// skip the sample after each removed one. The language lists therefore come out in reverse
	// order.
	for (int i = soundList.Num() - 1; i >= 0; i--) {
		for (int l = 0; l < NUM_LANGUAGES; l++) {
			if (Contains(soundList[i].c_str(), LANGUAGE_FOLDERS[l].folder)) {
				AddOnce(languageLists[l], soundList[i]);
				soundList.RemoveIndex(i);
				// Needed after the removal: index i now names another sample, or none if it was
				// the last.
				break;
			}
		}
	}
	for (int l = 0; l < NUM_LANGUAGES; l++) {
		// A language without samples gets no container, since WriteResourceFile returns at once
		// for an empty list.
		kuResourceContainer::WriteResourceFile(va("_sound_pc_%s", LANGUAGE_FOLDERS[l].code), languageLists[l], false);
	}
	kuResourceContainer::WriteResourceFile("_sound_pc", soundList, false);

	BuildOrderedStartupContainer();

	// The lists hold bare pointers, so the objects created above have to be deleted one by one.
	for (kuFileManifest* manifest : manifests) {
		delete manifest;
	}
	for (kuPreloadManifest* preload : preloads) {
		delete preload;
	}
}

void kuFileSystemLocal::BuildGame_f(const kuCmdArgs& args) {
	// The one file system is this class; the command is registered by its own start-up.
	static_cast<kuFileSystemLocal*>(fileSystem)->WriteResourcePacks();
}
