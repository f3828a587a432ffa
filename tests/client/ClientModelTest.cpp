// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClientFixture.h"

#include "base/AppError.h"
#include "base/Version.h"
#include "client/CacheText.h"
#include "protocol/TemperProtocol.h"
#include "settings/mReg.h"

namespace cv::client {

// The wire protocol is spoken here throughout.
using namespace cv::protocol;
namespace {

// Checks the state a client shows its host: defaults, property rules, the registry cache and the
// stored property set. Most tests make a client, change properties or let a peer answer a request,
// then compare the getters with what was cached or written. The recurring rule is that the raw
// temperature is stored while the getters and the event add the correction. Making another client
// destroys the one before, but the registry store lives as long as the fixture, which is how
// restarts are played.
const char* kKey = "Software\\CtlTemper";

std::string cacheValue(const std::string& name) {
    // The marker survives when no value is found, which tells a missing value from an empty one.
    std::string out = "<absent>";
    RegGetString(RegRoot::CurrentUser, kKey, name, out);
    return out;
}

// Turns a thrown AppError into its number, with 0 for no error. Other exceptions pass through and
// fail the test.
int errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const AppError& e) {
        return e.number();
    }
    return 0;
}

using ClientModel = ClientTest;

TEST_F(ClientModel, AFreshClientStartsFromTheDefaultsAndTheDefaultReading) {
    auto& c = makeNewClient();
    EXPECT_EQ(c.ProvCount(), 2);
    EXPECT_EQ(c.Prov(), 0);
    EXPECT_EQ(c.ProvName(), "Интернет");
    EXPECT_EQ(c.ProvIP(), kInternetEndpoints);
    EXPECT_EQ(c.provider(0).Count, 4);
    EXPECT_EQ(c.provider(1).Name, "Локальный");
    EXPECT_EQ(c.provider(1).IPs,
              (std::vector<std::string>{"192.168.0.5", "192.168.0.1", "127.0.0.1", "192.168.1.1"}));
    EXPECT_TRUE(c.CheckVer());
    EXPECT_EQ(c.OprosTime(), 60);
    EXPECT_EQ(c.strZapros(), "Wexo");
    EXPECT_EQ(c.ProgId(), "");
    EXPECT_TRUE(c.DifTimeEvent());
    EXPECT_EQ(c.DifTimePeriod(), 15);
    EXPECT_EQ(c.DifTimeDlit(), 1000);
    EXPECT_FALSE(c.Save2Reg()); // only the stored-set path turns it on
    EXPECT_FALSE(c.IsMsWs());
    EXPECT_EQ(c.valTemper(), 0);
    EXPECT_EQ(c.TemperCor(), 0);
    EXPECT_EQ(c.valTemperPrev(), c.valTemper());
    EXPECT_EQ(c.valTime(), DateTime::fromCivil(2012, 10, 24, 18, 33, 0));

    // This destroys the client that c refers to, so c must not be used from here on.
    auto& s = makeClient();
    EXPECT_TRUE(s.Save2Reg());
    EXPECT_EQ(s.OprosTime(), 60);
    EXPECT_EQ(s.valTime(), DateTime::fromCivil(2012, 10, 24, 18, 33, 0));
}

TEST_F(ClientModel, TheCorrectionIsCachedAtOnceAndAddedToBothReadings) {
    auto& c = makeNewClient();
    // The setters take raw values and the getters add the correction: 3 + 1.5 gives 4.5, and -2 +
    // 1.5 gives -0.5.
    c.setValTemper(3);
    c.setValTemperPrev(-2);
    c.setTemperCor(1.5);
    EXPECT_EQ(cacheValue("TCorrect"), "1,5");
    EXPECT_DOUBLE_EQ(c.valTemper(), 4.5);
    EXPECT_DOUBLE_EQ(c.valTemperPrev(), -0.5);
    // A new correction replaces the old one and works on the raw value: 3 - 1 is 2, not 4.5 - 1.
    c.setTemperCor(-1);
    EXPECT_DOUBLE_EQ(c.valTemper(), 2);
    EXPECT_EQ(cacheValue("TCorrect"), "-1");
}

