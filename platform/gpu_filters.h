// The framework's named image filters, computed on the processor.
//
// A filter is obtained by its registered name from TFilterManager::FilterByName
// (a new instance per call). Its values are set by name: numbers as floats,
// points, and bitmaps ("Input", and further bitmaps some filters take).
// Reading the bitmap value "output" renders the result from the current
// values into a new bitmap of the input's size; the caller owns it (shared
// ownership), so it stays valid for as long as anyone holds it, whatever
// happens to the filter afterwards.
//
// Registration is open: the filter library registers its own filters with
// RegisterFilter (a factory per name). "GaussianBlur" and "Invert" are built in.
// Names of filters and of values are matched without regard to ASCII case.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bitmap.h"

namespace platform {

// A point of single-precision coordinates.
struct TPointF {
    float X = 0.0f;
    float Y = 0.0f;
    bool operator==(const TPointF&) const = default;
};

// A misuse of the filter interface: an unknown filter or value name, a value
// of the wrong kind, or an output read before "Input" was given.
class EFilterError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TFilter {
public:
    explicit TFilter(std::string name) : name_(std::move(name)) {}
    virtual ~TFilter() = default;
    TFilter(const TFilter&) = delete;
    TFilter& operator=(const TFilter&) = delete;

    const std::string& Name() const { return name_; }

    // Values by name. Setting or reading a name the filter does not declare,
    // or a declared name of another kind, raises EFilterError.
    void SetValueAsFloat(std::string_view name, float value);
    float ValueAsFloat(std::string_view name) const;
    void SetValueAsPoint(std::string_view name, TPointF value);
    TPointF ValueAsPoint(std::string_view name) const;
    // A bitmap value is held, not copied; a filter never changes it. Setting
    // nullptr lets go of it.
    void SetValueAsBitmap(std::string_view name, TBitmapPtr value);
    // "output" renders the result into a new bitmap (the same size as
    // "Input"); any other name returns the bitmap that was set.
    TBitmapPtr ValueAsBitmap(std::string_view name);

    bool HasValue(std::string_view name) const;
    // The declared value names, in declaration order ("output" included).
    std::vector<std::string> ValueNames() const;

protected:
    // Declarations, made by a filter's constructor. "Input" and "output" are
    // declared by every filter.
    void DeclareFloat(std::string name, float defaultValue);
    void DeclarePoint(std::string name, TPointF defaultValue);
    void DeclareBitmap(std::string name);

    // Renders the result from the current values. Called by reading "output"
    // with "Input" set (possibly to an empty bitmap). Must return a bitmap of
    // the input's size and never change the input.
    virtual TBitmapPtr Render(const TBitmap& input) = 0;

private:
    enum class Kind { Float, Point, Bitmap };
    struct Value {
        std::string name;
        Kind kind = Kind::Float;
        float number = 0.0f;
        TPointF point;
        TBitmapPtr bitmap;
    };
    Value& Find(std::string_view name, Kind kind);
    const Value& Find(std::string_view name, Kind kind) const;
    void Declare(std::string name, Kind kind);

    std::string name_;
    std::vector<Value> values_;
};

using TFilterPtr = std::shared_ptr<TFilter>;
using TFilterFactory = std::function<TFilterPtr()>;

class TFilterManager {
public:
    // A new instance of the filter registered under `name`; EFilterError when
    // no filter of that name is registered.
    static TFilterPtr FilterByName(std::string_view name);
    // Registers (or replaces) the factory of `name`.
    static void RegisterFilter(std::string_view name, TFilterFactory factory);
    static bool IsRegistered(std::string_view name);
};

// ---- The built-in filters ----

// BlurAmount b blurs with a Gaussian whose radius is b / kBlurAmountPerPixel
// pixels and whose standard deviation is a third of that radius. Computed on
// the processor at a cost per pixel that does not grow with the radius:
// separable (rows, then columns in strips, each on the thread pool), three
// extended box filters by running sums whose variances add up to the
// Gaussian's exactly (a sampled kernel of at most 17 taps for deviations
// below 2.5 pixels), edges clamped, colours weighted by alpha. See
// GaussianBlurBitmap.
inline constexpr double kBlurAmountPerPixel = 0.133333;

// "GaussianBlur": values "BlurAmount" (float, default 0) and "Input".
class TGaussianBlurFilter : public TFilter {
public:
    TGaussianBlurFilter();

protected:
    TBitmapPtr Render(const TBitmap& input) override;
};

// "Invert": red, green and blue become 255 minus themselves, alpha is kept.
class TInvertFilter : public TFilter {
public:
    TInvertFilter();

protected:
    TBitmapPtr Render(const TBitmap& input) override;
};

// The blur behind "GaussianBlur", for a standard deviation in pixels.
// Colours are weighted by alpha (blurred premultiplied, then divided back),
// edges are clamped. A deviation that is not positive (or NaN) copies.
TBitmap GaussianBlurBitmap(const TBitmap& input, double sigma);

}  // namespace platform
