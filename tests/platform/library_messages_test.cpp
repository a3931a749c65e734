// Library messages on the error output: once per cause, through the program's
// own error output; the error output comes back whole when the capture ends.
#include "platform/LibraryMessages.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Device and inode name the open file behind a descriptor, so comparing them before and after
// shows whether descriptor 2 was pointed elsewhere and then back. The descriptor number alone
// would not show this.
struct FdIdentity {
    dev_t Dev = 0;
    ino_t Ino = 0;
    bool operator==(const FdIdentity&) const = default;
};

// A failed fstat gives the zero identity.
FdIdentity IdentityOf(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return {};
    return {st.st_dev, st.st_ino};
}

// Each run of digits becomes "#" and the blanks around the line are trimmed. So "12:00:01.250"
// becomes "#:#:#.#", and "-3" keeps its minus as "-#". Lines that differ only in their numbers
// share one cause.
TEST(LibraryMessages, CauseLeavesNumbersAside)
{
    const struct {
        const char* Line;
        const char* Cause;
    } cases[] = {
        {"# no audio", "# no audio"},
        {"@libdv(parse): frequency -3 not supported", "@libdv(parse): frequency -# not supported"},
        {"(framelift:1234): GStreamer-WARNING **: 12:00:01.250: pad", "(framelift:#): GStreamer-WARNING **: #:#:#.#: pad"},
        {"  spaced  ", "spaced"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TLibraryMessages::CauseOf(c.Line), QByteArray(c.Cause)) << c.Line;
    EXPECT_EQ(TLibraryMessages::CauseOf("frequency 1 ok"), TLibraryMessages::CauseOf("frequency 48000 ok"));
}

TEST(LibraryMessages, EachCauseIsWrittenOnceAndItsRepeatsAreCounted)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("errors.txt"));
    const int out = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(out, 0);
    // Taken before the capture starts, so the test can check both that the capture swaps the error
    // output and that ending it restores the same file.
    const FdIdentity before = IdentityOf(2);

    auto capture = TLibraryMessages::Capture("test", out);
    ASSERT_TRUE(capture);
    EXPECT_FALSE(IdentityOf(2) == before);
    // Fifty identical lines: only the first is written, and a summary reports the other 49.
    for (int i = 0; i < 50; ++i)
        std::fprintf(stderr, "# no audio\n");
    // Five lines that differ only in their number share one cause. Only the first ("-1") is
    // written, with 4 repeats.
    for (int i = 0; i < 5; ++i)
        std::fprintf(stderr, "@libdv(parse): frequency -%d not supported\n", i + 1);
    // Our own messages are never folded together.
    std::fprintf(capture->Errors(), "test: own\n");
    std::fprintf(capture->Errors(), "test: own\n");
    // A child process inherits the captured error output.
    ASSERT_EQ(std::system("echo from a child >&2"), 0);
    // Without an end of line, this text is only complete when the capture ends, and it must still
    // be written.
    std::fprintf(stderr, "last words without an end of line");
    // Ending the capture writes the summaries to `out`, so it has to happen before `out` is
    // closed.
    capture.reset();
    ::close(out);

    EXPECT_TRUE(IdentityOf(2) == before);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = file.readAll().split('\n');
    // The summary closes the output; before it, the pipe and our own lines
    // may interleave.
    ASSERT_GE(lines.size(), 3);
    // The output ends with a line end, so splitting leaves an empty last piece.
    EXPECT_EQ(lines.takeLast(), QByteArray());
    // Summaries follow the order in which their causes first appeared: "# no audio" comes before
    // the libdv line.
    EXPECT_EQ(lines.takeLast(), QByteArray("test: @libdv(parse): frequency -1 not supported (4 fois de plus)"));
    EXPECT_EQ(lines.takeLast(), QByteArray("test: # no audio (49 fois de plus)"));
    QList<QByteArray> expected = {
        "test: # no audio",
        "test: @libdv(parse): frequency -1 not supported",
        "test: own",
        "test: own",
        "test: from a child",
        "test: last words without an end of line",
    };
    // Sorted on both sides because the pipe and our own writes may interleave in any order.
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
}

}  // namespace
