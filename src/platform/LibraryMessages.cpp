/*
 * Redirects descriptor 2 into a non-blocking pipe and keeps a private duplicate of the real error
 * output for the program's own writes. A reader thread polls the pipe, cuts what arrives into
 * lines and hands each to TakeLine, which prints the first line of a cause and counts later ones
 * in seen_. The destructor restores descriptor 2 before stopping and joining the reader, then
 * handles the unfinished line and prints the repeat counts.
 */
#include "platform/LibraryMessages.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

void WriteAll(std::FILE* out, const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out);
    std::fflush(out);
}

}  // namespace

std::unique_ptr<TLibraryMessages> TLibraryMessages::Capture(const QByteArray& prefix, int outputFd)
{
    // Copies go to descriptor 3 or above with close-on-exec, so they never take 0 to 2 and child
    // processes do not inherit them.
    const int saved = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (saved < 0)
        return nullptr;
    const int out = ::fcntl(outputFd >= 0 ? outputFd : 2, F_DUPFD_CLOEXEC, 3);
    std::FILE* errors = out >= 0 ? ::fdopen(out, "w") : nullptr;
    int fds[2] = {-1, -1};
    if (!errors || ::pipe2(fds, O_CLOEXEC) != 0) {
        if (errors)
            std::fclose(errors);
        else if (out >= 0)
            ::close(out);
        ::close(saved);
        return nullptr;
    }
    std::setvbuf(errors, nullptr, _IONBF, 0);
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    // Flushed before the switch so that text stdio already holds goes to the old target, not into
    // the pipe.
    std::fflush(stderr);
    if (::dup2(fds[1], 2) < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        std::fclose(errors);
        ::close(saved);
        return nullptr;
    }
    ::close(fds[1]);
    return std::unique_ptr<TLibraryMessages>(new TLibraryMessages(prefix, saved, fds[0], errors));
}

TLibraryMessages::TLibraryMessages(const QByteArray& prefix, int savedFd, int readFd, std::FILE* errors)
    : prefix_(prefix), savedFd_(savedFd), readFd_(readFd), errors_(errors)
{
    reader_ = std::thread([this] { Run(); });
}

TLibraryMessages::~TLibraryMessages()
{
    std::fflush(stderr);
    ::dup2(savedFd_, 2);
    ::close(savedFd_);
    // What was written before the error output came back is in the pipe; a
    // child process still holding the pipe does not hold the reader up.
    stop_ = true;
    reader_.join();
    ::close(readFd_);
    if (!pending_.isEmpty())
        TakeLine(pending_);
    // Summaries come in the map's order, sorted by cause text, not in order of first appearance.
    for (const auto& [cause, c] : seen_)
        if (c.Repeats > 0)
            WriteAll(errors_, prefix_ + ": " + c.First + " (" + QByteArray::number(c.Repeats) + " fois de plus)\n");
    std::fclose(errors_);
}

// For example "frame 12 of 345" becomes "frame # of #".
QByteArray TLibraryMessages::CauseOf(const QByteArray& line)
{
    QByteArray cause;
    cause.reserve(line.size());
    bool inNumber = false;
    for (const char c : line) {
        const bool digit = c >= '0' && c <= '9';
        if (!digit)
            cause.append(c);
        else if (!inNumber)
            cause.append('#');
        inNumber = digit;
    }
    return cause.trimmed();
}

void TLibraryMessages::TakeLine(const QByteArray& line)
{
    const QByteArray text = line.trimmed();
    if (text.isEmpty())
        return;
    TCause& c = seen_[CauseOf(text)];
    if (c.First.isEmpty()) {
        c.First = text;
        WriteAll(errors_, prefix_ + ": " + text + '\n');
    } else {
        ++c.Repeats;
    }
}

void TLibraryMessages::Drain()
{
    char buffer[4096];
    for (;;) {
        // With the read end non-blocking, an empty pipe returns -1 and ends the drain, as does end
        // of file.
        const ssize_t n = ::read(readFd_, buffer, sizeof buffer);
        if (n <= 0)
            return;
        pending_.append(buffer, n);
        qsizetype end;
        while ((end = pending_.indexOf('\n')) >= 0) {
            TakeLine(pending_.left(end));
            pending_.remove(0, end + 1);
        }
    }
}

void TLibraryMessages::Run()
{
    pollfd p{readFd_, POLLIN, 0};
    while (!stop_) {
        // The 50 ms time-out lets the loop notice stop_ even when neither data nor end of file
        // ever comes.
        if (::poll(&p, 1, 50) > 0)
            Drain();
    }
    Drain();
}
