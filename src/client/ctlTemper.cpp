// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/ctlTemper.h"

#include "base/AppError.h"
#include "base/Cp1251.h"
#include "base/NumberText.h"
#include "base/Texts.h"
#include "base/Version.h"
#include "client/CacheText.h"
#include "client/ClientPlatform.h"
#include "protocol/TemperProtocol.h"
#include "platform/stores/Files.h"
#include "platform/desktop/MessageBox.h"
#include "platform/processes/Process.h"
#include "settings/Endpoints.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace cv::client {

// The wire protocol is spoken here throughout.
using namespace cv::protocol;

namespace {

constexpr const char* kSource = "ctlTemper";
constexpr int kReplyTimeoutMs = 2000;
constexpr int kDifTickMs = 1000;
// The reading cache is written at most this often; the newest reading is
// always written within this time of its arrival.
constexpr int kCacheWriteMs = 1000;
// A timer may wake this much before its deadline as the loop's clock reads it.
constexpr int64_t kLatenessMs = 2;
constexpr int64_t kVersionCheckSeconds = 3600;
constexpr const char* kCacheKey = "Software\\CtlTemper";
constexpr const char* kNotifierFile = "Plovex.dll";

AppError readOnlyError(const char* property) {
    return AppError(kErrReadOnly, "Property is read-only", std::string(kSource) + "." + property);
}

// Adds one to a counter that has no wrap-around: at the top it stays there.
void bump(int32_t& counter) {
    if (counter < std::numeric_limits<int32_t>::max()) ++counter;
}

// Conversions of stored configuration values, which a host may keep in any
// kind (a file-backed store gives texts).
double variantNumber(const Variant& v) {
    return std::visit(
        [](const auto& x) -> double {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return 0;
            else if constexpr (std::is_same_v<T, bool>)
                return x ? -1 : 0;
            else if constexpr (std::is_same_v<T, std::string>)
                return parseLocaleDouble(x);
            else if constexpr (std::is_same_v<T, Currency>)
                return static_cast<double>(x.scaled) / 10000.0;
            else if constexpr (std::is_same_v<T, DateTime>)
                return x.toOleDate();
            else if constexpr (std::is_same_v<T, Bytes>)
                throw AppError(kErrTypeMismatch, "Type mismatch", "ctlTemper.ReadProperties");
            else
                return static_cast<double>(x);
        },
        v.storage());
}

int16_t variantInt16(const Variant& v) {
    if (v.is<std::string>()) return parseInt16(v.get<std::string>());
    return toInt16(variantNumber(v));
}

int32_t variantInt32(const Variant& v) {
    if (v.is<std::string>()) return parseInt32(v.get<std::string>());
    return toInt32(variantNumber(v));
}

bool variantBool(const Variant& v) {
    if (v.is<bool>()) return v.get<bool>();
    if (v.is<std::string>()) return parseBool(v.get<std::string>());
    return variantNumber(v) != 0;
}

std::string variantText(const Variant& v) {
    if (v.is<std::string>()) return v.get<std::string>();
    if (v.isEmpty()) return {};
    if (v.is<bool>()) return v.get<bool>() ? "True" : "False";
    if (v.is<DateTime>()) return formatCacheTime(v.get<DateTime>());
    return formatGeneral(variantNumber(v));
}

DateTime defaultTime() {
    return *parseCacheTime(kDefaultCacheTime);
}

std::string ReadCacheValue(const std::string& name, const std::string& def) {
    std::string out;
    if (!readCurrentUserValue(kCacheKey, name, out)) return def;
    return out;
}

void SaveCacheValue(const std::string& name, const std::string& text) {
    writeCurrentUserValue(kCacheKey, name, text); // a failed write is ignored
}

// A timer delay in the loop's range: at least 1 ms, and a deadline further
// than the range allows fires early and is armed again.
int delayUntil(int64_t deadline, int64_t now) {
    return static_cast<int>(std::clamp<int64_t>(deadline - now, 1, std::numeric_limits<int>::max()));
}

} // namespace

ctlTemper::ctlTemper(platform::EventLoop& loop) : loop_(loop) {
    initCommon();
    CheckVer_ = true;
    Prov_ = 0;
    OprosTime_ = 60;
    StatIn_ = 0;
    StatOut_ = 0;
    strZapros_ = kDefaultTag;
    ProgId_.clear();
    DifTimeEvent_ = true;
    DifTimePeriod_ = 15;
    DifTimeDlit_ = 1000;
    ProvCount_ = 2;
    LoadCache();
    valTemperPrev_ = valTemper_;
    DifTimeStr_ = DifTimeText(valTime_);
}

