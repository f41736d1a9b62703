// Every preset of the library we ship loads and runs headless, all in one
// process, over three real photos of different kinds (python3-skimage's
// astronaut: a portrait; coffee: an object on wood; rocket: an outdoor
// scene), each at its own size of about a quarter of a megapixel and as the
// editor's 1:1 preview of the photo enlarged to about 8 megapixels: no
// message to the user, no error; presets that need a download stop with the
// download request. And each does something to the photo:
// - every step changes the picture it is given (a step whose list names
//   nothing leaves it as it was), but for the buffer copies, whose job is to
//   keep the picture;
// - an opaque photo stays opaque, unless the preset is a cut-out (below),
//   and a cut-out keeps most of the photo (it keys out a background);
// - the result keeps the photo's structure, unless the preset replaces the
//   picture (below): the edges of the result, up to a mirror, correlate with
//   the photo's;
// - the result is a picture a person would keep: the measures of kMeasures
//   (tonal collapse, clipping, noise, colour cast, nearly unchanged), each
//   with its threshold and its exceptions.
// The 8 megapixel runs take the editor's preview path: the preset runs over
// the 600 x 600 crop at the centre of the enlarged photo, its sizes scaled to
// the whole photo, which is what a user sees at 1:1 and costs a small run.
// Over that crop the per-step and structure checks and the noise and
// nearly-unchanged measures are left out (the enlarged photo is smooth at
// 1:1: any texture reads as fine detail far above it, and small filters find
// little to change); tonal collapse, clipping, colour cast and the opacity
// checks apply.
// Also: the explorer's animations exist and agree with its table.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "app/browser/explore_table.h"
#include "app/browser/palette_logic.h"
#include "chain/executor.h"
#include "chain/preset_reader.h"
#include "chain/steps/colors_profile_steps.h"
#include "chain/steps/shader_steps.h"
#include "chain/steps/steps.h"
#include "pixel/resize.h"
#include "pixel/services.h"
#include "platform/hooks.h"
#include "platform/files/image_codec.h"
#include "support/fresh_services.h"
#include "support/params_folder.h"
#include "support/qt_application.h"

