// SPDX-License-Identifier: GPL-3.0-or-later
// The registry cache of the last reading holds texts that anything may have
// written. The input is the three cached texts "Temper", "Time" and
// "TCorrect", separated by zero bytes. The text forms must read as a finite
// number or a valid time or not at all, what the client writes must read back
// as written, and a client made over the cache must start from the values
// read or from the defaults.
#include "../support/FuzzSupport.h"

#include "client/CacheText.h"
#include "protocol/TemperProtocol.h"
#include "client/ctlTemper.h"
#include "net/modSocketCore.h"
#include "platform/eventloop/VirtualEventLoop.h"
#include "base/Cp1251.h"
#include "platform/stores/Files.h"
#include "platform/stores/RecordFile.h"
#include "platform/stores/Registry.h"

#include <cmath>
#include <memory>
#include <string>

namespace {

using namespace cv;

constexpr const char* kKey = "Software\\CtlTemper";

platform::VirtualEventLoop* g_loop = nullptr;

void checkNumberText(std::string_view text) {
    const auto v = client::parseCacheNumber(text);
    if (!v)
        return;
    CV_FUZZ_CHECK(std::isfinite(*v));
    const std::string written = client::formatCacheNumber(*v);
    CV_FUZZ_CHECK(written.find('.') == std::string::npos); // a comma, whatever the locale
    const auto back = client::parseCacheNumber(written);
    CV_FUZZ_CHECK(back.has_value());
    CV_FUZZ_CHECK(std::fabs(*back - *v) <= 1e-14 * std::fabs(*v) + 1e-300);
    CV_FUZZ_CHECK(client::formatCacheNumber(*back) == written);
}

void checkTimeText(std::string_view text) {
    const auto t = client::parseCacheTime(text);
    if (!t)
        return;
    const std::string written = client::formatCacheTime(*t);
    const auto back = client::parseCacheTime(written);
    CV_FUZZ_CHECK(back.has_value() && *back == *t);
}

// The three values as the registry file holds them, written in one go (the
// registry's own writes rewrite the file once for each value).
void store(const std::string& temper, const std::string& time, const std::string& correction) {
    std::vector<platform::Record> records;
    for (const auto& [name, text] : {std::pair{"Temper", &temper}, {"Time", &time}, {"TCorrect", &correction}})
        records.push_back({"V", "HKCU", kKey, name, "1", std::to_string(utf8Length(*text)), *text});
    if (!platform::writeFileAtomically(platform::registryStorePath(),
                                       platform::formatRecordFile("Calorvane registry 1", records)))
        fuzz::fail("cannot write the registry cache");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpProcess("cache");
    g_loop = new platform::VirtualEventLoop();
    net::modSocketCore::setEventLoop(g_loop);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::string temper(fuzz::takeUntil(in, '\0'));
    const std::string time(fuzz::takeUntil(in, '\0'));
    const std::string correction(in);

    checkNumberText(temper);
    checkNumberText(correction);
    checkTimeText(time);

    store(temper, time, correction);
    const client::ctlTemper c(*g_loop);
    // An empty stored text counts as absent (its size is zero).
    const auto number = [](const std::string& s, double def) {
        return s.empty() ? def : client::parseCacheNumber(s).value_or(def);
    };
    // A cached temperature outside the range of readings counts as absent.
    const double stored = number(temper, 0.0);
    const bool inRange = stored >= protocol::kLowestReading && stored <= protocol::kHighestReading;
    const double raw = inRange ? stored : 0.0;
    const double cor = number(correction, 0.0);
    const auto parsedTime = time.empty() ? std::nullopt : client::parseCacheTime(time);
    const DateTime stamp = parsedTime.value_or(*client::parseCacheTime(client::kDefaultCacheTime));
    CV_FUZZ_CHECK(c.TemperCor() == cor);
    CV_FUZZ_CHECK(c.valTemper() == raw + cor);
    // A reading needs both its temperature and its time.
    CV_FUZZ_CHECK(c.hasReading() ==
                  (!temper.empty() && client::parseCacheNumber(temper).has_value() && inRange && parsedTime.has_value()));
    CV_FUZZ_CHECK(c.valTemperPrev() == c.valTemper());
    CV_FUZZ_CHECK(c.valTime() == stamp);
    return 0;
}
