#pragma once
// Keeps the desktop's screen saver away while the program runs, through the
// freedesktop screen-saver service on the session bus; released when the
// object goes. Without a session bus or such a service nothing happens.
#include <QString>

#include <cstdint>
#include <functional>

class TScreenSaverInhibitor {
public:
    // The bus calls: Inhibit(application, reason) gives a cookie (0 when it
    // failed), UnInhibit(cookie). Replaced by tests.
    struct TCalls {
        std::function<std::uint32_t(const QString& application, const QString& reason)> Inhibit;
        std::function<void(std::uint32_t cookie)> UnInhibit;
    };
    static TCalls SessionBusCalls();

    explicit TScreenSaverInhibitor(TCalls calls = SessionBusCalls());
    ~TScreenSaverInhibitor();
    TScreenSaverInhibitor(const TScreenSaverInhibitor&) = delete;
    TScreenSaverInhibitor& operator=(const TScreenSaverInhibitor&) = delete;

    bool Active() const { return cookie_ != 0; }

private:
    TCalls calls_;
    std::uint32_t cookie_ = 0;
};
