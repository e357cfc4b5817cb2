// What one frame shows: the loading screen, a classic game's screen, the
// menu, the game's view or black, then the wipe, the dialogs and the console
// on top. Also the classic game's frame, whose screen "_vorkClassic" shows.

#include "framework/CommonLocal.h"
#include "framework/GameSwitch.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/Console.h"
#include "framework/decls/DeclManager.h"
#include "kulib/math/Vector.h"
#include "renderer/RenderSystem.h"
#include "renderer/images/Image.h"
#include "swf/SWF.h"
#include "sys/Sys.h"

namespace {

// Declared again here with the frame loop's defaults; the two merge.
kuCVar com_skipGameDraw("com_skipGameDraw", "0", CVAR_BOOL | CVAR_SYSTEM | CVAR_STATIC, "");
kuCVar com_sleepDraw("com_sleepDraw", "0", CVAR_INTEGER | CVAR_SYSTEM | CVAR_STATIC,
                     "intentionally add a sleep in the draw time");

const float CLASSIC_ASPECT = 1.3333334f;

bool IsClassicGame(currentGame_t g) {
	return g == CLASSIC_GAME_1 || g == CLASSIC_GAME_2;
}

}  // namespace

void kuCommonLocal::DrawLetterboxed(const kuMaterial* material, float targetAspect) {
	const float vw = (float)renderSystem->GetVirtualWidth();
	const float vh = (float)renderSystem->GetVirtualHeight();
	const int height = renderSystem->GetHeight();
	const float aspect = height > 0 ? renderSystem->GetWidth() * renderSystem->GetPixelAspect() / height : targetAspect;
	const float adjust = aspect / targetAspect;
	float barWidth = 0.0f;
	float barHeight = 0.0f;
	if (adjust > 1.0f) {
		barWidth = (adjust - 1.0f) * vw * 0.25f;
	} else if (adjust < 1.0f) {
		barHeight = vh * (1.0f - adjust) * 0.25f;
	}
	if (barWidth > 0.0f) {
		renderSystem->SetColor(colorBlack);
		renderSystem->DrawStretchPic(0, 0, barWidth, vh, 0, 0, 1, 1, whiteMaterial);
		renderSystem->DrawStretchPic(vw - barWidth, 0, barWidth, vh, 0, 0, 1, 1, whiteMaterial);
	}
	if (barHeight > 0.0f) {
		renderSystem->SetColor(colorBlack);
		renderSystem->DrawStretchPic(0, 0, vw, barHeight, 0, 0, 1, 1, whiteMaterial);
		renderSystem->DrawStretchPic(0, vh - barHeight, vw, barHeight, 0, 0, 1, 1, whiteMaterial);
	}
	renderSystem->SetColor4(1, 1, 1, 1);
	renderSystem->DrawStretchPic(barWidth, barHeight, vw - 2 * barWidth, vh - 2 * barHeight, 0, 0, 1, 1, material);
}

void kuCommonLocal::Draw() {
	if (com_sleepDraw.GetInteger() > 0) {
		Sys_Sleep(com_sleepDraw.GetInteger());
	}
	kuSWF::BeginFrameTexts();
	const float vw = (float)renderSystem->GetVirtualWidth();
	const float vh = (float)renderSystem->GetVirtualHeight();
	auto blackScreen = [&] {
		renderSystem->SetColor(colorBlack);
		renderSystem->DrawStretchPic(0, 0, vw, vh, 0, 0, 1, 1, whiteMaterial);
	};

	if (loadGUI != nullptr) {
		loadGUI->Render(renderSystem, Sys_Milliseconds(), false);
	} else if (IsClassicGame(GetCurrentGame())) {
		DrawLetterboxed(classicMaterial, CLASSIC_ASPECT);
	} else if (readDemo != nullptr) {
		// a playing demo draws the view it recorded, once one has been read
		if (renderWorld != nullptr && demoRenderView.fovX > 0.0f && demoRenderView.fovY > 0.0f) {
			renderWorld->RenderScene(&demoRenderView);
		} else {
			blackScreen();
		}
	} else if (game != nullptr && game->Shell_IsActive()) {
		if (!game->Draw(game->GetLocalClientNum())) {
			blackScreen();
		}
		game->Shell_Render();
	} else if (mapLoaded) {
		bool drew = false;
		const int clientNum = game != nullptr ? game->GetLocalClientNum() : -1;
		if (!com_skipGameDraw.GetBool() && clientNum >= 0) {
			const int start = Sys_Milliseconds();
			drew = game->Draw(clientNum);
			gameDrawTime += Sys_Milliseconds() - start;
		}
		if (!drew) {
			blackScreen();
		}
	} else {
		blackScreen();
	}

	if (wipeBeginMs < wipeEndMs) {
		DrawWipeModel();
	}
	commonDialog.Render(loadGUI != nullptr);
	kuSWF::EndFrameTexts();
	console->Draw(false);
	WriteDemoFrameEnd();
}

void kuCommonLocal::DrawWipeModel() {
	const int now = Sys_Milliseconds();
	if (!wipeKeep && now > wipeEndMs) {
		return;
	}
	// held past its end the wipe stays opaque
	const float a = (float)(now - wipeBeginMs) / (float)(wipeEndMs - wipeBeginMs);
	renderSystem->SetColor4(1, 1, 1, a);
	renderSystem->DrawStretchPic(0, 0, (float)renderSystem->GetVirtualWidth(), (float)renderSystem->GetVirtualHeight(),
	                             0, 0, 1, 1, wipeMaterial);
}

void kuCommonLocal::InitClassicScreen() {
	// the image before its material, which would otherwise look for a file of that name
	if (globalImages != nullptr) {
		kuImage* image = globalImages->GetImage("_vorkClassic");
		if (image == nullptr) {
			image = globalImages->AllocImage("_vorkClassic");
		}
		kuImageOpts opts;
		opts.textureType = TT_2D;
		opts.format = FMT_RGBA8;
		opts.width = CLASSIC_SCREEN_WIDTH;
		opts.height = CLASSIC_SCREEN_HEIGHT;
		opts.numLevels = 1;
		image->AllocImage(opts, (textureFilter_t)0, (textureRepeat_t)0);
	}
	classicMaterial = declManager->FindMaterial("_vorkClassic", true);
}

void kuCommonLocal::RunVorkClassicFrame() {
	gameSwitch->RunVorkClassicFrame();
	// every frame, so the last screen shows again when no new one was drawn
	renderSystem->UploadImage("_vorkClassic", gameSwitch->GetClassicScreenBuffer(), CLASSIC_SCREEN_WIDTH,
	                          CLASSIC_SCREEN_HEIGHT);
}
