// Console commands for looking at one asset at a time and for measuring:
// testImage, testVideo, reportSurfaceAreas, reloadSurface, touchGui, reloadGuis and listGuis.

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "framework/Common.h"
#include "framework/console/CmdSystem.h"
#include "framework/decls/DeclManager.h"
#include "kulib/Str.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/images/Cinematic.h"
#include "renderer/images/Image.h"
#include "renderer/materials/Material.h"
#include "renderer/world/RenderWorld.h"
#include "sys/Sys.h"
#include "ui/UserInterface.h"

namespace {

// Drops whatever test image or video is shown.
void ClearTestImage() {
	// Deleting a null pointer does nothing, so this also works when no video is shown. The image
	// is only dropped here, while the video belongs to tr and is freed.
	delete tr.shownTestVideo;
	tr.shownTestVideo = nullptr;
	tr.shownTestImage = nullptr;
}

kuImage* TestImageFromFile(const char* name) {
	return globalImages->ImageFromFile(name, TF_DEFAULT, TR_REPEAT, TD_DEFAULT, CF_2D);
}

// Materials never referenced count as covering nothing.
int SurfaceAreaKey(const kuMaterial* material) {
	// The cast drops the fraction, so areas of 10.2 and 10.9 tie and fall through to the name
	// comparison.
	return material->EverReferenced() ? (int)material->GetSurfaceArea() : 0;
}

// Smaller areas first, equal areas by name.
bool R_QsortSurfaceAreas(const kuMaterial* a, const kuMaterial* b) {
	const int ka = SurfaceAreaKey(a);
	const int kb = SurfaceAreaKey(b);
	if (ka != kb) {
		return ka < kb;
	}
	return kuStr::Icmp(a->GetName(), b->GetName()) < 0;
}

}  // namespace

void R_TestImage_f(const kuCmdArgs& args) {
	// Clearing comes before the argument check, so the command without an argument is the way to
	// take the picture off the screen.
	ClearTestImage();
	if (args.Argc() != 2) {
		return;
	}
	// A numeric argument is an index into the image manager's list, not a file name. An index out
	// of range, such as -1 or NumImages(), leaves nothing shown.
	if (kuStr::IsNumeric(args.Argv(1))) {
		const int index = atoi(args.Argv(1));
		if (index >= 0 && index < globalImages->NumImages()) {
			tr.shownTestImage = globalImages->ImageByIndex(index);
		}
		return;
	}
	tr.shownTestImage = TestImageFromFile(args.Argv(1));
}

void R_TestVideo_f(const kuCmdArgs& args) {
	ClearTestImage();
	if (args.Argc() < 2) {
		return;
	}
	tr.shownTestImage = TestImageFromFile("_scratch");
	tr.shownTestVideo = kuCinematic::Alloc();
	tr.shownTestVideo->InitFromFile(args.Argv(1), true);

	// Asking for the frame at time 0 tests whether the file gave any picture. A video may fill
	// either image or lumaImage, so only both being null counts as failure.
	const cinematicFrame_t frame = tr.shownTestVideo->ImageForTime(0);
	if (frame.image == nullptr && frame.lumaImage == nullptr) {
		ClearTestImage();
		return;
	}
	common->Printf("%i x %i images\n", frame.width, frame.height);
	// AnimationLength is in milliseconds: 12500 prints as 12.5.
	common->Printf("%5.1f seconds of video\n", tr.shownTestVideo->AnimationLength() * 0.001f);
	// Playback counts from the time of the last drawn view, not from zero.
	tr.testVideoStartMs = tr.lastRenderView.times[0];
	// the sound beside the video plays on the sound world that is heard, as "testSound" plays it
	kuStr soundName = args.Argv(args.Argc() >= 3 ? 2 : 1);
	// With one argument "video/intro.bik" becomes "video/intro.wav"; a second argument names
	// another sound instead.
	soundName.StripFileExtension();
	soundName += ".wav";
	// a quote in the name would end the argument and let the rest run as commands
	if (soundName.Find('"') < 0) {
		cmdSystem->ExecuteCommandText(va("testSound \"%s\"", soundName.c_str()));
	}
}

void R_ReportSurfaceAreas_f(const kuCmdArgs& args) {
	const int count = declManager->GetNumDecls(DECL_MATERIAL);
	if (count <= 0) {
		return;
	}
	std::vector<const kuMaterial*> list;
	list.reserve(count);
	for (int i = 0; i < count; i++) {
		const kuMaterial* material = static_cast<const kuMaterial*>(declManager->DeclByIndex(DECL_MATERIAL, i, false));
		if (material != nullptr) {
			list.push_back(material);
		}
	}
	std::sort(list.begin(), list.end(), R_QsortSurfaceAreas);

	size_t first = 0;
	// The sort puts small areas first, so this steps over the leading entries that cover nothing.
	while (first < list.size() && list[first]->GetSurfaceArea() <= 0) {
		first++;
	}
	for (size_t i = first; i < list.size(); i++) {
		// The area becomes an integer before the division: 10000 prints as 2, and anything below
		// 4096 as 0.
		common->Printf("%7i %s\n", (int)list[i]->GetSurfaceArea() / 4096, list[i]->GetName());
	}
}

void R_ReloadSurface_f(const kuCmdArgs& args) {
	if (tr.mainWorld == nullptr || tr.lastPrimaryView == nullptr) {
		common->Printf("reloadSurface: no render world has been drawn to trace\n");
		return;
	}
	const renderView_s& view = tr.lastPrimaryView->viewParms;
	// The trace begins 16 units in front of the eye and runs 1000 further, so a surface nearer
	// than 16 or beyond 1016 units is not found.
	const kuVec3 start = view.viewOrigin + view.viewAxis[0] * 16.0f;
	const kuVec3 end = start + view.viewAxis[0] * 1000.0f;
	modelTrace_s trace = {};
	if (!tr.mainWorld->Trace(trace, start, end, 0.0f, false, false) || trace.material == nullptr) {
		return;
	}
	common->Printf("Reloading %s\n", trace.material->GetName());
	// The trace hands out a const material, hence the cast. The declaration is reloaded before the
	// images, so the images follow its new text.
	const_cast<kuMaterial*>(trace.material)->Reload();
	trace.material->ReloadImages(false);
}

void R_TouchGui_f(const kuCmdArgs& args) {
	const char* gui = args.Argv(1);
	if (gui[0] == '\0') {
		common->Printf("USAGE: touchGui <guiName>\n");
		return;
	}
	common->Printf("touchGui %s\n", gui);
	// Redrawing before Touch lets the printed name appear while the GUI is still loading.
	common->UpdateScreen(false, true);
	uiManager->Touch(gui);
}

void R_ReloadGuis_f(const kuCmdArgs& args) {
	if (kuStr::Icmp(args.Argv(1), "all") == 0) {
		common->Printf("Reloading all gui files...\n");
		uiManager->Reload(true);
	} else {
		common->Printf("Checking for changed gui files...\n");
		uiManager->Reload(false);
	}
}

void R_ListGuis_f(const kuCmdArgs& args) {
	uiManager->ListGuis();
}
