// SPDX-License-Identifier: GPL-3.0-or-later
// The per-user endpoints of the first provider: what counts as an address or a
// name, the limit of four, and that bad input stores nothing.
#include "settings/AppSettings.h"
#include "settings/Endpoints.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace cv;

TEST(Endpoints, ListsAreReadAsTypedAndCheckedItemByItem) {
    struct Case {
        const char* text;
        const char* joined; // nullptr: refused
    } cases[] = {
        {"127.0.0.1", "127.0.0.1"},
        {" sensor.home ,10.0.0.7;  localhost\tpi-4", "sensor.home,10.0.0.7,localhost,pi-4"},
        {"", ""},
        {"256.1.1.1", nullptr},
        {"1.2.3", nullptr},          // a mistyped address is no host name either
        {"1.2.3.4.5", nullptr},
        {"-bad.example", nullptr},
        {"под.домом", nullptr},
        {"a..b", nullptr},
        {"a,b,c,d,e", nullptr},      // five
    };
    for (const Case& c : cases) {
        const EndpointList list = parseEndpoints(c.text);
        if (c.joined) {
            EXPECT_TRUE(list.ok()) << c.text << ": " << list.error;
            EXPECT_EQ(list.joined(), c.joined) << c.text;
        } else {
            EXPECT_FALSE(list.ok()) << c.text;
        }
    }
    EXPECT_EQ(parseEndpoints("a,b,c,d,e").error, "Адресов не больше четырёх, а указано 5");
    EXPECT_EQ(parseEndpoints("10.0.0.1,300.0.0.1").error, "«300.0.0.1» — не адрес IPv4 и не имя узла");
}

TEST(Endpoints, BadInputStoresNothingAndAnEmptyListRemovesTheSetting) {
    test::ScopedConfigHome home;
    ASSERT_TRUE(SaveEndpoints(parseEndpoints("127.0.0.5, localhost")));
    EXPECT_EQ(GetOpt(kEndpointsKey, ""), "127.0.0.5,localhost");
    EXPECT_EQ(StoredEndpoints(), "127.0.0.5,localhost");

    EXPECT_FALSE(SaveEndpoints(parseEndpoints("127.0.0.5,999.1.1.1")));
    EXPECT_FALSE(SaveEndpoints(parseEndpoints("a,b,c,d,e")));
    EXPECT_EQ(GetOpt(kEndpointsKey, ""), "127.0.0.5,localhost") << "the stored list stays";

    EXPECT_TRUE(SaveEndpoints(parseEndpoints("")));
    EXPECT_EQ(GetOpt(kEndpointsKey, "absent"), "absent");
    EXPECT_EQ(StoredEndpoints(), "");
}

TEST(Endpoints, AStoredValueThatIsNotSoundIsNotUsed) {
    test::ScopedConfigHome home;
    ASSERT_TRUE(SaveOpt(kEndpointsKey, "127.0.0.1,evil;rm -rf"));
    std::string problem;
    EXPECT_EQ(StoredEndpoints(&problem), "");
    EXPECT_FALSE(problem.empty());
}
