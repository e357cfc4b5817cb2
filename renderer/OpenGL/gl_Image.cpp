// OpenGL storage of images: creating textures with every level up front,
// uploading rectangles of levels and faces, sampler settings and swizzles,
// binding through the per-unit cache, deleting, and copies from the frame
// buffer. Thread that owns the context.

#include <cstring>

#include "framework/Common.h"
#include "renderer/BackEnd.h"
#include "renderer/OpenGL/qgl.h"
#include "renderer/RenderLocal.h"
#include "renderer/RenderLog.h"
#include "renderer/images/Image.h"
#include "renderer/world/RenderMemory.h"
#include "sys/GLimp.h"

namespace {

// The texture entry points, fetched by name on first use after the context is up.
#define IMAGE_GL(X)                                       \
	X(GenTextures, glGenTextures)                         \
	X(DeleteTextures, glDeleteTextures)                   \
	X(BindTexture, glBindTexture)                         \
	X(TexImage2D, glTexImage2D)                           \
	X(TexSubImage2D, glTexSubImage2D)                     \
	X(CompressedTexImage2D, glCompressedTexImage2D)       \
	X(CompressedTexSubImage2D, glCompressedTexSubImage2D) \
	X(TexParameteri, glTexParameteri)                     \
	X(TexParameterf, glTexParameterf)                     \
	X(TexParameterfv, glTexParameterfv)                   \
	X(PixelStorei, glPixelStorei)                         \
	X(ReadBuffer, glReadBuffer)                           \
	X(CopyTexImage2D, glCopyTexImage2D)

// One pointer for each entry of IMAGE_GL, typed from the function's own declaration. The same list
// drives the lookup in GL(), so a new entry point takes one line there and its field and fetch
// cannot drift apart.
struct imageGL_t {
#define IMAGE_GL_FIELD(field, name) decltype(&::name) field = nullptr;
	IMAGE_GL(IMAGE_GL_FIELD)
#undef IMAGE_GL_FIELD
	bool fetched = false;
};

imageGL_t gl;

// The lookup runs once and is marked done whatever it found, so a first call before the context is
// up would leave its results in place for good.
const imageGL_t& GL() {
	if (!gl.fetched) {
#define IMAGE_GL_FETCH(field, name) gl.field = reinterpret_cast<decltype(gl.field)>(GLimp_ExtensionPointer(#name));
		IMAGE_GL(IMAGE_GL_FETCH)
#undef IMAGE_GL_FETCH
		gl.fetched = true;
	}
	return gl;
}

// Textures are created, filled and set up bound on a unit of their own, past every unit drawing uses: an image
// loaded at its first bind, in the middle of a draw, must not take the place of what the draw bound on unit 0.
const int EDIT_UNIT = MAX_MULTITEXTURE_UNITS;

// Holds a texture bound on the editing unit for the length of a scope. The glTex calls act on the
// active unit, so they must run while the object lives; it needs a name, as an unnamed temporary
// would switch back to unit 0 at once.
struct editBinding_t {
	editBinding_t(GLenum target, GLuint texnum) {
		qglActiveTextureARB(GL_TEXTURE0 + EDIT_UNIT);
		GL().BindTexture(target, texnum);
	}
	// the rest of the back end keeps unit 0 active
	~editBinding_t() { qglActiveTextureARB(GL_TEXTURE0); }
	// A copy's destructor would activate unit 0 while the first scope was still editing.
	editBinding_t(const editBinding_t&) = delete;
	editBinding_t& operator=(const editBinding_t&) = delete;
};

// Every cached unit binding becomes unknown: a texture came or went, or one was bound behind the cache.
void ResetUnitCache() {
	// TEXTURE_NOT_LOADED never equals the texnum of a loaded image, so the next Bind on each unit
	// reaches OpenGL.
	for (boundTexture_t& unit : backEnd.glState.boundTextures) {
		unit.texture2D = kuImage::TEXTURE_NOT_LOADED;
		unit.textureCube = kuImage::TEXTURE_NOT_LOADED;
	}
}

bool IsCompressed(textureFormat_t format) {
	return format == FMT_DXT1 || format == FMT_DXT5;
}

// How the texture is stored, followed by how the pixels handed over are laid out.
struct glFormat_t {
	GLenum internalFormat;
	GLenum dataFormat;
	GLenum dataType;
};

// False for FMT_NONE and values past FMT_RGB565.
bool ChooseFormats(textureFormat_t format, glFormat_t& out) {
	switch (format) {
		case FMT_RGBA8:
			out = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
			return true;
		case FMT_XRGB8:
			// The source still has four bytes a texel; the stored format drops the fourth.
			out = {GL_RGB, GL_RGBA, GL_UNSIGNED_BYTE};
			return true;
		case FMT_ALPHA:
		case FMT_LUM8:
		case FMT_INT8:
			// One-channel formats all land in red; the swizzle set in SetTexParameters is what
			// makes them differ when sampled.
			out = {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
			return true;
		case FMT_L8A8:
			out = {GL_RG8, GL_RG, GL_UNSIGNED_BYTE};
			return true;
		case FMT_DXT1:
			// Uploads of compressed data pass the internal format alone, so the other two values
			// go unused.
			out = {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_RGBA, GL_UNSIGNED_BYTE};
			return true;
		case FMT_DXT5:
			out = {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_RGBA, GL_UNSIGNED_BYTE};
			return true;
		case FMT_DEPTH:
			out = {GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE};
			return true;
		case FMT_X16:
			out = {GL_INTENSITY16, GL_LUMINANCE, GL_UNSIGNED_SHORT};
			return true;
		case FMT_Y16_X16:
			out = {GL_LUMINANCE16_ALPHA16, GL_LUMINANCE_ALPHA, GL_UNSIGNED_SHORT};
			return true;
		case FMT_RGB565:
			out = {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
			return true;
		default:
			return false;
	}
}

}  // namespace

// Replaces whatever texture the image had with new storage for every face and level, then applies
// the sampler settings. Before the renderer is initialized it only records the formats, and the
// image stays not loaded.
void kuImage::AllocImage() {
	GL_CheckErrors();
	PurgeImage();
	glFormat_t f;
	if (!ChooseFormats(opts.format, f)) {
		kuLib::Error("Unhandled image format %d in %s\n", static_cast<int>(opts.format), GetName());
	}
	internalFormat = f.internalFormat;
	dataFormat = f.dataFormat;
	dataType = f.dataType;
	if (!R_IsInitialized()) {
		return;
	}
	const imageGL_t& g = GL();
	GLuint name = 0;
	g.GenTextures(1, &name);
	texnum = name;
	ResetUnitCache();
	const bool cube = opts.textureType == TT_CUBE;
	const GLenum target = cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
	const editBinding_t bound(target, texnum);

	const bool compressed = IsCompressed(opts.format);
	uint8_t* scratch = nullptr;
	if (compressed) {
		// any bytes do: the uploads that follow replace them
		const int h = cube ? opts.width : opts.height;
		// A 4 by 4 block holds 16 texels, so its bytes are bits per texel times 16 / 8, the 2 at
		// the end. At 4 bits, 64 by 64 texels take 4 * 16 * 16 * 2 = 2048 bytes. Sized for the top
		// level, the buffer serves all the smaller ones and every face.
		const int size = BitsForFormat(opts.format) * ((opts.width + 3) / 4) * ((h + 3) / 4) * 2;
		scratch = static_cast<uint8_t*>(R_StaticAlloc(size > 16 ? size : 16));
		memset(scratch, 0, size > 16 ? size : 16);
	}
	const int sides = cube ? 6 : 1;
	for (int side = 0; side < sides; side++) {
		// The six face targets are consecutive values starting at positive X.
		const GLenum sideTarget = cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + side : GL_TEXTURE_2D;
		int w = opts.width;
		int h = cube ? opts.width : opts.height;
		for (int level = 0; level < opts.numLevels; level++) {
			GL_CheckErrors();
			if (compressed) {
				// Sizes round up to whole blocks: a 2 by 2 level has (2 + 3) / 4 = 1 block each
				// way and takes as many bytes as a 4 by 4 one.
				const int size = BitsForFormat(opts.format) * ((w + 3) / 4) * ((h + 3) / 4) * 2;
				g.CompressedTexImage2D(sideTarget, level, internalFormat, w, h, 0, size, scratch);
			} else {
				// A null pointer reserves the level without filling it; its texels are undefined
				// until an upload.
				g.TexImage2D(sideTarget, level, internalFormat, w, h, 0, dataFormat, dataType, nullptr);
			}
			GL_CheckErrors();
			// Each side halves but stops at 1, so 8 by 2 goes on as 4 by 1, 2 by 1 and 1 by 1.
			w = w > 1 ? w >> 1 : 1;
			h = h > 1 ? h >> 1 : 1;
		}
	}
	R_StaticFree(scratch);
	// OpenGL otherwise expects a chain down to 1 by 1, and a mipmapped texture with fewer levels
	// would be incomplete and not sample properly.
	g.TexParameteri(target, GL_TEXTURE_MAX_LEVEL, opts.numLevels - 1);
	GL_CheckErrors();
	// This has an editBinding_t of its own and returns with unit 0 active, so calls that edit the
	// new texture have to come before it.
	SetTexParameters();
	GL_CheckErrors();
}

// Replaces a rectangle of one level; z picks the cube face and is ignored for a 2D image. The
// storage must exist already, since an image not loaded is skipped silently.
void kuImage::SubImageUpload(int mipLevel, int x, int y, int z, int width, int height, const void* pic, int rowLength) {
	if (!R_IsInitialized() || !IsLoaded()) {
		return;
	}
	const imageGL_t& g = GL();
	const bool compressed = IsCompressed(opts.format);
	int compressedSize = 0;
	if (compressed) {
		// Taken before the width and height are trimmed, because the record holds whole blocks. A
		// record 8 wide for a texture 6 wide is trimmed to 6, which still covers two blocks, so
		// the size OpenGL checks agrees.
		compressedSize = ((width + 3) & ~3) * ((height + 3) & ~3) * BitsForFormat(opts.format) / 8;
		// a record padded to whole blocks goes up at the texture's real size
		if (width > opts.width - x) {
			width = opts.width - x;
		}
		const int imageHeight = opts.textureType == TT_CUBE ? opts.width : opts.height;
		if (height > imageHeight - y) {
			height = imageHeight - y;
		}
	}
	const bool cube = opts.textureType == TT_CUBE;
	const GLenum target = cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + z : GL_TEXTURE_2D;
	// The whole cube map is bound, while the upload target names a single face.
	const editBinding_t bound(cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, texnum);
	ResetUnitCache();
	// A row length lets the rectangle come out of a wider picture, counted in pixels; 0 means the
	// rows follow each other directly.
	if (rowLength > 0) {
		g.PixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
	}
	if (opts.format == FMT_RGB565) {
		g.PixelStorei(GL_UNPACK_SWAP_BYTES, 1);  // cache records hold 5-6-5 texels high byte first
	}
	if (compressed) {
		g.CompressedTexSubImage2D(target, mipLevel, x, y, width, height, internalFormat, compressedSize, pic);
	} else {
		const int rowBytes = BitsForFormat(opts.format) * width / 8;
		// OpenGL pads rows to the alignment. Three 16-bit texels make 6 bytes, which alignment 4
		// would read as 8 and so shear the picture; 1 reads them tightly packed.
		g.PixelStorei(GL_UNPACK_ALIGNMENT, (rowBytes & 3) != 0 ? 1 : 4);
		g.TexSubImage2D(target, mipLevel, x, y, width, height, dataFormat, dataType, pic);
	}
	// Pixel store settings belong to the context, not the texture, so a leftover value would
	// corrupt the next upload of another image.
	if (opts.format == FMT_RGB565) {
		g.PixelStorei(GL_UNPACK_SWAP_BYTES, 0);
	}
	if (rowLength > 0) {
		g.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
	}
}

// Writes one texel, on the positive X face for a cube map.
void kuImage::SetPixel(int mipLevel, int x, int y, const void* data, int /*dataSize*/) {
	if (!R_IsInitialized() || !IsLoaded()) {
		return;
	}
	const imageGL_t& g = GL();
	const bool cube = opts.textureType == TT_CUBE;
	const GLenum target = cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : GL_TEXTURE_2D;
	const editBinding_t bound(cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, texnum);
	ResetUnitCache();
	if (opts.format == FMT_RGB565) {
		g.PixelStorei(GL_UNPACK_SWAP_BYTES, 1);
	}
	if (IsCompressed(opts.format)) {
		// Compressed data comes in whole blocks, so data must hold 16 texels' worth: 8 bytes at 4
		// bits a texel.
		const int blockBytes = BitsForFormat(opts.format) * 16 / 8;
		g.CompressedTexSubImage2D(target, mipLevel, x, y, 1, 1, internalFormat, blockBytes, data);
	} else {
		g.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
		g.TexSubImage2D(target, mipLevel, x, y, 1, 1, dataFormat, dataType, data);
	}
	if (opts.format == FMT_RGB565) {
		g.PixelStorei(GL_UNPACK_SWAP_BYTES, 0);
	}
}

// Writes the filter, wrap, swizzle and bias settings into the texture object. They stay with the
// texture, so this must run again after a setting or the texture itself changes; an image not
// loaded gets them when AllocImage creates it.
void kuImage::SetTexParameters() {
	if (!R_IsInitialized()) {
		return;
	}
	const imageGL_t& g = GL();
	GLenum target = GL_TEXTURE_2D;
	switch (opts.textureType) {
		case TT_2D:
			target = GL_TEXTURE_2D;
			break;
		case TT_CUBE:
			target = GL_TEXTURE_CUBE_MAP;
			break;
		default:
			kuLib::FatalError("%s: bad texture type %d", GetName(), static_cast<int>(opts.textureType));
	}
	// the image's own texture on the editing unit, whatever the drawing units hold
	if (!IsLoaded()) {
		return;
	}
	const editBinding_t bound(target, texnum);
	ResetUnitCache();

	GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
	// Tested before the formats, so this colour layout wins over them: white, with the alpha read
	// from green.
	if (opts.colorFormat == CFM_GREEN_ALPHA) {
		swizzle[0] = swizzle[1] = swizzle[2] = GL_ONE;
		swizzle[3] = GL_GREEN;
	} else if (opts.format == FMT_LUM8) {
		// A stored red of 0.5 samples as 0.5, 0.5, 0.5, 1.
		swizzle[0] = swizzle[1] = swizzle[2] = GL_RED;
		swizzle[3] = GL_ONE;
	} else if (opts.format == FMT_L8A8) {
		swizzle[0] = swizzle[1] = swizzle[2] = GL_RED;
		swizzle[3] = GL_GREEN;
	} else if (opts.format == FMT_ALPHA) {
		swizzle[0] = swizzle[1] = swizzle[2] = GL_ONE;
		swizzle[3] = GL_RED;
	} else if (opts.format == FMT_INT8) {
		swizzle[0] = swizzle[1] = swizzle[2] = swizzle[3] = GL_RED;
	}
	g.TexParameteri(target, GL_TEXTURE_SWIZZLE_R, swizzle[0]);
	g.TexParameteri(target, GL_TEXTURE_SWIZZLE_G, swizzle[1]);
	g.TexParameteri(target, GL_TEXTURE_SWIZZLE_B, swizzle[2]);
	g.TexParameteri(target, GL_TEXTURE_SWIZZLE_A, swizzle[3]);

	switch (filter) {
		case TF_DEFAULT:
			// Trilinear filtering blends the two nearest levels; otherwise the nearest level alone
			// is sampled.
			g.TexParameterf(target, GL_TEXTURE_MIN_FILTER,
			                r_useTrilinearFiltering.GetBool() ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST);
			g.TexParameterf(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
			break;
		case TF_LINEAR:
			g.TexParameterf(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
			g.TexParameterf(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
			break;
		case TF_NEAREST:
			g.TexParameterf(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
			g.TexParameterf(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
			break;
		default:
			common->FatalError("%s: bad texture filter %d", GetName(), static_cast<int>(filter));
	}

	if (glConfig.hasAnisotropicFilter) {
		// Filters other than the default get 1, which turns anisotropy off. For the default, a
		// setting of 16 on hardware that allows 8 gives 8.
		int aniso = 1;
		if (filter == TF_DEFAULT) {
			aniso = r_maxAnisotropicFiltering.GetInteger();
			if (aniso > glConfig.maxAnisotropy) {
				aniso = static_cast<int>(glConfig.maxAnisotropy);
			}
			// OpenGL refuses anything below 1, and the texture would keep what it had
			if (aniso < 1) {
				aniso = 1;
			}
		}
		g.TexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, static_cast<float>(aniso));
	}
	// the LOD bias is core OpenGL here, whatever the extension string says
	if (usage != TD_FONT) {
		g.TexParameterf(target, GL_TEXTURE_LOD_BIAS, r_lodBias.GetFloat());
	}

	switch (repeat) {
		case TR_REPEAT:
			g.TexParameteri(target, GL_TEXTURE_WRAP_S, GL_REPEAT);
			g.TexParameteri(target, GL_TEXTURE_WRAP_T, GL_REPEAT);
			break;
		case TR_CLAMP:
			g.TexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
			g.TexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
			break;
		case TR_CLAMP_TO_ZERO:
		case TR_CLAMP_TO_ZERO_ALPHA: {
			// Outside the image both modes give black; they differ in alpha, opaque for
			// TR_CLAMP_TO_ZERO and transparent for the other.
			const float border[4] = {0.0f, 0.0f, 0.0f, repeat == TR_CLAMP_TO_ZERO ? 1.0f : 0.0f};
			g.TexParameterfv(target, GL_TEXTURE_BORDER_COLOR, border);
			g.TexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
			g.TexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
			break;
		}
		default:
			common->FatalError("%s: bad texture repeat %d", GetName(), static_cast<int>(repeat));
	}
}

void kuImage::SetSamplerState(textureFilter_t filter_, textureRepeat_t repeat_) {
	if (filter_ == filter && repeat_ == repeat) {
		return;
	}
	// Stored even with no texture yet, so that a later AllocImage applies them.
	filter = filter_;
	repeat = repeat_;
	if (!R_IsInitialized() || !IsLoaded()) {
		return;
	}
	GL().BindTexture(opts.textureType == TT_CUBE ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, texnum);
	ResetUnitCache();
	SetTexParameters();
}

void kuImage::PurgeImage() {
	if (texnum != TEXTURE_NOT_LOADED) {
		if (R_IsInitialized()) {
			GLuint name = texnum;
			GL().DeleteTextures(1, &name);
		}
		// The number is forgotten even when no delete could be made, so the image counts as not
		// loaded and the next Bind loads it again.
		texnum = TEXTURE_NOT_LOADED;
	}
	// OpenGL may hand a deleted name out again; a unit still cached under that number would then
	// skip a bind it needs.
	ResetUnitCache();
}

// The same size keeps the texture and its contents. Another size goes through AllocImage, which
// discards the pixels, so they must be uploaded again.
void kuImage::Resize(int width, int height) {
	if (opts.width == width && opts.height == height) {
		return;
	}
	opts.width = width;
	opts.height = height;
	AllocImage();
}

// Loads the image on first use, then binds it on the unit GL_SelectTexture recorded, unless the
// cache says it is there already.
void kuImage::Bind() {
	if (renderLog.IsOpen()) {
		renderLog.Printf("kuImage::Bind( %s )\n", GetName());
	}
	if (!R_IsInitialized()) {
		return;
	}
	if (!IsLoaded()) {
		ActuallyLoadImage(true);
		if (!IsLoaded()) {
			return;  // a cube map whose faces are missing: tried again at the next bind
		}
	}
	const int unit = backEnd.glState.currentTextureUnit;
	if (unit < 0 || unit >= MAX_MULTITEXTURE_UNITS) {
		return;
	}
	boundTexture_t& cached = backEnd.glState.boundTextures[unit];
	// A unit has separate bindings for 2D and cube maps, so each is cached on its own and binding
	// one leaves the other valid.
	if (opts.textureType == TT_2D) {
		if (cached.texture2D != texnum) {
			cached.texture2D = texnum;
			// The call names its unit, so the active unit stays 0.
			qglBindMultiTextureEXT(GL_TEXTURE0 + unit, GL_TEXTURE_2D, texnum);
		}
	} else if (opts.textureType == TT_CUBE) {
		if (cached.textureCube != texnum) {
			cached.textureCube = texnum;
			qglBindMultiTextureEXT(GL_TEXTURE0 + unit, GL_TEXTURE_CUBE_MAP, texnum);
		}
	}
}

void kuImage::CopyFramebuffer(int x, int y, int w, int h) {
	if (!R_IsInitialized()) {
		return;
	}
	const imageGL_t& g = GL();
	// A name is enough here: the copy below defines the storage, so AllocImage is not needed.
	if (!IsLoaded()) {
		GLuint name = 0;
		g.GenTextures(1, &name);
		texnum = name;
	}
	const editBinding_t bound(opts.textureType == TT_CUBE ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, texnum);
	ResetUnitCache();
	g.ReadBuffer(GL_BACK);
	opts.width = w;
	opts.height = h;
	// Defines level 0 afresh at w by h on each call, with x and y at the rectangle's lower left
	// corner.
	g.CopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, x, y, w, h, 0);
	// the record says what the texture now is, so a later sampler update keeps it complete
	opts.format = FMT_RGBA8;
	opts.numLevels = 1;
	filter = TF_LINEAR;
	repeat = TR_CLAMP;
	internalFormat = GL_RGBA8;
	dataFormat = GL_RGBA;
	dataType = GL_UNSIGNED_BYTE;
	// Has to precede SetTexParameters, which leaves unit 0 active; after it, this would change the
	// texture bound there.
	g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
	// every sampler setting follows the record, anisotropy too: left from a mipmapped image it
	// smears a texel-for-pixel copy into its neighbours
	SetTexParameters();
	backEnd.counters.c_copyFrameBuffer++;
}

void kuImage::CopyDepthbuffer(int x, int y, int w, int h) {
	if (!R_IsInitialized()) {
		return;
	}
	const imageGL_t& g = GL();
	if (!IsLoaded()) {
		GLuint name = 0;
		g.GenTextures(1, &name);
		texnum = name;
	}
	const editBinding_t bound(opts.textureType == TT_CUBE ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, texnum);
	ResetUnitCache();
	opts.width = w;
	opts.height = h;
	// The depth internal format makes OpenGL read the depth buffer instead of the colour buffer.
	// Unlike CopyFramebuffer, this leaves the image's format, filter and repeat as they were.
	g.CopyTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, x, y, w, h, 0);
	opts.numLevels = 1;
	g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
	// the back end's counter stays the count of colour copies its passes make
}

void kuImageManager::BindNull() {
	if (renderLog.IsOpen()) {
		renderLog.Printf("BindNull()\n");
	}
}

void kuImageManager::UnbindAll() {
	const int oldUnit = backEnd.glState.currentTextureUnit;
	for (int unit = 0; unit < MAX_MULTITEXTURE_UNITS; unit++) {
		backEnd.glState.currentTextureUnit = unit;
		BindNull();
	}
	// Bind takes its unit from this field, so the caller's selection has to survive the loop.
	backEnd.glState.currentTextureUnit = oldUnit;
}
