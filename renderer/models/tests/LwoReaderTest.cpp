// The "lwo" reader on files from tools/models/lwo_writer.py: both forms, surfaces and texture layers,
// clips and envelopes, the post-processing of each layer, damaged files, the field readers at the end
// of their block, envelope evaluation, and running out of memory while reading.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "framework/decls/tests/DeclTestFixture.h"
#include "framework/files/FileSystem.h"
#include "kulib/math/Math.h"
#include "renderer/models/Model_lwo.h"
#include "tests/support/TestCommon.h"

namespace {

// Reads exactly four characters, so shorter identifiers must be padded with blanks, as in "TCB ".
unsigned int Id(const char* s) {
	return LWID_(s[0], s[1], s[2], s[3]);
}

class LwoReaderTest : public DeclTest {
protected:
	void SetUp() override {
		DeclTest::SetUp();
		ASSERT_EQ(
		    system(("/usr/bin/python3 tools/models/lwo_writer.py --fixtures '" + root + "/B/base/models/lwo'").c_str()),
		    0);
	}
	// A file built with the writer's own chunk builders (the module `w`).
	void Build(const std::string& rel, const std::string& expression) {
		const std::string path = root + "/B/base/" + rel;
		const std::string script =
		    "import math, sys; sys.path.insert(0, 'tools/models'); import lwo_writer as w; "
		    "w.write(sys.argv[1], " +
		    expression + ")";
		ASSERT_EQ(system(("/usr/bin/python3 -c \"" + script + "\" '" + path + "'").c_str()), 0) << expression;
	}
	// Compares by name along the object's list and gives null for an unknown one, so tests assert
	// the result before using it.
	static st_lwSurface* Surface(st_lwObject* o, const char* name) {
		for (st_lwSurface* s = o->surfaces; s != nullptr; s = s->next) {
			if (s->name != nullptr && strcmp(s->name, name) == 0) {
				return s;
			}
		}
		return nullptr;
	}
};

// ---- the newer form --------------------------------------------------------------------------

TEST_F(LwoReaderTest, CubeGeometryLoadsWithLayerTagsAndMaps) {
	st_lwObject* o = lwGetObject("models/lwo/cube_lwo2.lwo", nullptr, nullptr);
	ASSERT_NE(o, nullptr);
	// The newer form carries the file's time; the older form leaves it at 0.
	EXPECT_NE(o->fileTime, 0);
	ASSERT_EQ(o->numLayers, 1);
	st_lwLayer* l = o->layers;
	EXPECT_EQ(l->next, nullptr);
	EXPECT_STREQ(l->name, "cube");
	EXPECT_EQ(l->pivot[0], 0.5f);
	// Minimum x, y, z first, then maximum x, y, z.
	const float bounds[6] = {-1, -3, -5, 2, 4, 6};
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(l->bounds[i], bounds[i]) << i;
	}
	ASSERT_EQ(l->points.numPoints, 8);
	EXPECT_EQ(l->points.points[6].xyz[0], 2.0f);
	EXPECT_EQ(l->points.points[6].xyz[1], 4.0f);
	EXPECT_EQ(l->points.points[6].xyz[2], 6.0f);
	ASSERT_EQ(l->polygons.numPolygons, 6);
	// Six faces of four corners. The corners of all polygons in a layer lie in one array, and each
	// polygon points at its part of it: the second begins four after the first.
	EXPECT_EQ(l->polygons.numCorners, 24);
	EXPECT_EQ(l->polygons.polygons[1].corners, l->polygons.polygons[0].corners + 4);
	EXPECT_EQ(l->polygons.polygons[1].corners[1].pointIndex, 7);
	EXPECT_EQ(l->polygons.polygons[0].type, Id("FACE"));
	ASSERT_EQ(o->tags.numTags, 2);
	EXPECT_STREQ(o->tags.names[1], "blue");
	// Each point of a cube lies on three faces.
	for (int i = 0; i < 8; i++) {
		EXPECT_EQ(l->points.points[i].numPolygons, 3) << i;
	}
	EXPECT_EQ(l->points.points[0].polygons[0], 0);
	// (p1 - p0) x (pn - p0): face 0 (z = -5, corners counter-clockwise seen from +z) gives +z.
	EXPECT_NEAR(l->polygons.polygons[0].normal[2], 1.0f, 1e-6f);
	EXPECT_NEAR(l->polygons.polygons[1].normal[2], -1.0f, 1e-6f);
	// Two kinds of map are in the list: the first gives values per point and is referenced from
	// the points, the second gives them per polygon corner and is referenced from the corners.
	// perPolygon tells them apart.
	ASSERT_EQ(l->numVMaps, 2);
	st_lwVMap* uv = l->vmaps;
	EXPECT_EQ(uv->type, Id("TXUV"));
	EXPECT_STREQ(uv->name, "uvmap");
	EXPECT_EQ(uv->dimension, 2);
	EXPECT_EQ(uv->numEntries, 8);
	EXPECT_EQ(uv->perPolygon, 0);
	EXPECT_EQ(uv->values[6][1], 0.75f);
	for (int i = 0; i < 8; i++) {
		// One reference, though there are two maps: the per-polygon map must not show up on the
		// points.
		ASSERT_EQ(l->points.points[i].numVMapRefs, 1);
		EXPECT_EQ(l->points.points[i].vmapRefs[0].vmap, uv);
		EXPECT_EQ(l->points.points[i].vmapRefs[0].entry, i);
	}
	st_lwVMap* vmad = uv->next;
	EXPECT_EQ(vmad->perPolygon, 1);
	ASSERT_EQ(vmad->numEntries, 2);
	EXPECT_EQ(vmad->polygonIndices[1], 0);
	// Polygon 0 is (0, 1, 2, 3): the entries land on its corners 0 and 2.
	const st_lwCorner* c = l->polygons.polygons[0].corners;
	ASSERT_EQ(c[0].numVMapRefs, 1);
	EXPECT_EQ(c[0].vmapRefs[0].entry, 0);
	EXPECT_EQ(c[1].numVMapRefs, 0);
	ASSERT_EQ(c[2].numVMapRefs, 1);
	EXPECT_EQ(c[2].vmapRefs[0].entry, 1);
	lwFreeObject(o);
}

