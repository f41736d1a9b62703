#!/usr/bin/env python3
"""Writes the recipe texts of the preset library we ship into
resources/presets/<folder>/<name@group@author>.txt (see tools/make_presets.cpp
for the format). Run it after changing the library below; the texts are
committed, this script only keeps them consistent. Existing texts that the
library no longer names are removed."""
import json
import os
import random
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
OUT = os.path.join(ROOT, "resources", "presets")
AUTHOR = "Corvanta Team"
pages = json.load(open(os.path.join(ROOT, "resources", "controls.json")))["pages"]
PAGE_OF = {s: p for p in pages for s in p["steps"]}

presets = {}  # relative path -> (infos, tpack, lines)


def step(name, **params):
    if name not in PAGE_OF:
        sys.exit("unknown step " + name)
    return (name, params)


def colour(rgb):
    """A colour button's value: the opaque colour as an unsigned decimal."""
    return 0xFF000000 | rgb


def line(s, variant):
    name, params = s
    items = [f"{k}={v}" for k, v in params.items()]
    items.append(f"Variant={variant}")
    return name + "=" + ",".join(items)


def add(folder, name, group, infos, steps, tpack=None):
    rel = f"{folder}/{name}@{group}@{AUTHOR}.txt"
    seed = sum(map(ord, rel))
    lines = [line(s, (seed * 7 + i * 131) % 10000) for i, s in enumerate(steps)]
    presets[rel] = (infos, tpack, lines)


def varied(name, rng, spread=0.25, **fixed):
    """The step with its track bars moved around their defaults, but never
    into the tenth of their range at either end, where many a setting does
    nothing (no distortion, a threshold nothing passes, cells of size 0);
    the settings given in `fixed` stand as they are."""
    page = PAGE_OF[name]
    params = {}
    for c in page["controls"]:
        if c["kind"] != "trackbar":
            continue
        lo, hi, d = c["min"], c["max"], c["default"]
        span = (hi - lo) * spread
        inner_lo, inner_hi = min(d, lo + (hi - lo) / 10), max(d, hi - (hi - lo) / 10)
        v = int(round(min(inner_hi, max(inner_lo, d + rng.uniform(-span, span)))))
        params[c["name"]] = v
    params.update(fixed)
    return step(name, **params)