ctlTemper::ctlTemper(platform::EventLoop& loop, const PropertyBag& stored) : loop_(loop) {
    initCommon();
    readStoredSet(stored);
}

ctlTemper::~ctlTemper() {
    flushCache();
    // The loop must not call back into a client that is gone.
    dropLookup();
    for (size_t i = 0; i < tmrId_.size(); ++i)
        stopTimer(static_cast<int>(i));
    ws.events = {};
}

void ctlTemper::initCommon() {
    ws.events.DataArrival = [this](int32_t bytesTotal) { ws_DataArrival(bytesTotal); };
    ws.events.Error = [this](net::SocketErrorArgs& args) { ws_Error(args); };
    FillProviders();
    Prov_ = 0;
    ApplyProv();
}

void ctlTemper::readStoredSet(const PropertyBag& bag) {
    const int16_t prov = variantInt16(bag.readProperty("Prov", Variant(int16_t{0})));
    if (prov < 0 || prov >= static_cast<int16_t>(providers_.size()))
        throw AppError(kErrSubscript, "Subscript out of range", "ctlTemper.ReadProperties");
    Prov_ = prov;
    ProvName_ =
        variantText(bag.readProperty("ProvName", Variant(providers_[static_cast<size_t>(prov)].Name)));
    ProvIP_ = variantText(bag.readProperty("ProvIP", Variant(ProvIP_)));
    CheckVer_ = variantBool(bag.readProperty("CheckVer", Variant(true)));
    OprosTime_ = variantInt32(bag.readProperty("OprosTime", Variant(int32_t{60})));
    Save2Reg_ = variantBool(bag.readProperty("Save2Reg", Variant(true)));
    LoadCache();
    valTemperPrev_ = valTemper_;
    StatIn_ = variantInt32(bag.readProperty("StatIn", Variant(int32_t{0})));
    StatOut_ = variantInt32(bag.readProperty("StatOut", Variant(int32_t{0})));
    strZapros_ = variantText(bag.readProperty("strZapros", Variant(kDefaultTag)));
    ProgId_ = variantText(bag.readProperty("ProgId", Variant("")));
    DifTimeEvent_ = variantBool(bag.readProperty("DifTimeEvent", Variant(true)));
    DifTimePeriod_ = variantInt32(bag.readProperty("DifTimePeriod", Variant(int32_t{15})));
    DifTimeDlit_ = variantInt32(bag.readProperty("DifTimeDlit", Variant(int32_t{1000})));
    DifTimeStr_ = variantText(bag.readProperty("DifTimeStr", Variant("")));
    ProvCount_ = variantInt16(bag.readProperty("ProvCount", Variant(int16_t{2})));
}

void ctlTemper::WriteProperties(PropertyBag& bag) const {
    bag.writeProperty("Prov", Variant(Prov_), Variant(int16_t{0}));
    bag.writeProperty("ProvName", Variant(ProvName_), Variant(providers_[static_cast<size_t>(Prov_)].Name));
    bag.writeProperty("ProvIP", Variant(ProvIP_), Variant(ProvIP_));
    bag.writeProperty("CheckVer", Variant(CheckVer_), Variant(true));
    bag.writeProperty("OprosTime", Variant(OprosTime_), Variant(int32_t{60}));
    bag.writeProperty("TemperCor", Variant(TemperCor_), Variant(0.0));
    bag.writeProperty("valTime", Variant(valTime_), Variant(defaultTime()));
    bag.writeProperty("valTemper", Variant(valTemper_), Variant(0.0));
    bag.writeProperty("valTemperPrev", Variant(valTemperPrev_), Variant(0.0));
    bag.writeProperty("StatIn", Variant(StatIn_), Variant(int32_t{0}));
    bag.writeProperty("StatOut", Variant(StatOut_), Variant(int32_t{0}));
    bag.writeProperty("strZapros", Variant(strZapros_), Variant(kDefaultTag));
    bag.writeProperty("ProgId", Variant(ProgId_), Variant(""));
    bag.writeProperty("DifTimeEvent", Variant(DifTimeEvent_), Variant(true));
    bag.writeProperty("DifTimePeriod", Variant(DifTimePeriod_), Variant(int32_t{15}));
    bag.writeProperty("DifTimeDlit", Variant(DifTimeDlit_), Variant(int32_t{1000}));
    bag.writeProperty("DifTimeStr", Variant(DifTimeStr_), Variant(""));
    bag.writeProperty("ProvCount", Variant(ProvCount_), Variant(int16_t{2}));
    bag.writeProperty("Save2Reg", Variant(Save2Reg_), Variant(true));
}

