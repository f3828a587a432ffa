// SPDX-License-Identifier: GPL-3.0-or-later
#include "bar/BarFeed.h"

#include "reading/TemperFormat.h"
#include "base/AppError.h"
#include "base/Version.h"
#include "client/FirstProviderEndpoints.h"
#include "client/SilenceWatch.h"
#include "client/ctlTemper.h"
#include "history/HistoryCsv.h"
#include "commands/StampCommands.h"
#include "settings/AppSettings.h"
#include "settings/INI_Class.h"
#include "settings/Paths.h"
#include "settings/ProgramState.h"
#include "settings/SkinCatalog.h"
#include "settings/UserCatalogue.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace cv::bar {

namespace {

// The stamp's stale rule: a reading more than 1020 whole seconds old.
constexpr int64_t kStaleAgeMs = 1021 * 1000;
constexpr int kPollSeconds = 20;
// The longest the bare form's first line waits for the first answer: one
// endpoint's reply window.
constexpr int kFirstLineHoldMs = 2000;

// The request tag the stamp sends: its prefix and the catalogue code of the
// selected skin, worked out by the stamp's own command handling of the stored
// configuration, with nothing to draw.
class TagOnlyHost : public commands::StampHost {
public:
    void DrawTemper(bool) override {}
    void SetZapros(const std::string& strZapros) override { tag = strZapros; }
    std::string TemperText(int) override { return {}; }
    std::string tag;
};

std::string stampRequestTag(bool isMsWs) {
    ProgramState state;
    InitPaths(state.paths);
    INI_Class ini;
    // The user's own catalogue when there is a sound one, as at the stamp's start.
    const CatalogueChoice cat = ChooseCatalogue(ini, state.paths);
    state.paths.IniPath = cat.path;
    state.catalog = cat.entries;
    TagOnlyHost host;
    commands::StampCommands txtMsg(state, host);
    txtMsg.FileFromIni(ini);
    txtMsg.ZaprosPrefix = std::string(isMsWs ? "CvX_" : "CvA_") + std::to_string(kVersionMajor) +
                          std::to_string(kVersionMinor) + "_";
    txtMsg.ChangeZapros();
    return host.tag;
}

void appendJsonString(std::string& out, const std::string& s) {
    out += '"';
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", u);
            out += buf;
        } else {
            out += c;
        }
    }
    out += '"';
}

std::string jsonNumber(double v) {
    if (!std::isfinite(v)) return "null";
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

} // namespace

using history::isoTime;

const char* className(BarClass c) {
    switch (c) {
    case BarClass::Fresh:
        return "fresh";
    case BarClass::Stale:
        return "stale";
    case BarClass::Offline:
        return "offline";
    }
    return "offline";
}

std::string jsonLine(const BarState& s) {
    std::string out = "{\"text\": ";
    appendJsonString(out, s.text);
    out += ", \"tooltip\": ";
    appendJsonString(out, s.tooltip);
    out += ", \"class\": ";
    appendJsonString(out, className(s.cls));
    out += ", \"temperature\": " + (s.hasReading ? jsonNumber(s.temperature) : std::string("null"));
    out += ", \"time\": ";
    if (s.hasReading)
        appendJsonString(out, isoTime(s.time));
    else
        out += "null";
    out += ", \"age\": " + (s.hasReading ? std::to_string(s.age) : std::string("null"));
    if (s.day) {
        out += ", \"min\": " + jsonNumber(s.day->min) + ", \"max\": " + jsonNumber(s.day->max);
        out += ", \"min_time\": ";
        appendJsonString(out, isoTime(s.day->minTime));
        out += ", \"max_time\": ";
        appendJsonString(out, isoTime(s.day->maxTime));
    }
    out += "}";
    return out;
}

BarFeed::BarFeed(platform::EventLoop& loop, BarForm form, LineWriter write)
    : loop_(loop), form_(form), write_(std::move(write)),
      client_(std::make_unique<client::ctlTemper>(loop_, PropertyBag{})),
      silence_(std::make_unique<client::SilenceWatch>(loop_, *client_, [this] { show(); })) {
    client_->TemperReceive = [this](double, const DateTime&) { onReading(); };
}

