// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cv::platform {

class EventLoop;

// A receiver's number on the local text channel, the stand-in for a window
// handle: always positive, 0 means none.
using ChannelHandle = int32_t;

enum class SendResult {
    Delivered,  // the receiver has processed the text
    NoReceiver, // nobody listens under that handle (never opened, or gone)
    TooLong,    // the text is longer than the channel's cap; nothing was sent
    Refused,    // the receiver dropped the text or is not ours (another user)
    Timeout,    // the receiver did not answer within the send timeout
    Failed,     // the channel folder is unsafe or an OS call failed
};
const char* sendResultName(SendResult r);

struct TextChannelOptions {
    // Longer texts are refused by the sender and dropped by the receiver. The
    // longest command the stamp understands is a few hundred bytes.
    size_t maxText = 4096;
    // How long a send waits for a dead or hung receiver before giving up.
    int sendTimeoutMs = 1500;
    // The user every peer must run as; -1 is the effective user of this process.
    long expectedUid = -1;
};

// The local text channel: every receiver has a numeric handle, and a send waits
// until the receiver has processed the text. While a send waits it keeps
// processing the texts that arrive for this channel's own receivers, so a peer
// may answer a text by sending one back before it lets the first send return.
//
// A receiver is a Unix-domain stream socket named after its handle in the
// channel folder $XDG_RUNTIME_DIR/calorvane/ (/tmp/calorvane-<uid>/ when that
// variable is unset). The folder must be a real directory owned by this user
// with no access for group or others; it is created that way and checked before
// every use, and the peer's user is checked on every connection in both
// directions. A text travels as a 4-byte little-endian length and the bytes;
// the receiver answers one status byte once its handler has returned.
// A receiver's name goes when it is closed, when its channel is destroyed and
// when the process ends through exit(); the names a killed process left are
// removed by the next process that opens a receiver in the folder.
//
// Everything runs on the calling thread. With an event loop the receivers are
// served through its socket watches; without one the owner calls pump().
class TextChannel {
public:
    using TextHandler = std::function<void(const std::string& bytes)>;

    explicit TextChannel(EventLoop* loop = nullptr, TextChannelOptions options = {});
    ~TextChannel();
    TextChannel(const TextChannel&) = delete;
    TextChannel& operator=(const TextChannel&) = delete;

    // Opens a receiver whose handler gets every text sent to it (the bytes as
    // sent). Returns its handle, or 0 with a reason in *error.
    ChannelHandle openReceiver(TextHandler handler, std::string* error = nullptr);
    // Stops receiving and removes the receiver's name; unknown handles are ignored.
    void closeReceiver(ChannelHandle handle);

    // Sends bytes to the receiver `to` and waits, at most the send timeout, until
    // its handler has returned. Never throws.
    SendResult send(ChannelHandle to, std::string_view bytes);

    // Serves the receivers once: waits at most timeoutMs (0 polls) for a
    // connection or text and processes what has arrived. When extraFd is given,
    // it is watched as well and the return value tells whether it became
    // readable. For owners without an event loop.
    bool pump(int timeoutMs, int extraFd = -1);

    const TextChannelOptions& options() const { return options_; }

    // The channel folder, created and checked; empty with a reason when unsafe.
    static std::string folder(std::string* error = nullptr);

private:
    struct Receiver;
    struct Connection;

    void acceptOn(ChannelHandle handle);
    void readOn(int connId);
    void finish(int connId, bool deliver);
    void dropConnection(int connId);
    bool peerIsExpected(int fd) const;
    std::vector<int> servedDescriptors() const;
    void serveDescriptor(int fd);

    EventLoop* loop_;
    TextChannelOptions options_;
    std::map<ChannelHandle, std::unique_ptr<Receiver>> receivers_;
    std::map<int, std::unique_ptr<Connection>> connections_;
    int nextConnId_ = 1;
    int sendDepth_ = 0;
};

} // namespace cv::platform
