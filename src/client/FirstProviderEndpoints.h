// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace cv::client {

class ctlTemper;

// Where the first provider's endpoints come from, in this order: the
// environment's CALORVANE_ENDPOINTS, the setting "Endpoints", the list built
// into the program. A source whose text is not a sound list is passed over.
enum class EndpointsSource { Environment, Setting, BuiltIn };
struct EndpointsChoice {
    EndpointsSource source = EndpointsSource::BuiltIn;
    std::string endpoints;             // the sound list, "" for the built-in one
    std::vector<std::string> problems; // a line for each source passed over
};
EndpointsChoice chooseFirstProviderEndpoints(const std::string& override);

// Points the first provider ("Интернет") at the endpoints the user chose, as
// every start of the program does before BeginStart: `override` (the
// environment's CALORVANE_ENDPOINTS) when it is a sound list, else the setting
// "Endpoints" when it is sound, else nothing changes (the built-in list). The
// list goes to the first provider whichever provider is selected, and the
// selection stays. Each source that is not sound is reported on stderr, one
// line naming it, its text, why and what is used instead.
void applyFirstProviderEndpoints(ctlTemper& client, const std::string& override);

} // namespace cv::client