namespace {

namespace fs = std::filesystem;
using platform::TBitmap;

// What the run shows: the picture after each step (the next step's input),
// the last one being the flattened result.
class RecordingHost : public chain::TEngineHost {
public:
    std::vector<std::string> Messages, Downloads, Unknown;
    std::vector<TBitmap> Shown, Previews;
    void ShowMessage(const std::string& text) override { Messages.push_back(text); }
    void RequestDownload(const std::string& caption) override { Downloads.push_back(caption); }
    void UnknownStep(const std::string& name) override { Unknown.push_back(name); }
    void Confirm(const std::string& text, std::function<void(bool)>) override { Messages.push_back(text); }
    void ShowMainPicture(const TBitmap& picture) override { Shown.push_back(picture); }
    void ShowPreview(const TBitmap& picture) override { Previews.push_back(picture); }
    void Clear()
    {
        Messages.clear();
        Downloads.clear();
        Unknown.clear();
        Shown.clear();
        Previews.clear();
    }
};

// Presets whose result may be transparent where the photo was opaque, and why.
const std::map<std::string, std::string> kCutOuts = {
    {"Chroma Key Classic", "keys the pixels near its key colour out into the alpha"},
    {"Chroma Key 1", "keys the pixels near its key colour out into the alpha"},
    {"Chroma Key 2", "keys the pixels near its key colour out into the alpha"},
    {"Chroma Key 3", "keys the pixels near its key colour out into the alpha"},
    // The paint leaves the paper, where the photo is at its brightest, clear.
    {"Watercolor Painting Classic", "the paper shows through the photo's pure whites"},
};

// Presets whose result need not keep the photo's structure, and why.
const std::map<std::string, std::string> kReplacesPicture = {
    // Generators: they keep the photo's size only.
    {"Brownian Motion Classic", "draws a texture"},
    {"Brownian Motion Variation", "draws a texture"},
    {"Brushed Metal Classic", "draws a texture"},
    {"Caustics Classic", "draws a texture"},
    {"Cellular Classic", "draws cells"},
    {"Cellular Variation", "draws cells"},
    {"Cellular 2 Classic", "draws cells"},
    {"Fractal Noise Classic", "draws noise"},
    {"Fractal Noise Variation", "draws noise"},
    {"Noise Turbulence Classic", "draws noise"},
    {"Perlin Noise Classic", "draws noise"},
    {"Plasma Classic", "draws a plasma"},
    {"Gradient Radial Classic", "draws a gradient"},
    {"Gradient Radial Variation", "draws a gradient"},
    {"Gradient Sweep Classic", "draws a gradient"},
    {"Wood Classic", "draws a texture"},
    {"Wood Variation", "draws a texture"},
    {"Texture Classic", "draws a texture"},
    {"Background 1", "a background: coloured noise"},
    {"Background 2", "a background: coloured noise"},
    {"Background 3", "a background: coloured noise"},
    {"Background 4", "a background: coloured noise"},
    {"Polar Gradient 1", "a gradient in polar form"},
    {"Polar Gradient 2", "a gradient in polar form"},
    {"Polar Texture 1", "noise in polar form"},
    {"Polar Texture 2", "noise in polar form"},
    {"Starry Texture 1", "a texture with glints"},
    {"Starry Texture 2", "a texture with glints"},
    {"Starry Texture 3", "a texture with glints"},
    {"Lines 3 Classic", "a line texture over the photo"},
    {"Lines 3 Variation", "a line texture over the photo"},
    {"Feathers Classic", "a feather texture over the photo"},
    {"Strands Classic", "a strand texture over the photo"},
    // The shader draws its own picture (the shaders that sample a picture
    // sample their own, not the photo).
    {"Shader Classic", "draws a shader"},
    {"Shader Light 1", "draws a shader"},
    {"Shader Light 2", "draws a shader"},
    {"Shader Light 3", "draws a shader"},
    {"Shader Flow 1", "draws a shader"},
    {"Shader Flow 2", "draws a shader"},
    {"Shader Flow 3", "draws a shader"},
    // The geometry moves: the picture is there, its edges elsewhere.
    {"Kaleido scope Classic", "mirrors the photo around a centre"},
    {"Kaleido scope Variation", "mirrors the photo around a centre"},
    {"Polar Classic", "maps the photo to polar coordinates"},
    {"Polar Distortion 1", "maps the photo to polar coordinates"},
    {"Polar Distortion 2", "maps the photo to polar coordinates"},
    {"Polar Distortion 3", "maps the photo to polar coordinates"},
    {"Rotate Classic", "rotates the photo"},
    {"Shear Classic", "shears the photo"},
    {"Make Seamless Classic", "shifts the photo to tile it"},
    {"Banded Swirl Variation", "swirls the photo"},
    {"Refraction Classic", "refracts the photo through a glass texture: its edges move"},
    // A paper frame covers the photo's borders, where the dusk photo has its
    // towers, the most of its edges.
    {"Watercolor Frame Classic", "a paper frame over the photo's borders"},
    {"Watercolor Frame Variation", "a paper frame over the photo's borders"},
    {"Watercolor Frame 1", "a paper frame over the photo's borders"},
    {"Watercolor Frame 2", "a paper frame over the photo's borders"},
    {"Frame Warm 1", "a paper frame over the photo's borders"},
    {"Frame Warm 2", "a paper frame over the photo's borders"},
    // Blurs into light discs: the photo's colours stay, its edges go.
    {"Bokeh Effect 2 Classic", "blurs the photo into discs of light"},
    {"Bokeh Effect 2 Variation", "blurs the photo into discs of light"},
};

// Steps whose job is not to change the picture they are given: a buffer
// copy keeps it, a new layer starts as a copy of it (the steps after it
// draw into the layer).
const std::set<std::string> kKeepingSteps = {"Copy to Buffer#1", "Copy to Buffer#2", "Copy to Buffer#3",
                                             "From Image Source"};

// The share of pixels of `b` that differ from `a` by more than two levels in
// some channel (alpha included); 1 when the sizes differ.
double ChangedShare(const TBitmap& a, const TBitmap& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height()) return 1;
    int64_t changed = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            const uint32_t p = a.Pixel(x, y), q = b.Pixel(x, y);
            for (int shift = 0; shift < 32; shift += 8)
                if (std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF)) > 2) {
                    ++changed;
                    break;
                }
        }
    return static_cast<double>(changed) / (static_cast<double>(a.Width()) * a.Height());
}

// The share of pixels that are not opaque (alpha below 250).
double TransparentShare(const TBitmap& b)
{
    int64_t count = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) count += (b.Pixel(x, y) >> 24) < 250;
    return static_cast<double>(count) / std::max<double>(1, static_cast<double>(b.Width()) * b.Height());
}

