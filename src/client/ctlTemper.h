// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/DateTime.h"
#include "base/PropertyBag.h"
#include "net/Socket.h"
#include "platform/eventloop/EventLoop.h"
#include "platform/desktop/MessageBox.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cv::client {

// One temperature server provider: a display name and its endpoints (dotted
// IPv4 addresses or host names). Cur is the endpoint in use; it is never stored.
struct Provider {
    std::string Name;
    int16_t Count = 0;
    std::vector<std::string> IPs;
    int16_t Cur = 0;
};

// The message box shown when the client's socket cannot be bound at start:
// error 87 means that something on the machine blocks network use; any other
// number is shown with its description.
platform::MessageBoxRequest bindFailureBox(int32_t number, const std::string& description);

// The temperature client. It polls a temperature server over UDP (one socket,
// port 25002 on the server side), keeps the last reading with its time stamp
// and the one before, applies the user's correction when it hands a reading
// out, rotates through the provider's endpoints when one stays silent, caches
// the reading in the registry and asks once an hour for the newest program
// version.
//
// Everything runs on the thread of the event loop given at construction:
// timers, socket notifications and the host's calls, one at a time. Events are
// raised synchronously, before the raising operation continues.
//
// Errors of property writes and of BeginStart/Opros are thrown as AppError
// (number, description, source). Sending a request and handling an arriving
// datagram never throw: their failures end them silently.
class ctlTemper {
public:
    // A new client without a stored configuration: every property at its
    // default, except that Save2Reg stays False. The last reading comes from the
    // registry cache. The socket service must already have the event loop.
    explicit ctlTemper(platform::EventLoop& loop);
    // A client made from its stored configuration property set: missing names
    // read as their defaults (Save2Reg then defaults to True). Throws AppError 9
    // when the stored "Prov" is not 0 or 1, and the conversion errors of a value
    // that is not of its kind.
    ctlTemper(platform::EventLoop& loop, const PropertyBag& stored);
    ~ctlTemper();
    ctlTemper(const ctlTemper&) = delete;
    ctlTemper& operator=(const ctlTemper&) = delete;

    // Events. TemperReceive carries the corrected reading and its time stamp,
    // once for every accepted reading reply, after the values are stored.
    // DifTimeSet is True when a difference-time window opens, False when it
    // closes. PropertyChanged names a property after every successful write, so
    // that the host can save the configuration property set.
    std::function<void(double temper, const DateTime& time)> TemperReceive;
    std::function<void(bool active)> DifTimeSet;
    std::function<void(const std::string& name)> PropertyChanged;

    // Properties. Texts are UTF-8.
    int16_t Prov() const { return Prov_; }
    // Throws AppError 6 outside -32768..32767 and 9 outside 0..ProvCount-1.
    void setProv(int32_t value);
    std::string ProvName() const { return ProvName_; }
    void setProvName(const std::string& value); // always AppError 382
    std::string ProvIP() const { return ProvIP_; }
    // An empty text is stored, but the provider's endpoints stay and AppError 9 follows.
    void setProvIP(const std::string& value);
    int16_t ProvCount() const { return ProvCount_; }
    void setProvCount(int32_t value); // always AppError 382
    bool CheckVer() const { return CheckVer_; }
    void setCheckVer(bool value);
    int32_t OprosTime() const { return OprosTime_; }
    void setOprosTime(int32_t seconds);
    double TemperCor() const { return TemperCor_; }
    // Also writes the correction to the registry cache at once.
    void setTemperCor(double value);
    DateTime valTime() const { return valTime_; }
    void setValTime(const DateTime& value);
    // The readings are kept raw; reading them adds TemperCor.
    double valTemper() const { return valTemper_ + TemperCor_; }
    void setValTemper(double raw);
    double valTemperPrev() const { return valTemperPrev_ + TemperCor_; }
    void setValTemperPrev(double raw);
    int32_t StatIn() const { return StatIn_; }
    void setStatIn(int32_t value);
    int32_t StatOut() const { return StatOut_; }
    void setStatOut(int32_t value);
    std::string ProgId() const { return ProgId_; }
    // Keeps the last character only; a value ending in "=" changes nothing.
    void setProgId(const std::string& value);
    bool Save2Reg() const { return Save2Reg_; }
    void setSave2Reg(bool value);
    std::string strZapros() const { return strZapros_; }
    // An empty tag becomes "Wexo". The tag is stored, then the request is
    // rebuilt: a check sum beyond 32767 throws AppError 6 and the previous
    // request stays.
    void setStrZapros(const std::string& value);
    bool DifTimeEvent() const { return DifTimeEvent_; }
    void setDifTimeEvent(bool value);
    int32_t DifTimePeriod() const { return DifTimePeriod_; }
    void setDifTimePeriod(int32_t seconds);
    int32_t DifTimeDlit() const { return DifTimeDlit_; }
    void setDifTimeDlit(int32_t ms);
    // The age of valTime ("0:45", "2д. 5:07"), recomputed at every read.
    std::string DifTimeStr();
    void setDifTimeStr(const std::string& value); // always AppError 382

