// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/Endpoints.h"

#include <QString>
#include <string>

namespace cv::opttool {

// What the "Сервер" page says about endpoint lists.

// Why a list is refused, for the user ("" for a sound list).
QString endpointsProblem(const EndpointList& list);

// The addresses the thermometer asks and where they come from: the
// environment's CALORVANE_ENDPOINTS (`environment`, which the tool inherits
// from the thermometer that started it) when it is a sound list, else the
// stored setting when it is sound, else the built-in list; a source that is
// passed over is named with the reason. Also says when the provider selected
// is not the one these addresses belong to.
QString endpointsInUse(const std::string& environment);

// The addresses `joined` ("a,b:25602") as the page lists them.
QString endpointsForDisplay(const std::string& joined);

} // namespace cv::opttool
