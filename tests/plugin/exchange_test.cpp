// The hand-off through the test host and the fake application: the layer in
// every mode and plane count, the results the plug-in must refuse, the
// exchange file's place, format and lifetime, and the alerts.
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <tuple>

#include <zlib.h>

#include "host_fixture.h"
#include "support/file_size_limit.h"
#include "plugin/exchange.h"
#include "plugin/sdk/filter_host.h"
#include "plugin/testhost/png_image_io.h"

namespace plugin_tests {
namespace {

namespace sdk = plugin::sdk;
using plugin::testhost::PngFacts;

const int16_t kGrey = sdk::plugInModeGrayScale;
const int16_t kRgb = sdk::plugInModeRGBColor;
const int16_t kCmyk = sdk::plugInModeCMYKColor;

// The subtraction is done in int and stays within 0 to 255, so the cast loses nothing.
uint8_t Inv(uint8_t v) { return static_cast<uint8_t>(255 - v); }

// What a pixel becomes when the application inverts every sample of the file
// and keeps its layout.
void ExpectedAfterInvert(int16_t mode, int planes, const uint8_t* in, uint8_t* out)
{
    // Copying the input first gives the planes that are not written below their expected value.
    // Both buffers must hold at least this many bytes.
    std::memcpy(out, in, planes);
    // The inks are not inverted themselves: the file carries RGB, so the expected value takes the
    // same way there and back through the host's conversions. The fifth plane is the alpha and is
    // inverted directly; a sixth keeps the copied input.
    if (mode == kCmyk) {
        uint8_t rgb[3];
        TestHost::CmykToRgb(in, rgb);
        for (auto& v : rgb) v = Inv(v);
        TestHost::RgbToCmyk(rgb, out);
        if (planes >= 5) out[4] = Inv(in[4]);
        return;
    }
    if (mode == kGrey && planes == 4) {
        out[0] = Inv(in[0]);  // planes 2 to 4 are not taken back
        return;
    }
    // Examples: grey with 3 planes takes back 2 (grey and alpha), grey with 5 or 6 takes back 4,
    // RGB with 3 takes back 3 and RGB with 5 takes back 4. The remaining planes keep the input.
    const int written = mode == kGrey ? (planes <= 3 ? std::min(planes, 2) : 4) : std::min(planes, 4);
    for (int p = 0; p < written; ++p) out[p] = Inv(in[p]);
}

// One run of the filter: the document's mode, the layer's planes and size, and the value given to
// the host as its row padding.
struct RoundTrip {
    int16_t mode;
    int planes;
    int width, height;
    int padding;
};

// Gives the test its name, so it may hold only letters, digits and underscores and must differ
// between cases. The amount of padding is not in it: {kRgb, 4, 64, 3, 3} becomes
// "rgb4_64x3_padded", and a second case differing only in a non-zero padding would clash.
std::string Name(const RoundTrip& c)
{
    const char* mode = c.mode == kGrey ? "grey" : c.mode == kRgb ? "rgb" : "cmyk";
    return std::string(mode) + std::to_string(c.planes) + "_" + std::to_string(c.width) + "x" +
           std::to_string(c.height) + (c.padding ? "_padded" : "");
}

class RoundTripTest : public HostTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(RoundTripTest, LayerComesBackAsTheApplicationChangedIt)
{
    const RoundTrip& c = GetParam();
    UseDocument(c.mode, PatternLayer(c.width, c.height, c.planes));
    host().document.rowPadding = c.padding;
    // A copy, taken before the run, because the filter changes the document's layer in place.
    const Layer before = host().document.layer;