// The edge strength of a picture, composited over mid grey, at a scale of
// about 1/4: the lightness averaged over 4 x 4 blocks, then the Sobel
// gradient's magnitude. Coarse on purpose: a painting or a blur moves edges
// by a few pixels and softens them, and still keeps them.
std::vector<double> Edges(const TBitmap& picture, int& w, int& h)
{
    w = picture.Width() / 4;
    h = picture.Height() / 4;
    std::vector<double> light(static_cast<size_t>(w) * h, 0);
    for (int y = 0; y < h * 4; ++y)
        for (int x = 0; x < w * 4; ++x) {
            const uint32_t c = picture.Pixel(x, y);
            const double a = (c >> 24) / 255.0;
            const double l = 0.299 * ((c >> 16) & 0xFF) + 0.587 * ((c >> 8) & 0xFF) + 0.114 * (c & 0xFF);
            light[static_cast<size_t>(y / 4) * w + x / 4] += (l * a + 128 * (1 - a)) / 16;
        }
    std::vector<double> edges(light.size(), 0);
    const auto at = [&](int x, int y) { return light[static_cast<size_t>(y) * w + x]; };
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 1; x + 1 < w; ++x) {
            const double gx = at(x + 1, y - 1) + 2 * at(x + 1, y) + at(x + 1, y + 1) - at(x - 1, y - 1) -
                              2 * at(x - 1, y) - at(x - 1, y + 1);
            const double gy = at(x - 1, y + 1) + 2 * at(x, y + 1) + at(x + 1, y + 1) - at(x - 1, y - 1) -
                              2 * at(x, y - 1) - at(x + 1, y - 1);
            edges[static_cast<size_t>(y) * w + x] = std::hypot(gx, gy);
        }
    return edges;
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b)
{
    const double n = static_cast<double>(a.size());
    double ma = 0, mb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= n;
    mb /= n;
    double sab = 0, saa = 0, sbb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0;
}

// The correlation of the result's edges with the photo's, the result brought
// to the photo's size; the best of the result as it is and its three
// mirrors (a flip keeps the structure).
double EdgeCorrelation(const TBitmap& photo, TBitmap result)
{
    if (result.Width() != photo.Width() || result.Height() != photo.Height())
        pixel::SmoothResize(result, photo.Width(), photo.Height());
    int w = 0, h = 0;
    const std::vector<double> reference = Edges(photo, w, h);
    const std::vector<double> edges = Edges(result, w, h);
    double best = -1;
    for (const bool flipX : {false, true})
        for (const bool flipY : {false, true}) {
            std::vector<double> mirrored(edges.size());
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    mirrored[static_cast<size_t>(y) * w + x] =
                        edges[static_cast<size_t>(flipY ? h - 1 - y : y) * w + (flipX ? w - 1 - x : x)];
            best = std::max(best, Correlation(reference, mirrored));
        }
    return best;
}

// Lower edge correlations than this mean the photo is gone. Two unrelated
// pictures correlate near 0 (a noise texture or a gradient against a photo
// scores below 0.1), a strong painting or drawing of the photo well above
// 0.3; the floor sits between, with room for both.
constexpr double kStructureFloor = 0.25;

// What a person sees in a picture, over its colours composited on mid grey.
struct TLook {
    double Mean = 0;    // mean luminance, 0..255
    double Spread = 0;  // standard deviation of the luminance
    double White = 0;   // share of pure white pixels (every channel 253 or more)
    double Black = 0;   // share of pure black pixels (every channel 2 or less)
    double Detail = 0;  // mean |luminance - mean of its four neighbours|
    double Cast = 0;    // length of the mean opponent colour over the photo's neutral pixels
};

struct TRgb {
    double R, G, B;
};

TRgb OverGrey(uint32_t c)
{
    const double a = (c >> 24) / 255.0;
    const auto over = [&](int shift) { return ((c >> shift) & 0xFF) * a + 128 * (1 - a); };
    return {over(16), over(8), over(0)};
}

double Luma(const TRgb& c) { return 0.299 * c.R + 0.587 * c.G + 0.114 * c.B; }

// A pixel of the photo is neutral when its channels lie within 12 levels of
// each other and it is neither near black nor near white: grey walls, the
// astronaut's suit, the cup's white, clouds.
bool Neutral(const TRgb& c)
{
    const double hi = std::max({c.R, c.G, c.B}), lo = std::min({c.R, c.G, c.B});
    return hi - lo <= 12 && lo >= 40 && hi <= 215;
}

