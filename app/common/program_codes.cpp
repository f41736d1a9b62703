/*
 * Holds the program-wide values and builds the texts made from them. VersionLine goes through
 * GetVersion, so asking for the line also sets CodeVersion and DateTPal again, and
 * FatalErrorMessage names whichever step was added to cp last.
 */
#include "app/common/program_codes.h"

#include <sys/utsname.h>

#include "platform/rtl_random.h"

namespace app {

TStepCodes cp;
int32_t CodeVersion = 10060950;
std::string DateTPal = "22-2021";
std::string Version = "0";
std::string ExtTmp;
std::string r = "Corvanta Team";
bool FlagFromHost = false;
bool FlagFromHostMac = false;

void TStepCodes::Add(const std::string& code)
{
    // The new code goes in before the trim, so the 257th pushes out the oldest and Last still
    // finds the newest.
    codes_.push_back(code);
    while (codes_.size() > kMaxCodes) codes_.pop_front();
}

std::string TStepCodes::Last() const { return codes_.empty() ? std::string() : codes_.back(); }

std::string TStepCodes::CommaText() const
{
    std::string text;
    for (const std::string& c : codes_) {
        if (!text.empty()) text += ',';
        text += c;
    }
    return text;
}

std::string GetVersion()
{
    CodeVersion = 10060950;
    DateTPal = "22-2021";
    return "10.6.0";
}

std::string MakeExtTmp() { return "." + std::to_string(1000 + platform::rtl::Random(9000)); }

std::string Architecture()
{
    struct utsname name{};
    std::string machine = ::uname(&name) == 0 ? std::string(name.machine) : std::string("unknown");
    if (machine == "aarch64" || machine == "arm64") return "ARM64";
    // Only a to z change: "x86_64" becomes "X86_64", and a failed uname gives "UNKNOWN".
    for (char& c : machine)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return machine;
}

std::string VersionLine() { return "Version : " + GetVersion() + "  --  " + Architecture(); }

std::string FatalErrorMessage(const std::string& message) { return "Error encountered: " + message + " - " + cp.Last(); }

}  // namespace app
