#!/usr/bin/python3
# Makes the picture files of the image-file tests with independent tools:
# python3-pil TGA writer, netpbm's pamtotga/ppmtotga, libjpeg-turbo's cjpeg and
# djpeg, ImageMagick for a CMYK JPEG. Each file comes with the picture it must
# load as: raw RGBA rows, top row first ("<name>.rgba"), and its size in
# manifest.txt. Run from anywhere: python3 renderer/images/tests/data/make_image_data.py
# Needs: python3-pil, netpbm, libjpeg-turbo-progs, imagemagick.
import os
import subprocess
import tempfile

from PIL import Image

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "images")
manifest = []


def colour_picture(w, h, alpha=False):
    # gradients for raw packets, flat bands for runs that cross row ends
    im = Image.new("RGBA" if alpha else "RGB", (w, h))
    px = im.load()
    for y in range(h):
        for x in range(w):
            if 5 <= y <= 7 or (y == 10 and x > w - 9):
                c = (200, 40, 90)
            else:
                c = ((x * 7 + y * 3) % 256, (x * 5 + y * 11) % 256, (x * y + 17) % 256)
            px[x, y] = c + (((x * 13 + y * 29) % 256),) if alpha else c
    return im


def save_expected(name, im):
    rgba = im.convert("RGBA")
    with open(os.path.join(HERE, name + ".rgba"), "wb") as f:
        f.write(rgba.tobytes())
    manifest.append("%s %d %d" % (name, im.size[0], im.size[1]))


def run(args, out=None):
    subprocess.run(args, check=True, stdout=out)


def main():
    os.makedirs(HERE, exist_ok=True)
    tmp = tempfile.mkdtemp()
    rgb = colour_picture(37, 23)
    rgba = colour_picture(19, 13, alpha=True)
    grey = colour_picture(21, 11).convert("L")

    # python3-pil: plain and run-length, bottom-up (-1) and top-down (1)
    for rle in (False, True):
        for orientation in (-1, 1):
            name = "pil_rgb_%s_%s" % ("rle" if rle else "plain", "top" if orientation > 0 else "bottom")
            rgb.save(os.path.join(HERE, name + ".tga"), rle=rle, orientation=orientation)
            save_expected(name, rgb)
    rgba.save(os.path.join(HERE, "pil_rgba_rle_top.tga"), rle=True, orientation=1)
    save_expected("pil_rgba_rle_top", rgba)
    rgba.save(os.path.join(HERE, "pil_rgba_plain_bottom.tga"), rle=False, orientation=-1, id_section=b"made by pil")
    save_expected("pil_rgba_plain_bottom", rgba)
    grey.save(os.path.join(HERE, "pil_grey_plain.tga"), rle=False)
    save_expected("pil_grey_plain", grey)

    # netpbm: identification field, run-length and -norle
    ppm = os.path.join(tmp, "rgb.ppm")
    rgb.save(ppm)
    with open(os.path.join(HERE, "netpbm_rgb_rle.tga"), "wb") as f:
        run(["pamtotga", "-rgb", "-name=netpbm picture", ppm], f)
    save_expected("netpbm_rgb_rle", rgb)
    with open(os.path.join(HERE, "netpbm_rgb_norle.tga"), "wb") as f:
        run(["ppmtotga", "-rgb", "-norle", "-name=plain", ppm], f)
    save_expected("netpbm_rgb_norle", rgb)

    # cjpeg -quality 85, and what djpeg of the same library makes of it
    pgm = os.path.join(tmp, "grey.pgm")
    grey.save(pgm)
    for name, source, extra in (
        ("cjpeg_rgb", ppm, []),
        ("cjpeg_rgb_progressive", ppm, ["-progressive"]),
        ("cjpeg_grey", pgm, []),
    ):
        jpg = os.path.join(HERE, name + ".jpg")
        run(["cjpeg", "-quality", "85"] + extra + ["-outfile", jpg, source])
        decoded = os.path.join(tmp, name + ".pnm")
        run(["djpeg", "-pnm", "-outfile", decoded, jpg])
        save_expected(name, Image.open(decoded))

    # ImageMagick CMYK: loads close to ImageMagick's own RGB reading
    cmyk = os.path.join(HERE, "magick_cmyk.jpg")
    run(["convert", ppm, "-colorspace", "CMYK", "-quality", "95", cmyk])
    back = os.path.join(tmp, "cmyk.ppm")
    run(["convert", cmyk, "-colorspace", "sRGB", back])
    save_expected("magick_cmyk", Image.open(back))

    # cube faces: distinct 3 x 3 pictures, axis names as stored, camera names
    # turned as the loader turns them
    for face in range(6):
        im = Image.new("RGB", (3, 3))
        px = im.load()
        for y in range(3):
            for x in range(3):
                px[x, y] = (face * 40, x * 100, y * 100)
        axis = ["px", "nx", "py", "ny", "pz", "nz"][face]
        camera = ["forward", "back", "left", "right", "up", "down"][face]
        im.save(os.path.join(HERE, "cube_%s.tga" % axis))
        save_expected("cube_%s" % axis, im)
        im.save(os.path.join(HERE, "cam_%s.tga" % camera))
        T, LR, TB = Image.Transpose.TRANSPOSE, Image.Transpose.FLIP_LEFT_RIGHT, Image.Transpose.FLIP_TOP_BOTTOM
        turned = {
            0: [T], 1: [T, LR, TB], 2: [TB], 3: [LR], 4: [T], 5: [T],
        }[face]
        out = im
        for op in turned:
            out = out.transpose(op)
        save_expected("cam_%s" % camera, out)

    with open(os.path.join(HERE, "manifest.txt"), "w") as f:
        f.write("\n".join(manifest) + "\n")


main()
