// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SingleInstance.h"

#include "base/Texts.h"

#include <chrono>
#include <thread>

namespace cv::app {

SingleInstance::Outcome SingleInstance::claim(int waitMs) {
    using Clock = std::chrono::steady_clock;
    // A steady clock keeps the wait right when the system time is set. The deadline is checked
    // after an attempt, so a waitMs of 0 still tries the lock and the hand-over once.
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const auto state = lock_.acquire(&error_);
        // The lock is tried again on each round, so if the holder ends during the wait, this start
        // becomes the first.
        if (state != platform::InstanceLock::State::HeldByOther)
            return Outcome::First;
        if (const auto handle = lock_.holderHandle()) {
            platform::TextChannel channel;
            if (channel.send(*handle, kHandOverText) == platform::SendResult::Delivered)
                return Outcome::HandedOver;
        }
        // The holder is still starting (no handle yet), or is ending: ask
        // again until it answers or lets the lock go.
        if (Clock::now() >= deadline)
            return Outcome::NoAnswer;
        // With the default 3000 ms, this pause allows at most about 60 rounds.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::string SingleInstance::message(Outcome outcome) {
    switch (outcome) {
    case Outcome::HandedOver: return translate("SingleInstance", "Calorvane is already running: its stamp has been brought forward.");
    case Outcome::NoAnswer: return translate("SingleInstance", "Calorvane is already running but does not answer.");
    case Outcome::First: break;
    }
    // First has nothing to print, so it gives an empty string.
    return {};
}

bool SingleInstance::listen(platform::TextChannel& channel, std::function<void()> onHandOver) {
    const platform::ChannelHandle handle = channel.openReceiver(
        [onHandOver = std::move(onHandOver)](const std::string& bytes) {
            if (bytes == kHandOverText && onHandOver)
                onHandOver();
        },
        &error_);
    // The handle is published only after the receiver is open, so a later start cannot find a
    // handle nobody listens on. A handle of 0 means the receiver failed to open.
    return handle != 0 && lock_.publish(handle);
}

} // namespace cv::app