// --- Providers ---

void ctlTemper::FillProviders() {
    // One flat list: name, count, that many endpoints, then the next provider.
    std::vector<std::string> flat;
    flat.push_back(CV_TRANSLATE_NOOP("ctlTemper", "Интернет"));
    flat.push_back("4");
    std::string internet = kInternetEndpoints;
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t comma = internet.find(',', start);
        flat.push_back(
            internet.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        start = comma == std::string::npos ? internet.size() : comma + 1;
    }
    for (const char* item : {CV_TRANSLATE_NOOP("ctlTemper", "Локальный"), "4", "192.168.0.5", "192.168.0.1", "127.0.0.1", "192.168.1.1"})
        flat.push_back(item);

    size_t p = 0;
    for (auto& prov : providers_) {
        prov.Name = flat[p];
        prov.Count = parseInt16(flat[p + 1]);
        p += 2;
        prov.IPs.assign(flat.begin() + static_cast<std::ptrdiff_t>(p),
                        flat.begin() + static_cast<std::ptrdiff_t>(p + static_cast<size_t>(prov.Count)));
        p += static_cast<size_t>(prov.Count);
        prov.Cur = 0;
    }
}

void ctlTemper::ApplyProv() {
    const Provider& prov = providers_[static_cast<size_t>(Prov_)];
    ProvName_ = prov.Name;
    ProvIP_.clear();
    for (size_t i = 0; i < prov.IPs.size(); ++i) {
        if (i) ProvIP_ += ',';
        ProvIP_ += prov.IPs[i];
    }
}

void ctlTemper::SplitProvIP() {
    Provider& prov = providers_[static_cast<size_t>(Prov_)];
    if (ProvIP_.empty()) {
        // An empty list has no endpoint to hold: the count says so, the old
        // endpoints stay, and the caller learns of it.
        prov.Count = 0;
        throw AppError(kErrSubscript, "Subscript out of range", "ctlTemper.ProvIP");
    }
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        const size_t comma = ProvIP_.find(',', start);
        if (comma == std::string::npos) {
            pieces.push_back(ProvIP_.substr(start));
            break;
        }
        pieces.push_back(ProvIP_.substr(start, comma - start));
        start = comma + 1;
    }
    if (pieces.size() > 32767) throw AppError(kErrOverflow, "Overflow", "ctlTemper.ProvIP");
    prov.Count = static_cast<int16_t>(pieces.size());
    prov.IPs = std::move(pieces);
    if (prov.Cur > prov.Count - 1) prov.Cur = 0;
}

// --- Properties ---

void ctlTemper::signal(const char* name) {
    if (PropertyChanged) PropertyChanged(name);
}

void ctlTemper::setProv(int32_t value) {
    if (value < -32768 || value > 32767) throw AppError(kErrOverflow, "Overflow", "ctlTemper.Prov");
    if (value < 0 || value >= ProvCount_ || value >= static_cast<int32_t>(providers_.size()))
        throw AppError(kErrSubscript, "Subscript out of range", "ctlTemper.Prov");
    Prov_ = static_cast<int16_t>(value);
    signal("Prov");
    ApplyProv();
}

void ctlTemper::setProvName(const std::string&) {
    throw readOnlyError("ProvName");
}
void ctlTemper::setProvCount(int32_t) {
    throw readOnlyError("ProvCount");
}
void ctlTemper::setDifTimeStr(const std::string&) {
    throw readOnlyError("DifTimeStr");
}

void ctlTemper::setProvIP(const std::string& value) {
    ProvIP_ = value;
    SplitProvIP();
    signal("ProvIP");
}

void ctlTemper::setCheckVer(bool value) {
    CheckVer_ = value;
    signal("CheckVer");
}

void ctlTemper::setOprosTime(int32_t seconds) {
    OprosTime_ = seconds;
    if (isStarted()) armPoll();
    signal("OprosTime");
}

void ctlTemper::setTemperCor(double value) {
    TemperCor_ = value;
    SaveCacheValue("TCorrect", formatCacheNumber(value));
    signal("TemperCor");
}

