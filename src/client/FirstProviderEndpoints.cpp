// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/FirstProviderEndpoints.h"

#include "base/AppError.h"
#include "client/ctlTemper.h"
#include "settings/Endpoints.h"

#include <cstdio>

namespace cv::client {

// Picks the first provider's endpoint list and hands it to the client. The choice is made, and its
// problems gathered, without touching the client; applyFirstProviderEndpoints then prints the
// problems and sets the list, switching the client's selected provider for the moment if needed.
EndpointsChoice chooseFirstProviderEndpoints(const std::string& override) {
    EndpointsChoice c;
    std::string problem;
    c.endpoints = checkedEndpoints(kEndpointsVariable, override, &problem);
    if (!c.endpoints.empty()) {
        c.source = EndpointsSource::Environment;
        return c;
    }
    if (!problem.empty()) c.problems.push_back(problem);
    // Cleared so that a complaint about the variable is not added a second time as the setting's.
    problem.clear();
    c.endpoints = StoredEndpoints(&problem);
    if (!problem.empty()) c.problems.push_back(problem);
    c.source = c.endpoints.empty() ? EndpointsSource::BuiltIn : EndpointsSource::Setting;
    return c;
}

void applyFirstProviderEndpoints(ctlTemper& client, const std::string& override) {
    const EndpointsChoice choice = chooseFirstProviderEndpoints(override);
    const char* instead = choice.source == EndpointsSource::Setting
                              ? "the setting Endpoints is used instead"
                              : "the built-in list is used instead";
    for (const std::string& p : choice.problems)
        std::fprintf(stderr, "calorvane: %s; %s\n", p.c_str(), instead);
    // No sound list was found, so the client keeps the endpoints it already has.
    if (choice.endpoints.empty()) return;
    const int16_t selected = client.Prov();
    try {
        // setProvIP writes to whichever provider is selected, so provider 0 must be selected
        // first.
        if (selected != 0) client.setProv(0);
        client.setProvIP(choice.endpoints);
    } catch (const AppError& e) {
        std::fprintf(stderr, "calorvane: endpoints \"%s\" refused: %s\n", choice.endpoints.c_str(),
                     e.description().c_str());
    }
    // Runs after a refusal too, since the handler does not rethrow; setProv also rebuilds the
    // client's name and endpoint text from the restored provider.
    if (selected != 0) client.setProv(selected);
}

} // namespace cv::client
