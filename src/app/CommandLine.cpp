// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLine.h"

#include "base/Texts.h"
#include "base/Version.h"


namespace cv::app {

// The text answerCommandLine() hands back for --help or -h. An option added to the program needs
// an entry here and a branch in that function's loop, or it is refused as unknown. Of the exit
// statuses listed at the end, that function itself gives 0 for help and version and 2 for an
// unknown option.
std::string helpText() {
    // The adjacent literals join into one string, so the whole text is translated as a single
    // piece. Each line needs its own "\n", and the columns are lined up with spaces inside the
    // quotes.
    return translate("CommandLine",
                     "Usage: calorvane [--bar json|text]\n"
              "       calorvane --history [csv [--since DATE]]\n"
              "       calorvane --help | --version\n"
              "\n"
              "Calorvane is a desktop thermometer. Every twenty seconds it asks a temperature\n"
              "server on the network (UDP, port 25002) for the outdoor temperature and shows it\n"
              "on the stamp, a small window on the desktop, as digits in the tray icon and in\n"
              "the tray icon's tooltip. Right-click the stamp or the tray icon for its menu.\n"
              "One thermometer runs per user: starting it again brings the running one's stamp\n"
              "forward.\n"
              "\n"
              "Options:\n"
              "  --bar json|text  no window: write the reading to standard output for a status\n"
              "                   bar, one line each time what the bar shows changes (JSON\n"
              "                   with text, tooltip, class, temperature, time and age, or the\n"
              "                   text alone); also written --bar=json\n"
              "  --history        the history window: the readings of a day, a week, a month\n"
              "                   or a year, today's lowest and highest\n"
              "  --history csv    print the stored readings as CSV (time,temperature,min,max;\n"
              "                   local time, °C) to standard output; --since DATE\n"
              "                   (yyyy-mm-dd or yyyy-mm-ddThh:nn) starts them there\n"
              "  --help, -h       print this text and exit\n"
              "  --version        print the version and exit\n"
              "\n"
              "Environment:\n"
              "  CALORVANE_ENDPOINTS      the temperature servers to ask for this run, instead\n"
              "                           of the stored and the built-in ones: up to four IPv4\n"
              "                           addresses or host names, each with :PORT or not\n"
              "                           (25002), joined by \",\"; a list with an item that is\n"
              "                           neither is not used (a line on stderr says why)\n"
              "  XDG_CONFIG_HOME          where the settings folder Calorvane/ and the\n"
              "                           autostart entry are (default ~/.config)\n"
              "  XDG_RUNTIME_DIR          its folder calorvane/ holds the lock and the options\n"
              "                           tool's channel (without it: /tmp/calorvane-UID/)\n"
              "  XDG_STATE_HOME           where the history Calorvane/history.bin is (default\n"
              "                           ~/.local/state)\n"
              "  QT_QPA_PLATFORM          Qt's window-system platform; without it a Wayland\n"
              "                           session with DISPLAY gets xcb; offscreen runs the\n"
              "                           program without a display\n"
              "  CALORVANE_PRINT_TOOLTIP  1: print each tooltip on standard output\n"
              "  CALORVANE_PROGRAM_DIR    the program folder to use instead of the program's\n"
              "                           own\n"
              "\n"
              "Files (C is $XDG_CONFIG_HOME, R is $XDG_RUNTIME_DIR):\n"
              "  C/Calorvane/settings.store     the settings\n"
              "  C/Calorvane/registry.store     the last reading\n"
              "  C/Calorvane/Calorvane.ini      the look you keep (the options tool makes it)\n"
              "  C/autostart/Calorvane.desktop  start with the session\n"
              "  R/calorvane/instance.lock      one thermometer per user\n"
              "  S/Calorvane/history.bin        the readings kept (S is $XDG_STATE_HOME)\n"
              "  Calorvane.ini, Glyphora/       the shipped skins, in the program folder\n"
              "  CalorvaneOpt.dll, Plovex.dll   the options tool and the update notifier, in\n"
              "                                 the program folder\n"
              "\n"
              "Exit status: 0 when the program ends normally or a running one was brought\n"
              "forward, 1 when it cannot start, 2 for a command line it does not take.\n");
}

// Joins the three version numbers with dots, so 1, 4 and 2 would give "calorvane 1.4.2". The line
// end is part of the text, and unlike the help the line is not translated.
std::string versionText() {
    return "calorvane " + std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." +
           std::to_string(kVersionPatch) + "\n";
}

// Decides whether the command line can be answered without starting the program. An answer holds
// the exit status, then the help or version text, then the complaint; nullopt means that the
// program should go on. All arguments are scanned before anything is decided, so their order does
// not matter: "--foo --help" still gives the help.
std::optional<CommandLineAnswer> answerCommandLine(const std::vector<std::string>& args) {
    bool help = false, version = false;
    // Keeps the first unknown option only; later ones are not reported.
    std::string unknown;
    // Starts at 1 because the first entry is the program's own name. An empty list skips the loop
    // and ends in nullopt.
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Arguments after a bare "--" are not options, so even "--help" there has no effect.
        if (a == "--") break;
        if (a == "--help" || a == "-h") {
            help = true;
        } else if (a == "--version") {
            version = true;
        } else if (a == "--history") {
        } else if (a == "--bar" || a == "--since" || a == "-session" || a == "--session") {
            // Skipping the value keeps it from being read as an option: in "--bar --help" the
            // second word is the value, and no help is given. If the option comes last, the index
            // runs past the end and the loop simply stops.
            ++i; // its value, whatever it looks like
        } else if (a.rfind("--bar=", 0) == 0 || a.rfind("-session=", 0) == 0 ||
                   a.rfind("--session=", 0) == 0) {
        } else if (a.size() > 1 && a[0] == '-' && unknown.empty()) {
            // Plain words such as "csv" and a lone "-" do not get here. The form with "=" is known
            // only for --bar and the session options, so "--since=2024-01-15" counts as unknown
            // while "--since 2024-01-15" passes.
            unknown = a;
        }
    }
    // Help wins over the version, and both win over an unknown option, so a user who mistypes
    // something beside --help still gets the text.
    if (help) return CommandLineAnswer{0, helpText(), {}};
    if (version) return CommandLineAnswer{0, versionText(), {}};
    // For "--foo" the untranslated message reads: calorvane: unknown option "--foo"; see calorvane
    // --help. The program name and the option stay outside the translated pieces, so they appear
    // exactly as typed.
    if (!unknown.empty())
        return CommandLineAnswer{2,
                                 {},
                                 "calorvane: " + translate("CommandLine", "unknown option") + " \"" + unknown +
                                     "\"; " + translate("CommandLine", "see calorvane --help") + "\n"};
    // Only option names have been checked by now. A value such as the "xyz" in "--bar xyz" passes
    // through here unexamined, and so do stray words.
    return std::nullopt;
}

} // namespace cv::app
