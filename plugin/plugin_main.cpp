// The host's entry point, its selectors, the two host handles and the exchange
// of the three parameters with the descriptor registry and recorded actions.
#include <cmath>
#include <cstring>

#include "plugin/plugin_export.h"
#include "plugin/plugin_state.h"
#include "plugin/plugin_windows.h"
#include "plugin/sdk/held_suite.h"
#include "plugin/sdk/record_helpers.h"

namespace plugin {

using namespace sdk;

FilterRecord* gFilterRecord = nullptr;
AboutRecord* gAboutRecord = nullptr;
intptr_t* gDataHandle = nullptr;
int16_t* gResult = nullptr;
SPBasicSuite* sSPBasic = nullptr;
// These two point into the locked host blocks. They are null until LockHandles runs in the current
// call, so whatever dereferences them must come after it.
PluginParameters* gParams = nullptr;
PluginData* gData = nullptr;

namespace {

// The host's data slot is a plain integer that carries the handle; CreateDataHandle does the
// reverse cast.
Handle DataHandle() { return reinterpret_cast<Handle>(*gDataHandle); }

// The colour-table entry of a disposition; an index the table does not hold
// (a damaged parameter handle) selects entry 1, the default.
const uint8_t* DispositionColor(int16_t disposition)
{
    // The result points into the locked data block, so it must not be kept past UnlockHandles.
    // Index 3 selects entry 3, while 4 and -1 both select entry 1.
    return gData->colorArray[(disposition >= 0 && disposition <= 3) ? disposition : 1];
}

void CopyColor(uint8_t dst[4], const uint8_t src[4]) { std::memcpy(dst, src, 4); }

void SetColor(uint8_t color[4], uint8_t c1, uint8_t c2, uint8_t c3, uint8_t c4)
{
    color[0] = c1;
    color[1] = c2;
    color[2] = c3;
    color[3] = c4;
}

// The disposition a descriptor names, and with it the colour it draws in.
void SetDispositionFromScript(DescriptorEnumID value)
{
    // Index and colour are changed together so that they cannot disagree. The "hot" value, for
    // example, stores 2 and copies entry 2. Both blocks must be locked.
    gParams->disposition = ScriptToDialog(value);
    CopyColor(gData->color, DispositionColor(gParams->disposition));
}

// Truncates a descriptor's amount toward zero into the 16-bit field; a value
// that is not a number or does not fit is refused.
bool AmountFromDouble(double v, int16_t* out)
{
    // NaN would pass both range comparisons below, since each is false for it, and the cast would
    // then be undefined.
    if (!std::isfinite(v)) return false;
    double t = std::trunc(v);
    // The test uses the truncated value, so 32767.9 is accepted as 32767 and 32768.0 is refused.
    // On refusal the target keeps its old value.
    if (t < INT16_MIN || t > INT16_MAX) return false;
    *out = static_cast<int16_t>(t);
    return true;
}

}  // namespace

// An index outside 0..3 is written as "cool", the same fallback that DispositionColor uses for the
// colour.
uint32_t DialogToScript(int16_t disposition)
{
    switch (disposition) {
        case 0:
            return dispositionClear;
        case 1:
            return dispositionCool;
        case 2:
            return dispositionHot;
        case 3:
            return dispositionSick;
        default:
            return dispositionCool;
    }
}

// Inverse of DialogToScript for 0..3. An unknown value becomes 1, so the stored index stays inside
// the colour table.
int16_t ScriptToDialog(uint32_t value)
{
    if (value == dispositionClear) return 0;
    if (value == dispositionHot) return 2;
    if (value == dispositionSick) return 3;
    return 1;
}

// Failure is reported only through the host's result code, which the caller has to test before it
// locks anything.
void CreateParametersHandle()
{
    gFilterRecord->parameters = gFilterRecord->handleProcs->newProc(sizeof(PluginParameters));
    if (gFilterRecord->parameters == nullptr) *gResult = memFullErr;
}

void CreateDataHandle()
{
    Handle h = gFilterRecord->handleProcs->newProc(sizeof(PluginData));
    // The slot is written only on success, so after a failed allocation it still reads as it did
    // before.
    if (h != nullptr)
        *gDataHandle = reinterpret_cast<intptr_t>(h);
    else
        *gResult = memFullErr;
}

// Turns the two handles into the pointers the rest of the code works with. A missing handle gives
// filterBadParameters and a failed lock gives memFullErr. Nothing is undone on failure; the
// UnlockHandles call at the end of PluginMain clears up.
bool LockHandles()
{
    if (gFilterRecord->parameters == nullptr || *gDataHandle == 0) {
        *gResult = filterBadParameters;
        return false;
    }
    gParams = reinterpret_cast<PluginParameters*>(gFilterRecord->handleProcs->lockProc(gFilterRecord->parameters, 1));
    gData = reinterpret_cast<PluginData*>(gFilterRecord->handleProcs->lockProc(DataHandle(), 1));
    if (gParams == nullptr || gData == nullptr) {
        *gResult = memFullErr;
        return false;
    }
    return true;
}

void UnlockHandles()
{
    // Each handle is tested separately because this also runs after calls that created just one of
    // them, or none. The filter record itself must be set.
    if (gDataHandle != nullptr && *gDataHandle != 0) gFilterRecord->handleProcs->unlockProc(DataHandle());
    if (gFilterRecord->parameters != nullptr) gFilterRecord->handleProcs->unlockProc(gFilterRecord->parameters);
    // An unlocked block may be moved by the host, so the old addresses must not be used again.
    gParams = nullptr;
    gData = nullptr;
}

// Defaults are 50 percent, the "cool" disposition and the selection respected. InitData reads the
// disposition, so this has to run first.
void InitParameters()
{
    gParams->amount = 50;
    gParams->disposition = 1;
    gParams->ignoreSelection = 0;
    gParams->unused = 0;
}

// Converts the four components in place. The colour stays as it was when the image is already RGB,
// when the host offers no colour service, or when the service reports an error.
void ConvertRGBColorToMode(int16_t imageMode, uint8_t color[4])
{
    if (imageMode == plugInModeRGBColor) return;
    if (gFilterRecord->colorServices == nullptr) return;
    ColorServicesInfo info;
    std::memset(&info, 0, sizeof info);
    info.infoSize = sizeof info;
    info.selector = plugIncolorServicesConvertColor;
    info.sourceSpace = plugIncolorServicesRGBSpace;
    info.resultSpace = CSModeToSpace(imageMode);
    // The components travel through the info record in both directions: the service overwrites
    // them, and the low byte of each is copied back.
    for (int i = 0; i < 4; ++i) info.colorComponents[i] = color[i];
    if (gFilterRecord->colorServices(&info) == noErr) {
        for (int i = 0; i < 4; ++i) color[i] = static_cast<uint8_t>(info.colorComponents[i] & 0xFF);
    }
}

void InitData()
{
    // Clearing the whole block also sets the buffer and proxy pointers to null.
    std::memset(gData, 0, sizeof(PluginData));
    CopyColor(gData->colorArray[0], gFilterRecord->backColor);
    SetColor(gData->colorArray[1], 0, 0, 255, 0);
    SetColor(gData->colorArray[2], 255, 0, 0, 0);
    SetColor(gData->colorArray[3], 0, 255, 0, 0);
    // Starts at 1 because entry 0 is the host's background colour and is taken as given, whereas
    // entries 1 to 3 were just written as RGB.
    for (int i = 1; i < 4; ++i) ConvertRGBColorToMode(gFilterRecord->imageMode, gData->colorArray[i]);
    // Must follow the conversion, or the current colour would still be in RGB. With the default
    // disposition it becomes a copy of entry 1.
    CopyColor(gData->color, DispositionColor(gParams->disposition));
    gData->scaleFactor = 1.0f;
    // Makes ReadScriptParameters ask for the dialog when there is no descriptor to decide it;
    // DoStart clears the flag.
    gData->queryForParameters = 1;
}

namespace {

// Acquires the descriptor registry and action descriptor suites, runs `body`
// with them and a descriptor slot, then frees the descriptor and releases what
// was acquired. The first failure is the result.
template <class Body>
OSErr WithRegistrySuites(Body body)
{
    SPBasicSuite* basic = gFilterRecord->sSPBasic;
    if (basic == nullptr) return errPlugInHostInsufficient;
    // The holders are destroyed in reverse order at any return, so a registry that was acquired is
    // released even when the second suite is unavailable.
    const HeldSuite<PSDescriptorRegistryProcs> registry(basic, kPSDescriptorRegistrySuite,
                                                        kPSDescriptorRegistrySuiteVersion1);
    if (registry.Error() != kSPNoError) return static_cast<OSErr>(registry.Error());
    const HeldSuite<PSActionDescriptorProcs> descriptors(basic, kPSActionDescriptorSuite,
                                                         kPSActionDescriptorSuiteVersion);
    if (descriptors.Error() != kSPNoError) return static_cast<OSErr>(descriptors.Error());
    PIActionDescriptor descriptor = nullptr;
    const SPErr err = body(registry.get(), descriptors.get(), descriptor);
    // Freed here whether or not the body succeeded, and while the suite that provides Free is
    // still held. A body must therefore not free the descriptor itself.
    if (descriptor != nullptr) descriptors->Free(descriptor);
    return static_cast<OSErr>(err);
}

}  // namespace

// Loads the parameters stored by WriteRegistryParameters. A successful lookup that yields no
// descriptor is not an error and leaves the current values alone.
OSErr ReadRegistryParameters()
{
    return WithRegistrySuites([](const PSDescriptorRegistryProcs* registry, const PSActionDescriptorProcs* descriptors,
                                 PIActionDescriptor& descriptor) {
        SPErr err = registry->Get(kRegistryKey, &descriptor);
        if (err == kSPNoError && descriptor != nullptr) {
            DescriptorUnitID unit = 0;
            double amount = 0;
            err = descriptors->GetUnitFloat(descriptor, keyAmount, &unit, &amount);
            if (err == kSPNoError && !AmountFromDouble(amount, &gParams->amount)) err = readErr;
            // Each field is stored as soon as it is read, and the first error stops the rest. If
            // the disposition cannot be read, the new amount stays while disposition and selection
            // flag keep their earlier values.
            if (err == kSPNoError) {
                DescriptorEnumTypeID type = 0;
                DescriptorEnumID value = 0;
                err = descriptors->GetEnumerated(descriptor, keyDisposition, &type, &value);
                if (err == kSPNoError) SetDispositionFromScript(value);
            }
            if (err == kSPNoError) {
                uint8_t ignore = 0;
                err = descriptors->GetBoolean(descriptor, keyIgnoreSelection, &ignore);
                if (err == kSPNoError) gParams->ignoreSelection = ignore != 0;
            }
        }
        return err;
    });
}

OSErr WriteRegistryParameters()
{
    return WithRegistrySuites([](const PSDescriptorRegistryProcs* registry, const PSActionDescriptorProcs* descriptors,
                                 PIActionDescriptor& descriptor) {
        SPErr err = descriptors->Make(&descriptor);
        // Each step runs only if the one before it succeeded, so a descriptor that lacks a key is
        // not registered.
        if (err == kSPNoError) err = descriptors->PutUnitFloat(descriptor, keyAmount, unitPercent, gParams->amount);
        if (err == kSPNoError)
            err =
                descriptors->PutEnumerated(descriptor, keyDisposition, typeMood, DialogToScript(gParams->disposition));
        if (err == kSPNoError) err = descriptors->PutBoolean(descriptor, keyIgnoreSelection, gParams->ignoreSelection);
        if (err == kSPNoError) err = registry->Register(kRegistryKey, descriptor, 1);
        return err;
    });
}

// Takes the parameters from a recorded action, if the host passed one. Fields whose keys do not
// occur in it keep their current values.
OSErr ReadScriptParameters(bool* displayDialog)
{
    if (displayDialog == nullptr) return errMissingParameter;
    *displayDialog = gData->queryForParameters != 0;
    OSErr err = noErr;
    PIDescriptorParameters* dp = gFilterRecord->descriptorParameters;
    if (dp != nullptr && dp->readDescriptorProcs != nullptr && dp->descriptor != nullptr) {
        ReadDescriptorProcs* procs = dp->readDescriptorProcs;
        // The zero ends the key list.
        const DescriptorKeyID keys[] = {keyAmount, keyDisposition, 0};
        PIReadDescriptor token = procs->openReadDescriptorProc(dp->descriptor, keys);
        if (token != nullptr) {
            DescriptorKeyID key = 0;
            DescriptorTypeID type = 0;
            int32_t flags = 0;
            // Keys are handled in whatever order the descriptor supplies them; the loop ends when
            // none is left or at the first error.
            while (err == noErr && procs->getKeyProc(token, &key, &type, &flags)) {
                if (key == keyAmount) {
                    DescriptorUnitID unit = 0;
                    double amount = 0;
                    err = procs->getUnitFloatProc(token, &unit, &amount);
                    if (err == noErr && !AmountFromDouble(amount, &gParams->amount)) err = readErr;
                } else if (key == keyDisposition) {
                    DescriptorEnumID value = 0;
                    err = procs->getEnumeratedProc(token, &value);
                    if (err == noErr) SetDispositionFromScript(value);
                } else if (key == keyIgnoreSelection) {
                    uint8_t ignore = 0;
                    err = procs->getBooleanProc(token, &ignore);
                    if (err == noErr) gParams->ignoreSelection = ignore != 0;
                } else {
                    err = readErr;
                }
            }
            err = procs->closeReadDescriptorProc(token);
        }
        // The descriptor is used up even if it could not be opened. Clearing the slot matters
        // because WriteScriptParameters disposes whatever handle it still finds there.
        gFilterRecord->handleProcs->disposeProc(dp->descriptor);
        dp->descriptor = nullptr;
        *displayDialog = dp->playInfo == plugInDialogDisplay;
    }
    return err;
}

// Records the current parameters for the host's actions. A host without descriptor support is not
// an error, and when no writer can be opened the existing descriptor is left in place.
OSErr WriteScriptParameters()
{
    PIDescriptorParameters* dp = gFilterRecord->descriptorParameters;
    if (dp == nullptr || dp->writeDescriptorProcs == nullptr) return noErr;
    WriteDescriptorProcs* procs = dp->writeDescriptorProcs;
    PIWriteDescriptor token = procs->openWriteDescriptorProc();
    if (token == nullptr) return errMissingParameter;
    // The writer takes the amount by address as a double, so the 16-bit field needs a converted
    // copy.
    const double amount = gParams->amount;
    procs->putUnitFloatProc(token, keyAmount, unitPercent, &amount);
    procs->putEnumeratedProc(token, keyDisposition, typeMood, DialogToScript(gParams->disposition));
    // Written only when the flag is set, unlike the registry version, which stores the flag in
    // both states.
    if (gParams->ignoreSelection) procs->putBooleanProc(token, keyIgnoreSelection, 1);
    // The old handle has to go before the slot is overwritten, or it could no longer be freed.
    if (dp->descriptor != nullptr) {
        gFilterRecord->handleProcs->disposeProc(dp->descriptor);
        dp->descriptor = nullptr;
    }
    PIDescriptorHandle written = nullptr;
    procs->closeWriteDescriptorProc(token, &written);
    dp->descriptor = written;
    dp->recordInfo = plugInDialogOptional;
    return noErr;
}

namespace {

// Creates the handles that are missing and fills both with their defaults.
void CreateHandlesWithDefaults()
{
    // Existing handles are reused, but their contents are reset: if only one block was missing,
    // both still end up with defaults.
    if (gFilterRecord->parameters == nullptr) CreateParametersHandle();
    if (*gDataHandle == 0) CreateDataHandle();
    // The create functions return nothing, so the result code is the only sign that an allocation
    // failed.
    if (*gResult == noErr && LockHandles()) {
        InitParameters();
        InitData();
    }
}

}  // namespace

void DoAbout() { ShowAboutDlg(); }

void DoParameters() { CreateHandlesWithDefaults(); }

void DoPrepare()
{
    // Values survive from an earlier call only when both blocks exist; then they are locked and
    // left untouched.
    if (gFilterRecord->parameters != nullptr && *gDataHandle != 0)
        LockHandles();
    else
        CreateHandlesWithDefaults();
    gFilterRecord->bufferSpace = 0;
    const VRect filter = GetFilterRect(gFilterRecord);
    // Each side is clamped to 0..256, so an inverted rectangle counts as empty and the product
    // cannot turn negative through its sides.
    const int64_t height = std::min<int64_t>(std::max<int64_t>(RectHeight(filter), 0), 256);
    const int64_t width = std::min<int64_t>(std::max<int64_t>(RectWidth(filter), 0), 256);
    const int64_t planes = gFilterRecord->planes + (gFilterRecord->maskData != nullptr ? 1 : 0);
    // A filter area 500 wide and 100 high with 3 planes and a mask needs 100 * 256 * 2 * 4 =
    // 204800 bytes.
    const int64_t need = height * width * 2 * planes;
    // The limit is only ever lowered. Since the need is then below the host's own figure, the
    // narrowing cast cannot overflow.
    if (gFilterRecord->maxSpace > need) gFilterRecord->maxSpace = static_cast<int32_t>(need);
}

void DoStart()
{
    if (!LockHandles()) return;
    // The registry is read first so that values from a recorded action, read next, override it.
    // Neither result stops the call: on an error the parameters keep whatever they hold by then.
    ReadRegistryParameters();
    bool displayDialog = false;
    ReadScriptParameters(&displayDialog);
    ShowSplash();
    // Cleared after ReadScriptParameters, which reads this flag.
    gData->queryForParameters = 0;
}

// Empty rectangles tell the host that no more image data is wanted, which ends its series of
// continue calls.
void DoContinue() { SetRequestRects(gFilterRecord, VRect{0, 0, 0, 0}); }

// Both writers read the locked parameters, so without the lock nothing is saved.
void DoFinish()
{
    if (!LockHandles()) return;
    WriteScriptParameters();
    WriteRegistryParameters();
}

}  // namespace plugin