TEST_F(ClientModel, ChoosingAProviderAppliesItsNameAndListAndKeepsEachCurrentEndpoint) {
    auto& c = makeClient();
    std::vector<std::string> changed;
    c.PropertyChanged = [&](const std::string& n) { changed.push_back(n); };
    c.setProv(1);
    EXPECT_EQ(c.ProvName(), "Локальный");
    EXPECT_EQ(c.ProvIP(), "192.168.0.5,192.168.0.1,127.0.0.1,192.168.1.1");
    c.setProv(0);
    EXPECT_EQ(c.ProvName(), "Интернет");
    EXPECT_EQ(c.ProvIP(), kInternetEndpoints);
    EXPECT_EQ(changed, (std::vector<std::string>{"Prov", "Prov"}));

    struct Bad {
        int32_t value;
        int error;
    };
    // 2, -1 and 32767 fit in 16 bits but name no provider, which is error 9. 32768 and -32769 do
    // not fit at all, and that gives error 6.
    for (const Bad& b : {Bad{2, 9}, Bad{-1, 9}, Bad{32767, 9}, Bad{32768, 6}, Bad{-32769, 6}}) {
        EXPECT_EQ(errorOf([&] { c.setProv(b.value); }), b.error) << b.value;
        EXPECT_EQ(c.Prov(), 0);
        EXPECT_EQ(c.ProvName(), "Интернет");
        EXPECT_EQ(c.ProvIP(), kInternetEndpoints);
    }
    // Still the two changes from above: a refused assignment announces nothing.
    EXPECT_EQ(changed.size(), 2u);
}

TEST_F(ClientModel, ReadOnlyPropertiesRefuseWritesAndKeepTheirValues) {
    auto& c = makeClient();
    EXPECT_EQ(errorOf([&] { c.setProvName("x"); }), 382);
    EXPECT_EQ(errorOf([&] { c.setProvCount(3); }), 382);
    EXPECT_EQ(errorOf([&] { c.setDifTimeStr("x"); }), 382);
    EXPECT_EQ(c.ProvName(), "Интернет");
    EXPECT_EQ(c.ProvCount(), 2);
}

TEST_F(ClientModel, AnEndpointListSplitsAtCommasAndAnEmptyOneKeepsTheOldEndpoints) {
    auto& c = makeClient();
    useEndpoints({"127.0.20.1", "127.0.20.2", "127.0.20.3", "127.0.20.4"});
    c.setOprosTime(20);
    c.BeginStart();
    // Each silent endpoint costs a reply timeout of 2000 ms, so three of them move Cur from 0 to
    // 3.
    loop_.advance(6000); // silent: the fourth endpoint is current now
    ASSERT_EQ(c.provider(0).Cur, 3);
    c.setProvIP("127.0.20.2");
    EXPECT_EQ(c.provider(0).Count, 1);
    // Cur has to restart, because index 3 would lie outside a list of one.
    EXPECT_EQ(c.provider(0).Cur, 0);
    EXPECT_EQ(c.ProvIP(), "127.0.20.2");

    c.setProvIP("a,,b ");
    EXPECT_EQ(c.provider(0).IPs, (std::vector<std::string>{"a", "", "b "})); // not trimmed

    c.setProvIP("127.0.20.3");
    // The error comes after part of the work: the text and Count are already empty, while IPs
    // still holds the earlier entry.
    EXPECT_EQ(errorOf([&] { c.setProvIP(""); }), 9);
    EXPECT_EQ(c.ProvIP(), "");
    EXPECT_EQ(c.provider(0).Count, 0);
    EXPECT_EQ(c.provider(0).IPs, (std::vector<std::string>{"127.0.20.3"}));
    // Requests keep going to the earlier list.
    quiet();
    c.BeginStop();
    c.BeginStart();
    EXPECT_TRUE(requestAt(2));
}

TEST_F(ClientModel, TheProgramIdentifierKeepsOnlyItsLastCharacter) {
    auto& c = makeClient();
    c.setProgId("abc");
    EXPECT_EQ(c.ProgId(), "c");
    // The last character counts, not the last byte: this letter takes two bytes in UTF-8.
    c.setProgId("xyя");
    EXPECT_EQ(c.ProgId(), "я");
    // The last character here is "=", which is refused without an error, so the earlier identifier
    // stays. An empty string, in contrast, clears it.
    c.setProgId("a=");
    EXPECT_EQ(c.ProgId(), "я");
    c.setProgId("");
    EXPECT_EQ(c.ProgId(), "");
    c.setProgId("\x03");
    EXPECT_EQ(c.ProgId(), "\x03");
}

TEST_F(ClientModel, TheRequestTagRebuildsTheRequestAndAnEmptyTagIsWexo) {
    auto& c = makeClient();
    c.setStrZapros("abc");
    EXPECT_EQ(c.zaprosBytes(), "txabc&");
    c.setStrZapros("");
    EXPECT_EQ(c.strZapros(), "Wexo");
    EXPECT_EQ(c.zaprosBytes(), buildTemperRequest("Wexo"));
    std::string tooHeavy;
    for (int i = 0; i < 129; ++i)
        tooHeavy += "я";
    // The tag is stored before the request is built, so a failed build leaves the new tag beside
    // the old request bytes.
    EXPECT_EQ(errorOf([&] { c.setStrZapros(tooHeavy); }), 6);
    EXPECT_EQ(c.strZapros(), tooHeavy); // stored, but the request stays
    EXPECT_EQ(c.zaprosBytes(), buildTemperRequest("Wexo"));
}

