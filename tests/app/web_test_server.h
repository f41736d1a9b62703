// The local HTTPS server of the web-service and download tests: one server
// per test program, serving a folder of fixtures of its own, and the service
// settings that point at it (trusting the run's own authority, short
// time-outs so a failure is quick).
#pragma once

#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "app/services/service_settings.h"
#include "support/local_server.h"
#include "support/qt_application.h"

namespace testing_support {

class TWebFixtures {
public:
    TWebFixtures()
        : root_(std::filesystem::temp_directory_path() / ("solvendra-webroot-" + std::to_string(::getpid())))
    {
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        server_ = std::make_unique<testsupport::TLocalServer>("https_server.py",
                                                             std::vector<std::string>{"--root", root_.string()});
    }
    ~TWebFixtures()
    {
        server_.reset();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    bool Running() const { return server_->Running(); }
    const std::filesystem::path& Root() const { return root_; }
    testsupport::TLocalServer& Server() { return *server_; }

    // Settings whose base is the server's address + `prefix` ("/" or a
    // route prefix such as "/throttled/"). The server serves "<base>files/X"
    // and "<base>ktr.txt" from Root()/X and Root()/ktr.txt.
    app::TServiceSettings Settings(const std::string& prefix = "/") const
    {
        app::TServiceSettings s;
        s.WebBase = server_->Url(prefix);
        s.WebCaFile = server_->CaFile();
        s.WebConnectTimeoutMs = 3000;
        s.WebTransferTimeoutMs = 20000;
        s.ProbeConnectTimeoutMs = 2000;
        s.ProbeTimeoutMs = 1500;
        return s;
    }

    void Put(const std::string& relative, const std::string& bytes) const
    {
        const auto path = root_ / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

private:
    std::filesystem::path root_;
    std::unique_ptr<testsupport::TLocalServer> server_;
};

// A Qt event loop for the jobs that hand their results back to it. It is
// the widget tests' QApplication: a plain QCoreApplication made first would
// stay for the rest of the test program and leave no widget test its own.
inline void EnsureCoreApplication() { testing_support::EnsureQApplication("test_app"); }

// Runs the event loop until `done` holds or `seconds` pass; true when done.
inline bool SpinUntil(const std::function<bool()>& done, int seconds = 30)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace testing_support