void ctlTemper::setValTime(const DateTime& value) {
    valTime_ = value;
    hasReading_ = true;
    noteReadingTime();
    signal("valTime");
}

void ctlTemper::setValTemper(double raw) {
    valTemper_ = raw;
    hasReading_ = true;
    signal("valTemper");
}

void ctlTemper::noteReadingTime() {
    readingArrivalMs_ = loop_.nowMs();
    const int64_t ms = loop_.clockMs();
    const int64_t now = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    const platform::LocalMoments m = loop_.momentsOf(valTime_);
    readingMomentS_ = m.later <= now ? m.later : m.earlier;
}

int64_t ctlTemper::readingAgeMs() const {
    const int64_t byStamp = loop_.clockMs() - readingMomentS_ * 1000;
    const int64_t sinceArrival = loop_.nowMs() - readingArrivalMs_;
    return std::max(byStamp, sinceArrival);
}

void ctlTemper::setValTemperPrev(double raw) {
    valTemperPrev_ = raw;
    signal("valTemperPrev");
}

void ctlTemper::setProgId(const std::string& value) {
    if (value.empty()) {
        ProgId_.clear();
        signal("ProgId");
        return;
    }
    const std::string last = utf8Right(value, 1);
    if (last == "=") return;
    ProgId_ = last;
    signal("ProgId");
}

void ctlTemper::setSave2Reg(bool value) {
    Save2Reg_ = value;
    signal("Save2Reg");
}

void ctlTemper::setStrZapros(const std::string& value) {
    strZapros_ = value.empty() ? std::string(kDefaultTag) : value;
    zaprosBytes_ = buildTemperRequest(strZapros_); // throws before anything changes
    signal("strZapros");
}

void ctlTemper::setDifTimeEvent(bool value) {
    difCatchUp();
    DifTimeEvent_ = value;
    armDifTime();
    signal("DifTimeEvent");
}

void ctlTemper::setDifTimePeriod(int32_t seconds) {
    difCatchUp();
    DifTimePeriod_ = seconds;
    armDifTime();
    signal("DifTimePeriod");
}

void ctlTemper::setDifTimeDlit(int32_t ms) {
    DifTimeDlit_ = ms;
    signal("DifTimeDlit");
}

std::string ctlTemper::DifTimeStr() {
    DifTimeStr_ = DifTimeText(valTime_);
    return DifTimeStr_;
}

// --- Registry cache ---

void ctlTemper::LoadCache() {
    std::string temperText, timeText;
    const bool temperCached = readCurrentUserValue(kCacheKey, "Temper", temperText);
    const bool timeCached = readCurrentUserValue(kCacheKey, "Time", timeText);
    // A cached temperature outside the range of readings was never a reading
    // (an earlier version took any number) and counts as absent.
    const std::optional<double> temper = temperCached ? parseCacheNumber(temperText) : std::nullopt;
    const bool temperSound = temper && *temper >= kLowestReading && *temper <= kHighestReading;
    const std::optional<DateTime> time = timeCached ? parseCacheTime(timeText) : std::nullopt;
    valTemper_ = temperSound ? *temper : 0.0;
    valTime_ = time.value_or(defaultTime());
    TemperCor_ = parseCacheNumber(ReadCacheValue("TCorrect", "0")).value_or(0.0);
    // A reading is its temperature and its time, both stored by a run that
    // received them.
    hasReading_ = temperSound && time;
    noteReadingTime();
}

void ctlTemper::SaveReading() {
    // A flood of readings must not rewrite the store for each one: the first
    // reading after a quiet second is written at once, later ones together
    // when the second is over, always the newest.
    cacheDirty_ = true;
    const int64_t now = loop_.nowMs();
    if (!lastCacheWrite_ || now - *lastCacheWrite_ >= kCacheWriteMs) {
        writeCache();
        return;
    }
    if (!timerRunning(kTmrCache)) startTimer(kTmrCache, delayUntil(*lastCacheWrite_ + kCacheWriteMs, now));
}

