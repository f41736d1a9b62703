// The framework gradient: ordered stops of a colour and an offset 0..1.
#pragma once

#include <vector>

#include "platform/bitmap.h"

namespace platform {

struct TGradientPoint {
    TAlphaColor Color = 0;
    double Offset = 0.0;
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

// A gradient editor: the holder of one gradient (the never-shown window has one).
struct TGradientEdit {
    TGradient Gradient;
};

}  // namespace platform
