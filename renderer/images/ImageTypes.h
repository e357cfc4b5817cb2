#ifndef RENDERER_IMAGETYPES_H
#define RENDERER_IMAGETYPES_H

// Image request types shared by the image loaders and the image records.

// The usage class of an image, which decides its storage.
enum textureUsage_t {
	TD_SPECULAR,          // specular map stages
	TD_DIFFUSE,           // diffuse map stages
	TD_DEFAULT,           // every other image
	TD_BUMP,              // bump maps and pictures an image program made into normal maps
	TD_FONT,              // files under "fonts" or "newfonts"
	TD_LIGHT,             // files under "lights"
	TD_LOOKUP_INTENSITY,  // "_noFalloff"
	TD_LOOKUP_ALPHA,      // "_alphaNotch", "_fog", "_fogEnter"
	TD_LOOKUP_RGBA,       // "_quadratic"
	TD_SCRATCH,           // render copies and uploaded scratch pictures
	TD_COVERAGE,          // alpha coverage copy of an alpha-tested diffuse map
	TD_DEPTH              // "_currentDepth"
};

// How an image's picture files are named.
enum cubeFiles_t {
	CF_2D,      // one 2D picture
	CF_NATIVE,  // six faces "_px" ... "_nz" ("cubeMap")
	CF_CAMERA   // six faces "_forward" ... "_down" in camera views ("cameraCubeMap")
};

#endif
