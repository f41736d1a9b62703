// The plug-in's selectors, handles and parameters, driven through the test host.
#include <cstring>

#include "host_fixture.h"
#include "plugin/sdk/filter_host.h"

namespace plugin_tests {
namespace {

namespace sdk = plugin::sdk;
using plugin::testhost::Descriptor;
using plugin::testhost::DescriptorValue;
using plugin::testhost::Find;
using sdk::FourCC;

// Drives the plug-in's selectors through an in-process host and checks what they leave in the
// handles, the registry, the recorded action and the host record. Whole runs go through RunFilter;
// most tests of a single selector call ResetRecord and then Call. Parameters start from defaults,
// can be overridden by registry values or a played action, and the result goes back to the
// registry and into a new recording. The tests read the handles as raw bytes, so their
// expectations depend on exact offsets.
constexpr const char* kRegistryKey = "d9543b0c-3c91-11d4-97bc-00b004052020";
const uint32_t kAmnt = FourCC("Amnt"), kDisP = FourCC("disP"), kIgnS = FourCC("ignS");
// The enumeration type under which the disposition is stored; its values are moD0 to moD3.
const uint32_t kMood = FourCC("mooD");

// Mirrors the first five bytes of the six-byte parameters handle: amount at offset 0, disposition
// at 2, ignore at 4.
struct Params {
    int16_t amount;
    int16_t disposition;
    uint8_t ignore;
};

class SelectorTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        FakeMode("untouched");
        UseDocument(sdk::plugInModeRGBColor, PatternLayer(4, 3, 3));
    }
    // Copies field by field from a snapshot of the handle. A wrong size is reported without ending
    // the test; with fewer than five bytes the fields stay zero, which differs from the defaults
    // 50 and 1.
    Params ReadParams()
    {
        const std::vector<uint8_t> bytes = host().HandleBytes(host().ParametersHandle());
        Params p{};
        EXPECT_EQ(bytes.size(), 6u);
        if (bytes.size() >= 5) {
            std::memcpy(&p.amount, bytes.data(), 2);
            std::memcpy(&p.disposition, bytes.data() + 2, 2);
            p.ignore = bytes[4];
        }
        return p;
    }
    // The data slot holds the handle as an integer, hence the cast. The tests rely on this layout:
    // working colour at 0, four colour entries of 4 bytes from 4, query flag at 20.
    std::vector<uint8_t> DataBytes() { return host().HandleBytes(reinterpret_cast<sdk::Handle>(host().DataSlot())); }
};

TEST_F(SelectorTest, FirstRunRegistersAndRecordsTheDefaults)
{
    ASSERT_EQ(host().RunFilter(), 0);

    const Params p = ReadParams();
    EXPECT_EQ(p.amount, 50);
    EXPECT_EQ(p.disposition, 1);
    EXPECT_EQ(p.ignore, 0);
    EXPECT_EQ(DataBytes().size(), 96u);

    // The count comes before the lookup because operator[] would insert an empty entry and hide a
    // missing registration.
    ASSERT_EQ(host().registry.count(kRegistryKey), 1u);
    const Descriptor& reg = host().registry[kRegistryKey];
    EXPECT_TRUE(host().registryPersistent[kRegistryKey]);
    ASSERT_NE(Find(reg, kAmnt), nullptr);
    EXPECT_EQ(*Find(reg, kAmnt), DescriptorValue::UnitFloat(FourCC("#Prc"), 50));
    ASSERT_NE(Find(reg, kDisP), nullptr);
    EXPECT_EQ(*Find(reg, kDisP), DescriptorValue::Enumerated(kMood, FourCC("moD1")));
    ASSERT_NE(Find(reg, kIgnS), nullptr);
    EXPECT_EQ(*Find(reg, kIgnS), DescriptorValue::Boolean(false));

    ASSERT_TRUE(host().recordedAction.has_value());
    const Descriptor& action = *host().recordedAction;
    ASSERT_NE(Find(action, kAmnt), nullptr);
    EXPECT_EQ(*Find(action, kAmnt), DescriptorValue::UnitFloat(FourCC("#Prc"), 50));
    ASSERT_NE(Find(action, kDisP), nullptr);
    EXPECT_EQ(Find(action, kDisP)->enumValue, FourCC("moD1"));
    // A false ignS is left out of the recording, although the registry stores it explicitly.
    EXPECT_EQ(Find(action, kIgnS), nullptr);
    EXPECT_EQ(host().Record().descriptorParameters->recordInfo, sdk::plugInDialogOptional);

    EXPECT_EQ(host().acquiredSuites, 0) << "every suite acquired is released";
}

// An action to play and the parameters expected in the handle after the run.
struct PlayCase {
    const char* name;
    Descriptor action;
    int16_t amount;
    int16_t disposition;
    uint8_t ignore;
};

