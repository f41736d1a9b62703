// A small GIF89a encoder: animations of equal-sized frames, looping, each
// frame reduced to one fixed palette of 6 x 7 x 6 colour levels with error
// diffusion and compressed with variable-length LZW. Qt reads GIF but writes
// none; the explorer's preview animations are written with this.
#pragma once

#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

namespace gif {

struct TFrame {
    QImage Image;     // any format; drawn opaque
    int DelayCs = 8;  // hundredths of a second
};

// The whole file. Frames must share the first frame's size (others are
// scaled to it). Empty when there is no frame or the size is 0 or over 65535.
std::vector<uint8_t> EncodeGif(const std::vector<TFrame>& frames);

// The LZW code stream of indexes (minimum code size `minCodeSize`), packed
// least significant bit first, without the sub-block framing.
std::vector<uint8_t> LzwCompress(const std::vector<uint8_t>& indexes, int minCodeSize);

// Writes EncodeGif through a temporary file; false with a reason.
bool WriteGif(const std::string& path, const std::vector<TFrame>& frames, std::string* error = nullptr);

}  // namespace gif
