// The host's filter interface as this plug-in and its test host see it: the
// selectors, the filter record, handles, the basic suite and the suites acquired
// through it (descriptor registry, action descriptors, colour space, file list),
// the recorded-action descriptor procedures and the colour services.
//
// Every type is a plain standard-layout struct of fixed-size fields and
// function pointers, so a host written in C or C++ can fill it in.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plugin::sdk {

using OSErr = int16_t;
using SPErr = int32_t;
using Fixed = int32_t;  // 16.16 fixed point
using Ptr = char*;
using Handle = struct OpaqueHandle*;
using PIActionDescriptor = struct OpaqueActionDescriptor*;
using PIDescriptorHandle = Handle;
using PIReadDescriptor = struct OpaqueReadDescriptor*;
using PIWriteDescriptor = struct OpaqueWriteDescriptor*;
using DescriptorKeyID = uint32_t;
using DescriptorTypeID = uint32_t;
using DescriptorUnitID = uint32_t;
using DescriptorEnumTypeID = uint32_t;
using DescriptorEnumID = uint32_t;

// Four-character codes stored as 32-bit numbers, first character highest.
constexpr uint32_t FourCC(const char (&c)[5])
{
    return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) | (uint32_t(uint8_t(c[2])) << 8) |
           uint32_t(uint8_t(c[3]));
}

constexpr Fixed kFixedOne = 65536;

// Error codes.
constexpr OSErr noErr = 0;
constexpr OSErr readErr = -19;
constexpr OSErr memFullErr = -108;
constexpr OSErr userCanceledErr = -128;
constexpr OSErr errMissingParameter = -1715;
constexpr OSErr filterBadParameters = -30100;
constexpr OSErr errPlugInHostInsufficient = -30900;
constexpr SPErr kSPNoError = 0;
constexpr SPErr kSPSuiteNotFoundError = FourCC("S!Fd");

// Selectors of the entry point.
constexpr int16_t filterSelectorAbout = 0;
constexpr int16_t filterSelectorParameters = 1;
constexpr int16_t filterSelectorPrepare = 2;
constexpr int16_t filterSelectorStart = 3;
constexpr int16_t filterSelectorContinue = 4;
constexpr int16_t filterSelectorFinish = 5;

// Image modes of the filter record.
constexpr int16_t plugInModeBitmap = 0;
constexpr int16_t plugInModeGrayScale = 1;
constexpr int16_t plugInModeIndexedColor = 2;
constexpr int16_t plugInModeRGBColor = 3;
constexpr int16_t plugInModeCMYKColor = 4;
constexpr int16_t plugInModeHSLColor = 5;
constexpr int16_t plugInModeHSBColor = 6;
constexpr int16_t plugInModeMultichannel = 7;
constexpr int16_t plugInModeDuotone = 8;
constexpr int16_t plugInModeLabColor = 9;
constexpr int16_t plugInModeGray16 = 10;
constexpr int16_t plugInModeRGB48 = 11;
constexpr int16_t plugInModeLab48 = 12;
constexpr int16_t plugInModeCMYK64 = 13;

// Colour spaces of the colour services and of the colour-space suite.
constexpr int16_t plugIncolorServicesChosenSpace = -1;
constexpr int16_t plugIncolorServicesRGBSpace = 0;
constexpr int16_t plugIncolorServicesHSBSpace = 1;
constexpr int16_t plugIncolorServicesCMYKSpace = 2;
constexpr int16_t plugIncolorServicesLabSpace = 3;
constexpr int16_t plugIncolorServicesGraySpace = 4;
constexpr int16_t plugIncolorServicesHSLSpace = 5;
constexpr int16_t plugIncolorServicesXYZSpace = 6;

constexpr int16_t plugIncolorServicesChooseColor = 0;
constexpr int16_t plugIncolorServicesConvertColor = 1;

// Play information of recorded actions.
constexpr int32_t plugInDialogDontDisplay = 0;
constexpr int32_t plugInDialogDisplay = 1;
constexpr int32_t plugInDialogSilent = 2;
constexpr int32_t plugInDialogOptional = 0;
constexpr int32_t plugInDialogRequired = 1;
constexpr int32_t plugInDialogNone = 2;

// Descriptor types and units.
constexpr DescriptorTypeID typeUnitFloat = FourCC("UntF");
constexpr DescriptorTypeID typeEnumerated = FourCC("enum");
constexpr DescriptorTypeID typeBoolean = FourCC("bool");
constexpr DescriptorUnitID unitPercent = FourCC("#Prc");

