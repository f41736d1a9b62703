/*
 * Encodes pictures as an endlessly looping GIF89a with one fixed palette. EncodeGif writes the
 * header, palette and loop block, then a control block, descriptor and pixel data for each frame.
 * The pixels pass through Quantize, which dithers them to palette indexes, and LzwCompress, which
 * packs the indexes into codes of growing width; EncodeGif then cuts the result into sub-blocks.
 * WriteGif stores the finished bytes in a file. The first frame sets the size for the whole
 * animation.
 */
#include "gif_encoder.h"

#include <QSaveFile>

#include <algorithm>
#include <array>
#include <unordered_map>

namespace gif {

namespace {

// Levels of red, green and blue. Their product must stay within 256, because a palette index is
// stored in one byte.
constexpr int kR = 6, kG = 7, kB = 6;  // 252 colours

// Rounds to the nearest level, 127 being about half of the divisor. With 6 levels, 128 gives (640
// + 127) / 255 = 3, which Value turns back into 153.
int Level(int value, int levels) { return (value * (levels - 1) + 127) / 255; }
int Value(int level, int levels) { return level * 255 / (levels - 1); }

// Undoes the packing index = r * 42 + g * 6 + b done in Quantize, so both must change together.
// Index 100 splits into 2, 2, 4 and gives the colour 102, 85, 204.
uint32_t PaletteColor(int index)
{
    const int r = index / (kG * kB), g = (index / kB) % kG, b = index % kB;
    return (static_cast<uint32_t>(Value(r, kR)) << 16) | (static_cast<uint32_t>(Value(g, kG)) << 8) |
           static_cast<uint32_t>(Value(b, kB));
}

// Floyd-Steinberg onto the fixed palette.
std::vector<uint8_t> Quantize(const QImage& source)
{
    // Fixes the pixel layout that the shifts below rely on; alpha is ignored.
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    std::vector<uint8_t> out(static_cast<size_t>(w) * static_cast<size_t>(h));
    // Pixel x uses cell x + 1. The spare cell at each end takes the error spilled past the row's
    // edges, so no bounds test is needed.
    std::vector<std::array<int, 3>> err(static_cast<size_t>(w + 2)), next(static_cast<size_t>(w + 2));
    for (int y = 0; y < h; ++y) {
        // After the swap this buffer holds the errors of a row already used, so it must be cleared
        // before collecting new ones.
        std::fill(next.begin(), next.end(), std::array<int, 3>{0, 0, 0});
        const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const uint32_t p = row[x];
            int c[3] = {static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255), static_cast<int>(p & 255)};
            const int levels[3] = {kR, kG, kB};
            int q[3];
            for (int k = 0; k < 3; ++k) {
                // Errors are summed in sixteenths and divided only here, so small shares are not
                // lost one by one. The clamp keeps the level within the palette's range.
                const int v = std::clamp(c[k] + err[static_cast<size_t>(x + 1)][static_cast<size_t>(k)] / 16, 0, 255);
                q[k] = Level(v, levels[k]);
                const int e = v - Value(q[k], levels[k]);
                // The weights 7, 3, 5 and 1 add up to 16: right, below left, below and below
                // right.
                err[static_cast<size_t>(x + 2)][static_cast<size_t>(k)] += e * 7;
                next[static_cast<size_t>(x)][static_cast<size_t>(k)] += e * 3;
                next[static_cast<size_t>(x + 1)][static_cast<size_t>(k)] += e * 5;
                next[static_cast<size_t>(x + 2)][static_cast<size_t>(k)] += e;
            }
            out[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
                static_cast<uint8_t>(q[0] * kG * kB + q[1] * kB + q[2]);
        }
        std::swap(err, next);
    }
    return out;
}

// Packs codes into bytes starting at the lowest bit. Putting 256 and then 5 at 9 bits each emits
// 0x00 and 0x0B and keeps two bits pending. A code must fit its width, or its upper bits would
// spoil the next one.
class BitWriter {
public:
    void Put(uint32_t code, int bits)
    {
        acc_ |= static_cast<uint64_t>(code) << count_;
        count_ += bits;
        while (count_ >= 8) {
            bytes.push_back(static_cast<uint8_t>(acc_ & 255));
            acc_ >>= 8;
            count_ -= 8;
        }
    }
    // Pads the last byte with zero bits, so it belongs after the final code only.
    void Flush()
    {
        if (count_ > 0) bytes.push_back(static_cast<uint8_t>(acc_ & 255));
        acc_ = 0;
        count_ = 0;
    }
    std::vector<uint8_t> bytes;

private:
    uint64_t acc_ = 0;
    int count_ = 0;
};

void Put16(std::vector<uint8_t>& out, int v)
{
    out.push_back(static_cast<uint8_t>(v & 255));
    out.push_back(static_cast<uint8_t>((v >> 8) & 255));
}

}  // namespace