TEST_F(LwoReaderTest, SurfacesTakeTheFileOrTheDefaults) {
	st_lwObject* o = lwGetObject("models/lwo/cube_lwo2.lwo", nullptr, nullptr);
	ASSERT_NE(o, nullptr);
	// The file describes just "red". "blue" exists because a polygon tag names it, and the reader
	// makes a default surface for such a name.
	ASSERT_EQ(o->numSurfaces, 2);
	st_lwSurface* red = Surface(o, "red");
	st_lwSurface* blue = Surface(o, "blue");
	ASSERT_NE(red, nullptr);
	ASSERT_NE(blue, nullptr);
	EXPECT_EQ(o->surfaces, red);
	EXPECT_EQ(red->next, blue) << "the default surface is appended";
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(o->layers->polygons.polygons[i].surface, i < 3 ? red : blue) << i;
	}
	EXPECT_EQ(red->color.rgb[0], 1.0f);
	EXPECT_EQ(red->color.rgb[1], 0.0f);
	EXPECT_EQ(red->diffuse.value, 0.8f);
	EXPECT_EQ(red->smoothingAngle, 0.5f);
	EXPECT_EQ(red->sides, 3);
	EXPECT_EQ(red->line.enabled, 1);
	EXPECT_EQ(red->line.flags, 1);
	EXPECT_EQ(red->line.size.value, 2.0f);
	EXPECT_EQ(red->glossiness.value, 0.4f) << "silent fields keep the defaults";

	// Defaults of a surface that only a tag named.
	uint32_t bits;
	memcpy(&bits, &blue->color.rgb[2], 4);
	EXPECT_EQ(bits, 0x3F48C88Au);
	EXPECT_EQ(blue->diffuse.value, 1.0f);
	EXPECT_EQ(blue->glossiness.value, 0.4f);
	EXPECT_EQ(blue->refractionIndex.value, 1.0f);
	EXPECT_EQ(blue->bump.value, 1.0f);
	EXPECT_EQ(blue->sides, 1);
	EXPECT_EQ(blue->smoothingAngle, 0.0f);

	// Colour layers in ordinal order, bytes compared as signed: the image map ("\x80") before the
	// procedural ("\x70").
	st_lwTexture* im = red->color.textures;
	ASSERT_NE(im, nullptr);
	EXPECT_EQ(im->type, Id("IMAP"));
	EXPECT_EQ(im->channel, Id("COLR"));
	EXPECT_EQ(im->opacity.value, 0.5f);
	EXPECT_EQ(im->axis, 1);
	EXPECT_EQ(im->params.imap.clipIndex, 1);
	EXPECT_EQ(im->params.imap.projection, 5);
	EXPECT_EQ(im->params.imap.axis, 2);
	EXPECT_STREQ(im->params.imap.vmapName, "uvmap");
	EXPECT_EQ(im->params.imap.wrapWidthType, 1);
	EXPECT_EQ(im->params.imap.wrapHeightType, 2);
	EXPECT_EQ(im->params.imap.wrapHeight.value, 4.0f);
	EXPECT_EQ(im->params.imap.antialiasStrength, 0.75f);
	EXPECT_EQ(im->params.imap.amplitude.value, 2.5f);
	EXPECT_EQ(im->params.imap.sticky.value, 0.5f);
	EXPECT_EQ(im->mapping.size.value[0], 2.0f);
	EXPECT_EQ(im->mapping.center.value[0], 0.5f);
	EXPECT_EQ(im->mapping.falloffType, 1);
	EXPECT_EQ(im->mapping.falloff.value[0], 0.25f);
	EXPECT_STREQ(im->mapping.referenceObject, "(none)");
	EXPECT_EQ(im->mapping.coordinateSystem, 1);
	st_lwTexture* t = im->next;
	ASSERT_NE(t, nullptr);
	EXPECT_EQ(t->next, nullptr) << "the texture of channel XXXX is dropped";
	ASSERT_EQ(t->type, Id("PROC"));
	EXPECT_STREQ(t->params.proc.name, "Turbulence");
	EXPECT_EQ(t->params.proc.value[2], 0.75f);
	// Plug-in data is raw bytes without a length or terminator of its own, so it is compared as
	// memory.
	EXPECT_EQ(memcmp(t->params.proc.data, "\x01\x02\x03\x04", 4), 0);
	EXPECT_EQ(t->opacity.value, 1.0f);
	EXPECT_EQ(t->enabled, 1);

	// Layers hang on the channel they name: this one is found under bump, not under the colour.
	st_lwTexture* g = red->bump.textures;
	ASSERT_NE(g, nullptr);
	EXPECT_EQ(g->type, Id("GRAD"));
	EXPECT_STREQ(g->params.grad.parameterName, "Previous Layer");
	EXPECT_EQ(g->params.grad.end, 1.0f);
	EXPECT_EQ(g->params.grad.repeat, 1);
	ASSERT_EQ(g->params.grad.numKeys, 2);
	EXPECT_EQ(g->params.grad.keys[1].input, 1.0f);
	EXPECT_EQ(g->params.grad.keys[1].rgba[2], 1.0f);
	ASSERT_EQ(g->params.grad.numInterpolations, 2);
	EXPECT_EQ(g->params.grad.interpolation[1], 1);

	ASSERT_EQ(red->numShaders, 1);
	EXPECT_STREQ(red->shaders->name, "SuperShader");
	EXPECT_EQ(red->shaders->flags, 1);
	// The data begins with a zero byte, so a string comparison would take it for empty.
	EXPECT_EQ(memcmp(red->shaders->data, "\x00\x07", 2), 0);
	lwFreeObject(o);
}