BarFeed::~BarFeed() {
    silence_.reset();
    if (staleTimer_) loop_.stopTimer(staleTimer_);
    if (holdTimer_) loop_.stopTimer(holdTimer_);
    client_->TemperReceive = nullptr;
}

void BarFeed::start(const std::string& endpointOverride) {
    client::ctlTemper& c = *client_;
    // The stamp's choices, read and never written back: a stored provider out
    // of range falls back to the first, as the stamp's start-up does (which
    // also repairs the store; that is left to the stamp).
    int32_t prov = GetOptInt(opt::Prov, 0);
    if (prov < 0 || prov >= c.ProvCount()) prov = 0;
    format_ = GetOptLeadingWhole(opt::TmprFrmt);
    // The cache is the stamp's; a bar only reads it.
    c.setSave2Reg(false);
    c.setProv(prov);
    c.setStrZapros(stampRequestTag(c.IsMsWs()));
    c.setOprosTime(kPollSeconds);
    // No version check: the update notifier is the stamp's business, and a
    // bar may run several times over.
    c.setCheckVer(false);
    c.setDifTimeEvent(false);
    client::applyFirstProviderEndpoints(c, endpointOverride);

    if (form_ == BarForm::Text)
        holdTimer_ = loop_.startTimer(kFirstLineHoldMs, [this] {
            endHold();
            show();
        });
    else
        show();
    armStale();
    c.BeginStart();
    // The first request has just gone out.
    silence_->started();
}

BarState BarFeed::current() const {
    BarState s;
    s.hasReading = client_->hasReading();
    s.temperature = s.hasReading ? client_->valTemper() : std::numeric_limits<double>::quiet_NaN();
    s.time = client_->valTime();
    const int64_t ageMs = client_->readingAgeMs();
    s.age = ageMs >= 0 ? ageMs / 1000 : -((-ageMs + 999) / 1000);
    // Without a reading there is nothing to show: the bar is offline until
    // the first one comes.
    s.cls = !s.hasReading || silence_->silent() ? BarClass::Offline
            : ageMs >= kStaleAgeMs             ? BarClass::Stale
                                               : BarClass::Fresh;
    s.text = reading::GetTemperFormat(s.temperature, format_);
    s.tooltip = reading::ClientTooltip(s.hasReading, s.temperature, s.time,
                                   silence_->silent() ? silence_->asked() : std::vector<std::string>{}, 0);
    for (auto br = s.tooltip.find("\r\n"); br != std::string::npos; br = s.tooltip.find("\r\n", br))
        s.tooltip.replace(br, 2, " ");
    // The stamp writes the history; the JSON form reads the day's end of it
    // (the bare form shows no low or high, so it reads nothing).
    if (form_ == BarForm::Json) {
        const DateTime midnight = history::startOfDay(loop_.localNow());
        s.day = history::lowHigh(history::loadSince(history::historyPath(), midnight), midnight);
    }
    return s;
}

void BarFeed::endHold() {
    if (holdTimer_) loop_.stopTimer(holdTimer_);
    holdTimer_ = 0;
}

void BarFeed::onReading() {
    silence_->reading();
    endHold();
    show();
    armStale();
}

void BarFeed::armStale() {
    if (staleTimer_) loop_.stopTimer(staleTimer_);
    staleTimer_ = 0;
    const int64_t ageMs = client_->readingAgeMs();
    if (ageMs >= kStaleAgeMs) return;
    // Wakes once, when the reading turns stale: its age is real time, which
    // a clock set back or forward does not move.
    const int64_t waitMs = std::min<int64_t>(kStaleAgeMs - ageMs, 86'400'000);
    staleTimer_ = loop_.startTimer(static_cast<int>(waitMs), [this] {
        loop_.stopTimer(staleTimer_);
        staleTimer_ = 0;
        show();
        armStale();
    });
}

void BarFeed::show() {
    if (holdTimer_) return;
    const BarState s = current();
    std::string key = s.text;
    if (form_ == BarForm::Json) key += std::string("\n") + s.tooltip + "\n" + className(s.cls);
    if (anyShown_ && key == shown_) return;
    anyShown_ = true;
    shown_ = std::move(key);
    if (write_) write_(form_ == BarForm::Json ? jsonLine(s) : s.text);
}

} // namespace cv::bar
