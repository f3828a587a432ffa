// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClientFixture.h"

#include "net/modSocketCore.h"

namespace cv::client {

// Surrounds a client with recorders and loopback peers. The constructor ties the sockets to the
// virtual loop and swaps in recording handlers, which the destructor undoes. Each new client has
// its events wired to the recording vectors, and the sending helpers pump the loop until the
// client's StatIn counter rises.
ClientTest::ClientTest() {
    net::modSocketCore::setEventLoop(&loop_);
    previousBoxHandler_ = platform::setMessageBoxHandler([this](const platform::MessageBoxRequest& r) {
        boxes_.push_back(r);
        return platform::MsgResult::Ok;
    });
    previousStarter_ =
        platform::setProgramStarter([this](const std::string& program, const std::vector<std::string>& args) {
            started_.push_back({program, args});
            return 4242L;
        });
    platform::clearGuardedAttempts();
}

ClientTest::~ClientTest() {
    // The client goes while the recorders are still installed; left to member destruction, it
    // would outlive them.
    client_.reset();
    platform::setMessageBoxHandler(std::move(previousBoxHandler_));
    platform::setProgramStarter(std::move(previousStarter_));
    platform::clearGuardedAttempts();
}

void ClientTest::wire() {
    client_->TemperReceive = [this](double t, const DateTime& when) { readings_.emplace_back(t, when); };
    client_->DifTimeSet = [this](bool active) { difTimeEvents_.emplace_back(loop_.nowMs(), active); };
    // port_ is 0 until useEndpoints has run. A client made later gets the port from here, but not
    // the address list.
    if (port_) client_->setServerPort(port_);
}

ctlTemper& ClientTest::makeClient(const PropertyBag& stored) {
    client_.reset();
    client_ = std::make_unique<ctlTemper>(loop_, stored);
    wire();
    return *client_;
}

ctlTemper& ClientTest::makeNewClient() {
    client_.reset();
    client_ = std::make_unique<ctlTemper>(loop_);
    wire();
    return *client_;
}

void ClientTest::useEndpoints(const std::vector<std::string>& addresses) {
    peers_.clear();
    // The port is probed on the first address only; the ok() check below catches one that is taken
    // on another address.
    port_ = test::freeUdpPort(addresses.at(0));
    std::string list;
    for (const auto& a : addresses) {
        peers_.push_back(std::make_unique<test::LoopbackPeer>(a, port_));
        ASSERT_TRUE(peers_.back()->ok()) << a << ":" << port_;
        if (!list.empty()) list += ',';
        list += a;
    }
    if (client_) {
        client_->setServerPort(port_);
        client_->setProvIP(list);
    }
}

std::optional<test::LoopbackPeer::Datagram> ClientTest::requestAt(size_t endpoint, int maxMs) {
    return peers_.at(endpoint)->receive(maxMs);
}

bool ClientTest::quiet() {
    bool none = true;
    for (auto& p : peers_)
        none = p->drain(1).empty() && none;
    return none;
}

void ClientTest::answer(size_t endpoint, const test::LoopbackPeer::Datagram& request,
                        const std::string& reply) {
    // Counted before sending, so the rise belongs to this reply. A wait that runs out reports
    // nothing here.
    const int32_t before = client_->StatIn();
    peers_.at(endpoint)->replyTo(request, reply);
    loop_.pumpUntil([&] { return client_->StatIn() > before; }, 2000);
}

int ClientTest::clientPort() {
    return client_->socket().LocalPort();
}

void ClientTest::sendToClient(test::LoopbackPeer& from, const std::string& bytes) {
    const int32_t before = client_->StatIn();
    from.sendTo("127.0.0.1", clientPort(), bytes);
    loop_.pumpUntil([&] { return client_->StatIn() > before; }, 2000);
}

} // namespace cv::client