    ASSERT_EQ(host().RunFilter(), 0);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            // Six is the largest plane count RoundTrips() produces; a case with more planes needs
            // a larger buffer here.
            uint8_t expected[6];
            ExpectedAfterInvert(c.mode, c.planes, before.Pixel(x, y), expected);
            ASSERT_EQ(0, std::memcmp(expected, host().document.layer.Pixel(x, y), c.planes))
                << "pixel " << x << "," << y;
        }
    EXPECT_FALSE(fs::exists(ExchangeFile()));
    // The size is checked too, so an additional line of any kind, an alert included, fails the
    // test.
    EXPECT_TRUE(host().log.size() == 2 && host().HasLogLine("Splash")) << "no alert";
    // Back at zero means that each suite acquired during the run was released again.
    EXPECT_EQ(host().acquiredSuites, 0);
}

// Each mode runs with the plane counts it supports, at 17 x 5 without padding and at a single
// pixel with padding, where the padding outweighs the pixel data. With the two extra padded sizes
// this makes 28 cases.
std::vector<RoundTrip> RoundTrips()
{
    std::vector<RoundTrip> cases;
    const std::pair<int16_t, std::vector<int>> modes[] = {
        {kGrey, {1, 2, 3, 4, 5, 6}}, {kRgb, {3, 4, 5, 6}}, {kCmyk, {4, 5, 6}}};
    for (const auto& [mode, planes] : modes)
        for (int p : planes) {
            cases.push_back({mode, p, 17, 5, 0});
            cases.push_back({mode, p, 1, 1, 3});
        }
    cases.push_back({kRgb, 4, 64, 3, 3});
    cases.push_back({kGrey, 2, 33, 2, 1});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryMode, RoundTripTest, ::testing::ValuesIn(RoundTrips()),
                         [](const auto& info) { return Name(info.param); });

// --- every layout of the returned file into every kind of layer --------------

// What each plane of a kind of layer takes from a pixel of the returned file:
// r, g, b its colour (a grey file's grey stands for all three), a its alpha
// (255 when the file has none), c, m, y, k the inks of its colour, and - the
// layer's own input (a plane the file does not carry).
struct LayerKind {
    const char* name;
    int16_t mode;
    int planes;
    // One letter per plane, so its length must equal planes: the test indexes it with the plane
    // number.
    const char* planesFrom;
};

// Grey layers change their meaning with the plane count. Up to 3 planes the second is alpha; with
// exactly 4 only the first is taken; with 5 or 6 the first four are treated as red, green, blue
// and alpha. ExpectedAfterInvert follows the same split, so a change here has to be made there
// too.
const LayerKind kLayerKinds[] = {
    {"grey", kGrey, 1, "r"},          {"grey_alpha", kGrey, 2, "ra"},   {"grey_alpha_extra", kGrey, 3, "ra-"},
    {"grey4", kGrey, 4, "r---"},      {"grey5", kGrey, 5, "rgba-"},     {"grey6", kGrey, 6, "rgba--"},
    {"rgb", kRgb, 3, "rgb"},          {"rgba", kRgb, 4, "rgba"},        {"rgba_extra", kRgb, 5, "rgba-"},
    {"rgba_extras", kRgb, 6, "rgba--"}, {"cmyk", kCmyk, 4, "cmyk"},     {"cmyk_alpha", kCmyk, 5, "cmyka"},
    {"cmyk_alpha_extra", kCmyk, 6, "cmyka-"},
};

// The returned file: 8-bit with 1 to 4 channels, or a layout the layer
// refuses (the reason its alert gives).
struct FileLayout {
    const char* name;
    int channels;
    plugin::testhost::PngVariant variant;
    // The text the alert gives after the file's path and a colon. It also selects the branch of
    // the test: with a text the layer must stay as it was.
    const char* refusal;  // nullptr: taken
};

const FileLayout kFileLayouts[] = {
    {"grey", 1, plugin::testhost::PngVariant::Eight, nullptr},
    {"grey_alpha", 2, plugin::testhost::PngVariant::Eight, nullptr},
    {"rgb", 3, plugin::testhost::PngVariant::Eight, nullptr},
    {"rgba", 4, plugin::testhost::PngVariant::Eight, nullptr},
    {"palette", 3, plugin::testhost::PngVariant::Palette, "it holds 8-bit palette pixels"},
    {"sixteen", 4, plugin::testhost::PngVariant::Sixteen, "it holds 16-bit RGBA pixels"},
};

// googletest finds these overloads by argument-dependent lookup and prints the name in its
// messages. Without them it would print the bytes of the struct, pointers included.
void PrintTo(const LayerKind& kind, std::ostream* os) { *os << kind.name; }
void PrintTo(const FileLayout& file, std::ostream* os) { *os << file.name; }

class FileIntoLayerTest : public HostTest,
                          public ::testing::WithParamInterface<std::tuple<FileLayout, LayerKind>> {};

TEST_P(FileIntoLayerTest, EveryPlaneTakenFromTheFileOrTheInputOrRefusedWithAnAlert)
{
    const auto& [file, kind] = GetParam();
    const int w = 7, h = 3;
    UseDocument(kind.mode, PatternLayer(w, h, kind.planes));
    host().document.rowPadding = 2;
    // Needed in both branches: a refused file must leave exactly this layer, and a taken one must
    // leave these samples in the '-' planes.
    const Layer before = host().document.layer;
    plugin::testhost::PngPicture picture;
    picture.width = w;
    picture.height = h;
    picture.channels = file.channels;
    // The factor 37 is odd, so the bytes repeat only after 256 samples. The largest picture here
    // has 7 * 3 * 4 = 84, so no two samples are equal and one taken from a wrong place shows. The
    // first values are 11, 48 and 85.
    for (int i = 0; i < w * h * file.channels; ++i) picture.data.push_back(static_cast<uint8_t>(i * 37 + 11));
    const fs::path given = temp_ / "given.png";
    ASSERT_TRUE(plugin::testhost::WritePng(given.string(), picture, file.variant));
    ::setenv("SOLVENDRA_FAKE_GIVEN", given.c_str(), 1);
    FakeMode("given");

    if (file.refusal != nullptr) {
        // The result code is left open in this branch; what counts is the alert, the unchanged
        // layer and the deleted file.
        host().RunFilter();
        EXPECT_TRUE(host().HasLogLine("Plugin Alert: The picture handed back cannot be taken into the layer.\n" +
                                      ExchangeFile().string() + ": " + file.refusal))
            << (host().log.empty() ? "" : host().log.back());
        EXPECT_TRUE(TestHost::SameLayer(before, host().document.layer));
        EXPECT_FALSE(fs::exists(ExchangeFile()));
        return;
    }
    // The output buffer holds no layer pixels: a plane left unwritten shows.
    host().outputFill = 0xCD;
    ASSERT_EQ(host().RunFilter(), 0);
    EXPECT_FALSE(host().HasLogLine("Plugin Alert"));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* s = picture.data.data() + (y * w + x) * file.channels;
            // Of 1 to 4 channels, the first two layouts are grey and the even ones end in alpha.
            // With 2 channels s[0] is the grey and s[1] the alpha.
            const bool grey = file.channels <= 2, alpha = file.channels % 2 == 0;
            // The condition also keeps the reads inside the pixel: in a one-channel file s[1]
            // would already be the next pixel, and past the end for the last one.
            const uint8_t rgb[3] = {s[0], grey ? s[0] : s[1], grey ? s[0] : s[2]};
            const uint8_t a = alpha ? s[file.channels - 1] : 255;
            uint8_t cmyk[4];
            // Worked out for each pixel but used only where the layer's letters name an ink. A
            // grey file goes through the same conversion, with its grey in all three colours.
            TestHost::RgbToCmyk(rgb, cmyk);
            for (int p = 0; p < kind.planes; ++p) {
                const char from = kind.planesFrom[p];
                // The letters r, g, b, a and - are settled first; what remains is an ink, whose
                // place in "cmyk" is its index, so 'm' gives 1 and 'k' gives 3. Another letter in
                // the table would index far outside the array.
                const uint8_t expected = from == 'r'   ? rgb[0]
                                         : from == 'g' ? rgb[1]
                                         : from == 'b' ? rgb[2]
                                         : from == 'a' ? a
                                         : from == '-' ? before.Pixel(x, y)[p]
                                                       : cmyk[std::string("cmyk").find(from)];
                ASSERT_EQ(host().document.layer.Pixel(x, y)[p], expected)
                    << "plane " << p + 1 << " ('" << from << "') of pixel " << x << "," << y;
            }
        }
}

