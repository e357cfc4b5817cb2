/*
===============================================================================
    Render demos and video capture

    Recording, playing, timing and recompressing demo files, one-frame demo
    shots, and numbered screenshots of a running video capture.

    The render world and the sound world write and read their own records
    (tokens 1 and 2); the engine core writes the frame ends, so that playback
    moves on one recorded frame per frame.
===============================================================================
*/

#include <cstdio>

#include "framework/CommonLocal.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/console/Console.h"
#include "framework/files/DemoFile.h"
#include "framework/files/FileSystem.h"
#include "renderer/RenderSystem.h"
#include "sound/sound.h"

namespace {

kuCVar com_aviDemoSamples("com_aviDemoSamples", "16", CVAR_SYSTEM | CVAR_STATIC, "");
kuCVar com_aviDemoWidth("com_aviDemoWidth", "256", CVAR_SYSTEM | CVAR_STATIC, "");
kuCVar com_aviDemoHeight("com_aviDemoHeight", "256", CVAR_SYSTEM | CVAR_STATIC, "");

const int DEMO_VERSION = 3;
const int MAX_FREE_NAMES = 999;

// Fills name with the first of pattern's numbered names that cannot be read. False, with a message, when
// every one is taken: reusing the last would overwrite it.
bool FirstFreeName(const char* pattern, kuStr& name) {
	for (int i = 0; i < MAX_FREE_NAMES; i++) {
		name.Format(pattern, i);
		if (fileSystem->ReadFile(name.c_str(), nullptr, nullptr) < 0) {
			return true;
		}
	}
	common->Printf("all %i names of %s are taken\n", MAX_FREE_NAMES, pattern);
	name.Clear();
	return false;
}

}  // namespace

/*
===============================================================================
    Recording
===============================================================================
*/

void kuCommonLocal::StartRecordingRenderDemo(const char* name) {
	if (writeDemo != nullptr) {
		// the command toggles
		StopRecordingRenderDemo();
		return;
	}
	if (name == nullptr || name[0] == '\0') {
		Printf("kuCommonLocal::StartRecordingRenderDemo: no name specified\n");
		return;
	}
	console->Close();
	writeDemo = new kuDemoFile;
	if (!writeDemo->OpenForWriting(name)) {
		Printf("error opening %s\n", name);
		delete writeDemo;
		writeDemo = nullptr;
		return;
	}
	Printf("recording to %s\n", writeDemo->GetName());
	writeDemo->WriteInt(DEMO_VERSION_TOKEN);
	writeDemo->WriteInt(DEMO_VERSION);
	if (soundWorld != nullptr) {
		soundWorld->StartWritingDemo(writeDemo);
	}
	if (renderWorld != nullptr) {
		renderWorld->StartWritingDemo(writeDemo);
	}
}

void kuCommonLocal::StopRecordingRenderDemo() {
	if (writeDemo == nullptr) {
		Printf("kuCommonLocal::StopRecordingRenderDemo: not recording\n");
		return;
	}
	// The end is written, not left to the end of the stream: a Huffman or arithmetic stream's last
	// bits may decode into bytes that a reader would take for one more token.
	if (soundWorld != nullptr) {
		soundWorld->StopWritingDemo();
	}
	if (renderWorld != nullptr) {
		renderWorld->StopWritingDemo();
	}
	writeDemo->WriteInt(DEMO_END_TOKEN);
	const kuStr name = writeDemo->GetName();
	writeDemo->Close();
	Printf("stopped recording %s.\n", name.c_str());
	delete writeDemo;
	writeDemo = nullptr;
}

void kuCommonLocal::WriteDemoFrameEnd() {
	if (writeDemo != nullptr && readDemo == nullptr) {
		writeDemo->WriteInt(DEMO_RENDER_WORLD_TOKEN);
		writeDemo->WriteInt(DEMO_END_OF_FRAME_COMMAND);
	}
}

void kuCommonLocal::DemoShot(const char* name) {
	StartRecordingRenderDemo(name);
	UpdateScreen(false, true);
	if (writeDemo != nullptr) {
		StopRecordingRenderDemo();
	}
}

/*
===============================================================================
    Playback
===============================================================================
*/

