// A host for filter plug-ins on Linux: it loads a plug-in library with dlopen,
// holds a document (one layer of interleaved 8-bit planes in greyscale, RGB or
// CMYK, an optional selection mask), provides the handle procedures, the
// callbacks and the suites, keeps the descriptor registry and the recorded
// action, and drives the selectors in the host's order.
//
// The callbacks of the interface carry no context, so one host is current
// at a time (the one whose call is in progress).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "plugin/sdk/filter_host.h"

namespace plugin::testhost {

// One layer: width x height pixels of `planes` interleaved bytes.
struct Layer {
    int width = 0;
    int height = 0;
    int planes = 0;
    std::vector<uint8_t> data;

    Layer() = default;
    Layer(int w, int h, int p) : width(w), height(h), planes(p), data(size_t(w) * h * p) {}
    uint8_t* Pixel(int x, int y) { return data.data() + (size_t(y) * width + x) * planes; }
    const uint8_t* Pixel(int x, int y) const { return data.data() + (size_t(y) * width + x) * planes; }
};

struct Document {
    int16_t imageMode = sdk::plugInModeRGBColor;
    Layer layer;
    // The part of the layer the filter runs on; empty means the whole layer.
    sdk::VRect filterRect{0, 0, 0, 0};
    bool hasSelection = false;  // a mask plane is offered with the pixels
    sdk::Fixed horizontalResolution = 72 << 16;
    sdk::Fixed verticalResolution = 72 << 16;
    uint8_t backColor[4] = {255, 255, 255, 0};
    uint8_t foreColor[4] = {0, 0, 0, 0};
    int rowPadding = 0;  // extra bytes at the end of every buffer row
};

// One value of a descriptor.
struct DescriptorValue {
    sdk::DescriptorTypeID type = 0;
    uint32_t unitOrEnumType = 0;
    double number = 0;
    uint32_t enumValue = 0;
    bool boolean = false;

    static DescriptorValue UnitFloat(uint32_t unit, double v) { return {sdk::typeUnitFloat, unit, v, 0, false}; }
    static DescriptorValue Enumerated(uint32_t type, uint32_t v) { return {sdk::typeEnumerated, type, 0, v, false}; }
    static DescriptorValue Boolean(bool v) { return {sdk::typeBoolean, 0, 0, 0, v}; }
    bool operator==(const DescriptorValue&) const = default;
};

// Keys in the order they were put.
using Descriptor = std::vector<std::pair<uint32_t, DescriptorValue>>;
const DescriptorValue* Find(const Descriptor& d, uint32_t key);
std::string KeyText(uint32_t key);

class TestHost {
public:
    explicit TestHost(const std::string& libraryPath);
    ~TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    bool Loaded() const { return main_ != nullptr; }
    const std::string& LoadError() const { return loadError_; }

    Document document;

    // What the host offers and how it answers.
    bool offerBasicSuite = true;
    bool offerRegistrySuites = true;
    bool offerColorSpaceSuite = true;
    bool refuseConvert8 = false;  // the colour-space suite answers every conversion with an error
    bool offerFileListSuite = true;
    bool offerBigDocument = true;
    bool refuseAdvanceState = false;
    // The output buffer starts as this byte in every plane instead of the
    // layer's pixels (a host whose buffer holds whatever was there before).
    std::optional<uint8_t> outputFill;
    bool failNewHandle = false;
    int16_t playInfo = sdk::plugInDialogDontDisplay;
    int32_t maxSpace = 1000000;

    // What the host keeps and has seen.
    std::map<std::string, Descriptor> registry;
    std::map<std::string, bool> registryPersistent;
    std::optional<Descriptor> recordedAction;  // written by the last finish selector
    std::vector<std::string> log;              // the plug-in's log lines
    std::vector<std::string> browsedUrls;
    int colorServicesCalls = 0;
    int32_t colorServicesRequestSize = 0;
    int convert8Calls = 0;
    int convert8MaxCount = 0;
    int advanceStateCalls = 0;
    int liveHandles = 0;
    int acquiredSuites = 0;  // acquisitions not yet released

    // Runs the filter as the host's menu does: parameters when the plug-in has
    // no parameter handle yet, prepare, start, continue until the plug-in asks
    // for no more data, finish. When `play` is given it is handed to the plug-in
    // as a recorded action being played. Returns the first non-zero result.
    int16_t RunFilter(const std::optional<Descriptor>& play = std::nullopt);
    int16_t About();
    // One selector with the record as it stands.
    int16_t Call(int16_t selector);
    // A fresh filter record for a new run (the parameter handle is kept).
    void ResetRecord();

    sdk::FilterRecord& Record() { return record_; }
    sdk::Handle ParametersHandle() const { return record_.parameters; }
    intptr_t DataSlot() const { return dataSlot_; }
    bool HasLogLine(const std::string& fragment) const;
    std::vector<uint8_t> HandleBytes(sdk::Handle h) const;
    // Whether the plug-in left any row of the layer changed from `before`.
    static bool SameLayer(const Layer& a, const Layer& b) { return a.data == b.data; }

    // The host's colour models (also used by tests to predict results).
    static void RgbToCmyk(const uint8_t rgb[3], uint8_t cmyk[4]);
    static void CmykToRgb(const uint8_t cmyk[4], uint8_t rgb[3]);
    static uint8_t RgbToGray(const uint8_t rgb[3]);

    // Internals reached from the static callbacks.
    sdk::OSErr AdvanceState();
    sdk::OSErr ColorServices(sdk::ColorServicesInfo* info);
    sdk::SPErr AcquireSuite(const char* name, int32_t version, const void** suite);
    sdk::SPErr ReleaseSuite(const char* name, int32_t version);
    sdk::SPErr Convert8(int16_t from, int16_t to, sdk::Color8* colors, int16_t count);
    void Commit();

private:
    sdk::VRect FilterRect() const;
    void ReleaseBuffers();

    void* library_ = nullptr;
    sdk::PluginMainProc main_ = nullptr;
    std::string loadError_;
    sdk::FilterRecord record_{};
    sdk::BigDocumentStruct bigDocument_{};
    sdk::PIDescriptorParameters descriptorParameters_{};
    intptr_t dataSlot_ = 0;
    std::vector<uint8_t> inBuffer_, outBuffer_, maskBuffer_;
    sdk::VRect deliveredOut_{0, 0, 0, 0};
    bool delivered_ = false;
};

}  // namespace plugin::testhost
