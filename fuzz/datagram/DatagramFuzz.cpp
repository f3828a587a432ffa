// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes of any length arriving from the endpoint the client asked, in
// answer to its request: the
// decoders on their own, the client's handling of a fetched datagram, and the
// same bytes as a real loopback datagram through the socket and the loop.
#include "protocol/TemperProtocol.h"
#include "client/ctlTemper.h"
#include "net/modSocketCore.h"
#include "platform/sockets/LoopbackGuard.h"
#include "platform/desktop/MessageBox.h"
#include "platform/processes/Process.h"
#include "platform/eventloop/VirtualEventLoop.h"

#include <arpa/inet.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace cv;

struct Harness {
    platform::VirtualEventLoop loop;
    std::unique_ptr<client::ctlTemper> client;
    int sender = -1;
    int readings = 0;

    Harness() {
        platform::setLoopbackGuard(true);
        // The client's registry cache and its notifier folder go to a scratch folder.
        char dir[] = "/tmp/cv-fuzz-datagram-XXXXXX";
        if (!mkdtemp(dir)) std::abort();
        setenv("XDG_CONFIG_HOME", dir, 1);
        const std::string notifier = std::string(dir) + "/Plovex.dll";
        if (std::FILE* f = std::fopen(notifier.c_str(), "w")) std::fclose(f);
        platform::setMessageBoxHandler(
            [](const platform::MessageBoxRequest&) { return platform::MsgResult::Ok; });
        platform::setProgramStarter([](const std::string&, const std::vector<std::string>&) { return 1L; });
        net::modSocketCore::setEventLoop(&loop);

        client = std::make_unique<client::ctlTemper>(loop, PropertyBag{});
        client->setSave2Reg(false);
        client->setProgId("\x03");
        client->setProgramDir(dir);
        // The requests go to a loopback port where this harness listens.
        sender = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(sender, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) std::abort();
        socklen_t len = sizeof sa;
        getsockname(sender, reinterpret_cast<sockaddr*>(&sa), &len);
        client->setServerPort(ntohs(sa.sin_port));
        client->setProvIP("127.0.0.1");
        client->TemperReceive = [this](double t, const DateTime&) {
            if (!std::isfinite(t)) __builtin_trap();
            ++readings;
        };
        client->BeginStart();
    }

    // A request to answer: only the answer to a request still outstanding
    // counts. The request itself is read and dropped.
    void ask() {
        client->Opros();
        drain();
    }

    void drain() {
        char buf[64];
        while (recv(sender, buf, sizeof buf, MSG_DONTWAIT) > 0) {
        }
    }

    void sendToClient(const uint8_t* data, size_t size) {
        ask();
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<uint16_t>(client->socket().LocalPort()));
        const int32_t before = client->StatIn();
        if (sendto(sender, data, size, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) return;
        loop.pumpUntil([&] { return client->StatIn() != before; }, 200);
        drain(); // whatever the client sent back (version requests)
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness h;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // The decoders alone: any input is either refused or gives sane values.
    if (auto r = protocol::decodeReadingReply(bytes)) {
        if (!std::isfinite(r->temper) || size < 18 || size > 30) __builtin_trap();
        if (r->temper < protocol::kLowestReading || r->temper > protocol::kHighestReading) __builtin_trap();
    }
    if (auto v = protocol::decodeVersionReply(bytes)) {
        if (v->empty() || v->find(',') == std::string::npos || size > 5) __builtin_trap();
        (void)protocol::versionValue(*v);
    }
    (void)protocol::leadingDecimal(bytes);

    // The client's handling of the same bytes as a fetched datagram.
    h.ask();
    const DateTime timeBefore = h.client->valTime();
    const int readingsBefore = h.readings;
    h.client->handleDatagram(bytes, h.client->lastAskedAddress());
    const bool accepted = h.readings != readingsBefore;
    if (accepted != protocol::decodeReadingReply(bytes).has_value()) __builtin_trap();
    if (!accepted && h.client->valTime() != timeBefore)
        __builtin_trap(); // a refused reply must not move the time stamp

    // And as a real datagram, as the socket delivers it (a UDP datagram holds
    // at most 65507 bytes).
    if (size > 0 && size <= 65507) h.sendToClient(data, size);
    return 0;
}