void ctlTemper::writeCache() {
    stopTimer(kTmrCache);
    cacheDirty_ = false;
    lastCacheWrite_ = loop_.nowMs();
    // The reading and its time in one rewrite, so that the store never holds
    // a time that belongs to another temperature. A failed write is ignored.
    //
    // The file is flushed before it replaces the old one, so neither a kill
    // nor a power cut ever leaves a torn or empty store. The folder is not
    // flushed after the rename: that flush only makes this one replacement
    // survive a power cut, and without it a power cut brings back the store
    // as it was before this reading, whole, with the previous reading and
    // every setting written before it (those are written with the folder
    // flush). The cache promises no more than a reading that was shown, and
    // the next poll replaces it; the flush would cost a wait for the disk
    // three times a minute, all day. The rewrite itself, which still waits
    // for the disk once, is done on the stores' background writer, so the
    // loop never waits for it; the values read back from memory at once.
    writeCurrentUserValues(kCacheKey,
                           {{"Temper", formatCacheNumber(valTemper_)}, {"Time", formatCacheTime(valTime_)}},
                           /*mayRollBack=*/true);
}

void ctlTemper::flushCache() {
    if (cacheDirty_) writeCache();
    // The reading's rewrite is done on the stores' background writer; a
    // client that stops waits until it is in the file.
    if (lastCacheWrite_) finishCurrentUserWrites();
}

// --- Timers ---

std::optional<int64_t> ctlTemper::anchorOf(int index, int64_t period) const {
    // A timer that woke within a period of its deadline stands for its
    // deadline; one woken much later (a suspended machine) for now.
    const int64_t due = tmrDue_[static_cast<size_t>(index)];
    const int64_t now = loop_.nowMs();
    if (due <= now + kLatenessMs && now - due < period) return std::min(due, now);
    return std::nullopt;
}

void ctlTemper::startTimer(int index, int intervalMs) {
    stopTimer(index);
    tmrDue_[static_cast<size_t>(index)] = loop_.nowMs() + intervalMs;
    tmrId_[static_cast<size_t>(index)] = loop_.startTimer(intervalMs, [this, index] { tmr_Timer(index); });
}

void ctlTemper::stopTimer(int index) {
    auto& id = tmrId_[static_cast<size_t>(index)];
    if (id != 0) {
        loop_.stopTimer(id);
        id = 0;
    }
}

bool ctlTemper::timerRunning(int index) const {
    const auto id = tmrId_[static_cast<size_t>(index)];
    return id != 0 && loop_.isTimerRunning(id);
}

bool ctlTemper::isAwaitingReply() const {
    return tmrLoaded_[1] && timerRunning(1);
}

// --- Poll cycle ---

platform::MessageBoxRequest bindFailureBox(int32_t number, const std::string& description) {
    platform::MessageBoxRequest box;
    box.icon = platform::MsgIcon::Critical;
    box.buttons = platform::MsgButtons::Ok;
    if (number == 87) {
        box.title = translate("ctlTemper", "Блокировано открытие порта...");
        box.text = translate("ctlTemper", "Какая-то программа защиты не даёт работать с сетью.\r\n"
                                          "Возможно антивирус или фаервол.\r\n"
                                          "Работа программы невозможна!");
    } else {
        box.title = translate("ctlTemper", "Ошибка загрузки формы...");
        box.text = textArg(translate("ctlTemper", "Номер: %1"), {std::to_string(number)}) + "\r\n" + description;
    }
    return box;
}

void ctlTemper::BeginStart() {
    std::string dir = programDir_.empty() ? programFolder() : programDir_;
    if (dir.empty() || dir.back() != platform::kPathSeparator) dir += platform::kPathSeparator;
    AppDir_ = dir;
    zaprosBytes_ = buildTemperRequest(strZapros_);
    ws.setProtocol(net::SockProtocol::Udp);
    try {
        ws.Bind();
    } catch (const AppError& e) {
        const platform::MessageBoxRequest box = bindFailureBox(e.number(), e.description());
        platform::showMessageBox(box);
        throw;
    }
    tmrLoaded_[1] = true;
    tmrLoaded_[2] = true;
    difStartCounting();
    Opros();
}

void ctlTemper::BeginStop() {
    flushCache();
    dropLookup();
    difCatchUp();
    difCounting_ = false;
    stopTimer(0);
    stopTimer(kTmrLookup);
    for (int i = 1; i <= 3; ++i) {
        if (tmrLoaded_[static_cast<size_t>(i)]) {
            stopTimer(i);
            tmrLoaded_[static_cast<size_t>(i)] = false;
        }
    }
    outstanding_.reset();
    portUsed_ = false;
    ws.CloseSck();
}