TEST_F(LwoReaderTest, ClipsAndEnvelopesAreRead) {
	st_lwObject* o = lwGetObject("models/lwo/cube_lwo2.lwo", nullptr, nullptr);
	ASSERT_NE(o, nullptr);
	ASSERT_EQ(o->numClips, 2);
	// Clips are found by the index stored in the file, not by their place in the list; an index
	// that no clip has gives null, as 3 does below.
	st_lwClip* still = lwFindClip(o->clips, 1);
	ASSERT_NE(still, nullptr);
	EXPECT_EQ(still->type, Id("STIL"));
	EXPECT_STREQ(still->source.still.name, "images/red.tga");
	EXPECT_EQ(still->duration, 2.0f);
	EXPECT_EQ(still->frameRate, 30.0f);
	EXPECT_EQ(still->contrast.value, 0.5f);
	EXPECT_EQ(still->hue.value, 0.125f);
	EXPECT_EQ(still->gamma.value, 2.2f);
	EXPECT_EQ(still->negative, 1);
	// Image and pixel filters are kept in two separate lists with their own counts.
	ASSERT_EQ(still->numImageFilters, 1);
	EXPECT_STREQ(still->imageFilters->name, "Blur");
	EXPECT_EQ(still->imageFilters->flags, 3);
	ASSERT_EQ(still->numPixelFilters, 1);
	EXPECT_STREQ(still->pixelFilters->name, "Sharpen");
	st_lwClip* seq = lwFindClip(o->clips, 2);
	ASSERT_NE(seq, nullptr);
	EXPECT_EQ(seq->type, Id("ISEQ"));
	EXPECT_EQ(seq->source.seq.digits, 3);
	EXPECT_EQ(seq->source.seq.flags, 1);
	EXPECT_EQ(seq->source.seq.start, 1);
	EXPECT_EQ(seq->source.seq.end, 30);
	EXPECT_STREQ(seq->source.seq.prefix, "seq/frame");
	EXPECT_STREQ(seq->source.seq.suffix, ".tga");
	EXPECT_EQ(seq->brightness.value, 1.0f) << "defaults of a clip without attributes";
	EXPECT_EQ(seq->hue.value, 0.0f);
	EXPECT_EQ(lwFindClip(o->clips, 3), nullptr);

	ASSERT_EQ(o->numEnvelopes, 1);
	st_lwEnvelope* e = lwFindEnvelope(o->envelopes, 1);
	ASSERT_NE(e, nullptr);
	EXPECT_EQ(e->type, 0x301);
	EXPECT_STREQ(e->name, "Position.X");
	EXPECT_EQ(e->preBehavior, 1);
	EXPECT_EQ(e->postBehavior, 5);
	ASSERT_EQ(e->numKeys, 3);
	// Keys sorted by time; each span belongs to the key read before it.
	const st_lwKey* k = e->keys;
	EXPECT_EQ(k->time, 0.0f);
	EXPECT_EQ(k->shape, Id("LINE"));
	EXPECT_EQ(k->next->time, 1.0f);
	EXPECT_EQ(k->next->value, 10.0f);
	EXPECT_EQ(k->next->shape, Id("TCB "));
	EXPECT_EQ(k->next->tension, 0.5f);
	const st_lwKey* last = k->next->next;
	EXPECT_EQ(last->shape, Id("BEZ2"));
	EXPECT_EQ(last->params[3], 0.4f);
	EXPECT_EQ(last->prev, k->next);
	ASSERT_EQ(e->numChannelFilters, 1);
	EXPECT_STREQ(e->channelFilters->name, "Noise");
	// Exactly at a key the result is that key's value, whatever the shapes of the spans beside it.
	EXPECT_EQ(evalEnvelope(e, 1.0f), 10.0f);
	EXPECT_EQ(evalEnvelope(e, -3.0f), 0.0f) << "constant before the first key";
	lwFreeObject(o);
}

TEST_F(LwoReaderTest, BoundsComeFromThePointsWithoutABox) {
	st_lwObject* o = lwGetObject("models/lwo/cube_lwo2_nobbox.lwo", nullptr, nullptr);
	ASSERT_NE(o, nullptr);
	const float bounds[6] = {-1, -3, -5, 2, 4, 6};
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(o->layers->bounds[i], bounds[i]) << i;
	}
	lwFreeObject(o);
	// A box of six zeros counts as none.
	Build("models/zero_box.lwo", "w.form('LWO2', [w.pnts(w.CUBE_POINTS), w.bbox((0,0,0), (0,0,0))])");
	o = lwGetObject("models/zero_box.lwo", nullptr, nullptr);
	ASSERT_NE(o, nullptr);
	// Index 5 is the maximum z, taken from the cube's points since the box was ignored.
	EXPECT_EQ(o->layers->bounds[5], 6.0f);
	lwFreeObject(o);
}

TEST_F(LwoReaderTest, SecondChunksOfALayerFollowTheFirstAndLayersSplit) {
	st_lwObject* o = lwGetObject("models/lwo/two_layers.lwo", nullptr, nullptr);
	ASSERT_NE(o, nullptr);
	ASSERT_EQ(o->numLayers, 2);
	st_lwLayer* base = o->layers;
	EXPECT_STREQ(base->name, "base");
	// The number written in the file, not the place in the list: the other layer names its parent
	// by it.
	EXPECT_EQ(base->index, 3);
	EXPECT_EQ(base->parent, 0) << "a layer chunk that ends after its name";
	ASSERT_EQ(base->points.numPoints, 6);
	// Point 3 is the first one from the second point chunk, appended after the three of the first.
	EXPECT_EQ(base->points.points[3].xyz[2], 1.0f);
	ASSERT_EQ(base->polygons.numPolygons, 2);
	const st_lwPolygonEntry& second = base->polygons.polygons[1];
	// Appending makes the corner array grow, so the corner pointers of earlier polygons must be
	// set again when it moves. Here the second triangle follows the three corners of the first in
	// the same array.
	EXPECT_EQ(second.corners, base->polygons.polygons[0].corners + 3);
	EXPECT_EQ(second.corners[0].pointIndex, 3);
	EXPECT_EQ(second.corners[2].pointIndex, 5);
	st_lwLayer* top = base->next;
	ASSERT_NE(top, nullptr);
	EXPECT_STREQ(top->name, "top");
	EXPECT_EQ(top->index, 4);
	EXPECT_EQ(top->parent, 3);
	ASSERT_EQ(top->polygons.numPolygons, 1);
	// In the file the flags share a 16-bit word with the corner count: the upper six bits are
	// flags, the lower ten the count. 0x0403 therefore splits into 0x0400 and 3 corners.
	EXPECT_EQ(top->polygons.polygons[0].flags, 0x0400);
	EXPECT_EQ(top->polygons.polygons[0].numCorners, 3);
	EXPECT_EQ(top->polygons.polygons[0].corners[1].pointIndex, 1);
	EXPECT_EQ(top->bounds[2], 2.0f);
	// No tags at all: the polygons share one default surface.
	ASSERT_EQ(o->numSurfaces, 1);
	EXPECT_EQ(base->polygons.polygons[0].surface, o->surfaces);
	EXPECT_EQ(top->polygons.polygons[0].surface, o->surfaces);
	lwFreeObject(o);
}

TEST_F(LwoReaderTest, StrayPerPolygonEntryIsDropped) {
	st_lwObject* o = lwGetObject("models/lwo/vmad_stray.lwo", nullptr, nullptr);
	ASSERT_NE(o, nullptr);
	const st_lwPolygonEntry& p = o->layers->polygons.polygons[0];
	// Summed over the corners, so a stray entry attached to a wrong corner would be noticed as
	// well.
	int refs = 0;
	for (int i = 0; i < p.numCorners; i++) {
		refs += p.corners[i].numVMapRefs;
	}
	EXPECT_EQ(refs, 1) << "point 5 is not a corner of polygon 0";
	EXPECT_EQ(p.corners[0].numVMapRefs, 1);
	lwFreeObject(o);
}

// ---- the older form ------------------------------------------------------------------------

