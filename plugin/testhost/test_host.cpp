/*
 * Plays the image editor's side of the plug-in interface: it loads the library, fills a
 * FilterRecord and drives the plug-in through its selectors. The tables of callbacks carry no
 * context pointer, so the free functions find the running host through gCurrent, which CurrentHost
 * sets for the length of a call. RunFilter resets the record, then goes through parameters,
 * prepare, start, continue and finish. Meanwhile AdvanceState cuts buffers out of the layer and
 * Commit copies the output back. Handles, descriptors and tokens are heap objects behind opaque
 * pointers, each released by its matching dispose, free or close call.
 */
#include "plugin/testhost/test_host.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

#include "plugin/sdk/record_helpers.h"

namespace plugin::testhost {

using namespace sdk;

namespace {

// The host that the callbacks serve, null outside a CurrentHost scope. It is one plain global, so
// callbacks on another thread would see the same host.
TestHost* gCurrent = nullptr;

// The size is what the caller asked for, while bytes keeps at least one element, so a handle of
// size 0 still locks to a real address.
struct HostHandle {
    std::vector<char> bytes;
    int32_t size = 0;
    int locks = 0;
};

HostHandle* H(Handle h) { return reinterpret_cast<HostHandle*>(h); }

// What a PIActionDescriptor points to. DescMake and RegistryGet create it and DescFree deletes it.
struct HostDescriptor {
    Descriptor entries;
};
HostDescriptor* D(PIActionDescriptor d) { return reinterpret_cast<HostDescriptor*>(d); }

// A cursor over a copied descriptor: next is the entry GetKey delivers next, and current is the
// value that the typed getters read.
struct ReadToken {
    Descriptor entries;
    size_t next = 0;
    DescriptorValue current;
};
struct WriteToken {
    Descriptor entries;
};

// One error for an absent key, a value of the wrong type, a refused conversion and a missing host.
constexpr SPErr kMissingKey = errMissingParameter;
// One packed entry: key, type, unit or enum type, number, enum value and boolean, 25 bytes in all.
// The offsets in DescriptorToHandle and HandleToDescriptor depend on this layout and must change
// with it.
constexpr size_t kEntryBytes = 4 + 4 + 4 + 8 + 4 + 1;

// --- handles ---------------------------------------------------------------

Handle NewHandle(int32_t size)
{
    // failNewHandle makes each allocation fail, including those DescriptorToHandle makes for
    // recorded actions.
    if (size < 0 || (gCurrent != nullptr && gCurrent->failNewHandle)) return nullptr;
    auto* h = new HostHandle;
    h->size = size;
    h->bytes.assign(std::max<int32_t>(size, 1), 0);
    // The count moves only while a host is current, so a handle has to be created and disposed
    // under the same host for it to balance.
    if (gCurrent != nullptr) ++gCurrent->liveHandles;
    return reinterpret_cast<Handle>(h);
}
void DisposeHandle(Handle h)
{
    if (h == nullptr) return;
    if (gCurrent != nullptr) --gCurrent->liveHandles;
    delete H(h);
}
int32_t GetHandleSize(Handle h) { return h != nullptr ? H(h)->size : 0; }
// Keeps the old contents and zeroes what is added. Resizing may move the bytes, so a pointer from
// an earlier LockHandle has to be fetched again.
OSErr SetHandleSize(Handle h, int32_t size)
{
    if (h == nullptr || size < 0) return memFullErr;
    H(h)->bytes.resize(std::max<int32_t>(size, 1));
    H(h)->size = size;
    return noErr;
}
Ptr LockHandle(Handle h, uint8_t)
{
    if (h == nullptr) return nullptr;
    ++H(h)->locks;
    return H(h)->bytes.data();
}
// Surplus unlocks are ignored, so the count does not go below zero.
void UnlockHandle(Handle h)
{
    if (h != nullptr && H(h)->locks > 0) --H(h)->locks;
}
// The entries are matched to the struct's fields by position, so their order must follow its
// declaration; the other tables below work the same way.
HandleProcs gHandleProcs{NewHandle, DisposeHandle, GetHandleSize, SetHandleSize, LockHandle, UnlockHandle};

// --- descriptors in handles (recorded actions) -----------------------------

Handle DescriptorToHandle(const Descriptor& d)
{
    // Two entries take 50 bytes. An empty descriptor still gives a valid handle of size 0, which
    // differs from the null of a failed allocation.
    Handle h = NewHandle(static_cast<int32_t>(d.size() * kEntryBytes));
    if (h == nullptr) return nullptr;
    char* p = H(h)->bytes.data();
    for (const auto& [key, v] : d) {
        // Fields are copied with memcpy because packed entries are not aligned: the number of the
        // second entry starts at byte 25 + 12 = 37.
        std::memcpy(p, &key, 4);
        std::memcpy(p + 4, &v.type, 4);
        std::memcpy(p + 8, &v.unitOrEnumType, 4);
        std::memcpy(p + 12, &v.number, 8);
        std::memcpy(p + 20, &v.enumValue, 4);
        p[24] = v.boolean ? 1 : 0;
        p += kEntryBytes;
    }
    return h;
}

Descriptor HandleToDescriptor(Handle h)
{
    Descriptor d;
    if (h == nullptr) return d;
    const char* p = H(h)->bytes.data();
    // Stops at the last whole entry: a handle of 60 bytes yields two entries and its last 10 bytes
    // are ignored.
    for (int32_t i = 0; i + int32_t(kEntryBytes) <= H(h)->size; i += kEntryBytes, p += kEntryBytes) {
        uint32_t key = 0;
        DescriptorValue v;
        std::memcpy(&key, p, 4);
        std::memcpy(&v.type, p + 4, 4);
        std::memcpy(&v.unitOrEnumType, p + 8, 4);
        std::memcpy(&v.number, p + 12, 8);
        std::memcpy(&v.enumValue, p + 20, 4);
        v.boolean = p[24] != 0;
        d.emplace_back(key, v);
    }
    return d;
}

// Replaces the value in place when the key exists and appends it otherwise, so keys stay unique
// and keep the order of their first write.
void Put(Descriptor& d, uint32_t key, const DescriptorValue& v)
{
    for (auto& [k, old] : d)
        if (k == key) {
            old = v;
            return;
        }
    d.emplace_back(key, v);
}

// The token holds its own copy, so the handle may be disposed while reading goes on. A null handle
// reads as an empty descriptor. The key list argument is ignored.
PIReadDescriptor OpenRead(PIDescriptorHandle h, const DescriptorKeyID*)
{
    auto* t = new ReadToken;
    t->entries = HandleToDescriptor(h);
    return reinterpret_cast<PIReadDescriptor>(t);
}
OSErr CloseRead(PIReadDescriptor token)
{
    delete reinterpret_cast<ReadToken*>(token);
    return noErr;
}
// Returns 0 at the end of the list. Otherwise it makes the entry current, so it has to be called
// before one of the typed getters.
uint8_t GetKey(PIReadDescriptor token, DescriptorKeyID* key, DescriptorTypeID* type, int32_t* flags)
{
    auto* t = reinterpret_cast<ReadToken*>(token);
    if (t->next >= t->entries.size()) return 0;
    *key = t->entries[t->next].first;
    t->current = t->entries[t->next].second;
    *type = t->current.type;
    *flags = 0;
    ++t->next;
    return 1;
}
// On a type mismatch the outputs are untouched and the entry stays current, so a different getter
// can still read it.
OSErr GetUnitFloatRead(PIReadDescriptor token, DescriptorUnitID* unit, double* value)
{
    auto* t = reinterpret_cast<ReadToken*>(token);
    if (t->current.type != typeUnitFloat) return errMissingParameter;
    *unit = t->current.unitOrEnumType;
    *value = t->current.number;
    return noErr;
}
OSErr GetEnumeratedRead(PIReadDescriptor token, DescriptorEnumID* value)
{
    auto* t = reinterpret_cast<ReadToken*>(token);
    if (t->current.type != typeEnumerated) return errMissingParameter;
    *value = t->current.enumValue;
    return noErr;
}
OSErr GetBooleanRead(PIReadDescriptor token, uint8_t* value)
{
    auto* t = reinterpret_cast<ReadToken*>(token);
    if (t->current.type != typeBoolean) return errMissingParameter;
    *value = t->current.boolean ? 1 : 0;
    return noErr;
}
ReadDescriptorProcs gReadProcs{OpenRead, CloseRead, GetKey, GetUnitFloatRead, GetEnumeratedRead, GetBooleanRead};

PIWriteDescriptor OpenWrite() { return reinterpret_cast<PIWriteDescriptor>(new WriteToken); }
// The token is gone afterwards even when the handle could not be allocated. On success the caller
// owns the handle.
OSErr CloseWrite(PIWriteDescriptor token, PIDescriptorHandle* h)
{
    auto* t = reinterpret_cast<WriteToken*>(token);
    *h = DescriptorToHandle(t->entries);
    delete t;
    return *h != nullptr ? noErr : memFullErr;
}
OSErr PutUnitFloatWrite(PIWriteDescriptor token, DescriptorKeyID key, DescriptorUnitID unit, const double* value)
{
    Put(reinterpret_cast<WriteToken*>(token)->entries, key, DescriptorValue::UnitFloat(unit, *value));
    return noErr;
}
OSErr PutEnumeratedWrite(PIWriteDescriptor token, DescriptorKeyID key, DescriptorEnumTypeID type,
                         DescriptorEnumID value)
{
    Put(reinterpret_cast<WriteToken*>(token)->entries, key, DescriptorValue::Enumerated(type, value));
    return noErr;
}
OSErr PutBooleanWrite(PIWriteDescriptor token, DescriptorKeyID key, uint8_t value)
{
    Put(reinterpret_cast<WriteToken*>(token)->entries, key, DescriptorValue::Boolean(value != 0));
    return noErr;
}
WriteDescriptorProcs gWriteProcs{OpenWrite, CloseWrite, PutUnitFloatWrite, PutEnumeratedWrite, PutBooleanWrite};

// --- registry and action descriptor suites ----------------------------------

SPErr RegistryRegister(const char* key, PIActionDescriptor d, uint8_t persistent)
{
    if (gCurrent == nullptr || d == nullptr) return kMissingKey;
    // Stores a copy and replaces an earlier entry with the same key; the caller still has to free
    // its own descriptor.
    gCurrent->registry[key] = D(d)->entries;
    gCurrent->registryPersistent[key] = persistent != 0;
    return kSPNoError;
}
SPErr RegistryErase(const char* key)
{
    if (gCurrent != nullptr) gCurrent->registry.erase(key);
    return kSPNoError;
}
// An unknown key is reported as success with a null descriptor, so callers must test the pointer.
// A found one is a fresh copy that needs DescFree, and changes to it reach the registry only
// through RegistryRegister.
SPErr RegistryGet(const char* key, PIActionDescriptor* d)
{
    *d = nullptr;
    if (gCurrent == nullptr) return kSPNoError;
    auto it = gCurrent->registry.find(key);
    if (it != gCurrent->registry.end()) *d = reinterpret_cast<PIActionDescriptor>(new HostDescriptor{it->second});
    return kSPNoError;
}
PSDescriptorRegistryProcs gRegistrySuite{RegistryRegister, RegistryErase, RegistryGet};

SPErr DescMake(PIActionDescriptor* d)
{
    *d = reinterpret_cast<PIActionDescriptor>(new HostDescriptor);
    return kSPNoError;
}
SPErr DescFree(PIActionDescriptor d)
{
    delete D(d);
    return kSPNoError;
}
// Tests presence only; the getters check the type as well. The descriptor must not be null here or
// in the put and get calls.
SPErr DescHasKey(PIActionDescriptor d, DescriptorKeyID key, uint8_t* has)
{
    *has = Find(D(d)->entries, key) != nullptr;
    return kSPNoError;
}
SPErr DescPutUnitFloat(PIActionDescriptor d, DescriptorKeyID key, DescriptorUnitID unit, double v)
{
    Put(D(d)->entries, key, DescriptorValue::UnitFloat(unit, v));
    return kSPNoError;
}
SPErr DescPutEnumerated(PIActionDescriptor d, DescriptorKeyID key, DescriptorEnumTypeID type, DescriptorEnumID v)
{
    Put(D(d)->entries, key, DescriptorValue::Enumerated(type, v));
    return kSPNoError;
}
SPErr DescPutBoolean(PIActionDescriptor d, DescriptorKeyID key, uint8_t v)
{
    Put(D(d)->entries, key, DescriptorValue::Boolean(v != 0));
    return kSPNoError;
}
SPErr DescGetUnitFloat(PIActionDescriptor d, DescriptorKeyID key, DescriptorUnitID* unit, double* v)
{
    const DescriptorValue* value = Find(D(d)->entries, key);
    if (value == nullptr || value->type != typeUnitFloat) return kMissingKey;
    *unit = value->unitOrEnumType;
    *v = value->number;
    return kSPNoError;
}
// The enum's type shares a field with the unit of a unit float, so the check of the value's type
// must come first.
SPErr DescGetEnumerated(PIActionDescriptor d, DescriptorKeyID key, DescriptorEnumTypeID* type, DescriptorEnumID* v)
{
    const DescriptorValue* value = Find(D(d)->entries, key);
    if (value == nullptr || value->type != typeEnumerated) return kMissingKey;
    *type = value->unitOrEnumType;
    *v = value->enumValue;
    return kSPNoError;
}
SPErr DescGetBoolean(PIActionDescriptor d, DescriptorKeyID key, uint8_t* v)
{
    const DescriptorValue* value = Find(D(d)->entries, key);
    if (value == nullptr || value->type != typeBoolean) return kMissingKey;
    *v = value->boolean ? 1 : 0;
    return kSPNoError;
}
PSActionDescriptorProcs gDescriptorSuite{DescMake,         DescFree,          DescHasKey,
                                         DescPutUnitFloat, DescPutEnumerated, DescPutBoolean,
                                         DescGetUnitFloat, DescGetEnumerated, DescGetBoolean};

// --- other suites and callbacks --------------------------------------------

SPErr Convert8(int16_t from, int16_t to, Color8* colors, int16_t count)
{
    return gCurrent != nullptr ? gCurrent->Convert8(from, to, colors, count) : kMissingKey;
}
PSColorSpaceSuite1 gColorSpaceSuite{Convert8};

// Records the address in the host's list and opens no browser.
SPErr BrowseUrl(const char* url)
{
    if (gCurrent != nullptr) gCurrent->browsedUrls.emplace_back(url);
    return kSPNoError;
}
PSGetFileListSuite1 gFileListSuite{BrowseUrl};

SPErr AcquireSuite(const char* name, int32_t version, const void** suite)
{
    *suite = nullptr;
    return gCurrent != nullptr ? gCurrent->AcquireSuite(name, version, suite) : kSPSuiteNotFoundError;
}
SPErr ReleaseSuite(const char* name, int32_t version)
{
    return gCurrent != nullptr ? gCurrent->ReleaseSuite(name, version) : kSPNoError;
}
SPBasicSuite gBasicSuite{AcquireSuite, ReleaseSuite};

OSErr AdvanceStateCallback() { return gCurrent != nullptr ? gCurrent->AdvanceState() : memFullErr; }
OSErr ColorServicesCallback(ColorServicesInfo* info)
{
    return gCurrent != nullptr ? gCurrent->ColorServices(info) : memFullErr;
}

// Takes the host from the context, not from gCurrent, so lines logged outside a host call still
// arrive.
void LogSinkCallback(void* context, const char* line) { static_cast<TestHost*>(context)->log.emplace_back(line); }

// Hands the plug-in's log to `sink` when the library lets a host take it.
void SetPluginLogSink(void* library, void (*sink)(void*, const char*), void* context)
{
    using SetSink = void (*)(void (*)(void*, const char*), void*);
    // The export is optional: when dlsym finds nothing, the plug-in's log simply stays empty.
    if (auto set = reinterpret_cast<SetSink>(::dlsym(library, "SolvendraFilterSetLogSink"))) set(sink, context);
}

// Makes `host` the current one for the duration of a call.
class CurrentHost {
public:
    // Remembers the host that was current, so scopes can nest: RunFilter opens one and Call opens
    // another inside it, and leaving the inner one restores the outer.
    explicit CurrentHost(TestHost* host) : previous_(gCurrent) { gCurrent = host; }
    ~CurrentHost() { gCurrent = previous_; }

private:
    TestHost* previous_;
};

}  // namespace

// Returns a pointer into the descriptor, valid until that descriptor is changed or destroyed, or
// null when the key is absent.
const DescriptorValue* Find(const Descriptor& d, uint32_t key)
{
    for (const auto& [k, v] : d)
        if (k == key) return &v;
    return nullptr;
}

// Spells a four-character code from its highest byte down: 0x52474220 gives 0x52 'R', 0x47 'G',
// 0x42 'B' and a space.
std::string KeyText(uint32_t key)
{
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((key >> (24 - 8 * i)) & 0xFF);
    return s;
}

TestHost::TestHost(const std::string& libraryPath)
{
    // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a run. RTLD_NODELETE
    // keeps the library mapped after dlclose, so its static state carries over to a later host in
    // the same process.
    library_ = ::dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (library_ == nullptr) {
        const char* e = ::dlerror();
        loadError_ = e != nullptr ? e : "dlopen failed";
        return;
    }
    main_ = reinterpret_cast<PluginMainProc>(::dlsym(library_, kPluginMainName));
    if (main_ == nullptr) loadError_ = "no PluginMain in " + libraryPath;
    // The plug-in is given this object's address, so the host must stay where it is until the
    // destructor withdraws the sink.
    SetPluginLogSink(library_, LogSinkCallback, this);
}

// The order matters: the sink is withdrawn before this object goes away, the handles are disposed
// while this host is current so that its count drops, and the library is closed last.
TestHost::~TestHost()
{
    CurrentHost current(this);
    if (library_ != nullptr) SetPluginLogSink(library_, nullptr, nullptr);
    DisposeHandle(record_.parameters);
    DisposeHandle(reinterpret_cast<Handle>(dataSlot_));
    if (descriptorParameters_.descriptor != nullptr) DisposeHandle(descriptorParameters_.descriptor);
    if (library_ != nullptr) ::dlclose(library_);
}

// An empty filterRect stands for the whole layer: a layer 320 wide and 200 high gives {0, 0, 200,
// 320}.
VRect TestHost::FilterRect() const
{
    const VRect& f = document.filterRect;
    if (RectEmpty(f)) return VRect{0, 0, document.layer.height, document.layer.width};
    return f;
}

// Clears the record's pointers together with the buffers, so the plug-in is not left with
// addresses of freed memory. Output that has not been committed is dropped.
void TestHost::ReleaseBuffers()
{
    inBuffer_.clear();
    outBuffer_.clear();
    maskBuffer_.clear();
    record_.inData = record_.outData = record_.maskData = nullptr;
    record_.inRowBytes = record_.outRowBytes = record_.maskRowBytes = 0;
    delivered_ = false;
}

// Prepares a clean record for a run. The parameters handle is carried over, since the plug-in's
// settings live in it and RunFilter asks for new ones only when it is null.
void TestHost::ResetRecord()
{
    Handle parameters = record_.parameters;
    ReleaseBuffers();
    record_ = FilterRecord{};
    record_.parameters = parameters;
    record_.maxSpace = maxSpace;
    record_.imageMode = document.imageMode;
    record_.depth = 8;
    record_.planes = static_cast<int16_t>(document.layer.planes);
    const VRect filter = FilterRect();
    record_.filterRect = ToRect16(filter);
    record_.inputRate = record_.maskRate = kFixedOne;
    record_.haveMask = document.hasSelection;
    std::memcpy(record_.backColor, document.backColor, 4);
    std::memcpy(record_.foreColor, document.foreColor, 4);
    record_.imageHRes = document.horizontalResolution;
    record_.imageVRes = document.verticalResolution;
    record_.advanceState = AdvanceStateCallback;
    record_.colorServices = ColorServicesCallback;
    record_.handleProcs = &gHandleProcs;
    record_.sSPBasic = offerBasicSuite ? &gBasicSuite : nullptr;
    // A run that ended early can leave its descriptor behind; it is released here before the
    // struct is cleared.
    if (descriptorParameters_.descriptor != nullptr) DisposeHandle(descriptorParameters_.descriptor);
    descriptorParameters_ = PIDescriptorParameters{};
    descriptorParameters_.descriptorParametersVersion = 0;
    descriptorParameters_.playInfo = playInfo;
    descriptorParameters_.readDescriptorProcs = &gReadProcs;
    descriptorParameters_.writeDescriptorProcs = &gWriteProcs;
    record_.descriptorParameters = &descriptorParameters_;
    // Offers the layer size and filter rectangle in 32 bits as well, next to the narrower
    // filterRect above.
    if (offerBigDocument) {
        bigDocument_ = BigDocumentStruct{};
        bigDocument_.imageSize32 = VPoint{document.layer.height, document.layer.width};
        bigDocument_.filterRect32 = filter;
        bigDocument_.wholeSize32 = bigDocument_.imageSize32;
        record_.bigDocumentData = &bigDocument_;
    }
    if (document.hasSelection) {
        // The selection is offered from the start, one byte per pixel.
        const int32_t w = RectWidth(filter), h = RectHeight(filter);
        // With a filter 100 pixels wide and a padding of 3, each row takes 103 bytes. The value
        // 255 marks each pixel as fully selected.
        record_.maskRowBytes = w + document.rowPadding;
        maskBuffer_.assign(static_cast<size_t>(record_.maskRowBytes) * h, 255);
        record_.maskData = maskBuffer_.data();
    }
}

// The plug-in calls this after setting its rectangles. The pending output is written back first,
// then new buffers are cut for the new request. Two empty rectangles mean that it is done.
OSErr TestHost::AdvanceState()
{
    ++advanceStateCalls;
    // A refused call is counted but commits nothing, so earlier output stays pending.
    if (refuseAdvanceState) return memFullErr;
    // This must come before the buffers are refilled: outBuffer_ is about to be overwritten, and
    // the new input has to show pixels the plug-in has already written.
    Commit();
    const VRect in = GetInRect(&record_);
    const VRect out = GetOutRect(&record_);
    const int planes = document.layer.planes;
    if (RectEmpty(in) && RectEmpty(out)) {
        ReleaseBuffers();
        return noErr;
    }
    // Only requests for the full set of planes are served: with RGB and alpha, that means planes 0
    // to 3.
    if (record_.inLoPlane != 0 || record_.inHiPlane != planes - 1 || record_.outLoPlane != 0 ||
        record_.outHiPlane != planes - 1)
        return filterBadParameters;
    // Requires both rectangles to lie within the layer and to be non-empty, so a request with just
    // one of them empty is refused.
    auto inside = [&](const VRect& r) {
        return r.left >= 0 && r.top >= 0 && r.right <= document.layer.width && r.bottom <= document.layer.height &&
               !RectEmpty(r);
    };
    if (!inside(in) || !inside(out)) return filterBadParameters;
    // The row step includes the padding: 10 pixels of 4 planes with a padding of 5 take 45 bytes.
    // A plug-in that ignores the row step therefore reads marked bytes as pixels.
    auto fill = [&](const VRect& r, std::vector<uint8_t>& buffer, int32_t* rowBytes) {
        const int32_t w = RectWidth(r), h = RectHeight(r);
        *rowBytes = w * planes + document.rowPadding;
        buffer.assign(static_cast<size_t>(*rowBytes) * h, 0xCD);  // padding bytes marked
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(buffer.data() + static_cast<size_t>(y) * *rowBytes, document.layer.Pixel(r.left, r.top + y),
                        static_cast<size_t>(w) * planes);
    };
    fill(in, inBuffer_, &record_.inRowBytes);
    // The output buffer starts with the layer's present pixels, so those the plug-in does not
    // write come back unchanged.
    fill(out, outBuffer_, &record_.outRowBytes);
    // With outputFill set, pixels the plug-in leaves unwritten reach the layer with this value.
    if (outputFill) std::fill(outBuffer_.begin(), outBuffer_.end(), *outputFill);
    record_.inData = inBuffer_.data();
    record_.outData = outBuffer_.data();
    // Kept apart from the record, because the plug-in may set its next rectangle before this
    // output is committed.
    deliveredOut_ = out;
    delivered_ = true;
    return noErr;
}

// Writes the delivered output buffer into the layer once; clearing delivered_ makes a repeated
// call do nothing. Row padding is not copied.
void TestHost::Commit()
{
    if (!delivered_ || record_.outData == nullptr) return;
    const int planes = document.layer.planes;
    const int32_t w = RectWidth(deliveredOut_), h = RectHeight(deliveredOut_);
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(document.layer.Pixel(deliveredOut_.left, deliveredOut_.top + y),
                    outBuffer_.data() + static_cast<size_t>(y) * record_.outRowBytes, static_cast<size_t>(w) * planes);
    delivered_ = false;
}

// A plain complement that leaves black at 0: (200, 100, 50) becomes (55, 155, 205, 0).
void TestHost::RgbToCmyk(const uint8_t rgb[3], uint8_t cmyk[4])
{
    cmyk[0] = static_cast<uint8_t>(255 - rgb[0]);
    cmyk[1] = static_cast<uint8_t>(255 - rgb[1]);
    cmyk[2] = static_cast<uint8_t>(255 - rgb[2]);
    cmyk[3] = 0;
}

// Black is added to each ink and the sum is capped at 255: (55, 155, 205, 100) gives 255 - 155 =
// 100 for red and 0 for green and blue.
void TestHost::CmykToRgb(const uint8_t cmyk[4], uint8_t rgb[3])
{
    for (int i = 0; i < 3; ++i) rgb[i] = static_cast<uint8_t>(255 - std::min(255, cmyk[i] + cmyk[3]));
}

uint8_t TestHost::RgbToGray(const uint8_t rgb[3])
{
    // The weights add up to 100, so white stays 255; (200, 100, 50) gives 12450 / 100 = 124.
    return static_cast<uint8_t>((rgb[0] * 30 + rgb[1] * 59 + rgb[2] * 11) / 100);
}

// Converts one colour from RGB and writes the result over its components. The counter and the
// request size are recorded even for a request that is refused.
OSErr TestHost::ColorServices(ColorServicesInfo* info)
{
    ++colorServicesCalls;
    colorServicesRequestSize = info->infoSize;
    if (info->selector != plugIncolorServicesConvertColor || info->sourceSpace != plugIncolorServicesRGBSpace)
        return errMissingParameter;
    uint8_t rgb[3];
    for (int i = 0; i < 3; ++i) rgb[i] = static_cast<uint8_t>(info->colorComponents[i]);
    switch (info->resultSpace) {
        case plugIncolorServicesRGBSpace:
            return noErr;
        case plugIncolorServicesGraySpace: {
            const uint8_t g = RgbToGray(rgb);
            // Fills all four components, so the grey value can be read from any of them.
            for (int i = 0; i < 4; ++i) info->colorComponents[i] = g;
            return noErr;
        }
        case plugIncolorServicesCMYKSpace: {
            uint8_t cmyk[4];
            RgbToCmyk(rgb, cmyk);
            for (int i = 0; i < 4; ++i) info->colorComponents[i] = cmyk[i];
            return noErr;
        }
        default:
            return errMissingParameter;
    }
}

// Converts a batch in place. CMYK takes all four bytes of a colour, while RGB sits in bytes 1 to 3
// with byte 0 set to 0.
SPErr TestHost::Convert8(int16_t from, int16_t to, Color8* colors, int16_t count)
{
    ++convert8Calls;
    if (count <= 0 || refuseConvert8) return kMissingKey;
    convert8MaxCount = std::max<int>(convert8MaxCount, count);
    for (int i = 0; i < count; ++i) {
        uint8_t* c = colors[i].c;
        if (from == plugIncolorServicesCMYKSpace && to == plugIncolorServicesRGBSpace) {
            // The colour is both source and target, so the result is built aside before its bytes
            // are overwritten.
            uint8_t rgb[3];
            CmykToRgb(c, rgb);
            c[0] = 0;
            std::memcpy(c + 1, rgb, 3);
        } else if (from == plugIncolorServicesRGBSpace && to == plugIncolorServicesCMYKSpace) {
            uint8_t rgb[3] = {c[1], c[2], c[3]};
            RgbToCmyk(rgb, c);
        } else {
            // The pair of spaces is the same for the whole batch, so an unsupported one fails at
            // the first colour, before a change is made.
            return kMissingKey;
        }
    }
    return kSPNoError;
}

// A suite is found only under its exact name and version, and only while its offer switch is on.
// On failure the output pointer is not written; the AcquireSuite callback has already set it to
// null.
SPErr TestHost::AcquireSuite(const char* name, int32_t version, const void** suite)
{
    const std::string n = name != nullptr ? name : "";
    const void* found = nullptr;
    if (offerRegistrySuites && n == kPSDescriptorRegistrySuite && version == 1) found = &gRegistrySuite;
    if (offerRegistrySuites && n == kPSActionDescriptorSuite && version == 5) found = &gDescriptorSuite;
    if (offerColorSpaceSuite && n == kPSColorSpaceSuite && version == 1) found = &gColorSpaceSuite;
    if (offerFileListSuite && n == kPSGetFileListSuite && version == 1) found = &gFileListSuite;
    if (found == nullptr) return kSPSuiteNotFoundError;
    *suite = found;
    // Returns to its starting value when each acquired suite is released.
    ++acquiredSuites;
    return kSPNoError;
}

SPErr TestHost::ReleaseSuite(const char*, int32_t)
{
    --acquiredSuites;
    return kSPNoError;
}

// Passes the same record and data slot each time, so what the plug-in keeps in them lasts from one
// selector to the next.
int16_t TestHost::Call(int16_t selector)
{
    if (main_ == nullptr) return errPlugInHostInsufficient;
    CurrentHost current(this);
    int16_t result = 0;
    main_(selector, &record_, &dataSlot_, &result);
    return result;
}

int16_t TestHost::About()
{
    if (main_ == nullptr) return errPlugInHostInsufficient;
    CurrentHost current(this);
    // For this selector the plug-in receives an AboutRecord and not a FilterRecord, so it must
    // look at the selector before reading the record.
    AboutRecord about{nullptr, offerBasicSuite ? &gBasicSuite : nullptr, nullptr};
    int16_t result = 0;
    main_(filterSelectorAbout, &about, &dataSlot_, &result);
    return result;
}

// Runs the whole selector sequence and returns the first non-zero result. After such an error the
// remaining selectors, finish included, are not called.
int16_t TestHost::RunFilter(const std::optional<Descriptor>& play)
{
    CurrentHost current(this);
    ResetRecord();
    // Comes after ResetRecord, which would otherwise clear the descriptor again.
    if (play) descriptorParameters_.descriptor = DescriptorToHandle(*play);
    auto finishRun = [&](int16_t result) {
        ReleaseBuffers();
        return result;
    };
    int16_t result = noErr;
    if (record_.parameters == nullptr) {
        result = Call(filterSelectorParameters);
        if (result != noErr) return finishRun(result);
    }
    result = Call(filterSelectorPrepare);
    if (result != noErr) return finishRun(result);
    result = Call(filterSelectorStart);
    if (result != noErr) return finishRun(result);
    // Writes back output that the plug-in obtained through AdvanceState during start and has not
    // yet committed.
    Commit();
    // The plug-in ends the loop by emptying all three rectangles. The bound of 8 stops one that
    // never does, and finish is then still called.
    for (int i = 0; i < 8; ++i) {
        const VRect in = GetInRect(&record_);
        const VRect out = GetOutRect(&record_);
        const VRect mask = GetMaskRect(&record_);
        if (RectEmpty(in) && RectEmpty(out) && RectEmpty(mask)) break;
        result = Call(filterSelectorContinue);
        if (result != noErr) return finishRun(result);
        Commit();
    }
    result = Call(filterSelectorFinish);
    // After finish, the descriptor in the record is the recorded action. It is copied out and
    // disposed, then set to null so that ResetRecord and the destructor do not dispose it again.
    if (descriptorParameters_.descriptor != nullptr) {
        recordedAction = HandleToDescriptor(descriptorParameters_.descriptor);
        DisposeHandle(descriptorParameters_.descriptor);
        descriptorParameters_.descriptor = nullptr;
    }
    return finishRun(result);
}

bool TestHost::HasLogLine(const std::string& fragment) const
{
    return std::any_of(log.begin(), log.end(),
                       [&](const std::string& line) { return line.find(fragment) != std::string::npos; });
}

std::vector<uint8_t> TestHost::HandleBytes(Handle h) const
{
    if (h == nullptr) return {};
    const auto* hh = H(h);
    // Uses the requested size and not the vector's length, since an empty handle holds one spare
    // byte.
    return std::vector<uint8_t>(hh->bytes.begin(), hh->bytes.begin() + hh->size);
}

}  // namespace plugin::testhost
