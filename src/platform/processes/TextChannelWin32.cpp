// SPDX-License-Identifier: GPL-3.0-or-later
// The local text channel has no Windows backend yet (it would be a window
// message between the two programs' windows, which the window layers bring).
// Every receiver fails to open and every send fails, saying so: the options
// tool's link reports it cannot reach the stamp, as for a stamp not running.
#include "platform/processes/TextChannel.h"

namespace cv::platform {

struct TextChannel::Receiver {};
struct TextChannel::Connection {};

namespace {
constexpr const char* kNotHere = "the local text channel is not available on this system";
}

const char* sendResultName(SendResult r) {
    switch (r) {
    case SendResult::Delivered: return "Delivered";
    case SendResult::NoReceiver: return "NoReceiver";
    case SendResult::TooLong: return "TooLong";
    case SendResult::Refused: return "Refused";
    case SendResult::Timeout: return "Timeout";
    case SendResult::Failed: return "Failed";
    }
    return "?";
}

TextChannel::TextChannel(EventLoop* loop, TextChannelOptions options) : loop_(loop), options_(options) {}
TextChannel::~TextChannel() = default;

ChannelHandle TextChannel::openReceiver(TextHandler, std::string* error) {
    if (error) *error = kNotHere;
    return 0;
}
void TextChannel::closeReceiver(ChannelHandle) {}

SendResult TextChannel::send(ChannelHandle, std::string_view bytes) {
    if (bytes.size() > options_.maxText) return SendResult::TooLong;
    return SendResult::Failed;
}

bool TextChannel::pump(int, int) {
    return false;
}

std::string TextChannel::folder(std::string* error) {
    if (error) *error = kNotHere;
    return "";
}

} // namespace cv::platform