// Each index must be below the clear code. With a minimum size of 8, clear is 256, end is 257 and
// new strings start at 258. The indexes 1, 1, 1 become the codes 256, 1, 258, 257.
std::vector<uint8_t> LzwCompress(const std::vector<uint8_t>& indexes, int minCodeSize)
{
    const uint32_t clear = 1u << minCodeSize, end = clear + 1;
    BitWriter w;
    int size = minCodeSize + 1;
    uint32_t next = end + 1;
    std::unordered_map<uint32_t, uint32_t> table;  // (prefix << 8 | byte) -> code
    table.reserve(8192);
    w.Put(clear, size);
    if (indexes.empty()) {
        w.Put(end, size);
        w.Flush();
        return w.bytes;
    }
    uint32_t prefix = indexes[0];
    for (size_t i = 1; i < indexes.size(); ++i) {
        // The prefix stays below 4096, so a key takes at most 20 bits and distinct pairs cannot
        // collide.
        const uint32_t key = (prefix << 8) | indexes[i];
        const auto found = table.find(key);
        if (found != table.end()) {
            prefix = found->second;
            continue;
        }
        w.Put(prefix, size);
        if (next < 4096) {
            // At 9 bits, adding code 511 leaves the width alone and adding 512 raises it to 10.
            table.emplace(key, next);
            // The decoder widens its codes once the next code no longer fits.
            if (next == (1u << size) && size < 12) ++size;
            ++next;
        } else {
            // Codes end at 12 bits, so a full table is dropped. The clear code still goes out at
            // the old width, before the width is reset.
            w.Put(clear, size);
            table.clear();
            size = minCodeSize + 1;
            next = end + 1;
        }
        prefix = indexes[i];
    }
    // The loop writes a string only when it cannot be extended, so the last one is still pending
    // here.
    w.Put(prefix, size);
    w.Put(end, size);
    w.Flush();
    return w.bytes;
}

// Returns an empty vector when there are no frames or the first one's size does not fit the 16-bit
// size fields.
std::vector<uint8_t> EncodeGif(const std::vector<TFrame>& frames)
{
    std::vector<uint8_t> out;
    if (frames.empty()) return out;
    const int w = frames[0].Image.width(), h = frames[0].Image.height();
    if (w <= 0 || h <= 0 || w > 65535 || h > 65535) return out;
    const std::string header = "GIF89a";
    out.insert(out.end(), header.begin(), header.end());
    Put16(out, w);
    Put16(out, h);
    out.push_back(0xF7);  // global table of 256 entries, 8 bits of colour resolution
    out.push_back(0);
    out.push_back(0);
    for (int i = 0; i < 256; ++i) {
        // Entries 252 to 255 are black filler, since the header announces 256 entries.
        const uint32_t c = i < kR * kG * kB ? PaletteColor(i) : 0;
        out.push_back(static_cast<uint8_t>(c >> 16));
        out.push_back(static_cast<uint8_t>(c >> 8));
        out.push_back(static_cast<uint8_t>(c));
    }
    // Loop for ever.
    const uint8_t loop[] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
    out.insert(out.end(), std::begin(loop), std::end(loop));
    for (const TFrame& frame : frames) {
        QImage image = frame.Image;
        if (image.width() != w || image.height() != h)
            image = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // 0x04 leaves each frame in place without transparency. The delay is in hundredths of a
        // second, and only its low 16 bits are kept.
        const uint8_t control[] = {0x21, 0xF9, 4, 0x04, static_cast<uint8_t>(frame.DelayCs & 255),
                                   static_cast<uint8_t>((frame.DelayCs >> 8) & 255), 0, 0};
        out.insert(out.end(), std::begin(control), std::end(control));
        out.push_back(0x2C);
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, w);
        Put16(out, h);
        // No local palette and no interlacing: the frame uses the global table.
        out.push_back(0);
        out.push_back(8);  // minimum code size
        const std::vector<uint8_t> data = LzwCompress(Quantize(image), 8);
        // Each sub-block starts with its length in one byte: 600 bytes go out as 255, 255 and 90.
        // The zero length after the loop ends the data.
        for (size_t i = 0; i < data.size(); i += 255) {
            const size_t n = std::min<size_t>(255, data.size() - i);
            out.push_back(static_cast<uint8_t>(n));
            out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(i),
                       data.begin() + static_cast<std::ptrdiff_t>(i + n));
        }
        out.push_back(0);
    }
    out.push_back(0x3B);
    return out;
}

bool WriteGif(const std::string& path, const std::vector<TFrame>& frames, std::string* error)
{
    const std::vector<uint8_t> bytes = EncodeGif(frames);
    if (bytes.empty()) {
        if (error) *error = "no frame to write";
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
    // leaves an existing file as it was.
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size()) ||
        !file.commit()) {
        if (error) *error = file.errorString().toStdString();
        return false;
    }
    return true;
}

}  // namespace gif