TLook LookOf(const TBitmap& picture, const TBitmap& photo)
{
    const int w = picture.Width(), h = picture.Height();
    const double n = std::max(1.0, static_cast<double>(w) * h);
    std::vector<double> light(static_cast<size_t>(w) * h);
    TLook look;
    double sum = 0, sum2 = 0, castA = 0, castB = 0;
    int64_t neutral = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const TRgb c = OverGrey(picture.Pixel(x, y));
            const double l = Luma(c);
            light[static_cast<size_t>(y) * w + x] = l;
            sum += l;
            sum2 += l * l;
            look.White += c.R >= 253 && c.G >= 253 && c.B >= 253;
            look.Black += c.R <= 2 && c.G <= 2 && c.B <= 2;
            if (Neutral(OverGrey(photo.Pixel(x, y)))) {
                castA += c.R - c.G;
                castB += (c.R + c.G) / 2 - c.B;
                ++neutral;
            }
        }
    look.Mean = sum / n;
    look.Spread = std::sqrt(std::max(0.0, sum2 / n - look.Mean * look.Mean));
    look.White /= n;
    look.Black /= n;
    // Too few neutral pixels to tell a cast: none is measured.
    if (neutral > n / 100) look.Cast = std::hypot(castA / neutral, castB / neutral);
    double detail = 0;
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 1; x + 1 < w; ++x) {
            const auto at = [&](int dx, int dy) { return light[static_cast<size_t>(y + dy) * w + x + dx]; };
            detail += std::abs(at(0, 0) - (at(-1, 0) + at(1, 0) + at(0, -1) + at(0, 1)) / 4);
        }
    look.Detail = detail / std::max(1.0, (w - 2.0) * (h - 2.0));
    return look;
}

// The mean change of the colour channels, in levels.
double MeanChange(const TBitmap& a, const TBitmap& b)
{
    double sum = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            const TRgb p = OverGrey(a.Pixel(x, y)), q = OverGrey(b.Pixel(x, y));
            sum += std::abs(p.R - q.R) + std::abs(p.G - q.G) + std::abs(p.B - q.B);
        }
    return sum / (3.0 * std::max(1.0, static_cast<double>(a.Width()) * a.Height()));
}

// What the measures read: the photo's look, the result's, and the change.
struct TCompared {
    TLook Photo, Result;
    double Change = 0;
};

// A measure of a picture a person would not keep: its value, the limit it
// must not pass (from above when `Above`, from below otherwise), whether it
// applies to the 1:1 crop of the 8 megapixel run and to the presets that
// replace the picture (kReplacesPicture), and the presets it does not apply
// to, each with its reason.
struct TMeasure {
    std::string Name;
    std::function<double(const TCompared&)> Value;
    double Limit;
    bool Above;
    bool OnCrop;
    bool OverNewPictures;
    std::map<std::string, std::string> Exceptions;
};

// An exception named "<preset> (crop)" holds over the 1:1 crop of the
// enlarged photo only.
const std::string kCropOnly = " (crop)";
// At 1:1 the enlarged photo is soft (it was a quarter of a megapixel): an
// edge drawing finds faint edges there, which a real photo of that size has
// sharp.
const char* const kSoftEdges = "draws the photo's edges, which the enlarged photo has soft at 1:1";

// Reasons shared by several exceptions below.
const char* const kPaper = "ink or pencil on white paper: the paper is pure white by design";
const char* const kFrame = "a white paper frame around the picture";
const char* const kTwoTones = "black and white by design";
const char* const kLines = "pencil or ink lines: the strokes are the fine detail";
const char* const kTexture = "a texture laid over the photo: its relief is fine detail by design";
const char* const kGrain = "film grain by design";
const char* const kWarm = "a warm tint by design";
const char* const kMoves = "moves the photo: its neutral areas lie elsewhere in the result";
const char* const kAutoLevels = "stretches each channel: a dusk photo's blue comes out stronger";
const char* const kKeyOnly = "keys out sky blue only: a photo without it stays as it was";

// Presets that may leave some photos as they were, and why: the per-step
// check and the nearly-unchanged measure skip them.
const std::map<std::string, std::string> kMayKeepPhoto = {
    {"Chroma Key Classic", kKeyOnly},
    {"Chroma Key 1", kKeyOnly},
    {"Chroma Key 2", kKeyOnly},
    {"Chroma Key 3", kKeyOnly},
    {"Glint Classic", "a glint needs highlights: the dusk photo has only a few small lamps"},
    {"Replace Colors Classic", "replaces one range of colours: the dusk photo holds little of it"},
    {"Replace Colors Variation", "replaces one range of colours: the dusk photo holds little of it"},
};

