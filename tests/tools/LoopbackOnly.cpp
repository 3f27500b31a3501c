// Preloaded into every run of the tool suites: a connect() or sendto() to
// an address beyond this machine ends the process at once, loudly, so a
// test that would reach the network fails instead. Unix sockets and the
// loopback addresses (127.0.0.0/8, ::1) pass.
#include <arpa/inet.h>
#include <cstdio>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool Loopback(const sockaddr* address) {
    if (address == nullptr) return true;
    if (address->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    }
    if (address->sa_family == AF_INET6) {
        const in6_addr& in6 = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
        if (IN6_IS_ADDR_LOOPBACK(&in6)) return true;
        return IN6_IS_ADDR_V4MAPPED(&in6) && in6.s6_addr[12] == 127;
    }
    return true;
}

[[noreturn]] void Refuse(const char* call, const sockaddr* address) {
    char text[INET6_ADDRSTRLEN] = "?";
    if (address->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    else inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
    char line[200];
    const int length =
        std::snprintf(line, sizeof line, "LoopbackOnly: %s to %s beyond this machine refused in a test\n", call, text);
    if (write(STDERR_FILENO, line, std::size_t(length)) < 0) _exit(99);
    _exit(99);
}

template <typename Function> Function* Next(const char* name) {
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int connect(int socket, const sockaddr* address, socklen_t size) {
    static auto* next = Next<int(int, const sockaddr*, socklen_t)>("connect");
    if (!Loopback(address)) Refuse("connect", address);
    return next(socket, address, size);
}

extern "C" ssize_t sendto(int socket, const void* data, size_t bytes, int flags, const sockaddr* address,
                          socklen_t size) {
    static auto* next = Next<ssize_t(int, const void*, size_t, int, const sockaddr*, socklen_t)>("sendto");
    if (!Loopback(address)) Refuse("sendto", address);
    return next(socket, data, bytes, flags, address, size);
}
