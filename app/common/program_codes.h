// Program-wide values of the program block: the step codes `cp`, the
// program and data versions, the temporary-file extension of this start and
// the host-mode flags.
//
// `cp`: each major step of start-up and of some later actions appends its
// three-digit code; the last code is shown with a fatal error and the list,
// as comma text, goes into bug reports. Only the most recent kMaxCodes codes
// are kept, so a long session does not grow it without end.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace app {

class TStepCodes {
public:
    static constexpr size_t kMaxCodes = 256;
    void Add(const std::string& code);
    // The last code, or "" when there is none.
    std::string Last() const;
    // The codes separated by ",".
    std::string CommaText() const;
    const std::deque<std::string>& Items() const { return codes_; }
    void Clear() { codes_.clear(); }

private:
    std::deque<std::string> codes_;
};

extern TStepCodes cp;

// The data version built into this program and the date of its texture
// palette; set by GetVersion.
extern int32_t CodeVersion;
extern std::string DateTPal;
// The data version recorded in the settings file ("0" before it is read).
extern std::string Version;
// "." + four digits: the extension of this start's temporary files.
extern std::string ExtTmp;
// The author name the submission pages use.
extern std::string r;
// Host mode: a picture was given on the command line (FlagFromHostMac), or
// an exchange file of the second host mode (FlagFromHost).
extern bool FlagFromHost;
extern bool FlagFromHostMac;

// The program version text "10.6.0"; sets CodeVersion := 10060950 and
// DateTPal := "22-2021".
std::string GetVersion();
// "." + a whole number from 1000 to 9999 drawn from the run-time library's
// generator.
std::string MakeExtTmp();
// The machine's architecture as the about page shows it ("X86_64", "ARM64").
std::string Architecture();
// The about page's version line: "Version : " + version + "  --  " + architecture.
std::string VersionLine();
// "Error encountered: " + message + " - " + the last code of cp.
std::string FatalErrorMessage(const std::string& message);

}  // namespace app