    // Whether there is a reading to show: one received in this run, one cached
    // by an earlier run, or one a host has written. Until then valTemper and
    // valTime hold their defaults, which were never measured.
    bool hasReading() const { return hasReading_; }
    // How old the reading is, in milliseconds of real time: from the moment its
    // time stamp names, and never less than the time since it arrived (or was
    // read from the cache, or written), whatever the clocks say. So a time
    // stamp later than its arrival counts from the arrival, a clock set back
    // after the arrival does not make the reading younger, and a stamp in the
    // hour that repeats in autumn stands for its later moment that is not
    // after the arrival.
    int64_t readingAgeMs() const;

    // Always False: the client uses the project's own socket layer.
    bool IsMsWs() const { return false; }

    // Opens the socket, creates the timers and sends the first request at
    // once. A failed bind shows a message box and then throws the bind's error.
    void BeginStart();
    // Stops the timers and closes the socket; harmless when already stopped.
    void BeginStop();
    // Sends one temperature request now, unless a reply is awaited. Throws
    // when the client is not started.
    void Opros();

    // Writes the configuration property set; values equal to their defaults are
    // not stored.
    void WriteProperties(PropertyBag& bag) const;

    // --- For the host and for tests ---

    // The server port of every endpoint that names none; 25002 unless a test
    // chooses another. An endpoint "host:port" is asked at its own port.
    void setServerPort(int32_t port) { serverPort_ = port; }
    int32_t serverPort() const { return serverPort_; }
    // The folder in which the update notifier is looked for. Unless set, the
    // folder of the running program.
    void setProgramDir(const std::string& nativeDir) { programDir_ = nativeDir; }
    // The folder chosen at the last BeginStart, ending in a separator.
    const std::string& AppDir() const { return AppDir_; }

    const Provider& provider(int index) const { return providers_.at(static_cast<size_t>(index)); }
    // The ready temperature request (UTF-8 form of the datagram's text).
    std::string ZaprosText() const;
    // The datagram bytes of the ready request (code page 1251).
    const std::string& zaprosBytes() const { return zaprosBytes_; }
    // True while the reply timeout runs, i.e. a reply is awaited.
    bool isAwaitingReply() const;
    bool isStarted() const { return tmrLoaded_[1]; }
    // The address and port the last request went to (a host name resolved),
    // empty and 0 while its look-up is under way and when the request could
    // not be sent.
    const std::string& lastAskedAddress() const { return lastAskedIP_; }
    int32_t lastAskedPort() const { return lastAskedPort_; }
    // True while the last request can still be answered: it was sent, no
    // datagram from its endpoint has come yet and its reply window is open.
    bool isReplyOutstanding() const;
    net::Socket& socket() { return ws; }

    // The handling of one fetched datagram from the given sender: the sender
    // check, the end of the wait and the decoding. Never throws. Without a
    // port the sender is taken to answer from the port last asked. Only the
    // first datagram from the endpoint of the request still outstanding
    // counts; any other is dropped.
    void handleDatagram(std::string_view bytes, const std::string& senderIP, int32_t senderPort);
    void handleDatagram(std::string_view bytes, const std::string& senderIP);
    // True while a host-name look-up for a request is under way.
    bool isLookingUp() const { return lookupId_ != 0; }

