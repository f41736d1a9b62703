// The 2D drawing library the generator and colour steps draw with: shaders
// that give a colour per pixel (sweep and radial gradients, Perlin fractal
// noise and turbulence), a 4 x 5 colour-matrix colour filter, a paint that
// carries a shader and/or a colour filter, and a canvas over a TBitmap with
// DrawPaint, DrawRect and DrawImage.
//
// Conventions:
//  - Colours are straight (not premultiplied). Shaders are evaluated at pixel
//    centres (x + 0.5, y + 0.5), origin top-left, y downwards.
//  - A drawn colour passes the paint's colour filter, is rounded to 8 bits per
//    channel and composited "source over" the target (BlendSourceOver of
//    platform/draw/canvas.h), so drawing onto a cleared bitmap stores it as is.
//  - SkiaDraw clears the bitmap to transparent before the drawing procedure
//    runs and refuses an empty bitmap with ESkiaError("Invalid bitmap").
//  - Rows are shaded on the thread pool; every pixel depends only on its own
//    coordinates, so results do not depend on the number of threads.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/bitmap.h"
#include "platform/draw/canvas.h"

namespace platform::sk {

class ESkiaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A straight colour with components in 0..1 (values outside are clamped when
// stored).
struct TColor4f {
    float R = 0, G = 0, B = 0, A = 0;
};

class TShader {
public:
    virtual ~TShader() = default;
    // Colours of the pixels x0 .. x0 + n - 1 of row y. Must be thread-safe.
    virtual void ShadeRow(int y, int x0, int n, TColor4f* out) const = 0;
};
using TShaderPtr = std::shared_ptr<const TShader>;

// Conic gradient around (cx, cy): angle 0 points along +x and angles grow
// clockwise on screen; the colours are spread evenly from startAngle to
// endAngle (degrees) and clamped outside. No colour gives nullptr (draws
// nothing); one colour fills solid.
TShaderPtr MakeSweepGradient(float cx, float cy, const std::vector<TAlphaColor>& colors, float startAngle = 0,
                             float endAngle = 360);
// Circular gradient: offset = distance from (cx, cy) / radius, colours spread
// evenly over 0..1 and clamped beyond. A radius <= 0 gives the last colour.
TShaderPtr MakeRadialGradient(float cx, float cy, float radius, const std::vector<TAlphaColor>& colors);
// Perlin noise as the SVG feTurbulence primitive defines it (four channels,
// no stitching): fractal noise maps the sum s to (s x 255 + 255) / 2,
// turbulence sums absolute values and maps s to s x 255. The seed is
// truncated toward zero; octaves below 1 give transparent black.
TShaderPtr MakePerlinFractalNoise(float baseFrequencyX, float baseFrequencyY, int octaves, float seed);
TShaderPtr MakePerlinTurbulence(float baseFrequencyX, float baseFrequencyY, int octaves, float seed);

// 4 x 5 row-major colour matrix on straight components in 0..1: new red =
// m0 R + m1 G + m2 B + m3 A + m4, and so on for green, blue and alpha.
using TColorMatrix = std::array<float, 20>;
class TColorFilter {
public:
    explicit TColorFilter(const TColorMatrix& matrix) : matrix_(matrix) {}
    TColor4f Apply(const TColor4f& c) const;
    // The filtered colour of an 8-bit pixel, clamped and rounded to 8 bits.
    TAlphaColor Apply(TAlphaColor c) const;

private:
    TColorMatrix matrix_;
};
using TColorFilterPtr = std::shared_ptr<const TColorFilter>;
TColorFilterPtr MakeColorMatrixFilter(const TColorMatrix& matrix);

struct TPaint {
    TShaderPtr Shader;            // when set, gives the colour of each pixel
    TColorFilterPtr ColorFilter;  // when set, filters every drawn colour
    TAlphaColor Color = TAlphaColors::Black;  // the colour without a shader
};

class TCanvas {
public:
    explicit TCanvas(TBitmap& target) : target_(target) {}
    // Fills the whole canvas with the paint.
    void DrawPaint(const TPaint& paint);
    // Fills the pixels whose centre lies inside `rect`.
    void DrawRect(const TRectF& rect, const TPaint& paint);
    // Draws `image` with its top-left corner at (x, y) (rounded to whole
    // pixels), through the paint's colour filter when given.
    void DrawImage(const TBitmap& image, float x, float y, const TPaint* paint = nullptr);

private:
    TBitmap& target_;
};

// Clears `bitmap` to transparent and runs `draw` on a canvas over it.
void SkiaDraw(TBitmap& bitmap, const std::function<void(TCanvas&)>& draw);

// The 8-bit pixel of a straight colour: components clamped to 0..1, times 255,
// rounded to the nearest integer.
TAlphaColor ToAlphaColor(const TColor4f& c);
TColor4f ToColor4f(TAlphaColor c);

}  // namespace platform::sk
