/*
 * Builds the two session-bus calls that ask the desktop's screen-saver service to hold off and to
 * lift that hold, and ties them to the object's lifetime. The constructor takes a cookie through
 * Inhibit and the destructor hands it back through UnInhibit, but only when it is non-zero. Each
 * call blocks for at most the timeout. A missing bus, an error reply or an empty reply gives
 * cookie 0, so nothing is released later.
 */
#include "app/ScreenSaverInhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
// A desktop that does not answer quickly counts as absent.
constexpr int kCallTimeoutMs = 2000;

}  // namespace

TScreenSaverInhibitor::TCalls TScreenSaverInhibitor::SessionBusCalls()
{
    TCalls calls;
    // The cookie is the reply's first argument. Error replies and timeouts give 0, which Active
    // reads as no hold.
    calls.Inhibit = [](const QString& application, const QString& reason) -> std::uint32_t {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return 0;
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Inhibit"));
        call << application << reason;
        const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return 0;
        return reply.arguments().constFirst().toUInt();
    };
    // The reply is not looked at: the hold is dropped either way when the object goes.
    calls.UnInhibit = [](std::uint32_t cookie) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("UnInhibit"));
        call << cookie;
        bus.call(call, QDBus::Block, kCallTimeoutMs);
    };
    return calls;
}

TScreenSaverInhibitor::TScreenSaverInhibitor(TCalls calls)
    : calls_(std::move(calls))
{
    // The calls may be empty, as in tests; without Inhibit the cookie stays 0 and the destructor
    // does nothing.
    if (calls_.Inhibit)
        cookie_ = calls_.Inhibit(QStringLiteral("Framelift"), QStringLiteral("Lecture et extraction d'images"));
}

TScreenSaverInhibitor::~TScreenSaverInhibitor()
{
    if (cookie_ && calls_.UnInhibit)
        calls_.UnInhibit(cookie_);
}