const std::vector<TMeasure> kMeasures = {
    // The photos' luminance spreads 45 to 70 levels; a result whose spread
    // falls below a quarter of the photo's is a flat wash (the washed-out
    // bokeh measured 0.05 to 0.17 of it, the faint edge drawing 0.21 on the
    // coffee photo). Strong blurs, drawings and paintings keep above 0.4.
    // Not measured over presets that replace the picture: a soft texture
    // need not spread as a photo does (a blown one is caught by clipping).
    {"tonal collapse: luminance spread / photo's",
     [](const TCompared& c) { return c.Result.Spread / std::max(1.0, c.Photo.Spread); }, 0.25, false, true, false,
     {
         {"Draw Edges Classic (crop)", kSoftEdges},
         {"Paper Sketch Classic (crop)", kSoftEdges},
     }},
    // The photos hold less than 2% pure white or black. More than 32% beyond
    // the photo's is a blown-out or blacked-out picture (the blown starry
    // textures measured 71% to 99%); a painting, a tint, a blur or a
    // posterize stays below 30%, over the crop too.
    {"clipping: share of pure white or black beyond the photo's",
     [](const TCompared& c) {
         return std::max(c.Result.White - c.Photo.White, c.Result.Black - c.Photo.Black);
     },
     0.32, true, true, true,
     {
         {"Cartoonize 1", "black ink outlines by design"},
         {"Cartoonize 2", "black ink outlines by design"},
         {"Glint Classic (crop)", "the cup's white rim fills the crop: its glints are white by design"},
         {"Glint Variation (crop)", "the cup's white rim fills the crop: its glints are white by design"},
         {"Glowing Edges Classic (crop)", "bright edges on black by design; the crop of the dusk photo is mostly sky"},
         {"Draw Edges Classic", kPaper},
         {"Outline Classic", kPaper},
         {"Outline Variation", kPaper},
         {"Pencil Sketch Classic", kPaper},
         {"Pencil Sketch Fine 1", kPaper},
         {"Pencil Sketch Fine 2", kPaper},
         {"Pencil Sketch Fine 3", kPaper},
         {"Sketch Line 1", kPaper},
         {"Sketch Line 2", kPaper},
         {"Sketch Line 3", kPaper},
         {"Sharpen Drawing 1", kPaper},
         {"Sharpen Drawing 2", kPaper},
         {"Halftone Classic", "black dots on white paper"},
         {"Threshold Classic", kTwoTones},
         {"Stamp Classic", kTwoTones},
         {"Stamp Variation", kTwoTones},
         {"Pop Art 1", "posterized to a few flat colours: on the dusk photo most are black"},
         {"Pop Art 3", "posterized to a few flat colours: on the dusk photo most are black"},
         {"Watercolor Frame Classic", kFrame},
         {"Watercolor Frame Variation", kFrame},
         {"Watercolor Frame 1", kFrame},
         {"Watercolor Frame 2", kFrame},
         {"Watercolor Frame 3", kFrame},
         {"Frame Warm 1", kFrame},
         {"Frame Warm 2", kFrame},
         {"Feathers Classic", "white feathers laid over the photo"},
     }},
    // Fine detail: the photos measure 2 to 6 (the coffee's wood grain the
    // most). Paintings, blurs and tints stay below 5 times the photo's; the
    // speckled crystallize measured 6.2 to 10.4 times, the salt-and-pepper
    // sketches 15 to 24, the watercolours under a screen-door canvas 5.6 to
    // 10.8. Not measured over presets that replace the picture (a generator's
    // detail is its own) nor over the 1:1 crop of the enlarged photo.
    {"noise: fine detail / photo's",
     [](const TCompared& c) { return c.Result.Detail / std::max(0.5, c.Photo.Detail); }, 5.5, true, false, false,
     {
         {"Grain Classic", kGrain},
         {"Vintage Tone 1", kGrain},
         {"Vintage Tone 2", kGrain},
         {"Vintage Tone 3", kGrain},
         {"Canvas 1 Classic", kTexture},
         {"Canvas 2 Variation", kTexture},
         {"Canvas 3 Classic", kTexture},
         {"Grid Classic", kTexture},
         {"Grid Variation", kTexture},
         {"Frosted Glass Classic", kTexture},
         {"Lines 1 Classic", kTexture},
         {"Lines 2 Classic", kTexture},
         {"Electronic Classic", kTexture},
         {"Halftone Classic", "a dot screen by design"},
         {"High Pass Classic", "keeps only the photo's fine detail by design"},
         {"Outline Classic", kLines},
         {"Outline Variation", kLines},
         {"Drawing Classic", kLines},
         {"Pencil Sketch Fine 1", kLines},
         {"Pencil Sketch Fine 3", kLines},
         {"Sharpen Drawing 1", kLines},
         {"Sharpen Drawing 2", kLines},
         {"Trace Contour Variation", kLines},
         {"Painting 1 Classic", "short paint dabs with light rims: the dabs are fine detail"},
         {"Painting 1 Variation", "short paint dabs with light rims: the dabs are fine detail"},
     }},
    // The photos' neutral areas (the astronaut's grey backdrop and white
    // suit, the cup's white, the rocket's clouds) are within 5 levels of
    // neutral on average. A mean opponent colour of more than 35 levels over
    // them is a cast that takes the picture over (the neon green sunset and
    // the magenta vintage measured 54 to 88); a plain copy of the photo
    // mirrored, which moves colour onto them, measured 37. Not measured over
    // presets that replace the picture.
    {"colour cast over the photo's neutral areas, levels", [](const TCompared& c) { return c.Result.Cast; }, 35,
     true, true, false,
     {
         {"Colors Profile Classic", "a sepia tint by design"},
         {"Fill Color Classic", "a colour laid over the photo by design"},
         {"Sunset Glow 1", kWarm},
         {"Sunset Glow 2", kWarm},
         {"Sunset Glow 3", kWarm},
         {"Vintage Tone 1", kWarm},
         {"Vintage Tone 2", kWarm},
         {"Vintage Tone 3", kWarm},
         {"Flip Horizontal Classic", kMoves},
         {"Flip Vertical Classic", kMoves},
         {"Flip Vertical Variation", kMoves},
         {"Linear Auto Level Classic", kAutoLevels},
         {"Portrait Soft Skin 1", kAutoLevels},
     }},
    // A preset that changes the photo by less than 3 levels on average looks
    // like the photo itself: the soft focus and the ripple that did nothing
    // measured 1.9 to 3.0. Gentle wanted effects over the dark, soft dusk
    // photo, which changes least, measure 3.2 to 4. Not measured over the
    // crop of the enlarged photo: it is smooth at 1:1, so a filter of a few
    // pixels (a median, a despeckle, a sharpening) finds little to change
    // there, which says nothing of a real photo of that size.
    {"nearly unchanged: mean change, levels", [](const TCompared& c) { return c.Change; }, 3, false, false, true,
     kMayKeepPhoto},
};