TEST_F(LwoReaderTest, OlderFormLoadsSurfacesClipsAndEnvelopes) {
	st_lwObject* o = lwGetObject("models/lwo/cube_lwob.lwo", nullptr, nullptr);
	ASSERT_NE(o, nullptr);
	EXPECT_EQ(o->fileTime, 0);
	ASSERT_EQ(o->numLayers, 1);
	st_lwLayer* l = o->layers;
	EXPECT_EQ(l->points.numPoints, 8);
	// Six faces and the detail triangle of the last, read as an ordinary polygon.
	ASSERT_EQ(l->polygons.numPolygons, 7);
	EXPECT_EQ(l->polygons.polygons[6].numCorners, 3);
	EXPECT_EQ(l->polygons.polygons[6].type, Id("FACE"));
	EXPECT_EQ(l->numVMaps, 0);
	st_lwSurface* white = Surface(o, "white");
	st_lwSurface* black = Surface(o, "black");
	ASSERT_NE(white, nullptr);
	ASSERT_NE(black, nullptr);
	// 1 stands for the surface "black". The detail triangle at the end has a surface of its own,
	// "white", although the face it belongs to is black.
	const int expected[7] = {0, 0, 0, 0, 1, 1, 0};
	for (int i = 0; i < 7; i++) {
		EXPECT_EQ(l->polygons.polygons[i].surface, expected[i] ? black : white) << i;
	}
	EXPECT_EQ(white->color.rgb[0], 1.0f);
	// Colours are stored as bytes in this form and divided by 255.
	EXPECT_EQ(white->color.rgb[1], 128 / 255.0f);
	// The angle is in radians, about 89.5 degrees.
	EXPECT_EQ(white->smoothingAngle, 1.56207f);
	EXPECT_EQ(white->sides, 3);
	EXPECT_EQ(white->diffuse.value, 0.75f);
	EXPECT_NEAR(white->glossiness.value, 1.0f / 3.0f, 1e-5f);

	// "images/env (sequence)": a sequence with the prefix before the blank.
	ASSERT_EQ(o->numClips, 2);
	// The older form names images directly. The reader turns each name into a clip, numbered from
	// 1 in the order met, so that surfaces refer to images in the same way in both forms.
	EXPECT_EQ(white->reflection.clipIndex, 1);
	EXPECT_EQ(white->reflection.options, 3);
	st_lwClip* env = lwFindClip(o->clips, 1);
	ASSERT_NE(env, nullptr);
	EXPECT_EQ(env->type, Id("ISEQ"));
	EXPECT_STREQ(env->source.seq.prefix, "images/env");
	EXPECT_EQ(env->source.seq.digits, 3);
	st_lwClip* wall = lwFindClip(o->clips, 2);
	ASSERT_NE(wall, nullptr);
	EXPECT_EQ(wall->type, Id("STIL"));
	EXPECT_STREQ(wall->source.still.name, "images/wall.tga");

	st_lwTexture* im = white->color.textures;
	ASSERT_NE(im, nullptr);
	EXPECT_EQ(im->type, Id("IMAP"));
	EXPECT_EQ(im->params.imap.projection, 0);
	// The projection axis is kept twice, on the layer and in its image parameters, and the two
	// must agree.
	EXPECT_EQ(im->axis, 2);
	EXPECT_EQ(im->params.imap.axis, 2);
	EXPECT_EQ(im->mapping.size.value[1], 2.0f);
	EXPECT_EQ(im->params.imap.clipIndex, 2);
	EXPECT_EQ(im->params.imap.antialiasStrength, 0.5f);
	EXPECT_EQ(im->params.imap.antialiasFlags, 1);
	EXPECT_EQ(im->opacity.value, 0.5f);
	// This form has no ordinal strings, so code that compares ordinals must allow for null.
	EXPECT_EQ(im->ordinal, nullptr);
	st_lwTexture* proc = white->diffuse.textures;
	ASSERT_NE(proc, nullptr);
	EXPECT_EQ(proc->type, Id("PROC"));
	EXPECT_STREQ(proc->params.proc.name, "Fractal Noise");
	EXPECT_EQ(proc->params.proc.value[0], 0.5f) << "TVAL 128/256 after TCLR";
	EXPECT_EQ(proc->params.proc.value[1], 1.0f);
	EXPECT_EQ(proc->params.proc.value[2], 0.2f);
	ASSERT_EQ(white->numShaders, 1);
	EXPECT_STREQ(white->shaders->name, "plastic");
	EXPECT_EQ(memcmp(white->shaders->data, "\x01\x02", 2), 0);

	// TVEL (1, 0, 0) from centre (0, 0, 0): three position envelopes.
	ASSERT_EQ(o->numEnvelopes, 3);
	// The texture's centre refers to its first envelope by index; y and z follow as 2 and 3.
	EXPECT_EQ(im->mapping.center.envelope, 1);
	const char* names[3] = {"Position.X", "Position.Y", "Position.Z"};
	int n = 0;
	for (st_lwEnvelope* e = o->envelopes; e != nullptr; e = e->next, n++) {
		EXPECT_EQ(e->index, n + 1);
		EXPECT_EQ(e->type, 0x301 + n);
		EXPECT_STREQ(e->name, names[n]);
		EXPECT_EQ(e->numKeys, 2);
		EXPECT_EQ(e->preBehavior, 5);
		// The velocity counts per frame at 30 frames a second: 1 unit per frame is 30 after one
		// second and 15 after half of one. Two keys are enough for all times, because behaviour 5
		// continues the line past both ends.
		EXPECT_EQ(evalEnvelope(e, 1.0f), n == 0 ? 30.0f : 0.0f);
		EXPECT_EQ(evalEnvelope(e, 0.5f), n == 0 ? 15.0f : 0.0f);
	}
	lwFreeObject(o);

	// The entry of the older form gives the same object.
	st_lwObject* o5 = lwGetObject5("models/lwo/cube_lwob.lwo", nullptr, nullptr);
	ASSERT_NE(o5, nullptr);
	EXPECT_EQ(o5->layers->polygons.numPolygons, 7);
	EXPECT_EQ(o5->numClips, 2);
	EXPECT_EQ(o5->numEnvelopes, 3);
	EXPECT_EQ(o5->numSurfaces, 2);
	lwFreeObject(o5);
	// This entry takes just the older form and answers the newer one with null, while lwGetObject
	// takes both.
	EXPECT_EQ(lwGetObject5("models/lwo/cube_lwo2.lwo", nullptr, nullptr), nullptr);
}

TEST_F(LwoReaderTest, OlderFormTextureSubChunksBeforeAnyTextureAreIgnored) {
	st_lwObject* o = lwGetObject("models/lwo/bad_lwob_texture_first.lwo", nullptr, nullptr);
	ASSERT_NE(o, nullptr);
	// With no current texture there is nowhere to store the velocity, so no envelope may be left
	// behind in the object either.
	EXPECT_EQ(o->numEnvelopes, 0) << "TVEL without a texture";
	st_lwSurface* a = Surface(o, "a");
	ASSERT_NE(a, nullptr);
	EXPECT_EQ(a->numShaders, 0);
	// A name that starts with the marker has an empty prefix.
	ASSERT_EQ(o->numClips, 1);
	EXPECT_EQ(o->clips->type, Id("ISEQ"));
	EXPECT_STREQ(o->clips->source.seq.prefix, "");
	lwFreeObject(o);
}

// ---- post-processing -------------------------------------------------------------------