// All 6 file layouts are combined with all 13 kinds of layer, 78 cases in all.
INSTANTIATE_TEST_SUITE_P(Table, FileIntoLayerTest,
                         ::testing::Combine(::testing::ValuesIn(kFileLayouts), ::testing::ValuesIn(kLayerKinds)),
                         [](const auto& info) {
                             // The two names are unique within their tables, so the pair is unique
                             // as well, for example "grey_alpha_file_into_rgba".
                             return std::string(std::get<0>(info.param).name) + "_file_into_" +
                                    std::get<1>(info.param).name;
                         });

// Results the plug-in must not take: the layer keeps its pixels, the file is
// deleted all the same, and a file handed back with status 0 that is refused
// is named in an alert with the reason (an application that exited otherwise
// handed nothing back: nothing is said).
struct Refusal {
    // Serves both as the mode given to the fake application and as the name of the test, so it
    // must be a valid test name.
    const char* fakeMode;
    // The text expected after the file's path. It may stop early, as the "truncated" row does at
    // its opening parenthesis, so that the detail after it stays open.
    const char* reason;  // nullptr: no alert
};

void PrintTo(const Refusal& refusal, std::ostream* os) { *os << refusal.fakeMode; }

class RefusedResultTest : public HostTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedResultTest, LayerUntouchedFileDeletedAndTheUserTold)
{
    // The sizes in the "narrower" and "shorter" reasons are spelled out for this 12 x 7 layer;
    // another size here means changing those texts too.
    UseDocument(kRgb, PatternLayer(12, 7, 4));
    const Layer before = host().document.layer;
    FakeMode(GetParam().fakeMode);
    host().RunFilter();
    EXPECT_TRUE(TestHost::SameLayer(before, host().document.layer));
    // Shows that the application did run, so the layer was kept because of its result and not
    // because the launch failed.
    EXPECT_EQ(Launches().size(), 1u);
    // symlink_status looks at the name itself. A plain exists() follows links and would miss a
    // dangling one left behind.
    EXPECT_FALSE(fs::exists(fs::symlink_status(ExchangeFile())));
    if (GetParam().reason == nullptr) {
        EXPECT_FALSE(host().HasLogLine("Plugin Alert"));
    } else {
        EXPECT_TRUE(host().HasLogLine("Plugin Alert: The picture handed back cannot be taken into the layer.\n" +
                                      ExchangeFile().string() + ": " + GetParam().reason))
            << (host().log.empty() ? "" : host().log.back());
    }
}

// A FIFO at the exchange name would block a reader that opens it plainly
// forever (no one writes to it): the test's time-out catches that.
INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusedResultTest,
    ::testing::Values(Refusal{"narrower", "the picture is 11 x 7 pixels, the layer 12 x 7"},
                      Refusal{"shorter", "the picture is 12 x 6 pixels, the layer 12 x 7"},
                      Refusal{"garbage", "it is not a PNG file"}, Refusal{"truncated", "the PNG is damaged ("},
                      Refusal{"fifo", "it is not a regular file"}, Refusal{"exit1", nullptr},
                      Refusal{"crash", nullptr}),
    [](const auto& info) { return std::string(info.param.fakeMode); });

TEST_F(HostTest, UntouchedFileGivesTheLayerItsOwnPixels)
{
    // One layer with colour and alpha and one with grey and alpha. Neither needs a colour
    // conversion, so the way out and back must be exact to the byte.
    for (int16_t mode : {kRgb, kGrey}) {
        UseDocument(mode, PatternLayer(10, 3, mode == kRgb ? 4 : 2));
        const Layer before = host().document.layer;
        FakeMode("untouched");
        ASSERT_EQ(host().RunFilter(), 0);
        EXPECT_TRUE(TestHost::SameLayer(before, host().document.layer));
    }
}

TEST_F(HostTest, FileWhoseRowsAreWholeIsTakenBackWithoutItsEndChunk)
{
    // Every row is read and checked; what follows the image data is not needed.
    UseDocument(kRgb, PatternLayer(8, 6, 3));
    const Layer before = host().document.layer;
    FakeMode("noend");
    // The result must be 0 and the rows inverted: merely leaving the layer alone would not pass.
    ASSERT_EQ(host().RunFilter(), 0);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            for (int p = 0; p < 3; ++p)
                ASSERT_EQ(host().document.layer.Pixel(x, y)[p], Inv(before.Pixel(x, y)[p])) << x << "," << y;
    // The missing end chunk must not keep the file from being deleted.
    EXPECT_FALSE(fs::exists(ExchangeFile()));
}

