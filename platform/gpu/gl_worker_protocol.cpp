/*
 * Moves length-prefixed messages and single descriptors over a socket, retrying calls that a
 * signal interrupts. Send and Receive rest on loops that finish partial transfers, so they succeed
 * only with the whole message. SendFd and ReceiveFd share one message layout; their byte travels
 * in the same stream, so both ends must reach that step at the same point between messages.
 */
#include "platform/gpu/gl_worker_protocol.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::glwire {

namespace {

bool SendAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool ReceiveAll(int fd, char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::recv(fd, data, size, 0);
        if (n < 0 && errno == EINTR) continue;
        // Zero means the other end closed, which fails even when part of the data has arrived.
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

void TReader::Raw(void* out, size_t size)
{
    const std::string_view s = Span(size);
    // A short Span has already marked the reader bad, so the caller gets zeros, not leftover
    // bytes.
    if (s.size() == size)
        std::memcpy(out, s.data(), size);
    else
        std::memset(out, 0, size);
}

bool Send(int fd, const std::string& message)
{
    const uint32_t size = static_cast<uint32_t>(message.size());
    // The limit is tested before anything is sent, so a truncated length never goes out. Five
    // bytes travel as 4 + 5 = 9.
    return message.size() <= kMaxMessageBytes && SendAll(fd, reinterpret_cast<const char*>(&size), sizeof size) &&
           SendAll(fd, message.data(), message.size());
}

bool Receive(int fd, std::string& message)
{
    uint32_t size = 0;
    // Checked before resize, so a bad length cannot force a huge allocation.
    if (!ReceiveAll(fd, reinterpret_cast<char*>(&size), sizeof size) || size > kMaxMessageBytes) return false;
    message.resize(size);
    return ReceiveAll(fd, message.data(), size);
}

namespace {

// A message of one byte with room for one descriptor.
struct TFdMessage {
    char byte = 0;
    iovec io{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};

    TFdMessage()
    {
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
    }
    // A copy's pointers would still refer to the original's byte and control buffer.
    TFdMessage(const TFdMessage&) = delete;
    TFdMessage& operator=(const TFdMessage&) = delete;
};

}  // namespace

bool SendFd(int socket, int fd)
{
    TFdMessage m;
    cmsghdr* header = CMSG_FIRSTHDR(&m.message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    for (;;) {
        const ssize_t n = ::sendmsg(socket, &m.message, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        return n == 1;
    }
}

int ReceiveFd(int socket)
{
    TFdMessage m;
    ssize_t n = 0;
    while ((n = ::recvmsg(socket, &m.message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
    }
    const cmsghdr* header = CMSG_FIRSTHDR(&m.message);
    // Without a passed descriptor there is no header to read.
    if (n != 1 || !header || header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) return -1;
    int fd = -1;
    std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
    return fd;
}

}  // namespace platform::glwire