// Two unit quads meeting at a right angle along the edge of points 0 and 1: one in z = 0 of normal
// -z, one in y = 0 of normal +y.
const char* const kHinge =
    "w.form('LWO2', [w.tags(['s']), w.pnts([(0,0,0),(1,0,0),(1,1,0),(0,1,0),(1,0,-1),(0,0,-1)]),"
    " w.pols([[0,3,2,1],[0,1,4,5]]), w.ptag('SURF', [(0,0),(1,0)]), w.ptag('SMGP', [(0,0),(1,%d)]),"
    " w.surf('s', '', [w.sub('SMAN', w.f4(%s))])])";

// The group goes to polygon 1, while polygon 0 stays in group 0, so any other number separates the
// two. The angle is passed as Python text, which lets a case write math.pi / 2 without rounding it
// in decimal.
std::string Hinge(int group, const char* angle) {
	char text[1024];
	snprintf(text, sizeof(text), kHinge, group, angle);
	return text;
}

TEST_F(LwoReaderTest, CornerNormalsFollowSmoothingAngleAndGroup) {
	// The average of the normals (0, 0, -1) and (0, 1, 0), brought to length 1, is (0, r, -r).
	const float r = 1.0f / sqrtf(2.0f);
	const struct {
		int group;
		const char* angle;
		bool smoothed;
	} cases[] = {
	    {0, "0.0", false}, {0, "math.pi / 2", true},                     // exactly at the angle
	    {0, "1.5", false}, {0, "3.0", true},         {1, "3.0", false},  // other smoothing group
	};
	for (const auto& c : cases) {
		// The same file is written anew for each case, so the object must be freed and read again
		// rather than kept.
		Build("models/hinge.lwo", Hinge(c.group, c.angle));
		st_lwObject* o = lwGetObject("models/hinge.lwo", nullptr, nullptr);
		ASSERT_NE(o, nullptr) << c.angle;
		const st_lwPolygonList& p = o->layers->polygons;
		EXPECT_NEAR(p.polygons[0].normal[2], -1.0f, 1e-6f);
		EXPECT_NEAR(p.polygons[1].normal[1], 1.0f, 1e-6f);
		// Corner 0 of polygon 0 is on the shared edge, corner 1 (point 3) is not.
		const float* shared = p.polygons[0].corners[0].normal;
		const float* alone = p.polygons[0].corners[1].normal;
		if (c.smoothed) {
			EXPECT_NEAR(shared[1], r, 1e-5f) << c.angle;
			EXPECT_NEAR(shared[2], -r, 1e-5f) << c.angle;
		} else {
			EXPECT_EQ(shared[1], 0.0f) << c.angle;
			EXPECT_NEAR(shared[2], -1.0f, 1e-6f) << c.angle;
		}
		// Point 3 belongs to one polygon, so its normal is that of the face whether the edge is
		// smoothed or not.
		EXPECT_NEAR(alone[2], -1.0f, 1e-6f);
		lwFreeObject(o);
	}
}

TEST_F(LwoReaderTest, SurfaceResolutionAndDegeneratePolygons) {
	// A polygon no SURF entry names takes tag 0; a polygon of two corners has a zero normal.
	Build("models/res.lwo",
	      "w.form('LWO2', [w.tags(['a','b']), w.pnts(w.CUBE_POINTS), w.pols([[0,1,2],[3,4]]),"
	      " w.ptag('SURF', [(1,1)])])");
	st_lwObject* o = lwGetObject("models/res.lwo", nullptr, nullptr);
	ASSERT_NE(o, nullptr);
	const st_lwPolygonList& p = o->layers->polygons;
	// Resolution gives all polygons a surface, so later code may follow the pointer without a
	// check, even for those the file left untagged.
	ASSERT_NE(p.polygons[0].surface, nullptr);
	EXPECT_STREQ(p.polygons[0].surface->name, "a");
	EXPECT_STREQ(p.polygons[1].surface->name, "b");
	EXPECT_EQ(o->numSurfaces, 2);
	// Two corners give no cross product. The normal has to be exactly 0, where dividing by a zero
	// length would give NaN.
	for (float v : p.polygons[1].normal) {
		EXPECT_EQ(v, 0.0f);
	}
	lwFreeObject(o);

	// Polygons with no tags at all: one unsmoothed default surface, corner normals those of the face.
	o = lwGetObject("models/lwo/bad_polygons_without_tags.lwo", nullptr, nullptr);
	// Despite the prefix of its name this file loads; a lack of tags is not damage.
	ASSERT_NE(o, nullptr);
	ASSERT_EQ(o->numSurfaces, 1);
	const st_lwPolygonList& q = o->layers->polygons;
	for (int i = 0; i < q.numPolygons; i++) {
		EXPECT_EQ(q.polygons[i].surface, o->surfaces);
		for (int k = 0; k < 3; k++) {
			// Compared exactly: without smoothing a corner takes over the face's normal as it is,
			// with no new rounding.
			EXPECT_EQ(q.polygons[i].corners[0].normal[k], q.polygons[i].normal[k]);
		}
	}
	lwFreeObject(o);
}

// ---- damaged files --------------------------------------------------------------------

TEST_F(LwoReaderTest, DamagedFilesAreRefused) {
	// Each entry names a file bad_<name>.lwo from the writer's fixtures, so a new entry needs its
	// fixture there too. They cover cuts, sizes that do not fit and indexes out of range.
	const char* refused[] = {
	    "short_header",
	    "not_form",
	    "other_type",
	    "cut_in_header",
	    "cut_in_points",
	    "cut_mid_file",
	    "cut_before_last",
	    "negative_chunk",
	    "huge_points",
	    "form_too_long",
	    "empty_points",
	    "short_points",
	    "polygons_type_only",
	    "corner_out_of_range",
	    "corner_far_out",
	    "corners_past_block",
	    "ptag_polygon_out_of_range",
	    "ptag_tag_out_of_range",
	    "vmap_point_out_of_range",
	    "vmad_polygon_out_of_range",
	    "vmap_no_entries",
	    "tag_without_terminator",
	    "func_without_data",
	    "fkey_too_short",
	    "span_before_key",
	    "envelope_overrun",
	    "clip_overrun",
	    "anim_without_data",
	    "filter_without_data",
	    "subchunk_overrun",
	    "lwob_surface_zero",
	    "lwob_corner_out_of_range",
	    "lwob_corners_past_block",
	};
	for (const char* name : refused) {
		const std::string path = std::string("models/lwo/bad_") + name + ".lwo";
		// Real variables are passed here, so the code that reports the failing chunk runs for each
		// kind of damage; the reported values are checked in the next test.
		unsigned int id = 0xDEADBEEF;
		int pos = -12345;
		EXPECT_EQ(lwGetObject(path.c_str(), &id, &pos), nullptr) << name;
	}
	EXPECT_EQ(lwGetObject("models/lwo/missing.lwo", nullptr, nullptr), nullptr);
}

