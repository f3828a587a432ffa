// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/FirstProviderEndpoints.h"

#include "base/AppError.h"
#include "client/ctlTemper.h"
#include "settings/Endpoints.h"

#include <cstdio>

namespace cv::client {

void applyFirstProviderEndpoints(ctlTemper& client, const std::string& override) {
    std::string endpoints = override;
    if (endpoints.empty()) {
        std::string problem;
        endpoints = StoredEndpoints(&problem);
        if (!problem.empty())
            std::fprintf(stderr, "calorvane: the setting %s is not used: %s\n", kEndpointsKey, problem.c_str());
    }
    if (endpoints.empty()) return;
    const int16_t selected = client.Prov();
    try {
        if (selected != 0) client.setProv(0);
        client.setProvIP(endpoints);
    } catch (const AppError& e) {
        std::fprintf(stderr, "calorvane: endpoints \"%s\" refused: %s\n", endpoints.c_str(),
                     e.description().c_str());
    }
    if (selected != 0) client.setProv(selected);
}

} // namespace cv::client
