// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace cv::client {

class ctlTemper;

// Points the first provider ("Интернет") at the endpoints the user chose, as
// every start of the program does before BeginStart: `override` (the
// environment's CALORVANE_ENDPOINTS) when it is not empty, else the setting
// "Endpoints" when it is sound, else nothing changes (the built-in list). The
// list goes to the first provider whichever provider is selected, and the
// selection stays. A setting that is not sound, and a list the client
// refuses, are reported on stderr and not used.
void applyFirstProviderEndpoints(ctlTemper& client, const std::string& override);

} // namespace cv::client