struct Rect16 {
    int16_t top, left, bottom, right;
};
struct VRect {
    int32_t top, left, bottom, right;
};
struct VPoint {
    int32_t v, h;
};

// Rectangles and sizes in 32-bit coordinates, offered by hosts that handle
// documents larger than 30,000 pixels on a side.
struct BigDocumentStruct {
    int32_t PluginUsing32BitCoordinates;  // set to 1 by a plug-in that reads the fields below
    VPoint imageSize32;
    VRect filterRect32;
    VRect inRect32;
    VRect outRect32;
    VRect maskRect32;
    VPoint floatCoord32;
    VPoint wholeSize32;
};

// Handle procedures: the host owns the memory behind a handle.
struct HandleProcs {
    Handle (*newProc)(int32_t size);
    void (*disposeProc)(Handle h);
    int32_t (*getSizeProc)(Handle h);
    OSErr (*setSizeProc)(Handle h, int32_t newSize);
    Ptr (*lockProc)(Handle h, uint8_t moveHigh);
    void (*unlockProc)(Handle h);
};

// Basic suite: suites are acquired and released by name and version.
struct SPBasicSuite {
    SPErr (*AcquireSuite)(const char* name, int32_t version, const void** suite);
    SPErr (*ReleaseSuite)(const char* name, int32_t version);
};

// Descriptor registry suite.
constexpr const char* kPSDescriptorRegistrySuite = "61e608b0-40fd-11d1-8da3-00c04fd5f7ee";
constexpr int32_t kPSDescriptorRegistrySuiteVersion1 = 1;
struct PSDescriptorRegistryProcs {
    SPErr (*Register)(const char* key, PIActionDescriptor descriptor, uint8_t isPersistent);
    SPErr (*Erase)(const char* key);
    // Gives a new descriptor the caller frees, or null when nothing is registered.
    SPErr (*Get)(const char* key, PIActionDescriptor* descriptor);
};

// Action descriptor suite (the part of it this plug-in uses).
constexpr const char* kPSActionDescriptorSuite = "df135115-c769-11d0-8079-00c04fd7ec47";
constexpr int32_t kPSActionDescriptorSuiteVersion = 5;
struct PSActionDescriptorProcs {
    SPErr (*Make)(PIActionDescriptor* descriptor);
    SPErr (*Free)(PIActionDescriptor descriptor);
    SPErr (*HasKey)(PIActionDescriptor descriptor, DescriptorKeyID key, uint8_t* hasKey);
    SPErr (*PutUnitFloat)(PIActionDescriptor descriptor, DescriptorKeyID key, DescriptorUnitID unit, double value);
    SPErr (*PutEnumerated)(PIActionDescriptor descriptor, DescriptorKeyID key, DescriptorEnumTypeID type,
                           DescriptorEnumID value);
    SPErr (*PutBoolean)(PIActionDescriptor descriptor, DescriptorKeyID key, uint8_t value);
    SPErr (*GetUnitFloat)(PIActionDescriptor descriptor, DescriptorKeyID key, DescriptorUnitID* unit, double* value);
    SPErr (*GetEnumerated)(PIActionDescriptor descriptor, DescriptorKeyID key, DescriptorEnumTypeID* type,
                           DescriptorEnumID* value);
    SPErr (*GetBoolean)(PIActionDescriptor descriptor, DescriptorKeyID key, uint8_t* value);
};

// Colour-space suite: 8-bit conversion of an array of 4-byte colours. An RGB
// colour is an unused byte followed by red, green and blue; a CMYK colour is
// the four ink bytes.
constexpr const char* kPSColorSpaceSuite = "Photoshop ColorSpace Suite for Plug-ins";
constexpr int32_t kPSColorSpaceSuiteVersion1 = 1;
struct Color8 {
    uint8_t c[4];
};
struct PSColorSpaceSuite1 {
    SPErr (*Convert8)(int16_t inputSpace, int16_t outputSpace, Color8* colors, int16_t count);
};
// The most colours one Convert8 call takes (its count is 16-bit).
constexpr int32_t kMaxColorsPerConversion = 32767;

