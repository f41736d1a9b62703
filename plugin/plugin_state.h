// Process-wide state of the plug-in during one call of the host, and the two
// blocks it keeps in host handles between calls.
#pragma once

#include <cstdint>

#include "plugin/sdk/filter_host.h"

namespace plugin {

// Kept in a 6-byte host handle in the filter record's parameters slot.
struct PluginParameters {
    int16_t amount;           // percent, descriptor key Amnt
    int16_t disposition;      // 0..3, index into the colour table, key disP
    uint8_t ignoreSelection;  // key ignS
    uint8_t unused;
};
static_assert(sizeof(PluginParameters) == 6, "the parameter handle holds 6 bytes");

// Kept in a 96-byte host handle in the host's data slot.
struct PluginData {
    uint8_t color[4];
    uint8_t colorArray[4][4];
    uint8_t queryForParameters;
    void* bufferID;
    void* buffer;
    int32_t proxyRect[4];  // top, left, bottom, right
    float scaleFactor;
    void* proxyBufferID;
    void* proxyBuffer;
    int32_t proxyWidth;
    int32_t proxyHeight;
    int32_t proxyPlaneSize;
};
static_assert(sizeof(void*) != 8 || sizeof(PluginData) == 96, "the data handle holds 96 bytes");

// Valid only during a call of PluginMain.
extern sdk::FilterRecord* gFilterRecord;  // for the about selector: null (see gAboutRecord)
extern sdk::AboutRecord* gAboutRecord;
extern intptr_t* gDataHandle;
extern int16_t* gResult;
extern sdk::SPBasicSuite* sSPBasic;
extern PluginParameters* gParams;
extern PluginData* gData;

// Descriptor keys and values of the three parameters.
constexpr uint32_t keyAmount = sdk::FourCC("Amnt");
constexpr uint32_t keyDisposition = sdk::FourCC("disP");
constexpr uint32_t keyIgnoreSelection = sdk::FourCC("ignS");
constexpr uint32_t typeMood = sdk::FourCC("mooD");
constexpr uint32_t dispositionClear = sdk::FourCC("moD0");
constexpr uint32_t dispositionCool = sdk::FourCC("moD1");
constexpr uint32_t dispositionHot = sdk::FourCC("moD2");
constexpr uint32_t dispositionSick = sdk::FourCC("moD3");
constexpr const char* kRegistryKey = "d9543b0c-3c91-11d4-97bc-00b004052020";

uint32_t DialogToScript(int16_t disposition);
int16_t ScriptToDialog(uint32_t value);

// The selector handlers and their helpers.
void DoAbout();
void DoParameters();
void DoPrepare();
void DoStart();
void DoContinue();
void DoFinish();
void CreateParametersHandle();
void CreateDataHandle();
bool LockHandles();
void UnlockHandles();
void InitParameters();
void InitData();
void ConvertRGBColorToMode(int16_t imageMode, uint8_t color[4]);
sdk::OSErr ReadRegistryParameters();
sdk::OSErr WriteRegistryParameters();
sdk::OSErr ReadScriptParameters(bool* displayDialog);
sdk::OSErr WriteScriptParameters();

}  // namespace plugin
