// SPDX-License-Identifier: GPL-3.0-or-later
#include "opttool/ServerPageTexts.h"

#include "base/Version.h"
#include "settings/AppSettings.h"

#include <QCoreApplication>

namespace cv::opttool {

namespace {

// The page's texts, in the translators' files under "ServerPage".
struct ServerPage {
    Q_DECLARE_TR_FUNCTIONS(ServerPage)
};

QString fromText(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

// The item the parser stopped at is quoted in the message, except for TooMany, which gives the
// count, and NoEndpoint, which has nothing to quote.
QString endpointsProblem(const EndpointList& list) {
    const QString item = fromText(list.faultItem);
    switch (list.fault) {
    case EndpointFault::None:
        return {};
    case EndpointFault::NotAddressOrName:
        return ServerPage::tr("«%1» — не адрес IPv4 и не имя узла").arg(item);
    case EndpointFault::IPv6:
        return ServerPage::tr("«%1» — адрес IPv6 или лишнее «:»; понимаются адреса IPv4 и имена узлов").arg(item);
    case EndpointFault::BadPort:
        return ServerPage::tr("«%1»: порт после «:» — число от 1 до 65535").arg(item);
    case EndpointFault::TooMany:
        return ServerPage::tr("Адресов не больше четырёх, а указано %1").arg(list.count);
    case EndpointFault::NoEndpoint:
        return ServerPage::tr("Адресов нет");
    }
    return {};
}

QString endpointsForDisplay(const std::string& joined) {
    return fromText(joined).split(QLatin1Char(',')).join(QStringLiteral(", "));
}

QString endpointsInUse(const std::string& environment) {
    // Collects notes about passed-over sources first, so they stand before the sentence naming the
    // addresses in use. An empty `used` means no source has been accepted yet, and each later
    // source is tried just in that case.
    QString out;
    // The list comes by value because its fault may be rewritten: a text that parses without a
    // fault but holds no endpoint would otherwise give an empty reason.
    auto passedOver = [&](const QString& what, const std::string& text, EndpointList list) {
        if (list.ok() && list.items.empty()) list.fault = EndpointFault::NoEndpoint;
        // Both values go into one arg() call, which replaces the markers in a single pass. With
        // chained calls, a "%2" inside the user's own text would be taken for a marker.
        out += what.arg(fromText(text), endpointsProblem(list)) + QLatin1Char(' ');
    };
    std::string used;
    QString source;
    if (!environment.empty()) {
        const EndpointList env = parseEndpoints(environment);
        if (env.ok() && !env.items.empty()) {
            used = env.joined();
            source = ServerPage::tr("из переменной окружения CALORVANE_ENDPOINTS; она важнее сохранённых адресов");
        } else {
            passedOver(ServerPage::tr("Переменная окружения CALORVANE_ENDPOINTS («%1») не используется: %2."), environment,
                       env);
        }
    }
    if (used.empty()) {
        const std::string stored = GetOpt(kEndpointsKey, "");
        // An empty setting is the normal case of nothing stored, so it leads to the built-in list
        // without a note.
        const EndpointList list = parseEndpoints(stored);
        if (!stored.empty() && list.ok() && !list.items.empty()) {
            used = list.joined();
            source = ServerPage::tr("сохранённые адреса");
        } else if (!stored.empty()) {
            passedOver(ServerPage::tr("Сохранённые адреса («%1») не используются: %2."), stored, list);
        }
    }
    if (used.empty()) {
        used = kInternetEndpoints;
        source = ServerPage::tr("встроенный список");
    }
    out += ServerPage::tr("Термометр спрашивает: %1 (%2).").arg(endpointsForDisplay(used), source);
    // A provider that was not stored reads as 0 and adds no remark.
    if (GetOptInt(opt::Prov, 0) == 1)
        out += QLatin1Char(' ') + ServerPage::tr("Сейчас выбран провайдер «Локальный»: эти адреса действуют, когда выбран «Интернет».");
    return out;
}

} // namespace cv::opttool
