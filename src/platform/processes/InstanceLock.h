// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/processes/TextChannel.h"

#include <optional>
#include <string>

namespace cv::platform {

// One running program per user: the file "instance.lock" in the channel folder
// (TextChannel::folder), locked with flock for the life of the process. The
// kernel drops the lock when its holder ends in any way, so a killed program
// never blocks the next start. The holder writes the handle of a receiver on
// the text channel into the file, where a second start finds it to hand over.
class InstanceLock {
public:
    enum class State {
        Acquired,    // this process is the one running program
        HeldByOther, // another live process holds the lock
        Unavailable, // the folder or the file cannot be used; run without a lock
    };

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Tries to take the lock without waiting; may be called again after
    // HeldByOther. The reason for Unavailable goes to *error.
    State acquire(std::string* error = nullptr);
    // The holder publishes its receiver's handle.
    bool publish(ChannelHandle handle);
    // The handle the holder published, if it has yet.
    std::optional<ChannelHandle> holderHandle() const;
    // Releases the lock (the destructor does too).
    void release();

private:
    int fd_ = -1;
    std::string path_;
};

} // namespace cv::platform