# --- Single-step presets, one (or more) for every step, by family.
FAMILIES = {
    "Effects/Blur": ["Gaussian Blur", "Gaussian Blur 2", "Box Blur", "Radial Blur", "Motion Blur", "Bokeh Effect",
                     "Bokeh Effect 2"],
    "Effects/Distort": ["Banded Swirl", "Bands", "Ripple 2", "Wave", "Crumple", "Wiggle", "Kaleido scope", "Marble",
                        "Polar", "Ripple", "Rotate", "Shear", "Glass", "Refraction", "Make Seamless", "Flip Vertical",
                        "Flip Horizontal"],
    "Effects/Sketch": ["Outline", "Drawing", "Paper Sketch", "Pencil Stroke", "Pencil Sketch", "Hatching", "Crosshatch",
                       "Squared", "Circle", "Trace Contour", "Draw Edges", "Glowing Edges"],
    "Effects/Stylize": ["Emboss", "Toon", "Mosaic", "Mosaic 2", "Spray", "Grain", "Stamp", "Threshold", "Posterize",
                        "Crystallize", "Pointillize", "Halftone", "Glint", "Color Emboss 2", "Edge Emboss 2",
                        "Cellular", "Cellular 2"],
    "Effects/Color": ["Gain", "Channels Mixer", "Fill Color", "Maximum", "Minimum", "Despeckle", "Median",
                      "Equalize Brightness", "Linear Auto Level", "Levels Adjustment", "Quantize Colors",
                      "Remix Colors", "Replace Colors", "Colors Change", "Tones Change", "Colors Profile",
                      "Chroma Key", "High Pass", "High Pass 2", "Unsharp Mask 2", "Mean Shift"],
    "Effects/Paint": ["Painting 1", "Painting 2", "Painting 3", "Painting 4", "Oil Paint", "Oil Painting 2",
                      "Water Paint", "Watercolor Painting", "Art Fragmentation", "Watercolor Frame"],
    "Textures/Surfaces": ["Bark", "Brick", "Canvas 1", "Canvas 2", "Canvas 3", "Canvas 4", "Electronic", "Lines 1",
                          "Lines 2", "Lines 3", "Feathers", "Frosted Glass", "Grid", "Puzzle", "Rough 1", "Rough 2",
                          "Rough 3", "Rough 4", "Snake Skin", "Strands", "Texture", "Chroma From Texture"],
    "Textures/Generators": ["Brownian Motion", "Caustics", "Brushed Metal", "Wood", "Plasma", "Perlin Noise",
                            "Fractal Noise", "Noise Turbulence", "Gradient Sweep", "Gradient Radial", "Shader"],
}
# Classic presets whose step alone would give a flat picture or do nothing
# at its defaults (a list at "None", colour shifts at 0, the mask drawn
# instead of the photo).
CLASSIC = {
    "Chroma Key": lambda: [step("Chroma Key", TrackBar50=30, CheckBox26=-1, CheckBox39=-1)],
    "Fill Color": lambda: [step("Copy to Buffer#1"), step("Fill Color"), step("From Buffer#1", Slider92=45)],
    "Colors Profile": lambda: [step("Colors Profile", cbcc="Sepia")],
    "Shader": lambda: [step("Shader", cbsh="Plasma Classic")],
    "Chroma From Texture": lambda: [step("Chroma From Texture", Slider196=40, Slider197=60, Slider198=30)],
    "Watercolor Frame": lambda: [step("From Image Source"), step("Watercolor Frame", CheckBox34=-1)],
    "Gaussian Blur 2": lambda: [step("Gaussian Blur 2", Slider6=5)],
    "Halftone": lambda: [step("Halftone", Slider87=90)],
    "Crosshatch": lambda: [step("Crosshatch", Slider32=90, Slider33=16, Slider34=90)],
    "Hatching": lambda: [step("Hatching", Slider28=90, Slider29=16, Slider30=90)],
    # Sizes follow the picture's smaller side (a size of 2200 is the whole
    # side): the defaults give cells of 1% of it, specks on a small photo.
    # The cells take the colour under their point before the lattice's
    # rotation, so a turned lattice scrambles the picture: no angle.
    "Crystallize": lambda: [step("Crystallize", Slider66=65, Slider69=12)],
    "Pointillize": lambda: [step("Pointillize", Slider71=55, Slider73=75, Slider74=30, cb6=colour(0xF4EFE4))],
    "Mosaic": lambda: [step("Mosaic", Slider7=30)],
    # The default Levels keep every grey: a coloured step, not a drawing.
    "Draw Edges": lambda: [step("Draw Edges", Slider135=60)],
    # A glint needs highlights: the default threshold finds none in a photo
    # without pure whites.
    "Glint": lambda: [step("Glint", Slider88=91, Slider89=10, Slider90=6)],
    "Ripple 2": lambda: [step("Ripple 2", TrackBar16=30, TrackBar17=60)],
    "Median": lambda: [step("Median", Slider188=9)],
    "Painting 4": lambda: [step("Painting 4", Slider138=12)],
    # The filter takes each channel's most frequent value on its own, which
    # with 256 single-value buckets mixes channels of different pixels into
    # colours of none (green specks on brown wood); 30 buckets average them.
    "Oil Paint": lambda: [step("Oil Paint", Slider41=3, Slider42=12)],
    # At 128 every channel takes half of the others: a grey-sepia photo.
    "Channels Mixer": lambda: [step("Channels Mixer", Slider12=128, Slider13=40, Slider14=128, Slider15=25,
                                    Slider16=60, Slider17=90)],
    # Keyed on a sky or screen blue: the background, not a skin or a wood.
    "Chroma Key": lambda: [step("Chroma Key", TrackBar50=18, cb69=colour(0x5A8CC8), CheckBox26=-1, CheckBox39=-1)],
    # The picture kept under the discs ("Transparent Paper"), fewer of them.
    "Bokeh Effect": lambda: [step("Bokeh Effect", TrackBar23=20, TrackBar24=3, TrackBar26=9, TrackBar25=60,
                                  TrackBar27=90, TrackBar28=10)],
    "Bokeh Effect 2": lambda: [step("Bokeh Effect 2", CheckBox44=-1, TrackBar56=30, TrackBar57=3, TrackBar59=9,
                                    TrackBar58=20, TrackBar60=60, TrackBar64=60)],
    # The feathers alone hide the photo: the photo laid back over them.
    "Feathers": lambda: [step("Copy to Buffer#1"), step("Feathers"), step("From Buffer#1", Slider92=60)],
}
# Variation presets of steps whose list decides what they do.
VARIATION = {
    "Colors Profile": lambda r: [step("Colors Profile", cbcc="Koda Chrome")],
    "Watercolor Frame": lambda r: [step("From Image Source"), varied("Watercolor Frame", r, CheckBox34=-1)],
    "Crosshatch": lambda r: [varied("Crosshatch", r, Slider32=80, Slider33=r.randint(12, 24), Slider34=r.randint(75, 95))],
    "Glint": lambda r: [step("Glint", Slider88=90, Slider89=12, Slider90=8)],
    "Crystallize": lambda r: [varied("Crystallize", r, Slider66=r.randint(40, 55), Slider69=r.randint(8, 20), Slider70=1,
                                       Slider67=0)],
    "Painting 4": lambda r: [varied("Painting 4", r, Slider138=r.randint(11, 14))],
    # The channel sliders shift hues far: the variation keeps them at 0.
    "Levels Adjustment": lambda r: [varied("Levels Adjustment", r, Slider153=0, Slider154=0, Slider155=0)],
    "Bokeh Effect 2": lambda r: [varied("Bokeh Effect 2", r, CheckBox44=-1, TrackBar56=r.randint(25, 45),
                                        TrackBar57=r.randint(2, 4), TrackBar59=r.randint(7, 12), TrackBar64=60)],
    "Median": lambda r: [varied("Median", r, Slider188=r.randint(8, 10))],
}
for folder, names in FAMILIES.items():
    group = folder.split("/")[-1]
    for i, n in enumerate(names):
        rng = random.Random(n)
        add(folder, f"{n} Classic", group, f"The step {n} with its usual settings.",
            CLASSIC[n]() if n in CLASSIC else [step(n)])
        if i % 3 == 0:
            add(folder, f"{n} Variation", group, f"The step {n} with settings of its own.",
                VARIATION[n](rng) if n in VARIATION else [varied(n, rng)])