TEST_F(LwoReaderTest, FailuresReportTheChunkAndPosition) {
	// Position 12 is the end of the file header (identifier, size and type, four bytes each),
	// before any chunk is known, so the identifier stays unwritten. Position 20 adds the eight
	// bytes of the first chunk's own header.
	const struct {
		const char* name;
		unsigned int id;
		int pos;
	} cases[] = {
	    {"short_header", 0xDEADBEEF, -12345},  // neither written
	    {"not_form", 0xDEADBEEF, 12},         {"other_type", 0xDEADBEEF, 12},
	    {"negative_chunk", Id("JUNK"), 20},   {"empty_points", Id("PNTS"), 20},
	};
	for (const auto& c : cases) {
		// Start values that no file gives, so an output the reader left alone can be told from one
		// it wrote.
		unsigned int id = 0xDEADBEEF;
		int pos = -12345;
		const std::string path = std::string("models/lwo/bad_") + c.name + ".lwo";
		EXPECT_EQ(lwGetObject(path.c_str(), &id, &pos), nullptr) << c.name;
		EXPECT_EQ(id, c.id) << c.name;
		EXPECT_EQ(pos, c.pos) << c.name;
	}
}

TEST_F(LwoReaderTest, SkippedChunksAndEdgeSizes) {
	const struct {
		const char* file;
		bool loads;
	} cases[] = {
	    // An odd unknown chunk and its pad byte are skipped; bytes after the form are never read.
	    {"w.form('LWO2', [w.chunk('JUNK', b'abc'), w.pnts(w.CUBE_POINTS)]) + b'trailing garbage'", true},
	    // A polygon chunk of size 0 adds nothing.
	    {"w.form('LWO2', [w.pnts(w.CUBE_POINTS), w.chunk('POLS', b'')])", true},
	    // A short points chunk after whole points adds none.
	    {"w.form('LWO2', [w.pnts(w.CUBE_POINTS), w.chunk('PNTS', w.f4s(1.0))])", true},
	    // Unknown polygon tag kinds are skipped.
	    {"w.form('LWO2', [w.pnts(w.CUBE_POINTS), w.pols([[0,1,2]]), w.ptag('COLR', [(0, 9)])])", true},
	    // A tag index equal to the number of tags.
	    {"w.form('LWO2', [w.tags(['a']), w.pnts(w.CUBE_POINTS), w.pols([[0,1,2]]), w.ptag('SURF', [(0,1)])])", false},
	};
	for (const auto& c : cases) {
		Build("models/edge.lwo", c.file);
		st_lwObject* o = lwGetObject("models/edge.lwo", nullptr, nullptr);
		// For the last case: one tag leaves index 0 as the only valid one, so index 1 is refused.
		EXPECT_EQ(o != nullptr, c.loads) << c.file;
		if (o != nullptr) {
			// The eight cube points must come through unchanged, which shows that skipping a chunk
			// left the cursor at the right place for the next one.
			EXPECT_EQ(o->layers->points.numPoints, 8) << c.file;
		}
		// Also reached with null, after the case that is refused, so the free has to accept it.
		lwFreeObject(o);
	}
}

// ---- field readers ------------------------------------------------------------------

TEST_F(LwoReaderTest, MemoryReadersStopAtTheEndOfTheirBlock) {
	// A two-byte index 0x1234, a four-byte one marked by 0xFF whose other three bytes are the
	// value, a float with just its lowest bit set, and the string "ab" with its terminator.
	const unsigned char data[] = {0x12, 0x34, 0xFF, 0x01, 0x02, 0x03, 0x00, 0x00, 0x00, 0x01, 'a', 'b', 0};
	const unsigned char* end = data + sizeof(data);
	const unsigned char* bp = data;
	// The length counter is shared by the readers and outlives a call: it adds up the bytes read,
	// and turns to -9999 on a failure. It has to be set to 0 before a new sequence, or an old
	// failure would make all reads return 0.
	set_flen(0);
	EXPECT_EQ(sgetVX(&bp, end), 0x1234);
	EXPECT_EQ(sgetVX(&bp, end), 0x010203);
	EXPECT_EQ(sgetF4(&bp, end), 0.0f) << "a denormal reads as zero";
	char* s = sgetS0(&bp, end);
	EXPECT_STREQ(s, "ab");
	Mem_Free16(s);
	// 2 + 4 + 4 + 3 bytes. A string of odd length is normally followed by a pad byte, but the
	// block ends here, so none is counted and the cursor does not pass the end.
	EXPECT_EQ(get_flen(), 13);
	EXPECT_EQ(bp, end);

	// Every reader at the end fails, sets the marker and leaves the cursor.
	using reader_t = int (*)(const unsigned char**, const unsigned char*);
	const reader_t readers[] = {sgetI1, sgetU1, sgetI2, sgetU2, sgetI4, sgetU4, sgetVX};
	for (reader_t r : readers) {
		set_flen(0);
		// The cursor equals the end handed to the reader, so even one byte is too much.
		const unsigned char* at = data + sizeof(data) - 1;
		EXPECT_EQ(r(&at, end - 1), 0);
		EXPECT_EQ(get_flen(), -9999);
		EXPECT_EQ(at, data + sizeof(data) - 1);
	}
	// A long index cut after its first bytes, a name without a terminator.
	set_flen(0);
	bp = data + 2;
	// The block has two bytes left, while the leading 0xFF asks for four.
	EXPECT_EQ(sgetVX(&bp, data + 4), 0);
	EXPECT_EQ(get_flen(), -9999);
	set_flen(0);
	bp = data + 10;
	// The block ends after the "b", before the terminating zero. The result is null and not a
	// string cut short, so there is nothing to free.
	EXPECT_EQ(sgetS0(&bp, data + 12), nullptr);
	EXPECT_EQ(get_flen(), -9999);
	// Once failed, every reader returns 0 without moving.
	bp = data;
	// The counter is deliberately not reset before this call: the block holds enough bytes, and
	// just the earlier failure stops the read. A parser can therefore run several reads and check
	// the counter once after them.
	EXPECT_EQ(sgetU2(&bp, end), 0);
	EXPECT_EQ(bp, data);
}