// A cut-out keys out a background, not the subject: at most this share of
// the photo becomes transparent (the astronaut fills most of her photo;
// keying her out measured 53% to 84%), but for photos whose background is
// most of the picture (TSample::BackgroundShare).
constexpr double kCutOutMost = 0.3;

// A sample photo of python3-skimage, fetched on first use; an empty bitmap
// when it cannot be had.
TBitmap SamplePhoto(const std::string& name)
{
    const std::string photos = SOLVENDRA_TEST_PHOTOS;
    const std::string photo = photos + "/" + name;
    if (!fs::exists(photo)) {
        const std::string command = std::string(SOLVENDRA_FETCH_PHOTOS) + " '" + photos + "' >/dev/null 2>&1";
        (void)std::system(command.c_str());
    }
    TBitmap bitmap;
    if (!fs::exists(photo) || !platform::DecodeImageFile(photo, bitmap)) return TBitmap();
    return bitmap;
}

bool NeedsDownload(const std::vector<std::string>& lines, const std::string& tpack)
{
    if (!tpack.empty()) return true;
    for (const std::string& line : lines)
        if (line.find("Texture AI") != std::string::npos || line.find("Bokeh Texture") != std::string::npos) return true;
    return false;
}

std::vector<std::string> ShippedPresetFiles()
{
    std::vector<std::string> presets;
    for (const auto& entry : fs::recursive_directory_iterator(SOLVENDRA_PRESETS_DIR))
        if (entry.path().extension() == ".vrx") presets.push_back(entry.path().string());
    std::sort(presets.begin(), presets.end());
    return presets;
}

// One photo at one size: the photo's file, and 0 for the photo as it is
// (about a quarter of a megapixel) or the megapixels it is enlarged to and
// run at through the preview's 1:1 crop.
struct TSample {
    const char* Photo;
    double Megapixels;
    // The share of the photo that is a plain background a cut-out may take
    // away (the rocket's sky), or 0.
    double BackgroundShare = 0;
};

void PrintTo(const TSample& sample, std::ostream* out)
{
    *out << sample.Photo << (sample.Megapixels > 0 ? " enlarged to 8 MP" : "");
}

std::string SampleName(const testing::TestParamInfo<TSample>& info)
{
    std::string name = fs::path(info.param.Photo).stem().string();
    return name + (info.param.Megapixels > 0 ? "_8MP_crop" : "_quarter_MP");
}

class ShippedPresets : public testing_support::FreshServices, public testing::WithParamInterface<TSample> {};