class PlayedActionTest : public SelectorTest, public ::testing::WithParamInterface<PlayCase> {};

TEST_P(PlayedActionTest, ReadsTheRecordedParameters)
{
    const PlayCase& c = GetParam();
    // The run must succeed for the refused amount too: a bad value falls back to defaults and is
    // not an error.
    ASSERT_EQ(host().RunFilter(c.action), 0);
    const Params p = ReadParams();
    EXPECT_EQ(p.amount, c.amount);
    EXPECT_EQ(p.disposition, c.disposition);
    EXPECT_EQ(p.ignore, c.ignore);
    // The registry and the new recording follow what was read.
    const Descriptor& reg = host().registry[kRegistryKey];
    // The registry gets the truncated integer, not the played number: 37.9 is stored back as 37.
    EXPECT_EQ(Find(reg, kAmnt)->number, c.amount);
    ASSERT_TRUE(host().recordedAction.has_value());
    EXPECT_EQ(Find(*host().recordedAction, kIgnS) != nullptr, c.ignore != 0);
    // The working colour is the colour-table entry of the disposition.
    const std::vector<uint8_t> data = DataBytes();
    // Entry n starts at 4 + 4 * n, so disposition 3 compares bytes 0 to 3 with bytes 16 to 19, the
    // last entry before the query flag.
    EXPECT_EQ(0, std::memcmp(data.data(), data.data() + 4 + 4 * c.disposition, 4));
}

// These helpers build key and value pairs, so a case can list its action in reading order; that
// order decides what is read before a stop.
const auto Amnt = [](double v) { return std::make_pair(kAmnt, DescriptorValue::UnitFloat(FourCC("#Prc"), v)); };
// The array reference of five chars admits just literals of four characters plus the terminator.
const auto DisP = [](const char (&v)[5]) {
    return std::make_pair(kDisP, DescriptorValue::Enumerated(kMood, FourCC(v)));
};
const auto IgnS = [](bool v) { return std::make_pair(kIgnS, DescriptorValue::Boolean(v)); };