void ctlTemper::Opros() {
    if (!tmrLoaded_[1]) throw AppError(340, "Control array element '1' doesn't exist", "ctlTemper.Opros");
    if (timerRunning(1)) return;
    // The poll's moment is taken before the send, so that the time a send
    // takes never moves the next poll; a poll or retry that its timer brought
    // counts from the timer's deadline, so that the loop's lateness in waking
    // does not add up from poll to poll either.
    const int64_t now = loop_.nowMs();
    const int64_t at = pollAnchor_.value_or(now);
    LastOpros_ = at;
    if (providers_[static_cast<size_t>(Prov_)].Count > 1)
        startTimer(1, delayUntil(at + kReplyTimeoutMs, now));
    SendZapros(zaprosBytes_, Request::Temperature);
    armPoll();
}

void ctlTemper::armPoll() {
    if (!isStarted()) return;
    const int64_t now = loop_.nowMs();
    const int64_t period = std::max<int64_t>(OprosTime_, 1) * 1000;
    startTimer(0, delayUntil(LastOpros_ ? *LastOpros_ + period : now, now));
}

void ctlTemper::SendZapros(const std::string& bytes, Request kind) {
    try {
        // A newer request takes the place of one still waiting for its name,
        // and of one still waiting for its answer.
        dropLookup();
        lastAskedIP_.clear();
        lastAskedPort_ = 0;
        outstanding_.reset();
        const Provider& prov = providers_[static_cast<size_t>(Prov_)];
        const std::string& item = prov.IPs.at(static_cast<size_t>(prov.Cur));
        // A text that is neither an address nor a host name (with its port)
        // is never sent to, nor looked up: the endpoint counts as silent.
        const std::optional<Endpoint> endpoint = parseEndpoint(item);
        if (!endpoint) return;
        const int32_t port = endpoint->portGiven ? endpoint->port : serverPort_;
        const std::string address = immediateAddress(endpoint->host);
        if (!address.empty()) {
            sendTo(address, port, bytes, kind);
            return;
        }
        // A host name is looked up once for this send, away from the
        // interface thread; the datagram goes out when the answer comes, and
        // the reply is matched against that same address.
        lookupId_ = startNameLookup(loop_, endpoint->host,
                                    [this, port, bytes, kind](int error, const std::string& dotted) {
                                        lookupId_ = 0;
                                        stopTimer(kTmrLookup);
                                        if (error == 0) sendTo(dotted, port, bytes, kind);
                                    });
        // With one endpoint there is no reply timeout to end the wait for a
        // name server that never answers; the look-up gets as long.
        if (lookupId_ != 0 && !timerRunning(1)) startTimer(kTmrLookup, kReplyTimeoutMs);
    } catch (const std::exception&) {
        // A request that cannot be sent is lost; the retry cycle carries on.
    }
}

void ctlTemper::freshPort() {
    // Every request leaves from a port of its own, which the system draws at
    // random from its ephemeral range: an answer forged from the server's
    // address must hit that port within the request's reply window. The
    // old port is closed, so nothing sent to it is even read.
    if (!portUsed_) return;
    portUsed_ = false;
    try {
        ws.CloseSck();
        ws.Bind();
    } catch (const std::exception&) {
        // The send below binds the socket itself, or fails and is not counted.
    }
}

void ctlTemper::sendTo(const std::string& address, int32_t port, const std::string& bytes, Request kind) {
    try {
        freshPort();
        ws.setRemoteHost(address);
        ws.setRemotePort(port);
        sendFailed_ = false;
        portUsed_ = true;
        ws.SendData(Variant(Bytes(bytes.begin(), bytes.end())));
        // A sendto that fails is reported through the socket's Error event,
        // not thrown: that request was not sent and does not count.
        if (sendFailed_) return;
        lastAskedIP_ = address;
        lastAskedPort_ = port;
        outstanding_ = Outstanding{kind, loop_.nowMs() + kReplyTimeoutMs};
        bump(StatOut_);
    } catch (const std::exception&) {
        // A request that cannot be sent is lost; the retry cycle carries on.
    }
}

bool ctlTemper::isReplyOutstanding() const {
    return outstanding_ && loop_.nowMs() <= outstanding_->until;
}

void ctlTemper::dropLookup() {
    if (lookupId_ == 0) return;
    cancelNameLookup(lookupId_);
    lookupId_ = 0;
    stopTimer(kTmrLookup);
}

