#pragma once
// What the libraries under the program print on the error output (the DV
// library's "# no audio" for every frame without sound, GLib warnings ...)
// reaches the user through the program's own error output, once per cause.
//
// While a `TLibraryMessages` lives, file descriptor 2 is a pipe read by a
// thread of its own. Each line read is compared with those seen before, its
// numbers left aside (a frame number, a process id or a time does not make a
// new cause): the first line of a cause is written at once, prefixed, to the
// program's error output; repeats are counted and summed up when the capture
// ends. The program's own messages go straight to `Errors()`.

#include <QByteArray>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>

class TLibraryMessages {
public:
    // Starts capturing. `prefix` begins every line written ("framelift-probe");
    // `outputFd` is where they go (a duplicate of the error output when -1).
    // Null when the capture cannot be set up: the error output is then left
    // as it is.
    static std::unique_ptr<TLibraryMessages> Capture(const QByteArray& prefix, int outputFd = -1);

    // Puts the error output back, writes what is still in the pipe and the
    // count of repeated causes, within a bounded time.
    ~TLibraryMessages();

    TLibraryMessages(const TLibraryMessages&) = delete;
    TLibraryMessages& operator=(const TLibraryMessages&) = delete;

    // The program's own error output, unbuffered, bypassing the capture.
    std::FILE* Errors() const { return errors_; }

    // The cause of a line: its text with every run of digits as one "#".
    static QByteArray CauseOf(const QByteArray& line);

private:
    TLibraryMessages(const QByteArray& prefix, int savedFd, int readFd, std::FILE* errors);
    void Run();
    void TakeLine(const QByteArray& line);
    void Drain();

    struct TCause {
        QByteArray First;
        int Repeats = 0;
    };

    QByteArray prefix_;
    int savedFd_;  // the error output before the capture
    int readFd_;
    std::FILE* errors_;
    QByteArray pending_;                 // reader thread only until joined
    std::map<QByteArray, TCause> seen_;  // reader thread only until joined
    std::atomic<bool> stop_{false};
    std::thread reader_;
};