// Truncation goes toward zero, so -12.7 gives -12 where rounding down would give -13. An unknown
// key ends the reading: amount 20 is kept, but the moD2 behind it is not reached and disposition
// stays 1. The amount 1e9 does not fit 16 bits; it leaves 50 in place, and the disposition after
// it is not applied either.
INSTANTIATE_TEST_SUITE_P(
    Actions, PlayedActionTest,
    ::testing::Values(PlayCase{"all_three", {Amnt(75), DisP("moD3"), IgnS(true)}, 75, 3, 1},
                      PlayCase{"amount_truncated", {Amnt(37.9), DisP("moD0")}, 37, 0, 0},
                      PlayCase{"negative_amount_truncated_toward_zero", {Amnt(-12.7), DisP("moD2")}, -12, 2, 0},
                      PlayCase{"unknown_disposition_reads_as_1", {Amnt(10), DisP("xyzw")}, 10, 1, 0},
                      PlayCase{"unknown_key_stops_the_reading",
                               {Amnt(20), {FourCC("zzzz"), DescriptorValue::Boolean(true)}, DisP("moD2")},
                               20,
                               1,
                               0},
                      PlayCase{"amount_out_of_range_is_refused", {Amnt(1e9), DisP("moD2")}, 50, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SelectorTest, RegistryValuesAreReadAtStart)
{
    // The fraction is dropped here as in a played action: 12.5 becomes 12.
    host().registry[kRegistryKey] = {Amnt(12.5), DisP("moD2"), IgnS(true)};
    ASSERT_EQ(host().RunFilter(), 0);
    const Params p = ReadParams();
    EXPECT_EQ(p.amount, 12);
    EXPECT_EQ(p.disposition, 2);
    EXPECT_EQ(p.ignore, 1);
    ASSERT_TRUE(host().recordedAction.has_value());
    EXPECT_EQ(Find(*host().recordedAction, kIgnS)->boolean, true);
}

TEST_F(SelectorTest, RegistryReadStopsAtTheFirstMissingKey)
{
    // The keys are read in the order amount, disposition, ignore. The gap at the second one leaves
    // ignore at 0 even though the entry holds true.
    host().registry[kRegistryKey] = {Amnt(33), IgnS(true)};  // no disP
    ASSERT_EQ(host().RunFilter(), 0);
    const Params p = ReadParams();
    EXPECT_EQ(p.amount, 33);
    EXPECT_EQ(p.disposition, 1);
    EXPECT_EQ(p.ignore, 0);
}

TEST_F(SelectorTest, WithoutBasicSuiteTheRunStillWorks)
{
    host().offerBasicSuite = false;
    // A copy taken before the run, so that a changed layer proves the filter ran although the
    // registry stayed out of reach.
    const Layer before = host().document.layer;
    FakeMode("invert");
    ASSERT_EQ(host().RunFilter(), 0);
    EXPECT_TRUE(host().registry.empty());
    EXPECT_FALSE(TestHost::SameLayer(before, host().document.layer));
}

// A document mode with its plane count, and how many colour-service calls initialisation should
// make in it.
struct ColorCase {
    int16_t mode;
    int planes;
    int calls;
};

class ColorInitTest : public SelectorTest, public ::testing::WithParamInterface<ColorCase> {};

TEST_P(ColorInitTest, ColourServicesAreAskedOnlyOutsideRgb)
{
    UseDocument(GetParam().mode, PatternLayer(2, 2, GetParam().planes));
    host().ResetRecord();
    ASSERT_EQ(host().Call(sdk::filterSelectorParameters), 0);
    EXPECT_EQ(host().colorServicesCalls, GetParam().calls);
    if (GetParam().calls > 0) {
        // The request size is checked just where a call was made; in RGB there is no request to
        // measure.
        EXPECT_EQ(host().colorServicesRequestSize, 56);
    }
    const std::vector<uint8_t> data = DataBytes();
    ASSERT_EQ(data.size(), 96u);
    // Entry 0 is the host's background colour, byte for byte.
    EXPECT_EQ(0, std::memcmp(data.data() + 4, host().document.backColor, 4));
    // Entry 1 is pure blue. The expected bytes start in RGB with a zero fourth byte and are
    // converted below for the other modes.
    uint8_t blue[4] = {0, 0, 255, 0};
    if (GetParam().mode == sdk::plugInModeGrayScale) {
        const uint8_t g = TestHost::RgbToGray(blue);
        // The single grey value fills the four bytes of the entry, not just the first.
        std::memset(blue, g, 4);
    } else if (GetParam().mode == sdk::plugInModeCMYKColor) {
        // A separate source keeps the conversion from overwriting its own input, since the result
        // goes into blue.
        const uint8_t rgb[3] = {0, 0, 255};
        TestHost::RgbToCmyk(rgb, blue);
    }
    EXPECT_EQ(0, std::memcmp(data.data() + 8, blue, 4)) << "entry 1 in the document's space";
    // The default disposition is 1, which selects the entry at 4 + 4 * 1 = 8.
    EXPECT_EQ(0, std::memcmp(data.data(), data.data() + 8, 4)) << "working colour = entry 1";
    EXPECT_EQ(data[20], 1) << "query flag on after initialisation";
}

INSTANTIATE_TEST_SUITE_P(Modes, ColorInitTest,
                         ::testing::Values(ColorCase{sdk::plugInModeRGBColor, 3, 0},
                                           ColorCase{sdk::plugInModeGrayScale, 1, 3},
                                           ColorCase{sdk::plugInModeCMYKColor, 4, 3}));

TEST_F(SelectorTest, StartTurnsTheQueryFlagOff)
{
    ASSERT_EQ(host().RunFilter(), 0);
    // The same byte is 1 after the parameters selector alone, so a later step of the run has
    // cleared it.
    EXPECT_EQ(DataBytes()[20], 0);
}

// Document size, planes and selection, with the space the host offers and the space that should
// remain requested.
struct PrepareCase {
    int width, height, planes;
    bool mask;
    int32_t maxSpace;
    int32_t expected;
};

class PrepareTest : public SelectorTest, public ::testing::WithParamInterface<PrepareCase> {};

TEST_P(PrepareTest, LowersTheMaximumSpaceToTheNeed)
{
    const PrepareCase& c = GetParam();
    UseDocument(sdk::plugInModeRGBColor, Layer(c.width, c.height, c.planes));
    host().document.hasSelection = c.mask;
    // Set before ResetRecord so that the record handed to the selector carries this offer.
    host().maxSpace = c.maxSpace;
    host().ResetRecord();
    ASSERT_EQ(host().Call(sdk::filterSelectorPrepare), 0);
    EXPECT_EQ(host().Record().maxSpace, c.expected);
    EXPECT_EQ(host().Record().bufferSpace, 0);
}

// The figures fit min(width, 256) * min(height, 256) * (planes, plus one with a selection) * 2. So
// 100 * 50 * 3 * 2 = 30000, a selection makes it 40000, 1000 x 1000 is capped to 256 * 256 * 6 =
// 393216, and 300 x 2 with four planes gives 256 * 2 * 8 = 4096. The last case needs 30000 but is
// offered 1000, and the offer is not raised.
INSTANTIATE_TEST_SUITE_P(Figures, PrepareTest,
                         ::testing::Values(PrepareCase{100, 50, 3, false, 1000000, 30000},
                                           PrepareCase{1000, 1000, 3, false, 1000000, 393216},
                                           PrepareCase{100, 50, 3, true, 1000000, 40000},
                                           PrepareCase{300, 2, 4, false, 1000000, 4096},
                                           PrepareCase{100, 50, 3, false, 1000, 1000}));

TEST_F(SelectorTest, PrepareKeepsExistingParameters)
{
    host().ResetRecord();
    ASSERT_EQ(host().Call(sdk::filterSelectorParameters), 0);
    // Writes a non-default amount straight into the first two bytes, between lock and unlock, so a
    // prepare that reset the handle would show 50 again.
    char* p = host().Record().handleProcs->lockProc(host().ParametersHandle(), 0);
    const int16_t amount = 77;
    std::memcpy(p, &amount, 2);
    host().Record().handleProcs->unlockProc(host().ParametersHandle());
    ASSERT_EQ(host().Call(sdk::filterSelectorPrepare), 0);
    EXPECT_EQ(ReadParams().amount, 77);
}

TEST_F(SelectorTest, PrepareWithoutHandlesCreatesThemWithDefaults)
{
    host().ResetRecord();
    // Prepare is the first selector called here, so it has to create both handles itself.
    ASSERT_EQ(host().Call(sdk::filterSelectorPrepare), 0);
    EXPECT_EQ(ReadParams().amount, 50);
    EXPECT_EQ(DataBytes().size(), 96u);
}

TEST_F(SelectorTest, FailedAllocationAndMissingHandlesAreReported)
{
    host().failNewHandle = true;
    host().ResetRecord();
    EXPECT_EQ(host().Call(sdk::filterSelectorParameters), sdk::memFullErr);
    EXPECT_EQ(host().ParametersHandle(), nullptr);
    // With no handles from the failed call, start and finish must refuse, and no filter may be
    // launched.
    EXPECT_EQ(host().Call(sdk::filterSelectorStart), sdk::filterBadParameters);
    EXPECT_EQ(host().Call(sdk::filterSelectorFinish), sdk::filterBadParameters);
    EXPECT_TRUE(Launches().empty());
}

TEST_F(SelectorTest, ContinueAsksForNoMoreData)
{
    host().ResetRecord();
    sdk::FilterRecord& r = host().Record();
    // Non-zero rectangles go in first; otherwise the check for empty ones could pass without the
    // selector writing anything.
    r.bigDocumentData->inRect32 = {1, 2, 3, 4};
    r.bigDocumentData->outRect32 = {1, 2, 3, 4};
    ASSERT_EQ(host().Call(sdk::filterSelectorContinue), 0);
    EXPECT_EQ(r.bigDocumentData->PluginUsing32BitCoordinates, 1);
    const sdk::VRect empty{0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(&r.bigDocumentData->inRect32, &empty, sizeof empty));
    EXPECT_EQ(0, std::memcmp(&r.bigDocumentData->outRect32, &empty, sizeof empty));
    EXPECT_EQ(0, std::memcmp(&r.bigDocumentData->maskRect32, &empty, sizeof empty));
}

TEST_F(SelectorTest, UnknownSelectorDoesNothing)
{
    host().ResetRecord();
    EXPECT_EQ(host().Call(42), 0);
    EXPECT_EQ(host().ParametersHandle(), nullptr);
}

TEST_F(SelectorTest, AboutWorksBeforeAndAfterARun)
{
    EXPECT_EQ(host().About(), 0);
    EXPECT_TRUE(host().HasLogLine("About: Solvendra Filter 1.0"));
    EXPECT_EQ(host().DataSlot(), 0) << "about creates no handles";
    ASSERT_EQ(host().RunFilter(), 0);
    // Clearing the log makes the second check depend on a new line, not on the one from the first
    // call.
    host().log.clear();
    EXPECT_EQ(host().About(), 0);
    EXPECT_TRUE(host().HasLogLine("About: Solvendra Filter 1.0"));
}

TEST_F(SelectorTest, SecondRunInOneSessionReusesTheHandles)
{
    ASSERT_EQ(host().RunFilter({{Amnt(64), DisP("moD0")}}), 0);
    const auto handle = host().ParametersHandle();
    // An equal count after the second run shows that no handle was added; the pointer comparison
    // alone would miss an extra one.
    const int live = host().liveHandles;
    ASSERT_EQ(host().RunFilter(), 0);
    EXPECT_EQ(host().ParametersHandle(), handle);
    EXPECT_EQ(host().liveHandles, live);
    // The second run plays no action, so 64 can come just from what the first run left behind.
    EXPECT_EQ(ReadParams().amount, 64) << "the registry carries the last values";
    EXPECT_EQ(Launches().size(), 2u);
}

}  // namespace
}  // namespace plugin_tests
