// The framework gradient: ordered stops of a colour and an offset 0..1, the
// gradient editor that holds one, and the run-time library's conversion error
// raised when a text cannot be read as a value (a damaged gradient text).
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/bitmap.h"

namespace platform {

// The run-time library's conversion error: a text is not a valid value
// (e.g. "'$GG' is not a valid integer value").
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const std::string& message) : std::runtime_error(message) {}
};

struct TGradientPoint {
    TAlphaColor Color = 0;
    double Offset = 0.0;  // held at single precision by the readers and builders
    bool operator==(const TGradientPoint&) const = default;
};

class TGradient {
public:
    std::vector<TGradientPoint> Points;

    void Clear() { Points.clear(); }
    void Add(TAlphaColor color, double offset) { Points.push_back({color, offset}); }
    void Assign(const TGradient& other) { Points = other.Points; }
    int Count() const { return static_cast<int>(Points.size()); }
    bool operator==(const TGradient&) const = default;
};

// A gradient editor: the holder of one gradient (the never-shown window has
// one). A visible editor installs OnUpdate to recompute its display and
// repaint; UpdateGradient calls it.
struct TGradientEdit {
    TGradient Gradient;
    std::function<void()> OnUpdate;

    void UpdateGradient()
    {
        if (OnUpdate) OnUpdate();
    }
};

}  // namespace platform
