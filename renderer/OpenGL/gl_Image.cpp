// OpenGL storage of images: creating, uploading, binding and deleting
// textures, sampler settings and copies from the frame buffer.

#include "framework/Common.h"
#include "renderer/BackEnd.h"
#include "renderer/OpenGL/qgl.h"
#include "renderer/RenderLocal.h"
#include "renderer/images/Image.h"
#include "sys/GLimp.h"

namespace {

// The texture entry points, fetched by name on first use after the context is up.
#define IMAGE_GL(X)                     \
	X(GenTextures, glGenTextures)       \
	X(DeleteTextures, glDeleteTextures) \
	X(BindTexture, glBindTexture)       \
	X(TexImage2D, glTexImage2D)         \
	X(TexSubImage2D, glTexSubImage2D)   \
	X(TexParameteri, glTexParameteri)   \
	X(TexParameterfv, glTexParameterfv) \
	X(PixelStorei, glPixelStorei)       \
	X(GenerateMipmap, glGenerateMipmap) \
	X(CopyTexSubImage2D, glCopyTexSubImage2D)

struct imageGL_t {
#define IMAGE_GL_FIELD(field, name) decltype(&::name) field = nullptr;
	IMAGE_GL(IMAGE_GL_FIELD)
#undef IMAGE_GL_FIELD
	bool fetched = false;
};

imageGL_t gl;

const imageGL_t& GL() {
	if (!gl.fetched) {
#define IMAGE_GL_FETCH(field, name) gl.field = reinterpret_cast<decltype(gl.field)>(GLimp_ExtensionPointer(#name));
		IMAGE_GL(IMAGE_GL_FETCH)
#undef IMAGE_GL_FETCH
		gl.fetched = true;
	}
	return gl;
}

}  // namespace

void kuImage::AllocStorage() {
	PurgeImage();
	const imageGL_t& g = GL();
	GLuint name = 0;
	g.GenTextures(1, &name);
	texnum = name;
	g.BindTexture(GL_TEXTURE_2D, texnum);
	int w = opts.width;
	int h = opts.height;
	for (int level = 0; level < opts.numLevels; level++) {
		g.TexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
		w = w > 1 ? w >> 1 : 1;
		h = h > 1 ? h >> 1 : 1;
	}
	g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, opts.numLevels - 1);
	SetTexParameters();
}

void kuImage::UploadLevel0(const uint8_t* pic) {
	const imageGL_t& g = GL();
	g.BindTexture(GL_TEXTURE_2D, texnum);
	g.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
	g.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, opts.width, opts.height, GL_RGBA, GL_UNSIGNED_BYTE, pic);
	if (opts.numLevels > 1) {
		g.GenerateMipmap(GL_TEXTURE_2D);
	}
}

void kuImage::PurgeImage() {
	if (texnum != TEXTURE_NOT_LOADED) {
		if (R_IsInitialized()) {
			GLuint name = texnum;
			GL().DeleteTextures(1, &name);
		}
		texnum = TEXTURE_NOT_LOADED;
	}
}

void kuImage::Bind() {
	if (!R_IsInitialized()) {
		return;
	}
	if (!IsLoaded()) {
		ActuallyLoadImage(true);
		if (!IsLoaded()) {
			return;
		}
	}
	if (qglBindMultiTextureEXT == nullptr) {
		GL().BindTexture(GL_TEXTURE_2D, texnum);
		return;
	}
	// to the unit the state wrapper made current, which never reaches OpenGL itself
	qglBindMultiTextureEXT(GL_TEXTURE0 + backEnd.glState.currentTextureUnit, GL_TEXTURE_2D, texnum);
}

void kuImage::SetTexParameters() {
	const imageGL_t& g = GL();
	switch (filter) {
		case TF_DEFAULT:
			g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
			g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
			break;
		case TF_NEAREST:
			g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
			g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
			break;
		default:
			g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
			g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
			break;
	}
	GLint wrap = GL_REPEAT;
	if (repeat == TR_CLAMP) {
		wrap = GL_CLAMP_TO_EDGE;
	} else if (repeat == TR_CLAMP_TO_ZERO || repeat == TR_CLAMP_TO_ZERO_ALPHA) {
		const float border[4] = {0, 0, 0, repeat == TR_CLAMP_TO_ZERO ? 1.0f : 0.0f};
		g.TexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
		wrap = GL_CLAMP_TO_BORDER;
	}
	g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
	g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

void kuImage::CopyFramebuffer(int x, int y, int w, int h) {
	if (!R_IsInitialized()) {
		return;
	}
	if (!IsLoaded() || opts.width != w || opts.height != h || filter != TF_LINEAR || repeat != TR_CLAMP) {
		filter = TF_LINEAR;
		repeat = TR_CLAMP;
		usage = TD_SCRATCH;
		opts.width = w;
		opts.height = h;
		opts.numLevels = 1;
		opts.format = FMT_RGBA8;
		AllocStorage();
	}
	const imageGL_t& g = GL();
	g.BindTexture(GL_TEXTURE_2D, texnum);
	g.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, w, h);
}

void kuImage::CopyDepthbuffer(int x, int y, int w, int h) {
	if (!R_IsInitialized()) {
		return;
	}
	const imageGL_t& g = GL();
	if (!IsLoaded() || opts.width != w || opts.height != h || opts.format != FMT_DEPTH) {
		PurgeImage();
		GLuint name = 0;
		g.GenTextures(1, &name);
		texnum = name;
		opts.width = w;
		opts.height = h;
		opts.numLevels = 1;
		opts.format = FMT_DEPTH;
		filter = TF_NEAREST;
		repeat = TR_CLAMP;
		g.BindTexture(GL_TEXTURE_2D, texnum);
		g.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, w, h, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, nullptr);
		g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
		SetTexParameters();
	}
	g.BindTexture(GL_TEXTURE_2D, texnum);
	g.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, w, h);
}

// Nothing is cached per texture unit yet, so there is nothing to forget.
void kuImageManager::BindNull() {}

void kuImageManager::UnbindAll() {}
