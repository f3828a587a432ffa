// SPDX-License-Identifier: GPL-3.0-or-later
// `cmake --install` of this build tree into a fresh prefix: the layout, and an
// installed program that starts through its launcher and works.
#include "e2e/EndToEnd.h"

#include <QImage>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

namespace fs = std::filesystem;
using namespace cv::e2e;

namespace {

bool isExecutable(const fs::path& p) {
    return fs::is_regular_file(p) && access(p.c_str(), X_OK) == 0;
}

std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

TEST_F(EndToEnd, InstallLaysOutTheProgramFolderAndItsLauncherStartsTheProgram) {
    // A blank in the prefix must survive the launcher and the desktop entry.
    const fs::path prefix = fs::path(work.path()) / "inst dir";
    // cmake --install writes its list of installed files into the build tree;
    // a user's own installation list is put back afterwards.
    const fs::path manifest = fs::path(CV_BUILD_DIR) / "install_manifest.txt";
    const bool hadManifest = fs::exists(manifest);
    const std::string userManifest = hadManifest ? readText(manifest) : "";
    struct RestoreManifest {
        const fs::path& path;
        bool had;
        const std::string& text;
        ~RestoreManifest() {
            std::error_code ec;
            if (!had)
                fs::remove(path, ec);
            else
                std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        }
    } restore{manifest, hadManifest, userManifest};
    Child install;
    ASSERT_TRUE(install.start({CV_CMAKE_COMMAND, "--install", CV_BUILD_DIR, "--prefix", prefix.string()}, {},
                              work.file("install.out"), work.file("install.err")));
    ASSERT_TRUE(waitFor([&] { return !install.running(); }, 60000)) << "cmake --install did not finish";
    ASSERT_TRUE(WIFEXITED(*install.status()) && WEXITSTATUS(*install.status()) == 0)
        << install.output() << install.errors();

    const fs::path lib = prefix / "lib" / "calorvane";
    EXPECT_TRUE(isExecutable(lib / "calorvane"));
    EXPECT_TRUE(isExecutable(lib / "calorvane-server"))
        << "the reference server is installed beside the program";
    EXPECT_TRUE(isExecutable(lib / "CalorvaneOpt.dll")) << "the options tool is installed beside the program";
    EXPECT_TRUE(fs::is_regular_file(lib / "Calorvane.ini"));
    EXPECT_TRUE(fs::is_regular_file(lib / "Glyphora" / "Classic" / "panel-200.png"));
    EXPECT_TRUE(isExecutable(prefix / "bin" / "calorvane"));
    // The server is on PATH too, as a link into the program folder.
    EXPECT_TRUE(fs::is_symlink(prefix / "bin" / "calorvane-server"));
    EXPECT_TRUE(fs::equivalent(prefix / "bin" / "calorvane-server", lib / "calorvane-server"));

    // One identifier names the desktop entry, the metadata and the icons.
    const std::string id = "org.calorvane.Calorvane";
    const std::string desktop = readText(prefix / "share" / "applications" / (id + ".desktop"));
    EXPECT_EQ(desktop.rfind("[Desktop Entry]\n", 0), 0u) << desktop;
    EXPECT_NE(desktop.find("\nType=Application\n"), std::string::npos);
    EXPECT_NE(desktop.find("\nExec=\"" + (prefix / "bin" / "calorvane").string() + "\"\n"), std::string::npos)
        << desktop;
    EXPECT_NE(desktop.find("\nIcon=" + id + "\n"), std::string::npos);
    const std::string metainfo = readText(prefix / "share" / "metainfo" / (id + ".metainfo.xml"));
    EXPECT_NE(metainfo.find("<id>" + id + "</id>"), std::string::npos);
    EXPECT_NE(metainfo.find("<launchable type=\"desktop-id\">" + id + ".desktop</launchable>"), std::string::npos);
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const std::string dir = std::to_string(size) + "x" + std::to_string(size);
        const QImage icon(
            QString::fromStdString((prefix / "share" / "icons" / "hicolor" / dir / "apps" / (id + ".png")).string()));
        EXPECT_EQ(icon.size(), QSize(size, size)) << dir;
        EXPECT_TRUE(icon.hasAlphaChannel()) << dir;
    }
    EXPECT_NE(readText(prefix / "share" / "icons" / "hicolor" / "scalable" / "apps" / (id + ".svg")).find("<svg"),
              std::string::npos);
    // The manual pages, when this build made them (scdoc was there).
    for (const char* page : {"calorvane.1", "calorvane-server.1"}) {
        if (!fs::exists(fs::path(CV_BUILD_DIR) / "man" / page)) continue;
        EXPECT_NE(readText(prefix / "share" / "man" / "man1" / page).find(".SH NAME"), std::string::npos) << page;
    }

    // The server's systemd unit names the installed server, loads cleanly and
    // keeps the service's exposure low (systemd's own offline rating).
    const fs::path unit = prefix / "lib" / "systemd" / "system" / "calorvane-server.service";
    const std::string unitText = readText(unit);
    EXPECT_NE(unitText.find("\nExecStart=\"" + (lib / "calorvane-server").string() + "\" $CALORVANE_SERVER_ARGS\n"),
              std::string::npos)
        << unitText;
    for (const char* line : {"\nDynamicUser=yes\n", "\nProtectSystem=strict\n", "\nRestart=on-failure\n"})
        EXPECT_NE(unitText.find(line), std::string::npos) << line;
    for (const std::vector<std::string>& check :
         {std::vector<std::string>{"systemd-analyze", "verify", unit.string()},
          std::vector<std::string>{"systemd-analyze", "security", "--offline=yes", "--threshold=15", unit.string()}}) {
        Child analyze;
        ASSERT_TRUE(analyze.start(check, {}, work.file("analyze.out"), work.file("analyze.err"))) << analyze.error();
        ASSERT_TRUE(waitFor([&] { return !analyze.running(); }, 30000)) << check[1];
        EXPECT_TRUE(WIFEXITED(*analyze.status()) && WEXITSTATUS(*analyze.status()) == 0)
            << check[1] << ":\n" << analyze.output() << analyze.errors();
    }

    // The installed program, started by its launcher, finds its catalogue (the
    // request carries the first skin's code) and shows the served reading.
    ASSERT_TRUE(startServer({"--temp", "21.5"}));
    saveSetting("Prov", "0");
    auto program = startProgram(false, (prefix / "bin" / "calorvane").string());
    ASSERT_TRUE(program);
    ASSERT_TRUE(waitFor([&] { return !served().empty(); }, 5000)) << program->errors();
    ASSERT_TRUE(waitForTooltip(*program, "+21.5 \u00B0C  " + served().front().tooltipTime()));
    EXPECT_GE(temperatureRequests("CvA_16_0001"), 1);
    EXPECT_TRUE(endProgram(*program));
}