TEST_F(HostTest, OnlyTheFilterRectangleChanges)
{
    UseDocument(kRgb, PatternLayer(20, 10, 3));
    // Bottom and right are exclusive: rows 2 to 7 and columns 3 to 14 change, 12 x 6 pixels of the
    // 20 x 10 layer.
    host().document.filterRect = {2, 3, 8, 15};  // top, left, bottom, right
    const Layer before = host().document.layer;
    ASSERT_EQ(host().RunFilter(), 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool inside = y >= 2 && y < 8 && x >= 3 && x < 15;
            for (int p = 0; p < 3; ++p) {
                // All pixels are checked, not just those inside, so a rectangle shifted by one row
                // or column fails on both of its edges.
                const uint8_t v = before.Pixel(x, y)[p];
                ASSERT_EQ(host().document.layer.Pixel(x, y)[p], inside ? Inv(v) : v) << x << "," << y;
            }
        }
}

TEST_F(HostTest, SixteenBitCoordinatesWithoutBigDocumentData)
{
    host().offerBigDocument = false;
    UseDocument(kRgb, PatternLayer(5, 4, 3));
    const Layer before = host().document.layer;
    ASSERT_EQ(host().RunFilter(), 0);
    // The last plane of the last pixel: a run that stops short or mixes up width and height misses
    // it.
    EXPECT_EQ(host().document.layer.Pixel(4, 3)[2], Inv(before.Pixel(4, 3)[2]));
}

TEST_F(HostTest, WideCmykRowsAreConvertedWhole)
{
    // Wider than 32767, the largest signed 16-bit count, so a row cannot be converted in one call.
    // Full pieces would be 32767 and 7233 pixels.
    const int width = 40000;
    UseDocument(kCmyk, PatternLayer(width, 2, 5));
    const Layer before = host().document.layer;
    ASSERT_EQ(host().RunFilter(), 0);
    EXPECT_LE(host().convert8MaxCount, 32767);
    // Besides both ends of the row, these are the pixels around the seam: 32766 ends a full first
    // piece and 32767 starts the second. A piece skipped or converted twice would show there.
    for (int x : {0, 32766, 32767, 32768, width - 1})
        for (int y : {0, 1}) {
            uint8_t expected[5];
            ExpectedAfterInvert(kCmyk, 5, before.Pixel(x, y), expected);
            ASSERT_EQ(0, std::memcmp(expected, host().document.layer.Pixel(x, y), 5)) << "x " << x;
        }
}

// The file as the application receives it.
class ExchangeFileTest : public HostTest {
protected:
    // Runs the filter on the current document and reads the facts from a copy, since the exchange
    // file itself is gone when RunFilter returns. UseDocument must come first. The checks are
    // EXPECT ones because googletest's ASSERT macros need a function returning void; after a
    // failure the facts are not to be relied on.
    PngFacts RunAndInspect()
    {
        const fs::path copy = temp_ / "received.png";
        ::setenv("SOLVENDRA_FAKE_COPY", copy.c_str(), 1);
        FakeMode("untouched");
        EXPECT_EQ(host().RunFilter(), 0);
        PngFacts facts;
        EXPECT_TRUE(plugin::testhost::ReadPngFacts(copy.string(), &facts));
        return facts;
    }
};