TEST_P(ShippedPresets, EveryPresetRunsAndLooksLikeAPicture)
{
    testing_support::EnsureQApplication("test_app");
    testing_support::ParamsFolder params("shipped_presets");
    platform::Pause = [](int) {};
    chain::ToolsPath = std::string(SOLVENDRA_DATA_DIR) + "/";
    chain::steps::GetShaderPath = [] { return std::string(SOLVENDRA_SHADERS_DIR) + "/"; };
    const std::vector<std::string> presets = ShippedPresetFiles();
    ASSERT_GE(presets.size(), 200u);
    const TSample sample = GetParam();
    TBitmap photo = SamplePhoto(sample.Photo);
    if (photo.IsEmpty()) GTEST_SKIP() << "the sample photos of python3-skimage cannot be fetched";
    const bool crop = sample.Megapixels > 0;
    const std::string label = std::string(sample.Photo) + (crop ? " enlarged, 1:1 crop" : "");
    if (crop) {
        const double f = std::sqrt(sample.Megapixels * 1e6 / (static_cast<double>(photo.Width()) * photo.Height()));
        pixel::SmoothResize(photo, static_cast<int>(std::lround(photo.Width() * f)),
                            static_cast<int>(std::lround(photo.Height() * f)));
    }

    chain::TStepRegistry registry;
    chain::steps::RegisterAllSteps(registry);
    RecordingHost host;
    chain::TExecutor engine(registry, host);
    engine.Internals().PauseBeforeStep = 0;
    engine.Internals().PauseAfterStep = 0;
    engine.Internals().Geometry.PreviewSize = 600;
    engine.Internals().FlagPrevClick = crop;
    chain::steps::InitShader(engine.Controls);
    chain::steps::InitCommonColor(engine.Controls);
    ASSERT_FALSE(engine.Controls.At("cbsh").Items.empty());

    const bool table = std::getenv("SOLVENDRA_PRESET_TABLE") != nullptr;
    const auto start = std::chrono::steady_clock::now();
    std::set<std::string> names;
    int ran = 0, downloads = 0;
    for (const std::string& path : presets) {
        const std::string name = app::PresetDisplayName(path);
        names.insert(name);
        SCOPED_TRACE(name + " over " + label);
        host.Clear();
        std::vector<std::string> lines;
        const chain::TPresetLoad load = chain::LoadData(path, lines, [&] { chain::ResetPresetDefaults(engine.Controls); });
        ASSERT_TRUE(load) << load.Error;
        const std::string tpack = chain::CodeTPack;
        // As the preset browser picks it.
        engine.Internals().ClickHint = name;
        engine.Internals().FlagTextureAIinList = engine.Internals().FlagBokehTexInList = false;
        for (const std::string& line : lines) {
            const std::string step = chain::TChainModel::LineName(chain::TChainModel::StripLineQuotes(line));
            if (step.find("Texture AI") != std::string::npos) engine.Internals().FlagTextureAIinList = true;
            if (step.find("Bokeh Texture") != std::string::npos) engine.Internals().FlagBokehTexInList = true;
        }
        engine.Chain.SourceList = lines;
        engine.Chain.FlagInitEditTree = true;
        engine.Chain.InitEditTree();
        *engine.Internals().FSourceEdit = photo;
        engine.Internals().Geometry.FlagInitPreview = false;
        pixel::FlagEnd = 0;
        engine.Internals().FlagStop = false;
        const chain::TRunRequest request =
            engine.Run(crop ? chain::TRunMode::Preview : chain::TRunMode::Apply, engine.Codec.FilterName);
        ++ran;
        ASSERT_TRUE(request.Accepted);
        EXPECT_TRUE(host.Messages.empty()) << host.Messages.front();
        EXPECT_TRUE(engine.RunErrors().empty());
        EXPECT_TRUE(host.Unknown.empty()) << host.Unknown.front();
        if (!host.Downloads.empty()) {
            // Only a chain that needs a download may ask for one.
            EXPECT_TRUE(NeedsDownload(lines, tpack));
            ++downloads;
            continue;
        }
        ASSERT_TRUE(request.Completed);
        ASSERT_FALSE(engine.Internals().FDest()->IsEmpty());

        // The picture the preset was given and its result: the photo and the
        // shown result, or the preview's first crop and its last.
        const TBitmap& given = crop ? host.Previews.front() : photo;
        TBitmap result = crop ? host.Previews.back() : host.Shown.back();
        ASSERT_FALSE(crop && host.Previews.size() < 2);

        std::string report;
        if (!crop) {
            // Every step but the final stage: what it was given, what it left.
            const size_t steps = lines.size() - 1;
            ASSERT_GE(host.Shown.size(), steps + 1);
            for (size_t i = 0; i < steps; ++i) {
                const std::string step = chain::TChainModel::LineName(chain::TChainModel::StripLineQuotes(lines[i]));
                // A step is given the photo or the result the step before showed.
                const double changed = ChangedShare(i == 0 ? photo : host.Shown[i - 1], host.Shown[i]);
                if (kKeepingSteps.count(step) || kMayKeepPhoto.count(name)) continue;
                EXPECT_GT(changed, 0.02) << "step " << i + 1 << " \"" << step << "\" leaves the picture as it was";
            }
            const double structure = EdgeCorrelation(given, result);
            if (table) report += " structure " + std::to_string(structure).substr(0, 5);
            if (!kReplacesPicture.count(name)) EXPECT_GT(structure, kStructureFloor) << "the photo's structure is lost";
        }
        const double transparent = TransparentShare(result);
        if (!kCutOuts.count(name))
            EXPECT_LT(transparent, 0.001) << "the opaque photo became transparent";
        else
            EXPECT_LT(transparent, std::max(kCutOutMost, sample.BackgroundShare))
                << "the cut-out keys out the subject, not a background";

        if (result.Width() != given.Width() || result.Height() != given.Height())
            pixel::SmoothResize(result, given.Width(), given.Height());
        const TCompared compared{LookOf(given, given), LookOf(result, given), MeanChange(given, result)};
        for (const TMeasure& m : kMeasures) {
            if (crop && !m.OnCrop) continue;
            const double v = m.Value(compared);
            if (table) report += " | " + m.Name.substr(0, m.Name.find(':')) + " " + std::to_string(v).substr(0, 5);
            if (m.Exceptions.count(name) || (crop && m.Exceptions.count(name + kCropOnly)) ||
                (!m.OverNewPictures && kReplacesPicture.count(name)))
                continue;
            if (m.Above)
                EXPECT_LE(v, m.Limit) << m.Name;
            else
                EXPECT_GE(v, m.Limit) << m.Name;
        }
        if (table) std::printf("%-34s transparent %.3f%s\n", name.c_str(), transparent, report.c_str());
    }
    // The lists name shipped presets only.
    for (const auto* list : {&kCutOuts, &kReplacesPicture, &kMayKeepPhoto})
        for (const auto& [name, why] : *list) EXPECT_TRUE(names.count(name)) << name << " is not shipped";
    for (const TMeasure& m : kMeasures)
        for (const auto& [name, why] : m.Exceptions)
            EXPECT_TRUE(names.count(name.substr(0, name.find(kCropOnly)))) << name << " is not shipped";
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d runs of %zu presets in %.1f s; %d stopped with a download request\n", ran, presets.size(), seconds,
                downloads);
}

