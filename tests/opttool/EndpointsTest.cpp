// SPDX-License-Identifier: GPL-3.0-or-later
// The endpoints of the first provider: what counts as an address, a name and a
// port, the limit of four, that bad input stores nothing, and what the
// "Сервер" page says about the addresses in use.
#include "client/FirstProviderEndpoints.h"
#include "opttool/ServerPageTexts.h"
#include "settings/AppSettings.h"
#include "settings/Endpoints.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace cv;

TEST(Endpoints, ListsAreReadAsTypedAndCheckedItemByItemWithTheirPorts) {
    using F = EndpointFault;
    // An accepted text has a joined form, which is empty when the text holds no items. A null
    // joined marks a refusal, and faultItem is compared only for those rows.
    struct Case {
        const char* text;
        const char* joined; // nullptr: refused
        F fault;
        const char* faultItem;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1", F::None, ""},
        {" sensor.home ,10.0.0.7;  localhost\tpi-4", "sensor.home,10.0.0.7,localhost,pi-4", F::None, ""},
        {"", "", F::None, ""},
        {" , ;", "", F::None, ""}, // empty items are no items
        {"a,,b", "a,b", F::None, ""},
        {"sensor.home.", "sensor.home.", F::None, ""}, // the absolute form
        {"127.0.0.1:1,pi:65535,h:25002", "127.0.0.1:1,pi:65535,h:25002", F::None, ""},
        {"127.0.0.1:0", nullptr, F::BadPort, "127.0.0.1:0"},
        {"127.0.0.1:65536", nullptr, F::BadPort, "127.0.0.1:65536"},
        {"pi:", nullptr, F::BadPort, "pi:"},
        {"pi:+80", nullptr, F::BadPort, "pi:+80"},
        {"pi:8o", nullptr, F::BadPort, "pi:8o"},
        {"pi:123456", nullptr, F::BadPort, "pi:123456"},
        {":25002", nullptr, F::NotAddressOrName, ":25002"},
        {"a:b:c", nullptr, F::IPv6, "a:b:c"},
        {"[::1]", nullptr, F::IPv6, "[::1]"},
        {"[::1]:25002", nullptr, F::IPv6, "[::1]:25002"},
        {"ok.host,bad_name!", nullptr, F::NotAddressOrName, "bad_name!"},
        {"256.1.1.1", nullptr, F::NotAddressOrName, "256.1.1.1"},
        {"1.2.3", nullptr, F::NotAddressOrName, "1.2.3"}, // a mistyped address is no host name either
        {"1.2.3.4.", nullptr, F::NotAddressOrName, "1.2.3.4."},
        {"1.2.3.4.5", nullptr, F::NotAddressOrName, "1.2.3.4.5"},
        {"-bad.example", nullptr, F::NotAddressOrName, "-bad.example"},
        {"под.домом", nullptr, F::NotAddressOrName, "под.домом"},
        {"a..b", nullptr, F::NotAddressOrName, "a..b"},
        {"host..", nullptr, F::NotAddressOrName, "host.."},
        {"a,b,c,d,e", nullptr, F::TooMany, ""}, // five
    };
    // An accepted list has one endpoint for each item. A refused one has none at all, even where
    // sound items came first, as in "ok.host,bad_name!", so half a list can't be used by mistake.
    for (const Case& c : cases) {
        const EndpointList list = parseEndpoints(c.text);
        EXPECT_EQ(list.fault, c.fault) << c.text << ": " << list.reason();
        if (c.joined) {
            EXPECT_EQ(list.joined(), c.joined) << c.text;
            EXPECT_EQ(list.endpoints.size(), list.items.size()) << c.text;
        } else {
            EXPECT_EQ(list.faultItem, c.faultItem) << c.text;
            EXPECT_TRUE(list.endpoints.empty()) << c.text;
        }
    }
    // The default port appears only in the parsed endpoint; the joined text keeps the item as it
    // was typed, without a port.
    const EndpointList ports = parseEndpoints("10.0.0.1,pi:25602");
    ASSERT_EQ(ports.endpoints.size(), 2u);
    EXPECT_EQ(ports.endpoints[0].host, "10.0.0.1");
    EXPECT_EQ(ports.endpoints[0].port, 25002) << "the protocol's port without one";
    EXPECT_EQ(ports.endpoints[1].host, "pi");
    EXPECT_EQ(ports.endpoints[1].port, 25602);
}