# --- Layers and buffers: each buffer step in a chain that uses it.
for k in (1, 2, 3):
    add("Library/Layers", f"Soft Glow Layer {k}", "Layers", "A blurred copy mixed back over the picture.",
        [step(f"Copy to Buffer#{k}"), step("Gaussian Blur", Slider6=30), step(f"Mix From Buffer#{k}", Slider141=60)])
    add("Library/Layers", f"Sketch Over Photo {k}", "Layers", "A pencil drawing blended over the photo.",
        [step(f"Copy to Buffer#{k}"), step("Pencil Sketch"), step(f"From Buffer#{k}", Slider92=45)])
add("Library/Layers", "Back To The Source", "Layers", "An effect, then the source picture blended back.",
    [step("Copy to Buffer#1"), step("Toon"), step("From Buffer#1", Slider92=40)])
add("Library/Layers", "Merged Layers", "Layers", "Two layers merged into one picture.",
    [step("Copy to Buffer#1"), step("Emboss"), step("From Buffer#1", Slider92=50), step("Merge All")])
add("Library/Layers", "Masked Glow", "Layers", "A glow kept inside the picture's own mask.",
    [step("From Image Source", cbBlendMode1="Screen"), step("Glowing Edges"), step("Apply Mask")])

# --- The explorer's families and search words.
# The colours of the background clouds: warm, sky, leaf, violet.
BACKGROUND_TINTS = [dict(TrackBar35=35, TrackBar36=5, TrackBar37=-30), dict(TrackBar35=-30, TrackBar36=0, TrackBar37=35),
                    dict(TrackBar35=-20, TrackBar36=25, TrackBar37=-15), dict(TrackBar35=25, TrackBar36=-25, TrackBar37=30)]