void ctlTemper::tmr_Timer(int index) {
    switch (index) {
    case 0: {
        // The poll's deadline. While a reply is awaited the poll waits for the
        // end of the wait, which arms the deadline again.
        stopTimer(0);
        const int64_t period = std::max<int64_t>(OprosTime_, 1) * 1000;
        if (!LastOpros_ || loop_.nowMs() - *LastOpros_ >= period - kLatenessMs) {
            pollAnchor_ = anchorOf(0, period);
            Opros();
            pollAnchor_.reset();
        } else
            armPoll(); // the period grew, or the deadline lay beyond a timer's range
        break;
    }
    case 1: {
        stopTimer(1);
        // A name still unanswered now counts as a silent endpoint, and an
        // answer that comes after this is not taken.
        dropLookup();
        outstanding_.reset();
        Provider& prov = providers_[static_cast<size_t>(Prov_)];
        ++prov.Cur;
        if (prov.Cur > prov.Count - 1) {
            prov.Cur = 0;
            armPoll();
            break;
        }
        pollAnchor_ = anchorOf(1, kReplyTimeoutMs);
        Opros();
        pollAnchor_.reset();
        break;
    }
    case 2: {
        // The window's opening: the count has reached the period, unless the
        // deadline lay beyond a timer's range and this is an early wake.
        if (loop_.nowMs() + kDifTickMs / 2 < difDue_) {
            armDifTime();
            break;
        }
        stopTimer(2);
        difCounting_ = false;
        tmrLoaded_[3] = true;
        if (DifTimeSet) DifTimeSet(true);
        // The host may have stopped the client inside its handler.
        if (tmrLoaded_[3]) startTimer(3, std::clamp(DifTimeDlit_, 1, 65535));
        DifTimeCount_ = 0;
        break;
    }
    case 3: {
        if (tmrLoaded_[3]) {
            stopTimer(3);
            tmrLoaded_[3] = false;
        }
        if (DifTimeSet) DifTimeSet(false);
        if (tmrLoaded_[2]) difStartCounting();
        break;
    }
    case kTmrLookup:
        dropLookup();
        break;
    case kTmrCache:
        writeCache();
        break;
    default:
        break;
    }
}

void ctlTemper::ws_DataArrival(int32_t bytesTotal) {
    bump(StatIn_);
    if (!isFetched(classifyReply(bytesTotal))) return; // the socket drops what is not fetched
    try {
        Variant data; // no kind yet: the datagram comes as its bytes
        ws.GetData(data);
        if (!data.is<Bytes>()) return;
        const Bytes& raw = data.get<Bytes>();
        handleDatagram(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()),
                       ws.RemoteHostIP(), ws.RemotePort());
    } catch (const std::exception&) {
        // A datagram that cannot be fetched is dropped.
    }
}

void ctlTemper::handleDatagram(std::string_view bytes, const std::string& senderIP) {
    handleDatagram(bytes, senderIP, lastAskedPort_);
}

void ctlTemper::handleDatagram(std::string_view bytes, const std::string& senderIP, int32_t senderPort) {
    try {
        // Only the address and port the last request went to can answer, and
        // only once, within the request's reply window: a datagram that
        // answers no request still outstanding is no reply.
        if (!isReplyOutstanding() || lastAskedIP_.empty() || senderIP != lastAskedIP_ ||
            senderPort != lastAskedPort_)
            return; // not an answer to the request: the wait goes on
        const Request asked = outstanding_->kind;
        outstanding_.reset();
        if (timerRunning(1)) {
            stopTimer(1); // the endpoint answered and stays in use
            armPoll();
        }
        switch (classifyReply(static_cast<int64_t>(bytes.size()))) {
        case ReplyKind::Version:
            // One reply per version request: a server that repeats itself
            // starts the notifier once per check, not once per datagram.
            if (asked != Request::Version) break;
            if (auto v = decodeVersionReply(bytes)) onVersionReply(*v);
            break;
        case ReplyKind::Reading: {
            if (asked != Request::Temperature) break;
            // Nothing is stored unless the whole reply converts, so that the
            // time stamp always belongs to the temperature beside it.
            auto reading = decodeReadingReply(bytes);
            if (!reading) {
                sayMalformed(bytes);
                break;
            }
            valTemperPrev_ = valTemper_;
            valTime_ = reading->time;
            valTemper_ = reading->temper;
            hasReading_ = true;
            noteReadingTime();
            if (Save2Reg_) SaveReading();
            if (TemperReceive) TemperReceive(valTemper_ + TemperCor_, valTime_);
            const int64_t now = loop_.nowMs();
            if (!LastVerCheck_ || (now - *LastVerCheck_) / 1000 >= kVersionCheckSeconds) {
                LastVerCheck_ = now;
                AskVersion();
            }
            break;
        }
        default:
            break;
        }
    } catch (const std::exception&) {
        // The arrival path ends silently on any failure.
    }
}