void kuCommonLocal::StartPlayingRenderDemo(const char* name) {
	if (name == nullptr || name[0] == '\0') {
		Printf("kuCommonLocal::StartPlayingRenderDemo: no name specified\n");
		return;
	}
	soundWorld->StopAllSounds();
	menuSoundWorld->StopAllSounds();
	soundWorld->PlayShaderDirectly("", 0);
	// the name may be this call's own argument, freed by what follows
	kuStr demoName = name;
	Stop(true);
	console->Close();

	readDemo = new kuDemoFile;
	demoName.DefaultFileExtension(".demo");
	if (!readDemo->OpenForReading(demoName.c_str())) {
		Printf("couldn't open %s\n", demoName.c_str());
		delete readDemo;
		readDemo = nullptr;
		Stop(true);
		StartMenu(false);
		return;
	}
	demoFrames = 1;
	UpdateScreen(false, true);
	AdvanceRenderDemo(true);
	timeDemoStart = Sys_Milliseconds();
	timeDemoFrontEnd = timeDemoBackEnd = timeDemoGpuWait = 0;
}

void kuCommonLocal::RaiseRenderDemoError(const char* message) {
	// the file closes before the error unwinds, so that nothing reads on from a damaged stream
	const kuStr text = message;
	timeDemoMode = 0;
	StopPlayingRenderDemo();
	Error("%s", text.c_str());
}

void kuCommonLocal::AdvanceRenderDemo(bool singleFrame) {
	(void)singleFrame;
	if (readDemo == nullptr) {
		return;
	}
	int token = DEMO_END_TOKEN;
	if (readDemo->ReadInt(token) != (int)sizeof(token)) {
		// demos recorded before the end token was written end with their stream
		token = DEMO_END_TOKEN;
	}
	switch (token) {
		case DEMO_END_TOKEN:
			// also at the end of a demo in which no frame ended: playback and timing always finish
			Stop(true);
			StartMenu(false);
			return;
		case DEMO_VERSION_TOKEN: {
			int version = 0;
			if (readDemo->ReadInt(version) != (int)sizeof(version)) {
				RaiseRenderDemoError("render demo is cut short in its version record");
				return;
			}
			if (version != DEMO_VERSION) {
				RaiseRenderDemoError(va("render demo version %i is not %i", version, DEMO_VERSION));
			}
			return;
		}
		case DEMO_SOUND_WORLD_TOKEN:
			soundWorld->ProcessDemoCommand(readDemo);
			return;
		case DEMO_RENDER_WORLD_TOKEN:
			if (renderWorld == nullptr) {
				RaiseRenderDemoError("render demo record: no render world reads it");
				return;
			}
			try {
				if (renderWorld->ProcessDemoCommand(readDemo, &demoRenderView, &demoTimeOffset)) {
					demoFrames++;
				}
			} catch (const kuException&) {
				// nothing reads on from a damaged stream
				timeDemoMode = 0;
				StopPlayingRenderDemo();
				throw;
			}
			return;
		default:
			RaiseRenderDemoError("Bad render demo token");
			return;
	}
}

void kuCommonLocal::AdvanceRenderDemoFrame() {
	// reads on to the end of the next frame, or to the end of playback
	const int frames = demoFrames;
	while (readDemo != nullptr && demoFrames == frames) {
		AdvanceRenderDemo(false);
	}
}

void kuCommonLocal::StopPlayingRenderDemo() {
	if (readDemo == nullptr) {
		timeDemoMode = 0;
		return;
	}
	const int64_t now = Sys_Milliseconds();
	EndAVICapture();
	const kuStr name = readDemo->GetName();
	readDemo->Close();
	soundWorld->StopAllSounds();
	soundSystem->SetPlayingSoundWorld(menuSoundWorld);
	Printf("stopped playing %s.\n", name.c_str());
	delete readDemo;
	readDemo = nullptr;
	if (timeDemoMode != 0) {
		const float seconds = (float)(now - timeDemoStart) * 0.001f;
		// a demo played within the clock's resolution has no rate to give
		const float fps = seconds > 0.0f ? (float)demoFrames / seconds : 0.0f;
		Printf("%i frames rendered in %3.1f seconds = %3.1f fps\n", demoFrames, seconds, fps);
		// where the frames went: the shares of the whole time, the rest being the game, sound and the demo
		const double total = (double)(now - timeDemoStart) * 1000.0;
		if (total > 0.0) {
			Printf("%3.1f%% front end, %3.1f%% back end, %3.1f%% waiting for the GPU\n",
			       100.0 * (double)timeDemoFrontEnd / total, 100.0 * (double)timeDemoBackEnd / total,
			       100.0 * (double)timeDemoGpuWait / total);
		}
		if (timeDemoMode == 2) {
			cmdSystem->BufferCommandText(EXEC_APPEND, "quit\n");
		}
	}
	timeDemoMode = 0;
}