TEST_F(LwoReaderTest, FileReadersFailAtTheEndOfTheFile) {
	const unsigned char bytes[] = {0x00, 0x00, 'x', 0x00, 0x80, 0xFF, 0x00};
	ASSERT_EQ(fileSystem->WriteFile("fields.bin", bytes, sizeof(bytes), "fs_basepath"), (int)sizeof(bytes));
	kuFile* f = fileSystem->OpenFileRead("fields.bin");
	ASSERT_NE(f, nullptr);
	set_flen(0);
	// An empty name takes two bytes, its terminator and a pad, and gives null instead of an
	// allocated string, so callers must allow for null without a failure.
	EXPECT_EQ(getS0(f), nullptr) << "an empty string";
	EXPECT_EQ(get_flen(), 2);
	char* s = getS0(f);
	EXPECT_STREQ(s, "x");
	Mem_Free16(s);
	// 0x80 is read as signed. The total is 5: two bytes for each string and one for this.
	EXPECT_EQ(getI1(f), -128);
	EXPECT_EQ(get_flen(), 5);
	// A long index of which only one more byte is left.
	EXPECT_EQ(getVX(f), 0);
	EXPECT_EQ(get_flen(), -9999);
	fileSystem->CloseFile(f);

	f = fileSystem->OpenFileRead("fields.bin");
	ASSERT_NE(f, nullptr);
	set_flen(0);
	skipbytes(f, 7);
	// Skipping exactly to the end is allowed; the failure comes with the next read.
	EXPECT_EQ(get_flen(), 7);
	EXPECT_EQ(getU1(f), 0) << "a byte read at the end of the file fails";
	EXPECT_EQ(get_flen(), -9999);
	// The failure of the line above would stick otherwise, and getbytes would return null for the
	// wrong reason.
	set_flen(0);
	EXPECT_EQ(getbytes(f, 1), nullptr);
	EXPECT_EQ(get_flen(), -9999);
	set_flen(0);
	f->Rewind();
	skipbytes(f, 8);
	EXPECT_EQ(get_flen(), -9999) << "a skip past the end";
	fileSystem->CloseFile(f);
}

// ---- envelopes ----------------------------------------------------------------------

struct keySpec_t {
	float time, value;
	const char* shape;
	// Holds the parameters of any shape: the constructor copies them both to tension, continuity
	// and bias and to the general parameters, and a shape reads those it uses.
	float p[4];
};

// An envelope of the keys in order, owned by the test.
class Envelope {
public:
	// Links the keys as the reader would, but does not sort them, so the keys must be given in
	// order of time.
	Envelope(std::initializer_list<keySpec_t> specs, int pre, int post) {
		memset(&env, 0, sizeof(env));
		env.preBehavior = pre;
		env.postBehavior = post;
		// Sized once before any pointer is taken: growing the vector while linking would move the
		// keys and leave next and prev dangling.
		keys.resize(specs.size());
		int i = 0;
		for (const keySpec_t& s : specs) {
			st_lwKey& k = keys[i];
			memset(&k, 0, sizeof(k));
			k.time = s.time;
			k.value = s.value;
			k.shape = Id(s.shape);
			k.tension = s.p[0];
			k.continuity = s.p[1];
			k.bias = s.p[2];
			memcpy(k.params, s.p, sizeof(k.params));
			if (i > 0) {
				k.prev = &keys[i - 1];
				keys[i - 1].next = &k;
			}
			i++;
		}
		env.keys = keys.empty() ? nullptr : &keys[0];
		env.numKeys = (int)keys.size();
	}
	// Points into the vector below. A copied Envelope would still point at the keys of the one it
	// was copied from, so it must not outlive that one.
	st_lwEnvelope env;

private:
	std::vector<st_lwKey> keys;
};

TEST(LwoEnvelopeTest, BehavioursAndShapesEvaluate) {
	// Behaviours are numbered 0 reset, 1 constant, 2 repeat, 3 oscillate, 4 offset repeat and 5
	// linear; the first number is for times before the keys, the second for those after. The shape
	// of a span is that of the key at its end, so the shape of the first key has no effect here.
	const struct {
		const char* what;
		Envelope e;
		// Two traced examples: with keys from 1 to 3, time 0.5 repeats to 2.5, three quarters of
		// the way, and gives 7.5. With offset repeat, time 4 wraps to 2, which gives 5, and one
		// passed cycle adds the rise of 10 for 15.
		float time, value;
	} cases[] = {
	    {"no keys", Envelope({}, 0, 0), 3.0f, 0.0f},
	    {"one key", Envelope({{2, 7, "LINE", {}}}, 0, 0), -100.0f, 7.0f},
	    {"at a key", Envelope({{0, 0, "LINE", {}}, {1, 10, "TCB ", {}}}, 0, 0), 1.0f, 10.0f},
	    {"line", Envelope({{0, 0, "LINE", {}}, {1, 10, "LINE", {}}}, 0, 0), 0.25f, 2.5f},
	    {"step", Envelope({{0, 3, "LINE", {}}, {1, 10, "STEP", {}}}, 0, 0), 0.9f, 3.0f},
	    {"unknown shape", Envelope({{0, 3, "LINE", {}}, {1, 10, "ABCD", {}}}, 0, 0), 0.5f, 0.0f},
	    // TCB without neighbours: out = in = d, a plain Hermite of slope 10 at both ends.
	    {"tcb", Envelope({{0, 0, "TCB ", {}}, {1, 10, "TCB ", {}}}, 0, 0), 0.5f, 5.0f},
	    {"hermite", Envelope({{0, 0, "HERM", {0, 0, 0, 0}}, {1, 10, "HERM", {0, 0, 0, 0}}}, 0, 0), 0.5f, 5.0f},
	    {"pre reset", Envelope({{0, 5, "LINE", {}}, {1, 10, "LINE", {}}}, 0, 0), -1.0f, 0.0f},
	    {"pre constant", Envelope({{0, 5, "LINE", {}}, {1, 10, "LINE", {}}}, 1, 0), -1.0f, 5.0f},
	    {"post constant", Envelope({{0, 5, "LINE", {}}, {1, 10, "LINE", {}}}, 0, 1), 4.0f, 10.0f},
	    {"pre repeat", Envelope({{0, 0, "LINE", {}}, {1, 10, "LINE", {}}}, 2, 0), -0.75f, 2.5f},
	    {"post repeat", Envelope({{0, 0, "LINE", {}}, {1, 10, "LINE", {}}}, 0, 2), 2.25f, 2.5f},
	    // Wrapped to 0.75 with count -1: oscillation mirrors it to 0.25.
	    {"pre oscillate", Envelope({{0, 0, "LINE", {}}, {1, 10, "LINE", {}}}, 3, 0), -0.25f, 2.5f},
	    {"post oscillate", Envelope({{0, 0, "LINE", {}}, {1, 10, "LINE", {}}}, 0, 3), 2.25f, 2.5f},
	    {"pre offset repeat", Envelope({{0, 0, "LINE", {}}, {1, 10, "LINE", {}}}, 4, 0), -0.5f, -5.0f},
	    {"post offset repeat", Envelope({{0, 0, "LINE", {}}, {1, 10, "LINE", {}}}, 0, 4), 1.5f, 15.0f},
	    {"pre linear", Envelope({{0, 0, "LINE", {}}, {1, 10, "LINE", {}}}, 5, 0), -1.0f, -10.0f},
	    {"post linear", Envelope({{0, 0, "LINE", {}}, {1, 10, "LINE", {}}}, 0, 5), 3.0f, 30.0f},
	    // Keys from time 1 to 3: the wrap must not assume the range starts at a multiple of its length.
	    {"repeat off zero", Envelope({{1, 0, "LINE", {}}, {3, 10, "LINE", {}}}, 2, 0), 0.5f, 7.5f},
	    {"offset off zero", Envelope({{1, 0, "LINE", {}}, {3, 10, "LINE", {}}}, 0, 4), 4.0f, 15.0f},
	};
	for (const auto& c : cases) {
		// The cases are const while evalEnvelope takes a pointer it could write through, so it
		// gets a copy. The copy is shallow: its keys are still those of the case.
		st_lwEnvelope env = c.e.env;
		EXPECT_NEAR(evalEnvelope(&env, c.time), c.value, 1e-5f) << c.what;
	}
}

