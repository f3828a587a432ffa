// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dialogs/DialogHost.h"

#include <functional>
#include <string>
#include <vector>

namespace cv::test {

// A main window and temperature client stand-in that records what the dialogs
// ask of it.
class FakeHost : public dialogs::DialogHost {
public:
    std::vector<std::string> names{"Интернет", "Локальная сеть"};
    int32_t prov = 1;
    double cor = 0;
    double temper = -3.46;
    DateTime time = DateTime::fromCivil(2024, 1, 15, 8, 30, 0);
    QRect stamp{100, 100, 200, 100};

    std::vector<int32_t> provSets;
    std::vector<double> corSets;
    int receives = 0;
    double lastReceived = 0;
    int trayDraws = 0;
    int stampDraws = 0;
    std::function<void(bool)> onDrawTemper; // a real renderer, where a test wants one

    int32_t ProvCount() const override { return static_cast<int32_t>(names.size()); }
    int32_t Prov() const override { return prov; }
    void setProv(int32_t p) override {
        prov = p;
        provSets.push_back(p);
    }
    std::string ProvName() const override { return names.at(static_cast<size_t>(prov)); }
    double TemperCor() const override { return cor; }
    void setTemperCor(double c) override {
        cor = c;
        corSets.push_back(c);
    }
    double valTemper() const override { return temper + cor; }
    DateTime valTime() const override { return time; }
    void ctlTemper_TemperReceive(double t, const DateTime&) override {
        ++receives;
        lastReceived = t;
        ++trayDraws; // the reading handler redraws the tray as well
    }
    void DrawTrayDigits() override { ++trayDraws; }
    void DrawTemper(bool picChange) override {
        ++stampDraws;
        if (onDrawTemper) onDrawTemper(picChange);
    }
    QRect stampGeometry() const override { return stamp; }
};

} // namespace cv::test