extern "C" SOLVENDRA_FILTER_EXPORT void PluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result)
{
    using namespace plugin;
    // The result pointer may itself be the missing one, so the call returns without reporting
    // anything.
    if (record == nullptr || data == nullptr || result == nullptr) return;
    gDataHandle = data;
    gResult = result;
    // Drops addresses from an earlier call before any handler can use them.
    gParams = nullptr;
    gData = nullptr;
    // The selector decides what type the record has: the about call passes a smaller-purpose
    // record of its own, so the filter record must be null during it.
    if (selector == sdk::filterSelectorAbout) {
        gFilterRecord = nullptr;
        gAboutRecord = static_cast<sdk::AboutRecord*>(record);
        sSPBasic = gAboutRecord != nullptr ? gAboutRecord->sSPBasic : nullptr;
    } else {
        gAboutRecord = nullptr;
        gFilterRecord = static_cast<sdk::FilterRecord*>(record);
        sSPBasic = gFilterRecord->sSPBasic;
        // Announces support for 32-bit coordinates; the block is tested first because a host may
        // not supply it.
        if (gFilterRecord->bigDocumentData != nullptr) gFilterRecord->bigDocumentData->PluginUsing32BitCoordinates = 1;
    }
    try {
        switch (selector) {
            case sdk::filterSelectorAbout:
                DoAbout();
                break;
            case sdk::filterSelectorParameters:
                DoParameters();
                break;
            case sdk::filterSelectorPrepare:
                DoPrepare();
                break;
            case sdk::filterSelectorStart:
                DoStart();
                break;
            case sdk::filterSelectorContinue:
                DoContinue();
                break;
            case sdk::filterSelectorFinish:
                DoFinish();
                break;
            default:
                break;
        }
    } catch (const std::exception& e) {
        // Nothing may leave the entry point: the host is C and cannot unwind.
        Log(std::string("Unexpected error: ") + e.what());
        // An error that a handler already set is kept, and memFullErr stands in only when there is
        // none.
        if (*gResult == sdk::noErr) *gResult = sdk::memFullErr;
    } catch (...) {
        if (*gResult == sdk::noErr) *gResult = sdk::memFullErr;
    }
    // Reached after a caught exception too, so blocks do not stay locked between calls. The about
    // call is left out because UnlockHandles dereferences the filter record, which is null then.
    if (selector != sdk::filterSelectorAbout) UnlockHandles();
}
