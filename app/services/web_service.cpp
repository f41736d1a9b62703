/*
 * Builds HTTP options from the service settings, sends the form post, the probe and the update
 * check, and decides whether a library is offered. A non-empty text from settings.WebOff() stops a
 * request before it is made. The probe goes through PostHTTP; both forms of the update check hand
 * their result to FromAnswer, which passes a good body to DecideUpdate, which reads it with
 * KtrValue. The Start... forms copy the settings and texts into their callbacks, because those run
 * after the call has returned.
 */
#include "app/services/web_service.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace app {

namespace {

std::string Trim(const std::string& s)
{
    const char* blanks = " \t\r\n";
    const size_t a = s.find_first_not_of(blanks);
    if (a == std::string::npos) return {};
    const size_t b = s.find_last_not_of(blanks);
    return s.substr(a, b - a + 1);
}

// Folds only a to z ('v', 118, becomes 'V', 86), so the locale plays no part and other bytes must
// match exactly.
bool SameText(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// A whole number read strictly: one optional sign, then decimal digits only,
// within 32 bits ("+-5", "5 ", "0x10" are not numbers).
bool ToInteger(const std::string& text, int64_t& value)
{
    size_t start = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    // Stops a lone sign as well as an empty text, so text[0] exists below.
    if (start == text.size()) return false;
    for (size_t i = start; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    int32_t v = 0;
    // from_chars accepts a leading '-' but not '+', so "+12" is read from its '1'. 2147483648 does
    // not fit 32 bits: ec reports it and `value` stays untouched.
    const char* first = text.data() + (text[0] == '+' ? 1 : 0);
    const auto [end, ec] = std::from_chars(first, text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    value = v;
    return true;
}

}  // namespace

platform::THttpOptions WebOptions(const TServiceSettings& settings)
{
    platform::THttpOptions o;
    o.CaFile = settings.WebCaFile;
    o.ConnectTimeoutMs = settings.WebConnectTimeoutMs;
    o.TotalTimeoutMs = settings.WebTransferTimeoutMs;
    o.MaxBytes = settings.MaxDownloadBytes;
    return o;
}

platform::THttpOptions DownloadOptions(const TServiceSettings& settings)
{
    platform::THttpOptions o = WebOptions(settings);
    o.TotalTimeoutMs = 0;
    // Whole seconds, rounded down: 2500 ms gives 2, while 400 ms would give 0 and is raised to 1.
    o.StallSeconds = std::max(1, settings.WebReadTimeoutMs / 1000);
    return o;
}

platform::THttpOptions ProbeOptions(const TServiceSettings& settings)
{
    platform::THttpOptions o = WebOptions(settings);
    o.ConnectTimeoutMs = settings.ProbeConnectTimeoutMs;
    o.TotalTimeoutMs = settings.ProbeTimeoutMs;
    o.StallSeconds = std::max(1, settings.ProbeTimeoutMs / 1000);
    o.MaxBytes = int64_t{1} << 20;  // the probe's answer is not used
    return o;
}

platform::THttpResult PostHTTP(const TServiceSettings& settings, const std::vector<std::string>& lines,
                               const platform::THttpOptions& options, const std::atomic<bool>* cancel)
{
    if (const std::string off = settings.WebOff(); !off.empty()) {
        platform::THttpResult r;
        r.Error = off;
        return r;
    }
    // A list of pairs keeps the order and repeated names, such as the probe's two "nul" fields.
    // "a=b=c" becomes "a" with "b=c".
    std::vector<std::pair<std::string, std::string>> fields;
    for (const std::string& line : lines) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            fields.emplace_back(line, std::string());
        else
            fields.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    return platform::HttpPostForm(settings.WebBase + kWebServicePath, fields, options, cancel);
}

namespace {
const std::vector<std::string> kProbeLines = {"mode=getpromo", "m=no", "nul=1", "nul=1"};
}

bool GetIfPromo(const TServiceSettings& settings, const std::atomic<bool>* cancel)
{
    return PostHTTP(settings, kProbeLines, ProbeOptions(settings), cancel).Ok;
}

std::shared_ptr<platform::THttpJob> StartProbe(const TServiceSettings& settings, std::function<void(bool)> done)
{
    // Tested before PostHTTP does so again, so no job is started; `done` then runs inside this
    // call, before the caller has its return value.
    if (!settings.WebOff().empty()) {
        if (done) done(false);
        return nullptr;
    }
    return platform::RunOffThread(
        [settings](platform::THttpJob& job) {
            return PostHTTP(settings, kProbeLines, ProbeOptions(settings), job.CancelFlag());
        },
        [done = std::move(done)](const platform::THttpResult& r) {
            if (done) done(r.Ok);
        });
}

std::string KtrValue(const std::string& text, const std::string& key)
{
    size_t start = 0;
    // For "d=22-2021\r\nv=12\r\n" and key "v", the first line does not match and the second,
    // "v=12\r", gives "12". A text ending in a line feed leaves one empty last line, with start
    // equal to the size, and the break ends the loop there.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        const size_t eq = line.find('=');
        if (eq != std::string::npos && SameText(Trim(line.substr(0, eq)), key)) return Trim(line.substr(eq + 1));
        if (end == text.size()) break;
        start = end + 1;
    }
    return {};
}

TUpdateCheck DecideUpdate(const std::string& ktrText, const std::string& dateTPal, const std::string& version)
{
    TUpdateCheck check;
    check.Requested = true;
    // Comes before the number checks, so an entry for another release gives None even when its "v"
    // is malformed.
    if (KtrValue(ktrText, "d") != dateTPal) return check;
    const std::string v = KtrValue(ktrText, "v");
    int64_t offered = 0, recorded = 0;
    if (!ToInteger(v, offered)) {
        check.Offer = TUpdateOffer::Error;
        check.Message = "The update information names no valid library version ('" + v + "' is not a valid integer value).";
        return check;
    }
    if (!ToInteger(Trim(version), recorded)) {
        check.Offer = TUpdateOffer::Error;
        check.Message = "The recorded library version '" + version + "' is not a valid integer value.";
        return check;
    }
    // Compared as numbers: 10 is newer than 9, though as text it would sort first. An equal
    // version offers nothing.
    if (offered <= recorded) return check;
    check.Offer = TUpdateOffer::Offer;
    check.NewVersion = v;
    return check;
}

namespace {

TUpdateCheck FromAnswer(const platform::THttpResult& r, const std::string& dateTPal, const std::string& version)
{
    if (!r.Ok) {
        TUpdateCheck check;
        check.Requested = true;
        // A cancelled request is no error: the offer stays None, without a message.
        if (!r.Cancelled) {
            check.Offer = TUpdateOffer::Error;
            check.Message = "The library update check failed: " + r.Error;
        }
        return check;
    }
    return DecideUpdate(r.Body, dateTPal, version);
}

}  // namespace

TUpdateCheck CheckForUpdate(const TServiceSettings& settings, bool ifConnect, const std::string& dateTPal,
                            const std::string& version, const std::atomic<bool>* cancel)
{
    // The empty result has Requested false, which tells a check that never ran from one that found
    // nothing newer.
    if (!ifConnect || !settings.WebOff().empty()) return {};
    platform::THttpOptions options = WebOptions(settings);
    options.MaxBytes = int64_t{1} << 20;  // a few lines of text
    const platform::THttpResult r = platform::HttpGet(settings.WebBase + kUpdateInfoPath, options, {}, cancel);
    return FromAnswer(r, dateTPal, version);
}

std::shared_ptr<platform::THttpJob> StartUpdateCheck(const TServiceSettings& settings, bool ifConnect,
                                                     const std::string& dateTPal, const std::string& version,
                                                     std::function<void(const TUpdateCheck&)> done)
{
    if (!ifConnect || !settings.WebOff().empty()) {
        if (done) done({});
        return nullptr;
    }
    // The completion callback needs the job's handle, which exists only once RunOffThread has
    // returned. Both sides therefore share this box, filled right after that call; the weak
    // pointer in it keeps the callback from holding the job alive.
    auto job = std::make_shared<std::weak_ptr<platform::THttpJob>>();
    auto handle = platform::RunOffThread(
        [settings](platform::THttpJob& j) {
            platform::THttpOptions options = WebOptions(settings);
            options.MaxBytes = int64_t{1} << 20;
            return platform::HttpGet(settings.WebBase + kUpdateInfoPath, options, {}, j.CancelFlag());
        },
        [job, dateTPal, version, done = std::move(done)](const platform::THttpResult& r) {
            const auto j = job->lock();
            // The job is asked too, since a cancel may come after the GET has finished, when
            // r.Cancelled is already settled as false. If the job is gone, r.Cancelled alone
            // decides.
            if ((j && j->Cancelled()) || r.Cancelled) return;
            if (done) done(FromAnswer(r, dateTPal, version));
        });
    *job = handle;
    return handle;
}

}  // namespace app