TEST(LwoEnvelopeTest, TangentsFollowTheirShapes) {
	// Uneven spans, one and two units long, so the tangents on the two sides of key 1 must differ:
	// 2/3 * 4 = 2.667 going out and 1/3 * 4 = 1.333 coming in. With equal spans a swapped factor
	// would go unseen.
	Envelope tcb({{0, 0, "TCB ", {}}, {1, 4, "TCB ", {0.5f, 0, 0}}, {3, 8, "TCB ", {}}}, 0, 0);
	st_lwKey* k0 = tcb.env.keys;
	st_lwKey* k1 = k0->next;
	// Key 1 of tension 0.5: a = b = 0.5; outgoing over (1, 3) with previous key 0 has t = 2/3, incoming
	// over (0, 1) with next key 2 has t = 1/3.
	EXPECT_NEAR(outgoing(k1, k1->next), (2.0f / 3.0f) * (0.5f * 4 + 0.5f * 4), 1e-6f);
	EXPECT_NEAR(incoming(k0, k1), (1.0f / 3.0f) * (0.5f * 4 + 0.5f * 4), 1e-6f);
	// Key 0 has no key before it, so the tangent is just the difference of the values, 4.
	EXPECT_NEAR(outgoing(k0, k1), 4.0f, 1e-6f);

	Envelope bez({{0, 0, "BEZ2", {0, 0, 0.5f, 2}}, {1, 10, "BEZ2", {0.5f, 3, 0, 0}}}, 0, 0);
	// The slope of the handle times the length of the span: parameters 2 and 3 are the time and
	// value of the outgoing handle, 0 and 1 those of the incoming one.
	EXPECT_NEAR(outgoing(bez.env.keys, bez.env.keys->next), 2 * 1 / 0.5f, 1e-6f);
	EXPECT_NEAR(incoming(bez.env.keys, bez.env.keys->next), 3 * 1 / 0.5f, 1e-6f);
	Envelope flat({{0, 0, "BEZ2", {0, 0, 0, 2}}, {1, 10, "BEZ2", {0, 3, 0, 0}}}, 0, 0);
	// A handle of zero length in time would divide by zero; a fixed steep factor of 100000 on its
	// value stands in for the slope.
	EXPECT_NEAR(outgoing(flat.env.keys, flat.env.keys->next), 2 * 100000.0f, 1e-1f);

	// A straight Bézier: control points on the line give the line.
	Envelope line({{0, 0, "BEZ2", {0, 0, 1.0f / 3, 10.0f / 3}}, {1, 10, "BEZ2", {-1.0f / 3, -10.0f / 3, 0, 0}}}, 0, 0);
	// Looser than the other checks, because the curve's parameter for a given time is found by
	// bisection and not solved exactly.
	EXPECT_NEAR(evalEnvelope(&line.env, 0.25f), 2.5f, 1e-2f);
}

TEST(LwoEnvelopeTest, OutOfRangeTimesAndBadCurvesEnd) {
	// Behaviours above 5 leave the time outside: the search stops at the last key.
	Envelope odd({{0, 0, "LINE", {}}, {1, 10, "LINE", {}}, {2, 20, "LINE", {}}}, 9, 9);
	// Which finite value comes out is left open; what counts is that the search does not run off
	// the end of the list.
	EXPECT_TRUE(std::isfinite(evalEnvelope(&odd.env, 5.0f)));
	EXPECT_TRUE(std::isfinite(evalEnvelope(&odd.env, -5.0f)));
	// A curve whose time never reaches the wanted one, and NaN parameters: the bisection ends.
	Envelope bad({{0, 0, "BEZ2", {0, 0, 50, 0}}, {1, 10, "BEZ2", {NAN, 0, 0, 0}}}, 0, 0);
	// The result is ignored on purpose: the check is that the call returns, since a search that
	// waits for the time to be met would never end on this curve.
	evalEnvelope(&bad.env, 0.5f);
	Envelope wild({{0, 0, "BEZ2", {0, 0, -1e30f, 0}}, {1e-30f, 10, "BEZ2", {1e30f, 0, 0, 0}}}, 0, 0);
	evalEnvelope(&wild.env, 5e-31f);
	// Huge and NaN times with repeating behaviours.
	Envelope rep({{0, 0, "LINE", {}}, {1, 10, "LINE", {}}}, 4, 4);
	// The range is one unit long, so this is about 3e38 cycles, far more than an int can count.
	// The wrap must neither loop once per cycle nor convert that number unchecked.
	evalEnvelope(&rep.env, 3e38f);
	evalEnvelope(&rep.env, -3e38f);
	evalEnvelope(&rep.env, NAN);
}

// ---- running out of memory, another reader -------------------------------------------

TEST_F(LwoReaderTest, RunningOutOfMemoryWhileReadingLeavesNothing) {
	// One file of each form, and one with several layers, whose second chunks make existing arrays
	// grow.
	for (const char* name : {"models/lwo/cube_lwo2.lwo", "models/lwo/cube_lwob.lwo", "models/lwo/two_layers.lwo"}) {
		const int runs = kuTestSweepAllocationFailures([&]() {
			st_lwObject* o = lwGetObject(name, nullptr, nullptr);
			// A failed allocation may come back as null, which is not a whole run; the reader must
			// then have freed the partly read object itself, as there is no pointer left to free
			// it by.
			if (o == nullptr) {
				return false;
			}
			// Bounds that hold for all three files: the cubes have eight points, the first layer
			// of the other has six.
			const bool whole = o->numSurfaces >= 1 && o->layers->points.numPoints >= 6;
			lwFreeObject(o);
			return whole;
		});
		EXPECT_GT(runs, 20) << name;
	}
}

TEST(LwoAssimpTest, PointsAgreeWithAnotherReader) {
	// Looks the program up in the shell's path and skips the test if it is not there. The
	// comparison is made by the script, and a nonzero exit status is a disagreement.
	if (system("command -v assimp > /dev/null 2>&1") != 0) {
		GTEST_SKIP() << "the assimp program is not installed";
	}
	EXPECT_EQ(system("/usr/bin/python3 tools/models/lwo_writer.py --check-assimp"), 0);
}

}  // namespace