INSTANTIATE_TEST_SUITE_P(Photos, ShippedPresets,
                         testing::Values(TSample{"astronaut.png", 0}, TSample{"coffee.png", 0},
                                         TSample{"rocket.jpg", 0, 0.85}, TSample{"astronaut.png", 8},
                                         TSample{"coffee.png", 8}, TSample{"rocket.jpg", 8, 0.85}),
                         SampleName);

TEST(ShippedData, ExplorerAnimationsAgreeWithTheTable)
{
    const std::vector<app::TExploreEntry> entries = app::ExploreEntries();
    std::ifstream list(SOLVENDRA_GIF_LIST);
    ASSERT_TRUE(list);
    std::vector<std::pair<std::string, std::string>> rows;
    std::string line;
    while (std::getline(list, line)) {
        if (line.empty() || line[0] == '#') continue;
        const size_t comma = line.find(',');
        rows.emplace_back(line.substr(0, comma), line.substr(comma + 1));
    }
    ASSERT_EQ(rows.size(), entries.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].first, entries[i].Gif);
        EXPECT_EQ(rows[i].second, entries[i].KeyWord);
        const std::string gif = std::string(SOLVENDRA_DATA_DIR) + "/Data/Gif/" + entries[i].Gif;
        QImage first(QString::fromStdString(gif));
        EXPECT_FALSE(first.isNull()) << gif;
    }
    // Every search word of the explorer finds presets in the shipped data.
    const std::vector<std::string> presets = ShippedPresetFiles();
    for (const auto& e : entries)
        EXPECT_FALSE(app::SearchPresets(e.KeyWord, {}, presets, {std::string(SOLVENDRA_PRESETS_DIR) + "/"}).empty())
            << e.KeyWord;
    // Every preset has its hint picture.
    for (const std::string& p : presets) {
        const std::string hint = std::string(SOLVENDRA_DATA_DIR) + "/Data/Hint Images/" +
                                 fs::path(p).filename().replace_extension(".jpg").string();
        EXPECT_TRUE(fs::exists(hint)) << hint;
    }
}

}  // namespace