BACKGROUND_TINTS = iter(BACKGROUND_TINTS)
SEARCH = [
    ("Library/Drawing", "Colored Pencil FAA {:02d}", "Colored Pencil", 4,
     lambda r: [varied("Hatching", r, Slider28=r.randint(60, 85), Slider29=r.randint(14, 24), Slider30=r.randint(75, 95)),
                step("Copy to Buffer#1"), varied("Pencil Sketch", r, 0.1),
                step("From Buffer#1", Slider92=r.randint(45, 60))]),
    ("Library/Drawing", "Colored Pencil Soft {}", "Colored Pencil", 3,
     lambda r: [varied("Crosshatch", r, Slider33=r.randint(10, 20), Slider34=r.randint(75, 95)),
                varied("Equalize Brightness", r, 0.1)]),
    ("Library/Drawing", "Sharpen Drawing {}", "Drawing", 2,
     lambda r: [varied("Unsharp Mask 2", r, Slider185=r.randint(0, 8)), varied("Drawing", r)]),
    ("Library/Drawing", "Sketch Line {}", "Drawing", 3,
     lambda r: [varied("Median", r, Slider188=r.randint(3, 5)), step("Outline", Slider1=r.randint(70, 90))]),
    ("Library/Drawing", "Pencil Sketch Fine {}", "Drawing", 3,
     lambda r: [varied("Pencil Sketch", r),
                step("Levels Adjustment", Slider152=-r.randint(15, 30), Slider153=0, Slider154=0, Slider155=0)]),
    ("Library/Paint Styles", "Painterly FAA {:02d}", "Painterly", 8,
     # A fine grid and a grey paper leave no white paper between strokes in
     # dark areas; the colour jitter stays small (large jitter is specks).
     lambda r: [varied("Painterly", r, Slider170=16, Slider171=4, Slider167=5, Slider173=100, cb60=colour(0x808080),
                       **{k: r.randint(0, 6) for k in ("Slider174", "Slider176", "Slider178", "Slider175", "Slider177",
                                                       "Slider179")}),
                step("Gain", Slider11=r.randint(55, 62), Slider18=r.randint(48, 54))]),
    ("Library/Paint Styles", "Oil Paint Thick {}", "Oil", 3,
     lambda r: [step("Copy to Buffer#2"), varied("Texture", r), step("Copy to Buffer#1"), step("From Buffer#2"),
                varied("Oil Paint", r), step("Mix From Buffer#1", Slider141=r.randint(60, 90))]),
    # No canvas texture over the watercolours: its weave is a fixed grid of
    # pixels that reads as a screen door over the paint at every size.
    ("Library/Paint Styles", "Watercolor FAA {:02d}", "Watercolor", 4,
     lambda r: [varied("Watercolor Painting", r, Slider128=0, Slider129=100, Slider130=r.randint(20, 35),
                       Slider131=r.randint(20, 35))]),
    ("Library/Paint Styles", "Watercolor effect FAA {:02d}", "Watercolor", 4,
     lambda r: [varied("Water Paint", r), varied("Median", r)]),
    ("Library/Frames", "Watercolor Frame {}", "Frame", 3,
     lambda r: [step("From Image Source"), varied("Watercolor Frame", r, CheckBox34=-1)]),
    ("Library/Frames", "Frame Warm {}", "Frame", 2,
     lambda r: [step("Colors Profile", cbcc="Warm"), step("From Image Source"),
                varied("Watercolor Frame", r, CheckBox34=-1)]),
    ("Library/Cartoon", "Cartoonize {}", "Cartoon", 4,
     lambda r: [varied("Mean Shift", r), varied("Toon", r), step("Copy to Buffer#1"), step("Outline"),
                step("From Buffer#1", cbBlendMode1="Multiply")]),
    ("Library/Photo", "Sunset Glow {}", "Sunset", 3,
     lambda r: [step("Remix Colors", TrackBar31=r.randint(-4, 2), TrackBar32=r.randint(20, 35), TrackBar33=-r.randint(0, 8),
                     TrackBar35=r.randint(15, 25), TrackBar36=r.randint(0, 6), TrackBar37=-r.randint(15, 25)),
                step("Copy to Buffer#1"), step("Gaussian Blur", Slider6=r.randint(30, 45)),
                step("From Buffer#1", Slider92=r.randint(50, 60))]),
    ("Library/Photo", "Glow Dream {}", "Photo", 2,
     lambda r: [step("Copy to Buffer#1"), step("Gaussian Blur", Slider6=35), step("Mix From Buffer#1", Slider141=55)]),
    ("Library/Photo", "Vintage Tone {}", "Photo", 3,
     lambda r: [varied("Tones Change", r, Slider137=r.randint(16, 20)), varied("Grain", r, Slider10=r.randint(5, 9), CheckBox1=-1),
                step("Remix Colors", TrackBar31=0, TrackBar32=-r.randint(15, 30), TrackBar33=-r.randint(0, 8),
                     TrackBar35=r.randint(8, 14), TrackBar36=r.randint(2, 6), TrackBar37=-r.randint(10, 18))]),
    ("Library/Photo", "Pop Art {}", "Photo", 3, lambda r: [varied("Posterize", r), varied("Channels Mixer", r)]),
    ("Library/Photo", "Mosaic Tiles {}", "Photo", 2, lambda r: [varied("Mosaic 2", r)]),
    ("Library/Portraits", "Portrait Soft Skin {}", "Portraits", 3,
     lambda r: [varied("Median", r), varied("Linear Auto Level", r), step("Copy to Buffer#1"),
                step("Gaussian Blur", Slider6=r.randint(20, 30)), step("From Buffer#1", Slider92=r.randint(45, 60))]),
    ("Library/Masks", "Chroma Key {}", "Masks", 3,
     lambda r: [step("Chroma Key", TrackBar50=r.randint(12, 22), TrackBar51=r.randint(0, 30), cb69=colour(0x5A8CC8),
                     CheckBox26=-1, CheckBox39=-1)]),
    ("Library/Distortion", "Polar Distortion {}", "Distortion", 3, lambda r: [varied("Polar", r), varied("Ripple", r)]),
    ("Library/Bokeh", "Bokeh Effect Night {}", "Bokeh", 3,
     lambda r: [step("Levels Adjustment", Slider152=-r.randint(30, 45), Slider153=0, Slider154=0, Slider155=0),
                varied("Bokeh Effect", r, TrackBar23=r.randint(10, 20), TrackBar24=r.randint(2, 4), TrackBar26=r.randint(6, 10),
                       TrackBar25=r.randint(40, 60), TrackBar27=r.randint(80, 95), TrackBar28=r.randint(5, 15))]),
    ("Library/Stylize", "Emboss Metal {}", "Stylize", 2,
     lambda r: [step("Copy to Buffer#1"), varied("Brushed Metal", r), step("Mix From Buffer#1", Slider141=r.randint(70, 95))]),
    ("Library/Stylize", "Crystallize Glass {}", "Stylize", 2,
     lambda r: [varied("Crystallize", r, Slider66=r.randint(45, 70), Slider67=0, CheckBox3=-1)]),
    ("Textures/Backgrounds 2", "Background {}", "Backgrounds", 4,
     lambda r: [varied("Fractal Noise", r), varied("Colors Change", r),
                step("Remix Colors", TrackBar31=0, TrackBar32=0, TrackBar33=0, **next(BACKGROUND_TINTS))]),
    ("Textures/Shaders 1", "Shader Light {}", "Shaders", 3,
     lambda r: [step("Shader", cbsh=r.choice(["Aurora Curtains", "Sunburst Glow", "Star Field", "Nebula Dust",
                                              "Spiral Galaxy"]), SpinBox1=r.randint(200, 5000))]),
    ("Textures/Shaders 3", "Shader Flow {}", "Shaders", 3,
     lambda r: [step("Shader", cbsh=r.choice(["Lava Lamp", "Silk Folds", "Oil Slick", "Caustic Water", "Cloud Layers"]),
                     SpinBox1=r.randint(200, 5000)), varied("Gain", r, 0.1)]),
    ("Textures/Starry", "Starry Texture {}", "Starry", 3,
     lambda r: [varied("Brownian Motion", r), step("Glint", Slider88=r.randint(97, 99), Slider89=5, Slider90=5)]),
    ("Textures/Polar", "Polar Texture {}", "Polar", 2, lambda r: [varied("Perlin Noise", r), step("Polar", Slider51=2)]),
    ("Textures/Polar", "Polar Gradient {}", "Polar", 2,
     lambda r: [varied("Gradient Sweep", r), step("Polar", Slider51=3)]),
    ("Textures/Editable 7", "Overlay Texture {}", "Overlay", 3,
     lambda r: [step("Copy to Buffer#1"), varied("Noise Turbulence", r),
                step("From Buffer#1", Slider92=r.randint(55, 70))]),
]
for folder, pattern, group, count, make in SEARCH:
    for i in range(1, count + 1):
        name = pattern.format(i)
        add(folder, name, group, f"{name}.", make(random.Random(name)))