TEST_F(ClientModel, AReadingSurvivesARestartThroughTheRegistryCache) {
    auto& c = makeClient();
    useEndpoints({"127.0.21.1"});
    c.BeginStart();
    auto req = requestAt(0);
    ASSERT_TRUE(req);
    answer(0, *req, "05.01.2013 7:05:09 -12.5");
    ASSERT_EQ(readings_.size(), 1u);
    // The reply carries a decimal point, while the cache is written with a comma.
    EXPECT_EQ(cacheValue("Temper"), "-12,5");
    EXPECT_EQ(cacheValue("Time"), "05.01.2013 7:05:09");

    // With the first client gone, the second can know the reading only from the cache.
    client_.reset();
    auto& again = makeClient();
    EXPECT_DOUBLE_EQ(again.valTemper(), -12.5);
    // Both temperatures come back as the one cached value; the earlier reading is not kept apart.
    EXPECT_DOUBLE_EQ(again.valTemperPrev(), -12.5);
    EXPECT_EQ(again.valTime(), DateTime::fromCivil(2013, 1, 5, 7, 5, 9));
}

TEST_F(ClientModel, ANewClientWithoutAStoredSetDoesNotCacheReadings) {
    auto& c = makeNewClient();
    useEndpoints({"127.0.22.1"});
    c.BeginStart();
    auto req = requestAt(0);
    ASSERT_TRUE(req);
    answer(0, *req, "05.01.2013 7:05:09 4.5");
    ASSERT_EQ(readings_.size(), 1u);
    // The event did arrive; only the caching is off, since Save2Reg is false on this path.
    EXPECT_EQ(cacheValue("Temper"), "<absent>");
}

TEST_F(ClientModel, DamagedCacheValuesFallBackToTheirDefaults) {
    // Each value falls back on its own: two are damaged here, yet the good correction "0,5" still
    // loads.
    RegSetString(RegRoot::CurrentUser, kKey, "Temper", "warm");
    RegSetString(RegRoot::CurrentUser, kKey, "Time", "yesterday 18:33");
    RegSetString(RegRoot::CurrentUser, kKey, "TCorrect", "0,5");
    auto& c = makeClient();
    EXPECT_DOUBLE_EQ(c.TemperCor(), 0.5);
    EXPECT_DOUBLE_EQ(c.valTemper(), 0.5); // raw 0 plus the correction
    EXPECT_EQ(c.valTime(), DateTime::fromCivil(2012, 10, 24, 18, 33, 0));

    RegSetString(RegRoot::CurrentUser, kKey, "Temper", "4,5");
    // A date alone is valid and means midnight, so this one must not fall back.
    RegSetString(RegRoot::CurrentUser, kKey, "Time", "24.10.2013");
    RegSetString(RegRoot::CurrentUser, kKey, "TCorrect", "1e999");
    auto& d = makeClient();
    EXPECT_DOUBLE_EQ(d.TemperCor(), 0);
    EXPECT_DOUBLE_EQ(d.valTemper(), 4.5);
    EXPECT_EQ(d.valTime(), DateTime::fromCivil(2013, 10, 24));
}

TEST_F(ClientModel, AStoredSetIsReadDirectlyAndAnOutOfRangeProviderFailsTheCreation) {
    PropertyBag bag;
    // The names are in lower case and the interval is a string: reading ignores case and converts
    // the type. Each value differs from the default beside it, since a value equal to its default
    // is not kept in the bag.
    bag.writeProperty("prov", Variant(int16_t{1}), Variant(int16_t{0}));
    bag.writeProperty("oprostime", Variant("30"), Variant(int32_t{60}));
    bag.writeProperty("checkver", Variant(false), Variant(true));
    bag.writeProperty("strzapros", Variant("abc"), Variant("Wexo"));
    bag.writeProperty("statin", Variant(int32_t{7}), Variant(int32_t{0}));
    auto& c = makeClient(bag);
    EXPECT_EQ(c.Prov(), 1);
    EXPECT_EQ(c.ProvName(), "Локальный");
    EXPECT_EQ(c.ProvIP(), kInternetEndpoints); // not applied at creation
    EXPECT_EQ(c.OprosTime(), 30);
    EXPECT_FALSE(c.CheckVer());
    EXPECT_EQ(c.strZapros(), "abc");
    EXPECT_EQ(c.zaprosBytes(), ""); // built by BeginStart
    EXPECT_EQ(c.StatIn(), 7);

    PropertyBag bad;
    bad.writeProperty("Prov", Variant(int16_t{2}), Variant(int16_t{0}));
    // The error leaves the constructor, so the fixture holds no client afterwards and c is no
    // longer valid.
    EXPECT_EQ(errorOf([&] { makeClient(bad); }), 9);
}