void ctlTemper::sayMalformed(std::string_view bytes) {
    if (malformedSaid_) return;
    malformedSaid_ = true;
    // The sender's bytes are shown as printable characters only.
    std::string shown;
    for (const char c : bytes)
        shown += c >= 0x20 && c < 0x7f ? c : '?';
    std::fprintf(stderr,
                 "calorvane: a reading reply \"%s\" is no reading (its layout, date, time or temperature, "
                 "which must be a decimal number from %g to %g, does not convert); such replies are dropped, "
                 "and this is said once a run\n",
                 shown.c_str(), kLowestReading, kHighestReading);
}

void ctlTemper::ws_Error(net::SocketErrorArgs& args) {
    args.cancelDisplay = true;
    sendFailed_ = true;
    try {
        ws.CloseSck();
        ws.Bind();
        portUsed_ = false; // a new port already
    } catch (const std::exception&) {
        // The socket stays unusable; later sends fail silently.
    }
}

// --- Version check and difference time ---

// The difference-time count advances once a second on the grid that began
// when counting (re)started, and is reset by every second that passes with
// the pulses off. The loop does not tick for it: it wakes only when the count
// will reach the period, and only while the pulses are on.
void ctlTemper::difStartCounting() {
    difCounting_ = true;
    difOrigin_ = loop_.nowMs();
    difBaseTick_ = 0;
    armDifTime();
}

void ctlTemper::difCatchUp() {
    if (!difCounting_) return;
    const int64_t tick = (loop_.nowMs() - difOrigin_) / kDifTickMs;
    if (tick <= difBaseTick_) return;
    if (DifTimeEvent_)
        DifTimeCount_ = static_cast<int32_t>(std::min<int64_t>(
            std::numeric_limits<int32_t>::max(), int64_t{DifTimeCount_} + (tick - difBaseTick_)));
    else
        DifTimeCount_ = 0;
    difBaseTick_ = tick;
}

void ctlTemper::armDifTime() {
    stopTimer(2);
    if (!difCounting_ || !DifTimeEvent_) return;
    const int64_t ticksLeft = std::max<int64_t>(1, int64_t{DifTimePeriod_} - DifTimeCount_);
    difDue_ = difOrigin_ + (difBaseTick_ + ticksLeft) * kDifTickMs;
    startTimer(2, delayUntil(difDue_, loop_.nowMs()));
}

void ctlTemper::AskVersion() {
    if (!ProgId_.empty() && CheckVer_) SendZapros(buildVersionRequest(ProgId_), Request::Version);
}

void ctlTemper::onVersionReply(const std::string& versionText) {
    if (versionValue(versionText) > versionValue(FormatVer(kVersionMajor, kVersionMinor)))
        RunNotifier(versionText);
}

void ctlTemper::RunNotifier(const std::string& versionText) {
    const std::string path = AppDir_ + kNotifierFile;
    if (!fileExistsNative(path)) return;
    std::string version = versionText;
    if (size_t comma = version.find(','); comma != std::string::npos) version[comma] = '.';
    // The notifier's command line is its path, " /v" and the version; the path
    // is the program and "/v1.07" its one argument, so blanks in the folder
    // need no quoting.
    platform::startProgram(path, {"/v" + version});
}

std::string ctlTemper::DifTimeText(const DateTime& t) const {
    auto floorDiv = [](int64_t a, int64_t b) {
        int64_t q = a / b;
        if (a % b != 0 && (a < 0) != (b < 0)) --q;
        return q;
    };
    const int64_t m = floorDiv(loop_.localNow().serialSeconds(), 60) - floorDiv(t.serialSeconds(), 60);
    const int64_t days = m / 1440;
    const int64_t hours = (m / 60) % 24;
    const int64_t minutes = m % 60;
    std::string out;
    if (days > 0) out = std::to_string(days) + "д. ";
    out += std::to_string(hours);
    out += ':';
    if (minutes >= 0 && minutes < 10)
        out += '0';
    else if (minutes < 0 && minutes > -10) {
        out += "-0";
        out += std::to_string(-minutes);
        return out;
    }
    out += std::to_string(minutes);
    return out;
}

} // namespace cv::client
