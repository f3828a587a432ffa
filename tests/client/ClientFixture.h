// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "LoopbackPeer.h"
#include "client/ctlTemper.h"
#include "platform/sockets/LoopbackGuard.h"
#include "platform/desktop/MessageBox.h"
#include "platform/processes/Process.h"
#include "platform/eventloop/VirtualEventLoop.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace cv::client {

// A client on the virtual-time loop with fresh per-user stores, recorders for
// message boxes and started programs, and loopback peers standing in for the
// provider's endpoints (each test uses its own 127.0.x.y addresses so that
// tests can run side by side).
class ClientTest : public testing::Test {
protected:
    ClientTest();
    ~ClientTest() override;

    struct Started {
        std::string program;
        std::vector<std::string> args;
    };

    // The host's way: a client made from a (here empty) stored property set.
    ctlTemper& makeClient(const PropertyBag& stored = {});
    // A client without a stored set.
    ctlTemper& makeNewClient();

    // Endpoints at the given loopback addresses, all on one free port that the
    // client is told to use; the client's selected provider gets them.
    void useEndpoints(const std::vector<std::string>& addresses);
    test::LoopbackPeer& peer(size_t i) { return *peers_.at(i); }

    // The request the endpoint received, waiting (real time, bounded) for it.
    std::optional<test::LoopbackPeer::Datagram> requestAt(size_t endpoint, int maxMs = 500);
    // True when no endpoint received anything.
    bool quiet();
    // A peer answers a datagram it received and the loop delivers the answer.
    void answer(size_t endpoint, const test::LoopbackPeer::Datagram& request, const std::string& reply);
    // Sends from a peer to the client and lets the loop deliver it.
    void sendToClient(test::LoopbackPeer& from, const std::string& bytes);
    int clientPort();

    test::ScopedConfigHome home_;
    platform::VirtualEventLoop loop_;
    std::vector<platform::MessageBoxRequest> boxes_;
    std::vector<Started> started_;
    std::vector<std::pair<double, DateTime>> readings_;
    std::vector<std::pair<int64_t, bool>> difTimeEvents_;
    std::vector<std::unique_ptr<test::LoopbackPeer>> peers_;
    int port_ = 0;
    std::unique_ptr<ctlTemper> client_;

private:
    void wire();
    platform::MessageBoxHandler previousBoxHandler_;
    platform::ProgramStarter previousStarter_;
};

} // namespace cv::client
