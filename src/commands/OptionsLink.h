// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "commands/StampCommands.h"
#include "commands/StampHost.h"
#include "platform/processes/TextChannel.h"

#include <cstdint>
#include <string>

namespace cv::platform {
class EventLoop;
}

namespace cv::commands {

// The link to the options tool, the separate program "CalorvaneOpt.dll" in the
// program folder that restyles the stamp. The tool and the program exchange
// short texts over the local text channel: the tool's stamp commands arrive in
// `txtMsg` (the StampCommands), whose channel handle the tool gets on its
// command line; the program sends "W=0", "W=1", "W=2" and "F=..." to the handle
// the tool announced with "W=" (StampCommands::OptWnd). Texts travel in code
// page 1251.
//
// The main window owns one instance for the whole run and destroys it before
// the event loop; everything runs on the user-interface thread. A send waits for the tool to process the
// text, at most the channel's send timeout, and meanwhile processes the tool's own texts, so that the "W=2"
// probe gets its answer inside the send.
class OptionsLink {
public:
    static constexpr const char* kToolFile = "CalorvaneOpt.dll";

    // `appDir` is the program folder, ending in a separator.
    OptionsLink(StampCommands& commands, StampHost& host, std::string appDir, platform::EventLoop* loop,
                platform::TextChannelOptions options = {});
    ~OptionsLink();
    OptionsLink(const OptionsLink&) = delete;
    OptionsLink& operator=(const OptionsLink&) = delete;

    // The channel handle of `txtMsg`, 0 while the channel is unavailable.
    platform::ChannelHandle txtMsgHandle() const { return txtMsg_; }

    // Starts the tool with "<txtMsg handle>|<reading in format 6>" as its one
    // argument, without waiting for it. A missing tool is reported in a message
    // box and nothing else happens.
    void RunOptDll();
    // Probes the tool: OptWnd is cleared and "W=2" sent to the handle it held; a
    // live tool answers with "W=" and its handle inside the send.
    void CheckOptDll();
    // Sends text to the tool when one is known (OptWnd > 0).
    void SendText(const std::string& text);
    // Sends text to the given handle without any check. A text that cannot be
    // delivered is lost without error.
    void SendTextAbs(const std::string& text, int32_t window);

    // What the last send came to, for diagnostics and tests.
    platform::SendResult lastSendResult() const { return lastSend_; }
    platform::TextChannel& channel() { return channel_; }

private:
    void openTxtMsg();

    StampCommands& commands_;
    StampHost& host_;
    std::string appDir_;
    platform::TextChannel channel_;
    platform::ChannelHandle txtMsg_ = 0;
    std::string channelError_;
    platform::SendResult lastSend_ = platform::SendResult::NoReceiver;
};

} // namespace cv::commands