TEST_F(ClientModel, TheWrittenSetHoldsOnlyValuesThatDifferFromTheirDefaults) {
    auto& c = makeClient();
    PropertyBag bag;
    c.WriteProperties(bag);
    EXPECT_EQ(bag.size(), 0u);

    c.setProv(1);
    c.setOprosTime(20);
    c.setTemperCor(-0.5);
    // With the correction of -0.5 the getter would give 2.75, but the set must hold 3.25;
    // otherwise the correction would be applied again on reading back.
    c.setValTemper(3.25);
    c.setProgId("\x03");
    c.WriteProperties(bag);
    EXPECT_EQ(bag.readProperty("Prov", Variant()), Variant(int16_t{1}));
    EXPECT_FALSE(bag.contains("ProvName")); // the name of provider 1 is its default
    EXPECT_FALSE(bag.contains("ProvIP"));   // written with itself as default
    EXPECT_EQ(bag.readProperty("OprosTime", Variant()), Variant(int32_t{20}));
    EXPECT_EQ(bag.readProperty("TemperCor", Variant()), Variant(-0.5));
    EXPECT_EQ(bag.readProperty("valTemper", Variant()), Variant(3.25)); // raw
    EXPECT_EQ(bag.readProperty("ProgId", Variant()), Variant("\x03"));
    // The five are Prov, OprosTime, TemperCor, valTemper and ProgId.
    EXPECT_EQ(bag.size(), 5u);

    // Read back, the set gives the same configuration.
    auto& again = makeClient(bag);
    EXPECT_EQ(again.Prov(), 1);
    EXPECT_EQ(again.OprosTime(), 20);
    EXPECT_EQ(again.ProgId(), "\x03");
}

TEST_F(ClientModel, ATemperatureThatDoesNotConvertLeavesTheWholeReadingAsItWas) {
    auto& c = makeClient();
    useEndpoints({"127.0.23.1"});
    c.setOprosTime(20);
    c.BeginStart();
    auto req = requestAt(0);
    ASSERT_TRUE(req);
    answer(0, *req, "24.10.2012 18:33 4.5");
    ASSERT_EQ(readings_.size(), 1u);
    // The interval is in seconds and the loop counts milliseconds, so 20000 brings exactly the
    // next poll.
    loop_.advance(20000);
    req = requestAt(0);
    ASSERT_TRUE(req);
    answer(0, *req, "24.10.2012 18:40 7");
    ASSERT_EQ(readings_.size(), 2u);

    // The stale sign watches valTime: a stamp without its temperature must not move it.
    loop_.advance(20000);
    req = requestAt(0);
    ASSERT_TRUE(req);
    // The stamp is good but the temperature overflows, so neither may be taken.
    answer(0, *req, "25.10.2012 09:00 1e999");
    EXPECT_EQ(readings_.size(), 2u);
    EXPECT_EQ(c.valTime(), DateTime::fromCivil(2012, 10, 24, 18, 40, 0));
    EXPECT_DOUBLE_EQ(c.valTemper(), 7);
    // Still 4.5: had the values been shifted before the temperature was converted, this would now
    // be 7.
    EXPECT_DOUBLE_EQ(c.valTemperPrev(), 4.5);
    EXPECT_EQ(cacheValue("Time"), "24.10.2012 18:40:00");

    // A date that does not convert keeps the previous reading too.
    loop_.advance(20000);
    req = requestAt(0);
    ASSERT_TRUE(req);
    answer(0, *req, "32.10.2012 09:00 3");
    EXPECT_DOUBLE_EQ(c.valTemperPrev(), 4.5);
    EXPECT_DOUBLE_EQ(c.valTemper(), 7);
}

TEST_F(ClientModel, TheEventCarriesTheCorrectedReadingWhileTheRawOneIsKept) {
    auto& c = makeClient();
    useEndpoints({"127.0.24.1"});
    c.setTemperCor(-1);
    c.BeginStart();
    auto req = requestAt(0);
    ASSERT_TRUE(req);
    answer(0, *req, "24.10.2012 18:33:20 4.5");
    ASSERT_EQ(readings_.size(), 1u);
    EXPECT_DOUBLE_EQ(readings_[0].first, 3.5);
    EXPECT_EQ(readings_[0].second, DateTime::fromCivil(2012, 10, 24, 18, 33, 20));
    // The cache keeps 4.5, not 3.5. A corrected value would be corrected again after a restart and
    // show 2.5.
    EXPECT_EQ(cacheValue("Temper"), "4,5");
    EXPECT_DOUBLE_EQ(c.valTemper(), 3.5);
    EXPECT_DOUBLE_EQ(c.valTemper() - c.TemperCor(), 4.5);
}

} // namespace
} // namespace cv::client