TEST_F(ExchangeFileTest, PrivateFolderOneArgumentAndDeletedAfter)
{
    UseDocument(kRgb, PatternLayer(3, 3, 3));
    ASSERT_EQ(host().RunFilter(), 0);
    const std::vector<std::string> launches = Launches();
    ASSERT_EQ(launches.size(), 1u);
    // Two arguments counting the program's own name, so the path is the only one passed. The modes
    // are those seen while the application ran: the file readable and writable for its owner only,
    // the folder closed to others.
    EXPECT_EQ(launches[0], "argc=2 arg=" + ExchangeFile().string() + " file=600 regular folder=700");
    struct stat st {};
    // lstat does not follow a link, so the mode is that of the entry itself. The mask below
    // removes the file type bits before the comparison.
    ASSERT_EQ(::lstat(PrivateFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The folder stays after the run; only its content is removed.
    EXPECT_TRUE(fs::is_empty(PrivateFolder()));
}

struct LayoutCase {
    int16_t mode;
    int planes;
    // The colour type as PNG numbers it: 0 grey, 2 RGB, 4 grey with alpha, 6 RGB with alpha.
    int colorType;
};

class WrittenLayoutTest : public ExchangeFileTest, public ::testing::WithParamInterface<LayoutCase> {};

// The file has no place for extra planes, so several plane counts share a type: grey with 2 and 3
// planes both give 4. Grey with 4 or more planes is written as 6, and so is CMYK, even without an
// alpha plane of its own.
TEST_P(WrittenLayoutTest, ColourTypeFollowsModeAndPlanes)
{
    UseDocument(GetParam().mode, PatternLayer(6, 5, GetParam().planes));
    const PngFacts facts = RunAndInspect();
    EXPECT_EQ(facts.width, 6);
    EXPECT_EQ(facts.height, 5);
    EXPECT_EQ(facts.bitDepth, 8);
    EXPECT_EQ(facts.colorType, GetParam().colorType);
    EXPECT_EQ(facts.interlace, 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, WrittenLayoutTest,
                         ::testing::Values(LayoutCase{kGrey, 1, 0}, LayoutCase{kGrey, 2, 4}, LayoutCase{kGrey, 3, 4},
                                           LayoutCase{kGrey, 4, 6}, LayoutCase{kGrey, 6, 6}, LayoutCase{kRgb, 3, 2},
                                           LayoutCase{kRgb, 4, 6}, LayoutCase{kRgb, 5, 6}, LayoutCase{kCmyk, 4, 6},
                                           LayoutCase{kCmyk, 6, 6}));

TEST_F(ExchangeFileTest, CmykTravelsAsRgbWithOpaqueAlpha)
{
    UseDocument(kCmyk, PatternLayer(4, 2, 4));
    const fs::path copy = temp_ / "received.png";
    ::setenv("SOLVENDRA_FAKE_COPY", copy.c_str(), 1);
    FakeMode("untouched");
    ASSERT_EQ(host().RunFilter(), 0);
    plugin::testhost::PngPicture picture;
    ASSERT_TRUE(plugin::testhost::ReadPng(copy.string(), &picture));
    ASSERT_EQ(picture.channels, 4);
    uint8_t rgb[3];
    // PatternLayer is called again instead of keeping the first layer, which relies on it giving
    // equal samples for equal arguments. The temporary lives until the end of this statement, so
    // the pointer from Pixel may be passed on here but not stored.
    TestHost::CmykToRgb(PatternLayer(4, 2, 4).Pixel(3, 1), rgb);
    // Pixel (3, 1) of a picture 4 wide with 4 channels: byte 28, the start of the last pixel in 32
    // bytes.
    const uint8_t* p = picture.data.data() + (1 * 4 + 3) * 4;
    EXPECT_EQ(0, std::memcmp(p, rgb, 3));
    // The layer has no alpha plane, so the writer has to fill in full opacity.
    EXPECT_EQ(p[3], 255);
}

struct ResolutionCase {
    // Fixed point with 16 fraction bits: 72 << 16 is 72 pixels per inch.
    sdk::Fixed resolution;
    bool hasPhys;
    uint32_t pixelsPerMetre;
};

class ResolutionTest : public ExchangeFileTest, public ::testing::WithParamInterface<ResolutionCase> {};

TEST_P(ResolutionTest, PhysChunkOnlyFromOneDpi)
{
    UseDocument(kRgb, PatternLayer(2, 2, 3));
    host().document.horizontalResolution = GetParam().resolution;
    // Set to a different value, 1 dpi, so that a writer using it for the vertical density would
    // fail the physY check.
    host().document.verticalResolution = 1 << 16;  // not used
    const PngFacts facts = RunAndInspect();
    EXPECT_EQ(facts.hasPhys, GetParam().hasPhys);
    if (GetParam().hasPhys) {
        EXPECT_EQ(facts.physX, GetParam().pixelsPerMetre);
        EXPECT_EQ(facts.physY, GetParam().pixelsPerMetre);
        // In PNG, unit 1 means pixels per metre.
        EXPECT_EQ(facts.physUnit, 1);
    }
    // Only these four kinds may appear, so text, time or colour profile chunks in the file fail
    // the test.
    for (const std::string& chunk : facts.chunks)
        EXPECT_TRUE(chunk == "IHDR" || chunk == "pHYs" || chunk == "IDAT" || chunk == "IEND") << chunk;
}

// Pixels per metre are dpi / 0.0254, rounded: 72 gives 2834.6, so 2835, and 300 gives 11811. In
// the third case the fraction of about 0.46 dpi is dropped; counted in, it would give about 2853.
// The last case is half a dpi, below one, so no chunk is written.
INSTANTIATE_TEST_SUITE_P(Resolutions, ResolutionTest,
                         ::testing::Values(ResolutionCase{72 << 16, true, 2835}, ResolutionCase{300 << 16, true, 11811},
                                           ResolutionCase{(72 << 16) + 30000, true, 2835},
                                           ResolutionCase{1 << 15, false, 0}));

// --- the exchange path is safe ----------------------------------------------

class PlantedLinkTest : public HostTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PlantedLinkTest, LinkAtTheExchangePathIsNotFollowed)
{
    // Both kinds of link matter: one to an existing file could have its target overwritten, a
    // dangling one could have its target created.
    const bool targetExists = GetParam();
    const fs::path victim = temp_ / "victim.txt";
    if (targetExists) std::ofstream(victim) << "precious";
    // The folder is made beforehand because the link has to stand in it. Its mode must be 0700, or
    // the run would be refused for the folder and not reach the link.
    ASSERT_EQ(::mkdir(PrivateFolder().c_str(), 0700), 0);
    fs::create_symlink(victim, ExchangeFile());

    UseDocument(kRgb, PatternLayer(5, 5, 3));
    const Layer before = host().document.layer;
    ASSERT_EQ(host().RunFilter(), 0);

    if (targetExists) {
        std::ifstream in(victim);
        std::string content;
        std::getline(in, content);
        // The first line is enough: the file held just this word, and picture data written through
        // the link would have replaced it.
        EXPECT_EQ(content, "precious");
    } else {
        EXPECT_FALSE(fs::exists(victim)) << "nothing created through the link";
    }
    // Asks about the link's own name; following it would report nothing in the dangling case even
    // with the link still there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(ExchangeFile())));
    // The fake application inverts the picture, so a changed layer proves that the hand-off was
    // completed in spite of the link.
    EXPECT_FALSE(TestHost::SameLayer(before, host().document.layer)) << "the run itself went on";
}

INSTANTIATE_TEST_SUITE_P(Targets, PlantedLinkTest, ::testing::Bool());

// A full disk (here a file-size limit) while the exchange file is written:
// the old file stays as it was, no temporary file is left, the user is told
// which file and why, and nothing is launched.
TEST_F(HostTest, AFullDiskKeepsTheOldExchangeFileAndSaysWhy)
{
    ASSERT_EQ(::mkdir(PrivateFolder().c_str(), 0700), 0);
    std::ofstream(ExchangeFile()) << "old exchange file";
    // 200 * 200 * 3 is 120000 bytes of samples. The exchange file is written without compression,
    // so it passes the limit of 4096 bytes by far.
    UseDocument(kRgb, PatternLayer(200, 200, 3));
    const Layer before = host().document.layer;
    // The checks on the log and the layer are made inside the limited run. They come out through
    // the return value, read below as ReportedOk, and through told, read as Error, so the two
    // pieces of text must join to exactly the string compared there.
    const test_support::TLimitedWrite run = test_support::RunWithFileSizeLimit(4096, [&](std::string& told) {
        host().RunFilter();
        if (host().HasLogLine("Plugin Alert: The exchange file cannot be written.")) told += "alert";
        if (host().HasLogLine(ExchangeFile().string() + ": File too large")) told += ", path and reason";
        return TestHost::SameLayer(before, host().document.layer);
    });
    ASSERT_TRUE(run.Ran);
    EXPECT_TRUE(run.ReportedOk) << "the layer changed";
    EXPECT_EQ(run.Error, "alert, path and reason");
    std::ifstream in(ExchangeFile());
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "old exchange file");
    // One entry is the old exchange file itself; a second would be a temporary file left by the
    // failed write.
    EXPECT_EQ(std::distance(fs::directory_iterator(PrivateFolder()), fs::directory_iterator()), 1);
    EXPECT_TRUE(Launches().empty());
}

// A folder standing at the exchange file's name cannot be replaced: the
// writer says so and leaves it, and nothing is launched.
TEST_F(HostTest, AFolderAtTheExchangePathIsLeftAndReported)
{
    // This makes the private folder, a folder at the exchange name and one inside it, so the name
    // is taken by a folder that is not empty. The private folder's mode is then set to 0700: left
    // open to others it would be refused with the same alert, and the test would pass for the
    // wrong reason.
    fs::create_directories(ExchangeFile() / "inside");
    ::chmod(PrivateFolder().c_str(), 0700);
    UseDocument(kRgb, PatternLayer(5, 5, 3));
    const Layer before = host().document.layer;
    host().RunFilter();
    EXPECT_TRUE(host().HasLogLine("Plugin Alert: The exchange file cannot be written."));
    EXPECT_TRUE(fs::is_directory(ExchangeFile() / "inside"));
    EXPECT_TRUE(TestHost::SameLayer(before, host().document.layer));
    // Only the planted folder may be there, with no temporary file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(PrivateFolder()), fs::directory_iterator()), 1);
    EXPECT_TRUE(Launches().empty());
}

TEST_F(HostTest, UnsafePrivateFolderIsRefusedBeforeAnythingIsWritten)
{
    // The target of the planted link. It must still be empty at the end, which shows that nothing
    // was written through the link.
    const fs::path elsewhere = temp_ / "elsewhere";
    fs::create_directory(elsewhere);
    struct Case {
        const char* name;
        // Puts one unsuitable thing at the private folder's path. The functions refer to locals of
        // this test, so they must not outlive it.
        std::function<void()> plant;
    } cases[] = {
        {"link", [&] { fs::create_directory_symlink(elsewhere, PrivateFolder()); }},
        {"open",
         [&] {
             // The mode is opened by a separate chmod because mkdir's own mode is reduced by the
             // umask, which could leave the folder closed enough to be accepted.
             ASSERT_EQ(::mkdir(PrivateFolder().c_str(), 0700), 0);
             ::chmod(PrivateFolder().c_str(), 0777);
         }},
        {"file", [&] { std::ofstream(PrivateFolder()) << "x"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // Clears what the case before planted. remove_all deletes a link itself and not its
        // target, so the folder elsewhere survives. The error code keeps a path that is not there
        // from throwing.
        fs::remove_all(PrivateFolder(), ec);
        fs::remove(PrivateFolder(), ec);
        c.plant();
        // Without this an alert of the case before would satisfy the check below.
        host().log.clear();
        UseDocument(kRgb, PatternLayer(4, 4, 3));
        const Layer before = host().document.layer;
        host().RunFilter();
        EXPECT_TRUE(host().HasLogLine("Plugin Alert: The exchange file cannot be written."));
        EXPECT_TRUE(TestHost::SameLayer(before, host().document.layer));
        EXPECT_TRUE(fs::is_empty(elsewhere));
        EXPECT_TRUE(Launches().empty());
    }
}

// --- alerts ------------------------------------------------------------------

struct AlertCase {
    const char* name;
    int16_t mode;
    int planes;
    // What follows "Plugin Alert: " in the log.
    const char* alert;
};

class AlertTest : public HostTest, public ::testing::WithParamInterface<AlertCase> {};

TEST_P(AlertTest, UnsupportedDocumentAlertsBeforeAnyFileIsWritten)
{
    const AlertCase& c = GetParam();
    UseDocument(c.mode, PatternLayer(3, 2, c.planes));
    const Layer before = host().document.layer;
    host().RunFilter();
    EXPECT_TRUE(host().HasLogLine(std::string("Plugin Alert: ") + c.alert)) << host().log.size();
    // The refusal comes before any pixels are asked of the host, and before even the private
    // folder is made.
    EXPECT_EQ(host().advanceStateCalls, 0);
    EXPECT_FALSE(fs::exists(PrivateFolder()));
    EXPECT_TRUE(Launches().empty());
    EXPECT_TRUE(TestHost::SameLayer(before, host().document.layer));
}

// The line breaks are part of one log entry, so this has to match the plug-in's text character for
// character.
const char* kAlertA =
    "Unsupported ImageMode!\nThe plug-in supports only Grayscale, RGB or CMYK ImageMode.\n"
    "Please, just go to Photoshop's menu \"Image\" and change the Image Mode";
const char* kAlertB = "Unsupported number of planes.\nFilter cannot be applied!";

// The first five cases fail on the mode, though their plane counts would be fine in themselves.
// The others have a supported mode and a count just outside its range: RGB takes 3 to 6 planes,
// CMYK 4 to 6, and grey at least 1.
INSTANTIATE_TEST_SUITE_P(Documents, AlertTest,
                         ::testing::Values(AlertCase{"bitmap", sdk::plugInModeBitmap, 1, kAlertA},
                                           AlertCase{"indexed", sdk::plugInModeIndexedColor, 1, kAlertA},
                                           AlertCase{"lab", sdk::plugInModeLabColor, 3, kAlertA},
                                           AlertCase{"rgb48", sdk::plugInModeRGB48, 3, kAlertA},
                                           AlertCase{"grey16", sdk::plugInModeGray16, 1, kAlertA},
                                           AlertCase{"rgb7", kRgb, 7, kAlertB}, AlertCase{"grey0", kGrey, 0, kAlertB},
                                           AlertCase{"rgb2", kRgb, 2, kAlertB}, AlertCase{"cmyk3", kCmyk, 3, kAlertB}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostTest, RefusedDataRequestAlertsAndEmptiesTheRectangles)
{
    UseDocument(kRgb, PatternLayer(4, 4, 3));
    host().refuseAdvanceState = true;
    const Layer before = host().document.layer;
    // Here the result must not be 0: the failure came from the host and is passed back to it,
    // besides the alert.
    EXPECT_NE(host().RunFilter(), 0) << "the host's error reaches the result slot";
    EXPECT_TRUE(
        host().HasLogLine("Plugin Alert: AdvanceState function has returned an error!\nFilter cannot be applied"));
    // An empty output rectangle leaves the host nothing to take into the layer.
    const sdk::VRect out = host().Record().bigDocumentData->outRect32;
    EXPECT_EQ(out.right - out.left, 0);
    EXPECT_TRUE(TestHost::SameLayer(before, host().document.layer));
    EXPECT_TRUE(Launches().empty());
    EXPECT_FALSE(fs::exists(ExchangeFile()));
}

TEST_F(HostTest, MissingApplicationAlertsAndLeavesTheLayer)
{
    ::setenv("SOLVENDRA_FILTER_APP", (temp_ / "no-such-program").c_str(), 1);
    UseDocument(kRgb, PatternLayer(4, 4, 4));
    const Layer before = host().document.layer;
    // A failed start is told by an alert only; the result stays 0.
    ASSERT_EQ(host().RunFilter(), 0);
    EXPECT_TRUE(host().HasLogLine("Plugin Alert: The application cannot be started:"));
    EXPECT_TRUE(TestHost::SameLayer(before, host().document.layer));
    // The application is missing only at the launch, so the exchange file has to be cleaned up on
    // this way out too.
    EXPECT_FALSE(fs::exists(ExchangeFile()));
}

TEST_F(HostTest, RelativeApplicationPathIsNotStarted)
{
    ::setenv("SOLVENDRA_FILTER_APP", "solvendra_fake_app", 1);
    UseDocument(kRgb, PatternLayer(4, 4, 3));
    const Layer before = host().document.layer;
    host().RunFilter();
    // Only this part of the message is fixed. The name is refused as it stands and is not looked
    // up in PATH.
    EXPECT_TRUE(host().HasLogLine("is not an absolute path"));
    EXPECT_TRUE(Launches().empty());
    EXPECT_TRUE(TestHost::SameLayer(before, host().document.layer));
}

// A host that offers no colour-space suite, or refuses the conversion: no
// file, no launch, and the memory alert the writer shows for its other failures.
TEST_F(HostTest, CmykWithoutColourSpaceSuiteWritesNothing)
{
    // The first round offers no suite at all; the second offers it but makes its conversion fail,
    // which is why both switches take the same value.
    for (const bool offered : {false, true}) {
        SCOPED_TRACE(offered ? "conversion refused" : "no suite");
        host().log.clear();
        host().offerColorSpaceSuite = offered;
        host().refuseConvert8 = offered;
        UseDocument(kCmyk, PatternLayer(4, 4, 4));
        const Layer before = host().document.layer;
        host().RunFilter();
        EXPECT_TRUE(Launches().empty());
        EXPECT_TRUE(TestHost::SameLayer(before, host().document.layer));
        EXPECT_FALSE(fs::exists(ExchangeFile()));
        EXPECT_TRUE(
            host().HasLogLine("Plugin Alert: Photoshop cannot allocate enough memory\nTry to use smaller picture"));
        // In the second round the suite was acquired before the conversion failed, so it must have
        // been released on the error path.
        EXPECT_EQ(host().acquiredSuites, 0);
    }
}

namespace {

// A PNG whose header declares width x height: signature, IHDR, the start of
// an IDAT chunk and IEND, every CRC right. Readers learn the size from it.
std::string DeclaredPng(uint32_t width, uint32_t height)
{
    // PNG stores its numbers with the highest byte first. Each cast keeps the low 8 bits of the
    // shifted value: 30000 becomes 00 00 75 30.
    auto be32 = [](uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    // The length counts the body alone, while the CRC covers the type and the body. A wrong CRC
    // would let a reader fail before it gets to the size.
    auto chunk = [&](const std::string& type, const std::string& body) {
        const std::string typed = type + body;
        const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
        return be32(static_cast<uint32_t>(body.size())) + typed + be32(static_cast<uint32_t>(crc));
    };
    // Width, height and 5 more bytes make the 13 of an IHDR body. The explicit length is needed
    // because the literal holds zero bytes, at the first of which the string would otherwise end.
    const std::string ihdr = be32(width) + be32(height) + std::string("\x08\x06\x00\x00\x00", 5);
    // The image data stops after two bytes, so there are no rows to read. A reader that accepts
    // the declared size has to fail on the data instead.
    return std::string("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", std::string("\x78\x01", 2)) +
           chunk("IEND", "");
}

}  // namespace

// The test host and the fake application read a PNG only when its declared
// size is within the plug-in's limits, before taking pixel memory.
TEST_F(HostTest, ReaderChecksTheDeclaredSizeBeforeAllocating)
{
    struct Case {
        uint32_t width, height;
    };
    // 30000 x 30000 has moderate sides but 900 million pixels. The next two are thin strips with
    // one side just over 300000, tried in each direction. 16384 x 8193 is one row more than 2^27
    // pixels.
    const Case cases[] = {{30000, 30000}, {300001, 1}, {1, 300001}, {16384, 8193}};
    for (const Case& c : cases) {
        const fs::path path = temp_ / "declared.png";
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before it is read. Each round overwrites the same file.
        std::ofstream(path, std::ios::binary) << DeclaredPng(c.width, c.height);
        plugin::testhost::PngPicture picture;
        std::string error;
        EXPECT_FALSE(plugin::testhost::ReadPng(path.string(), &picture, 4, &error)) << c.width << "x" << c.height;
        EXPECT_NE(error.find("picture too large"), std::string::npos) << error;
        // No pixel memory was taken: the refusal rests on the header alone.
        EXPECT_TRUE(picture.data.empty());
    }
    // Within the limits the header is accepted and the damaged data is what fails.
    const fs::path path = temp_ / "small.png";
    std::ofstream(path, std::ios::binary) << DeclaredPng(16, 16);
    plugin::testhost::PngPicture picture;
    std::string error;
    EXPECT_FALSE(plugin::testhost::ReadPng(path.string(), &picture, 4, &error));
    // The same kind of file with a small size still fails, but for another reason, so the refusals
    // above were due to the size and not to the missing rows.
    EXPECT_EQ(error.find("picture too large"), std::string::npos) << error;
}

// A layer beyond the exchange limits gets the memory alert and no launch.
TEST_F(HostTest, LayerBeyondTheExchangeLimitsIsNotHandedOver)
{
    // One pixel too wide and a single row high, so the side is what exceeds the limits while the
    // layer itself stays small.
    UseDocument(kRgb, PatternLayer(static_cast<int>(plugin::kMaxExchangeSide) + 1, 1, 3));
    host().RunFilter();
    EXPECT_TRUE(Launches().empty());
    EXPECT_TRUE(
        host().HasLogLine("Plugin Alert: Photoshop cannot allocate enough memory\nTry to use smaller picture"));
}

// Both sides write the exchange file with fast settings: deflate level 0 and
// no row filters.
TEST_F(ExchangeFileTest, WrittenWithFastSettingsOnBothSides)
{
    UseDocument(kRgb, PatternLayer(40, 30, 4));
    // The local variable shares its name with the namespace. The plugin:: below still means the
    // namespace, because a name before :: is looked up among namespaces and types only.
    const PngFacts plugin = RunAndInspect();
    EXPECT_EQ(plugin.zlibLevel, 0);
    EXPECT_EQ(plugin.filteredRows, 0);

    plugin::testhost::PngPicture picture;
    // Reads the copy that RunAndInspect left in temp_, so that call has to come first.
    ASSERT_TRUE(plugin::testhost::ReadPng((temp_ / "received.png").string(), &picture));
    const std::string back = (temp_ / "back.png").string();
    ASSERT_TRUE(plugin::testhost::WritePng(back, picture));
    PngFacts application;
    ASSERT_TRUE(plugin::testhost::ReadPngFacts(back, &application));
    EXPECT_EQ(application.zlibLevel, 0);
    EXPECT_EQ(application.filteredRows, 0);
    plugin::testhost::PngPicture again;
    ASSERT_TRUE(plugin::testhost::ReadPng(back, &again));
    // Writing the picture and reading it again must not change a byte.
    EXPECT_EQ(again.data, picture.data);
}

TEST_F(HostTest, ArgumentWithSpacesAndQuotesReachesTheApplicationWhole)
{
    // Blanks, quotes and $( ) are what a shell would split or expand, so the path arrives
    // unchanged only if it is passed on as one argument. The folder becomes TMPDIR and with it
    // part of the exchange path.
    const fs::path odd = temp_ / "a dir with 'quotes' and $(spaces)";
    fs::create_directory(odd);
    ::setenv("TMPDIR", odd.c_str(), 1);
    UseDocument(kRgb, PatternLayer(3, 3, 3));
    ASSERT_EQ(host().RunFilter(), 0);
    const std::vector<std::string> launches = Launches();
    ASSERT_EQ(launches.size(), 1u);
    // The path is spelled out here instead of using ExchangeFile(), with the effective user id in
    // the folder's name.
    const fs::path expected = odd / ("solvendra-filter-" + std::to_string(::geteuid())) / "CorvantaTmpFile000.png";
    // rfind with position 0 tests for a prefix, so the modes after "file=" are left to the test of
    // the private folder.
    EXPECT_EQ(launches[0].rfind("argc=2 arg=" + expected.string() + " file=", 0), 0u) << launches[0];
}

}  // namespace
}  // namespace plugin_tests
