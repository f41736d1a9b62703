// The messages between the program and its GL worker (the process that owns
// the OpenGL ES 3 context, platform/gpu/worker/): each is a 32-bit length
// followed by that many bytes, the first of them its kind. Numbers are in the
// machine's own byte order (both ends are the same build). Shared by both ends.
//
// At its start the worker sends Ready (ok, largest tile side, float targets,
// error text). Then, for each request, one reply, but Buffer, Release and
// CrashNext, which have none:
//   Buffer   number, size; then, alone, one byte carrying a descriptor
//            (SendFd): memory shared with the program, mapped by the worker
//            under that number until a Release names it
//   Compile  glsl                                  -> handle (0: failed), error
//   Texture  width, height, clamp, nearest; then, alone, one byte carrying
//            the descriptor of shared memory holding the premultiplied RGBA8
//            pixels, row 0 first               -> handle (0: failed), error
//   Draw     program, float target, origin uniform name,
//            uniforms (name, kind, count, values), children (name, texture),
//            read back into (shared memory number, 0: none; row length in
//            pixels), rectangles (x0, y0, width, height; when read back, the
//            byte offset of its top-left pixel)
//            -> ok, error, seconds the worker spent on it; when read back,
//               each rectangle's pixels (RGBA
//               bytes or floats) are in the shared memory at its offset,
//               rows the row length apart
//   Objects                                        -> live programs, textures
//   Release  programs, textures, shared memory numbers
//   CrashNext stage (tests: the worker raises a signal, or stops, at its
//            next compile or draw)
// Started with kStopBeforeContext as its argument (tests), the worker stops
// itself before it makes its context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::glwire {

enum class TKind : uint8_t { Ready = 1, Compile, Texture, Draw, Objects, Release, CrashNext, Reply, Buffer };

// A uniform's GL type: how many components and whether they are matrices or ints.
enum class TUniformKind : uint8_t { Float1, Float2, Float3, Float4, Mat2, Mat3, Mat4, Int1, Int2, Int3, Int4 };

enum class TCrashStage : uint8_t { Compile = 1, Draw = 2, HangCompile = 3, HangDraw = 4 };

inline constexpr const char* kStopBeforeContext = "--stop-before-context";

// The largest message either end accepts.
inline constexpr uint32_t kMaxMessageBytes = uint32_t{1} << 30;

class TWriter {
public:
    explicit TWriter(TKind kind) { U8(static_cast<uint8_t>(kind)); }
    void U8(uint8_t v) { bytes_.push_back(static_cast<char>(v)); }
    void U32(uint32_t v) { Raw(&v, sizeof v); }
    void I32(int32_t v) { Raw(&v, sizeof v); }
    void U64(uint64_t v) { Raw(&v, sizeof v); }
    void F64(double v) { Raw(&v, sizeof v); }
    void Str(std::string_view s)
    {
        U32(static_cast<uint32_t>(s.size()));
        bytes_.append(s);
    }
    void Raw(const void* data, size_t size) { bytes_.append(static_cast<const char*>(data), size); }
    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// Reads a message; a read past its end marks it bad and gives zeros.
class TReader {
public:
    explicit TReader(std::string_view bytes) : bytes_(bytes) {}
    TKind Kind() { return static_cast<TKind>(U8()); }
    uint8_t U8() { return Get<uint8_t>(); }
    uint32_t U32() { return Get<uint32_t>(); }
    int32_t I32() { return Get<int32_t>(); }
    uint64_t U64() { return Get<uint64_t>(); }
    double F64() { return Get<double>(); }
    std::string Str()
    {
        const std::string_view s = Span(U32());
        return std::string(s);
    }
    // The next `size` bytes, empty (and bad) when fewer are left.
    std::string_view Span(size_t size)
    {
        if (size > bytes_.size() - pos_) {
            ok_ = false;
            pos_ = bytes_.size();
            return {};
        }
        const std::string_view s = bytes_.substr(pos_, size);
        pos_ += size;
        return s;
    }
    void Raw(void* out, size_t size);
    bool Ok() const { return ok_; }
    bool AtEnd() const { return pos_ == bytes_.size(); }

private:
    template <typename T>
    T Get()
    {
        T v{};
        Raw(&v, sizeof v);
        return v;
    }

    std::string_view bytes_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// Writes one message; false when the other end has gone (no SIGPIPE).
bool Send(int fd, const std::string& message);
// Reads one message; false at the end of the stream or on an error.
bool Receive(int fd, std::string& message);
// Passes a descriptor over the socket with one byte of its own; the
// receiver gets a descriptor of its own (-1 on failure).
bool SendFd(int socket, int fd);
int ReceiveFd(int socket);

}  // namespace platform::glwire
