/*
 * Checks descriptor ownership in UniqueFd and the result of writeAll, using real descriptors on
 * /dev/null and a pipe. The raw numbers are kept next to their owners, so isOpen can ask the
 * kernel whether a descriptor was really closed.
 */
#include "core/system/file_descriptor.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace l2h {
namespace {

bool isOpen(int fd) {
    // F_GETFD reads the descriptor flags and changes nothing; on a closed number it fails and
    // gives -1.
    return ::fcntl(fd, F_GETFD) != -1;
}

TEST(UniqueFd, ClosesOnceWhateverPathItsDescriptorTakes) {
    int raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(raw, 0);
    {
        UniqueFd a(raw);
        UniqueFd b(std::move(a));
        EXPECT_FALSE(a.valid());
        EXPECT_EQ(b.get(), raw);
        UniqueFd c;
        c = std::move(b);
        EXPECT_EQ(c.get(), raw);
        EXPECT_TRUE(isOpen(raw));
    }
    EXPECT_FALSE(isOpen(raw));

    raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    UniqueFd held(raw);
    // Opened while raw is still open, so the kernel cannot hand out the same number and the two
    // checks below stay distinct.
    const int other = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    held.reset(other);
    EXPECT_FALSE(isOpen(raw));
    EXPECT_TRUE(isOpen(other));
    EXPECT_EQ(held.close(), 0);
    EXPECT_FALSE(isOpen(other));
    EXPECT_EQ(held.close(), 0); // nothing held: nothing closed twice

    raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    UniqueFd released(raw);
    EXPECT_EQ(released.release(), raw);
    EXPECT_TRUE(isOpen(raw));
    ::close(raw);
}

TEST(WriteAll, WritesEverythingOrReportsTheError) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    UniqueFd readEnd(pipeEnds[0]);
    UniqueFd writeEnd(pipeEnds[1]);
    // A thousand bytes fit in an empty pipe, so the write returns before anything is read.
    const std::string text(1000, 'x');
    EXPECT_EQ(writeAll(writeEnd.get(), text), 0);
    std::string got(2000, '\0');
    EXPECT_EQ(::read(readEnd.get(), got.data(), got.size()), 1000);

    const int readOnly = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    UniqueFd file(readOnly);
    EXPECT_EQ(writeAll(file.get(), "a"), EBADF);
}

} // namespace
} // namespace l2h
