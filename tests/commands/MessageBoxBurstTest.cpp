// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/OptionsLink.h"

#include "platform/desktop/MessageBox.h"
#include "platform/eventloop/VirtualEventLoop.h"
#include "platform/processes/TextChannel.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace cv;
using namespace cv::commands;

namespace {

// The main window's part: a picture change that finds no file asks for the
// renderer's box, as the stamp does.
struct MissingPictureHost : StampHost {
    // Set after construction, because the commands object itself needs the host first. It must be
    // set before the first picture change, which reads SkinFile through it.
    StampCommands* cmds = nullptr;
    void DrawTemper(bool picChange) override {
        if (picChange)
            platform::showMessageBox({"Файл: " + cmds->SkinFile + "\r\nНет доступа!", "Ошибка...",
                                      platform::MsgIcon::Critical, platform::MsgButtons::Ok});
    }
    void SetZapros(const std::string&) override {}
    std::string TemperText(int) override { return "+7°"; }
};

} // namespace

// The options tool sends a burst of commands naming pictures that are not
// there while the first box is still open. Its sends never wait on a box,
// boxes never open inside one another, and each text is on stderr.
TEST(MessageBoxes, ABurstOfCommandsThroughTheChannelNeverStacksBoxesNorWaitsOnThem) {
    constexpr int kCommands = 400;
    ProgramState state;
    state.paths.SkinDir = "/nowhere/Glyphora/";
    MissingPictureHost host;
    StampCommands cmds{state, host};
    host.cmds = &cmds;
    platform::VirtualEventLoop loop;
    OptionsLink link(cmds, host, "/nowhere/", &loop);
    ASSERT_GT(link.txtMsgHandle(), 0);

    // Written by the tool's thread and read by the loop's thread, also from inside an open box,
    // hence atomic.
    std::atomic<bool> burstDone{false};
    int depth = 0;
    int deepest = 0;
    std::vector<std::string> shown;
    // The first function defers the opening of a box to the loop, so a command handler that asks
    // for one returns at once and the sender gets its delivery. The second stands for the open box
    // and counts how many are open at the same time.
    platform::MessageBoxQueue queue([&](std::function<void()> call) { loop.post(std::move(call)); },
                                    [&](const platform::MessageBoxRequest& r) {
                                        // A modal box runs the loop until the user closes it; this
                                        // user waits for the whole burst.
                                        deepest = std::max(deepest, ++depth);
                                        shown.push_back(r.text);
                                        // While this box is open, the nested loop goes on taking
                                        // the tool's commands, and each missing picture among them
                                        // asks for another box. This is where boxes would stack if
                                        // the queue let them.
                                        loop.pumpUntil([&] { return burstDone.load(); }, 20000);
                                        --depth;
                                        return platform::MsgResult::Ok;
                                    });
    // The handler refers to the local queue, so the previous one has to be put back before this
    // test returns.
    auto previous = platform::setMessageBoxHandler(
        [&](const platform::MessageBoxRequest& r) { return queue.request(r); });

    std::vector<platform::SendResult> results;
    const platform::ChannelHandle to = link.txtMsgHandle();
    testing::internal::CaptureStderr();
    // The sender needs its own thread: a send waits until the receiver takes the text, and the
    // receiver only does so while the main thread pumps the loop.
    std::thread tool([&] {
        platform::TextChannel channel;
        for (int i = 0; i < kCommands; ++i) {
            // Even numbers name 200 different missing pictures, gone0.png to gone398.png, so their
            // box texts all differ and cannot be dropped as repeats. Odd numbers send a command
            // without a picture name in between.
            const std::string command = i % 2 ? "A=|" : "A=gone" + std::to_string(i) + ".png|Arial";
            results.push_back(channel.send(to, command));
        }
        burstDone = true;
    });
    loop.pumpUntil([&] { return burstDone.load(); }, 60000);
    // Only after the join may results be read here, since the tool's thread fills it without a
    // lock.
    tool.join();
    // Boxes may still be waiting when the burst ends. With burstDone set they close as soon as
    // they open, and pumping until the queue is empty makes the shown list final.
    loop.pumpUntil([&] { return !queue.showing() && queue.waiting() == 0; }, 5000);
    const std::string said = testing::internal::GetCapturedStderr();
    platform::setMessageBoxHandler(previous);

    ASSERT_EQ(results.size(), static_cast<size_t>(kCommands));
    EXPECT_EQ(std::count(results.begin(), results.end(), platform::SendResult::Delivered), kCommands);
    EXPECT_EQ(deepest, 1);
    EXPECT_GE(shown.size(), 1u);
    // One box is open during the burst and at most kMaxWaiting more are kept for later; requests
    // beyond that get no box.
    EXPECT_LE(shown.size(), 1 + platform::MessageBoxQueue::kMaxWaiting);
    EXPECT_EQ(shown.front(), "Файл: /nowhere/Glyphora/gone0.png\r\nНет доступа!");
    // gone398.png is the last picture named. Its box may have been dropped, but its text must
    // still be on stderr, where the line break of the box text has become a single space.
    EXPECT_NE(said.find("Файл: /nowhere/Glyphora/gone398.png Нет доступа!"), std::string::npos);
}

TEST(MessageBoxes, TheSameBoxIsNotShownAgainWhileItIsOpenOrWaiting) {
    std::vector<std::function<void()>> posted;
    std::vector<std::string> shown;
    // The show function needs the queue it is being passed to, so it goes through this pointer. It
    // is set before the first request, and boxes only open from the posted calls run further down.
    platform::MessageBoxQueue* self = nullptr;
    platform::MessageBoxQueue queue([&](std::function<void()> call) { posted.push_back(std::move(call)); },
                                    [&](const platform::MessageBoxRequest& r) {
                                        shown.push_back(r.text);
                                        // Asked again from inside the open box's loop.
                                        self->request({r.text, r.title});
                                        // A different text is accepted while "one" is open and is
                                        // shown after it. When "other" is open in turn, both
                                        // requests made here repeat its own text and are dropped,
                                        // which ends the chain.
                                        self->request({"other", r.title});
                                        return platform::MsgResult::Ok;
                                    });
    self = &queue;
    testing::internal::CaptureStderr();
    queue.request({"one", "Ошибка..."});
    queue.request({"one", "Ошибка..."});
    EXPECT_TRUE(shown.empty()) << "no box opens inside the handler that asks";
    while (!posted.empty()) {
        // The call is moved out and removed before it runs, because running it can post another
        // call and so change the vector.
        auto call = std::move(posted.front());
        posted.erase(posted.begin());
        call();
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(shown, (std::vector<std::string>{"one", "other"}));
    EXPECT_NE(said.find("calorvane: Ошибка...: one"), std::string::npos);
}