# --- Presets that need a download: texture packs, Texture AI, Bokeh Texture.
BRUSH_STYLES = ["Starry Night", "Sunflowers", "Wheat Field", "Irises", "Cypress", "Olive Grove", "Almond Blossom",
                "Night Cafe", "Harvest", "Orchard"]
for i, style in enumerate(BRUSH_STYLES):
    pack = f"TP{22 + i % 6}"
    n = "Brush Stroke Texture" if i % 2 == 0 else "Brush Stroke Texture 2"
    add("Effects/Brush Stroke 5", f"Brush Stroke {style}", "Brush Stroke", f"Brush strokes after Van Gogh: {style}.",
        [step("Oil Paint"), step(n)], tpack=pack)
for i in range(1, 5):
    add("Textures/TP28", f"Watercolor Paper {i}", "Watercolor Pattern", "A watercolour paper laid over the picture.",
        [step("Water Paint"), step("Watercolor Pattern", TrackBar52=60 + i * 8)], tpack="TP28")
for i in range(1, 4):
    add("Textures/Textures AI", f"Textures AI {i}", "Textures AI", "A texture made by a neural network.",
        [step("Texture AI", TrackBar55=70 + i * 10)])
for vol in (1, 2, 3):
    for i in range(1, 3):
        add(f"Textures/Bokeh Volume {vol}", f"Bokeh Volume {vol} Light {i}", "Bokeh Texture",
            "Bokeh lights over the picture.", [step("Bokeh Effect 2"), step("Bokeh Texture", TrackBar55=60 + i * 15)])


def write():
    keep = set()
    for rel, (infos, tpack, lines) in sorted(presets.items()):
        path = os.path.join(OUT, rel)
        keep.add(os.path.normpath(path))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        text = f"# {infos}\n@Infos {infos}\n"
        if tpack:
            text += f"@TPack {tpack}\n"
        text += "\n".join(lines) + "\n"
        old = open(path).read() if os.path.exists(path) else None
        if old != text:
            with open(path, "w") as f:
                f.write(text)
    for base, _, files in os.walk(OUT):
        for f in files:
            p = os.path.normpath(os.path.join(base, f))
            if f.endswith(".txt") and p not in keep and "@" in f and base != OUT and \
                    os.path.dirname(p) != os.path.normpath(OUT):
                if os.path.basename(os.path.dirname(p)) in ("Effects", "Library", "Textures"):
                    continue  # the first hand-written presets stay
                os.remove(p)
    print(len(presets), "recipes")


write()