    // The age text of a time stamp against the loop's clock.
    std::string DifTimeText(const DateTime& t) const;

private:
    void FillProviders();
    void ApplyProv();
    void SplitProvIP();
    void LoadCache();
    void SaveReading();
    void writeCache();
    void flushCache();
    void signal(const char* name);
    // valTime_ has just changed: its moment, and the arrival counted from now.
    void noteReadingTime();
    void sayMalformed(std::string_view bytes);
    void readStoredSet(const PropertyBag& stored);
    void initCommon();

    enum class Request { Temperature, Version };
    void SendZapros(const std::string& bytes, Request kind);
    void sendTo(const std::string& address, int32_t port, const std::string& bytes, Request kind);
    void freshPort();
    void dropLookup();
    void armPoll();
    void difStartCounting();
    void difCatchUp();
    void armDifTime();
    void AskVersion();
    void onVersionReply(const std::string& versionText);
    void RunNotifier(const std::string& versionText);

    void startTimer(int index, int intervalMs);
    void stopTimer(int index);
    bool timerRunning(int index) const;
    void tmr_Timer(int index);
    void ws_DataArrival(int32_t bytesTotal);
    void ws_Error(net::SocketErrorArgs& args);

    platform::EventLoop& loop_;
    net::Socket ws;

    int16_t ProvCount_ = 2;
    std::string DifTimeStr_;
    bool DifTimeEvent_ = true;
    int32_t DifTimePeriod_ = 15;
    int32_t DifTimeDlit_ = 1000;
    std::string strZapros_ = "Wexo";
    int16_t Prov_ = 0;
    std::string ProvName_;
    std::string ProvIP_;
    bool CheckVer_ = true;
    int32_t OprosTime_ = 60;
    double TemperCor_ = 0;
    DateTime valTime_;
    double valTemper_ = 0;
    double valTemperPrev_ = 0;
    int32_t StatIn_ = 0;
    int32_t StatOut_ = 0;
    std::string ProgId_;
    bool Save2Reg_ = false;
    std::array<Provider, 2> providers_;
    // The moments of the last temperature request and the last version check,
    // on the loop's monotonic clock, so that a change of the wall clock neither
    // stops nor hurries the polls.
    std::optional<int64_t> LastOpros_;
    std::optional<int64_t> LastVerCheck_;
    std::string zaprosBytes_;
    std::string AppDir_;
    std::array<bool, 4> tmrLoaded_{};
    // Timers 0..3 of the poll cycle (0: the next poll's deadline, 1: the reply
    // timeout, 2: the opening of the next difference-time window, 3: the
    // window), and two of the client's own.
    static constexpr int kTmrLookup = 4; // a single endpoint's look-up deadline
    static constexpr int kTmrCache = 5;  // the delayed write of the reading cache
    std::array<platform::EventLoop::TimerId, 6> tmrId_{};
    std::array<int64_t, 6> tmrDue_{};
    // While a timer's poll runs: the deadline it counts from.
    std::optional<int64_t> pollAnchor_;
    std::optional<int64_t> anchorOf(int index, int64_t period) const;
    int32_t DifTimeCount_ = 0;
    bool difCounting_ = false;
    int64_t difOrigin_ = 0;
    int64_t difBaseTick_ = 0;
    int64_t difDue_ = 0;

    int32_t serverPort_ = 25002;
    std::string programDir_;
    std::string lastAskedIP_;
    int32_t lastAskedPort_ = 0;
    // The request that may still be answered: its kind and the end of its
    // reply window on the loop's clock. A datagram from its endpoint closes it.
    struct Outstanding {
        Request kind = Request::Temperature;
        int64_t until = 0;
    };
    std::optional<Outstanding> outstanding_;
    // The socket's port has carried a request: the next one leaves from a new port.
    bool portUsed_ = false;
    uint32_t lookupId_ = 0;
    bool sendFailed_ = false;
    bool cacheDirty_ = false;
    bool hasReading_ = false;
    bool malformedSaid_ = false; // a reading reply that is no reading, said once a run
    int64_t readingMomentS_ = 0; // the clock's moment of valTime_, seconds since 1970
    int64_t readingArrivalMs_ = 0; // on the loop's monotonic clock
    std::optional<int64_t> lastCacheWrite_;
};

} // namespace cv::client