TEST(Endpoints, ARefusedTextIsNamedWithTheReasonOnStderrAndInTheTool) {
    std::string problem;
    // The return value is the tidied list, or an empty text when it is refused; the reason goes
    // out through the pointer.
    EXPECT_EQ(checkedEndpoints("CALORVANE_ENDPOINTS", "127.0.0.1:25602, pi", &problem), "127.0.0.1:25602,pi");
    EXPECT_EQ(problem, "");
    EXPECT_EQ(checkedEndpoints("CALORVANE_ENDPOINTS", "bad_name!\x1b[2J", &problem), "");
    EXPECT_EQ(problem, "CALORVANE_ENDPOINTS \"bad_name!\\x1b[2J\" is not used: \"bad_name!\\x1b[2J\" is neither a "
                       "dotted IPv4 address nor a host name")
        << "a control character from outside is shown escaped";
    // The parser itself finds no fault in a lone comma, since empty items are skipped. Here a
    // given text that leaves no endpoint is refused all the same.
    EXPECT_EQ(checkedEndpoints("CALORVANE_ENDPOINTS", ",", &problem), "");
    EXPECT_EQ(problem, "CALORVANE_ENDPOINTS \",\" is not used: it names no endpoint");

    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"1.2.3.4.5", "«1.2.3.4.5» — не адрес IPv4 и не имя узла"},
        {"a,b,c,d,e", "Адресов не больше четырёх, а указано 5"},
        {"pi:0", "«pi:0»: порт после «:» — число от 1 до 65535"},
        {"[::1]", "«[::1]» — адрес IPv6 или лишнее «:»; понимаются адреса IPv4 и имена узлов"},
        {"pi:80", ""},
    };
    // The page words the same faults in Russian. An empty message means the list is sound, so the
    // last row guards against a complaint about a good one.
    for (const Case& c : cases)
        EXPECT_EQ(opttool::endpointsProblem(parseEndpoints(c.text)).toStdString(), c.message) << c.text;
}

TEST(Endpoints, BadInputStoresNothingAndAnEmptyListRemovesTheSetting) {
    test::ScopedConfigHome home;
    // What is stored is the joined form, so the space after the comma is gone when it is read
    // back.
    ASSERT_TRUE(SaveEndpoints(parseEndpoints("127.0.0.5:25602, localhost")));
    EXPECT_EQ(GetOpt(kEndpointsKey, ""), "127.0.0.5:25602,localhost");
    EXPECT_EQ(StoredEndpoints(), "127.0.0.5:25602,localhost");

    // The first address is sound, yet the whole list is refused because of the second. Saving is
    // all or nothing.
    EXPECT_FALSE(SaveEndpoints(parseEndpoints("127.0.0.5,999.1.1.1")));
    EXPECT_FALSE(SaveEndpoints(parseEndpoints("a,b,c,d,e")));
    EXPECT_FALSE(SaveEndpoints(parseEndpoints("pi:65536")));
    EXPECT_EQ(GetOpt(kEndpointsKey, ""), "127.0.0.5:25602,localhost") << "the stored list stays";

    EXPECT_TRUE(SaveEndpoints(parseEndpoints("")));
    // Getting the default back shows that the key was removed. With an empty default, a key stored
    // empty would look the same.
    EXPECT_EQ(GetOpt(kEndpointsKey, "absent"), "absent");
    EXPECT_EQ(StoredEndpoints(), "");
}

// Each source in line is used only when sound; one passed over is said.
TEST(Endpoints, TheEnvironmentThenTheSettingThenTheBuiltInListAndThePageSaysWhich) {
    test::ScopedConfigHome home;
    using S = client::EndpointsSource;
    struct Case {
        const char* environment;
        const char* stored;
        S source;
        const char* endpoints;
        size_t problems;
        const char* page; // a part of what the page says
    } cases[] = {
        {"127.0.0.1:25602", "10.1.1.1", S::Environment, "127.0.0.1:25602", 0,
         "Термометр спрашивает: 127.0.0.1:25602 (из переменной окружения CALORVANE_ENDPOINTS; она важнее "
         "сохранённых адресов)."},
        {"bad_name!", "10.1.1.1, pi:8080", S::Setting, "10.1.1.1,pi:8080", 1,
         "Переменная окружения CALORVANE_ENDPOINTS («bad_name!») не используется: «bad_name!» — не адрес IPv4 и "
         "не имя узла. Термометр спрашивает: 10.1.1.1, pi:8080 (сохранённые адреса)."},
        {"", "evil;rm -rf", S::BuiltIn, "", 1,
         "Сохранённые адреса («evil;rm -rf») не используются: «-rf» — не адрес IPv4 и не имя узла. Термометр "
         "спрашивает: "},
        {"127.0.0.1:0", "", S::BuiltIn, "", 1, "(встроенный список)."},
    };
    for (const Case& c : cases) {
        // SaveOpt writes the text unchecked, unlike SaveEndpoints, which is how an unsound list
        // gets into the settings here.
        if (*c.stored)
            ASSERT_TRUE(SaveOpt(kEndpointsKey, c.stored));
        else
            DelOpt(kEndpointsKey);
        const client::EndpointsChoice choice = client::chooseFirstProviderEndpoints(c.environment);
        EXPECT_EQ(choice.source, c.source) << c.environment;
        EXPECT_EQ(choice.endpoints, c.endpoints) << c.environment;
        EXPECT_EQ(choice.problems.size(), c.problems) << c.environment;
        const std::string page = opttool::endpointsInUse(c.environment).toStdString();
        // Only a part is compared, since for the built-in list the page goes on to name addresses
        // that the table does not hold.
        EXPECT_NE(page.find(c.page), std::string::npos) << page;
        EXPECT_EQ(page.find("Локальный"), std::string::npos) << page;
    }
    // With this provider chosen the page says so; the loop above checked that the name stays out
    // of the text otherwise.
    ASSERT_TRUE(SaveOpt("Prov", "1"));
    EXPECT_NE(opttool::endpointsInUse("").toStdString().find("выбран провайдер «Локальный»"), std::string::npos);
}