void kuCommonLocal::TimeRenderDemo(const char* name, bool twice, bool quit) {
	const kuStr demoName = name != nullptr ? name : "";
	StartPlayingRenderDemo(demoName.c_str());
	if (twice && readDemo != nullptr) {
		// warms the caches; ends at the end of the stream as well as when playback stops
		while (readDemo != nullptr) {
			UpdateScreen(false, true);
			AdvanceRenderDemo(false);
		}
		StartPlayingRenderDemo(demoName.c_str());
	}
	if (readDemo != nullptr) {
		timeDemoMode = quit ? 2 : 1;
	}
}

/*
===============================================================================
    Video capture
===============================================================================
*/

void kuCommonLocal::AVIRenderDemo(const char* name) {
	const kuStr demoName = name != nullptr ? name : "";
	StartPlayingRenderDemo(demoName.c_str());
	if (readDemo != nullptr) {
		BeginAVICapture(demoName.c_str());
		UpdateScreen(false, true);
	}
}

void kuCommonLocal::AVIGame(const char* name) {
	if (aviCapturing) {
		// the command toggles
		EndAVICapture();
		return;
	}
	if (!mapLoaded) {
		Printf("No map spawned.\n");
	}
	kuStr captureName = name != nullptr ? name : "";
	if (captureName.Length() == 0) {
		if (!FirstFreeName("demos/game%03i.game", captureName)) {
			return;
		}
		// the name stays taken for the next capture
		const char reserved = 0;
		fileSystem->WriteFile(captureName.c_str(), &reserved, 1, "fs_savepath");
	}
	BeginAVICapture(captureName.c_str());
}

void kuCommonLocal::BeginAVICapture(const char* name) {
	kuStr base = name != nullptr ? name : "";
	base.StripPath();
	base.StripFileExtension();
	aviCaptureName = base;
	aviCapturing = true;
	aviFrameCount = 0;
	soundWorld->AVIOpen(va("demos/%s/", aviCaptureName.c_str()), aviCaptureName.c_str());
}

void kuCommonLocal::CaptureAVIFrame() {
	if (!aviCapturing) {
		return;
	}
	kuStr fileName;
	fileName.Format("demos/%s/%s_%05i.tga", aviCaptureName.c_str(), aviCaptureName.c_str(), aviFrameCount);
	aviFrameCount++;
	const int width = com_aviDemoWidth.GetInteger();
	const int height = com_aviDemoHeight.GetInteger();
	const int samples = com_aviDemoSamples.GetInteger();
	renderSystem->TakeScreenshot(width, height, fileName.c_str(), samples, nullptr);
	console->ClearNotifyLines();
	renderSystem->TakeScreenshot(width, height, fileName.c_str(), samples, nullptr);
}

void kuCommonLocal::EndAVICapture() {
	if (!aviCapturing) {
		return;
	}
	soundWorld->AVIClose();
	const char* n = aviCaptureName.c_str();
	kuStr text;
	text.Format("INPUT_DIR demos/%s\nFILENAME demos/%s/%s.RoQ\n\nINPUT\n%s_*.tga [00000-%05i]\nEND_INPUT\n", n, n, n, n,
	            aviFrameCount - 1);
	kuStr paramName;
	paramName.Format("demos/%s/%s.roqParam", n, n);
	fileSystem->WriteFile(paramName.c_str(), text.c_str(), text.Length(), "fs_savepath");
	Printf("captured %i frames for %s.\n", aviFrameCount, n);
	aviCapturing = false;
}

/*
===============================================================================
    Recompression
===============================================================================
*/