// File-list suite: the host opens a web address in its browser.
constexpr const char* kPSGetFileListSuite = "Photoshop GetFileList Suite for Plug-ins";
constexpr int32_t kPSGetFileListSuiteVersion1 = 1;
struct PSGetFileListSuite1 {
    SPErr (*BrowseUrl)(const char* url);
};

// Recorded-action descriptor procedures.
struct ReadDescriptorProcs {
    PIReadDescriptor (*openReadDescriptorProc)(PIDescriptorHandle descriptor, const DescriptorKeyID* keyArray);
    OSErr (*closeReadDescriptorProc)(PIReadDescriptor token);
    uint8_t (*getKeyProc)(PIReadDescriptor token, DescriptorKeyID* key, DescriptorTypeID* type, int32_t* flags);
    OSErr (*getUnitFloatProc)(PIReadDescriptor token, DescriptorUnitID* unit, double* value);
    OSErr (*getEnumeratedProc)(PIReadDescriptor token, DescriptorEnumID* value);
    OSErr (*getBooleanProc)(PIReadDescriptor token, uint8_t* value);
};
struct WriteDescriptorProcs {
    PIWriteDescriptor (*openWriteDescriptorProc)();
    OSErr (*closeWriteDescriptorProc)(PIWriteDescriptor token, PIDescriptorHandle* descriptor);
    OSErr (*putUnitFloatProc)(PIWriteDescriptor token, DescriptorKeyID key, DescriptorUnitID unit, const double* value);
    OSErr (*putEnumeratedProc)(PIWriteDescriptor token, DescriptorKeyID key, DescriptorEnumTypeID type,
                               DescriptorEnumID value);
    OSErr (*putBooleanProc)(PIWriteDescriptor token, DescriptorKeyID key, uint8_t value);
};
struct PIDescriptorParameters {
    int16_t descriptorParametersVersion;
    int16_t playInfo;    // plugInDialog... : whether the host asks for a dialog on play
    int16_t recordInfo;  // plugInDialog... : set by the plug-in when it records
    PIDescriptorHandle descriptor;
    WriteDescriptorProcs* writeDescriptorProcs;
    ReadDescriptorProcs* readDescriptorProcs;
};

// Colour services request.
struct ColorServicesInfo {
    int32_t infoSize;
    int16_t selector;
    int16_t sourceSpace;
    int16_t resultSpace;
    uint8_t resultGamutInfoValid;
    uint8_t resultInGamut;
    void* reservedSourceSpaceInfo;
    void* reservedResultSpaceInfo;
    int16_t colorComponents[4];
    void* reserved;
    void* selectorParameter;
};
static_assert(sizeof(void*) != 8 || sizeof(ColorServicesInfo) == 56,
              "the colour services request is 56 bytes on 64-bit hosts");

using AdvanceStateProc = OSErr (*)();
using ColorServicesProc = OSErr (*)(ColorServicesInfo* info);

// The filter record the host hands to every selector but about.
struct FilterRecord {
    int32_t serialNumber;
    Handle parameters;  // the plug-in's parameter handle, kept by the host between runs
    int32_t maxSpace;
    int32_t bufferSpace;
    int16_t imageMode;
    int16_t depth;
    int16_t planes;
    Rect16 filterRect;
    Rect16 inRect;
    Rect16 outRect;
    Rect16 maskRect;
    int16_t inLoPlane, inHiPlane;
    int16_t outLoPlane, outHiPlane;
    Fixed inputRate;
    Fixed maskRate;
    void* inData;
    int32_t inRowBytes;
    void* outData;
    int32_t outRowBytes;
    void* maskData;
    int32_t maskRowBytes;
    uint8_t isFloating;
    uint8_t haveMask;
    uint8_t backColor[4];
    uint8_t foreColor[4];
    Fixed imageHRes;
    Fixed imageVRes;
    AdvanceStateProc advanceState;
    ColorServicesProc colorServices;
    HandleProcs* handleProcs;
    SPBasicSuite* sSPBasic;
    PIDescriptorParameters* descriptorParameters;
    BigDocumentStruct* bigDocumentData;
};

// The record of the about selector.
struct AboutRecord {
    void* platformData;
    SPBasicSuite* sSPBasic;
    void* plugInRef;
};

// The entry point every filter plug-in exports with C linkage.
using PluginMainProc = void (*)(int16_t selector, void* filterRecord, intptr_t* data, int16_t* result);
constexpr const char* kPluginMainName = "PluginMain";

}  // namespace plugin::sdk