void kuCommonLocal::CompressDemoFile(const char* scheme, const char* name) {
	kuStr source = "demos/";
	source += name != nullptr ? name : "";
	source.DefaultFileExtension(".demo");
	kuStr destination = source;
	destination.StripFileExtension();
	destination += "_compressed.demo";

	const kuStr savedCompress = kuDemoFile::com_compressDemos.GetString();
	const kuStr savedPreload = kuDemoFile::com_preloadDemos.GetString();
	kuDemoFile::com_preloadDemos.SetInteger(0);
	kuDemoFile::com_compressDemos.SetInteger(atoi(scheme != nullptr ? scheme : "0"));

	kuDemoFile in;
	kuDemoFile out;
	if (!in.OpenForReading(source.c_str())) {
		Printf("Could not open %s for reading\n", source.c_str());
	} else if (!out.OpenForWriting(destination.c_str())) {
		Printf("Could not open %s for writing\n", destination.c_str());
	} else {
		SetRefreshOnPrint(true);
		Printf("Compressing %s to %s...\n", source.c_str(), destination.c_str());
		static const int BLOCK = 65535;
		byte* buffer = new byte[BLOCK];
		for (;;) {
			const int got = in.Read(buffer, BLOCK);
			if (got <= 0) {
				break;
			}
			out.Write(buffer, got);
			Printf(".");
			if (got < BLOCK) {
				break;
			}
		}
		delete[] buffer;
		out.Close();
		in.Close();
		Printf("Done\n");
		SetRefreshOnPrint(false);
	}
	kuDemoFile::com_compressDemos.SetString(savedCompress.c_str());
	kuDemoFile::com_preloadDemos.SetString(savedPreload.c_str());
}

/*
===============================================================================
    Commands
===============================================================================
*/

namespace {

void RecordDemo_f(const kuCmdArgs& args) {
	kuStr name;
	if (args.Argc() == 2) {
		name.Format("demos/%s.demo", args.Argv(1));
	} else if (!FirstFreeName("demos/demo%03i.demo", name)) {
		return;
	}
	commonLocal.StartRecordingRenderDemo(name.c_str());
}

void StopRecording_f(const kuCmdArgs& args) {
	commonLocal.StopRecordingRenderDemo();
}

void PlayDemo_f(const kuCmdArgs& args) {
	if (args.Argc() >= 2) {
		commonLocal.StartPlayingRenderDemo(va("demos/%s", args.Argv(1)));
	}
}

void TimeDemo_f(const kuCmdArgs& args) {
	if (args.Argc() >= 2) {
		commonLocal.TimeRenderDemo(va("demos/%s", args.Argv(1)), args.Argc() > 2, false);
	}
}

void TimeDemoQuit_f(const kuCmdArgs& args) {
	// the command's whole point is the quit at the end
	commonLocal.TimeRenderDemo(va("demos/%s", args.Argv(1)), true, true);
}

void DemoShot_f(const kuCmdArgs& args) {
	kuStr name;
	if (args.Argc() == 2) {
		name.Format("demos/shot_%s.demo", args.Argv(1));
	} else if (!FirstFreeName("demos/shot%03i.demo", name)) {
		return;
	}
	commonLocal.DemoShot(name.c_str());
}

void AviDemo_f(const kuCmdArgs& args) {
	commonLocal.AVIRenderDemo(va("demos/%s", args.Argv(1)));
}

void AviGame_f(const kuCmdArgs& args) {
	commonLocal.AVIGame(args.Argc() >= 2 ? args.Argv(1) : nullptr);
}

void CompressDemo_f(const kuCmdArgs& args) {
	if (args.Argc() == 2) {
		commonLocal.CompressDemoFile("2", args.Argv(1));
	} else if (args.Argc() == 3) {
		commonLocal.CompressDemoFile(args.Argv(2), args.Argv(1));
	} else {
		common->Printf("use: CompressDemo <file> [scheme]\nscheme is the same as com_compressDemo, defaults to 2\n");
	}
}

kuCommandLink recordDemoLink("recordDemo", RecordDemo_f, "records a demo");
kuCommandLink stopRecordingLink("stopRecording", StopRecording_f, "stops demo recording");
kuCommandLink playDemoLink("playDemo", PlayDemo_f, "plays back a demo", kuCmdSystem::ArgCompletion_DemoName);
kuCommandLink timeDemoLink("timeDemo", TimeDemo_f, "times a demo", kuCmdSystem::ArgCompletion_DemoName);
kuCommandLink timeDemoQuitLink("timeDemoQuit", TimeDemoQuit_f, "times a demo and quits",
                               kuCmdSystem::ArgCompletion_DemoName);
kuCommandLink demoShotLink("demoShot", DemoShot_f, "writes a screenshot as a demo");
kuCommandLink aviDemoLink("aviDemo", AviDemo_f, "writes AVIs for a demo", kuCmdSystem::ArgCompletion_DemoName);
kuCommandLink aviGameLink("aviGame", AviGame_f, "writes AVIs for the current game");
kuCommandLink compressDemoLink("compressDemo", CompressDemo_f, "compresses a demo file",
                               kuCmdSystem::ArgCompletion_DemoName);

}  // namespace
