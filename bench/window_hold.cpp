// trevik-bench window-hold [--ports N] [--slow MS]: the console's window on
// N (default 16) disks that never become ready, offscreen. Plugs them all at
// once and measures, with a 1 ms heartbeat timer on the window's thread, the
// longest time the window's event loop was held while they were identified:
// by the rescan of the plug, by Refresh and by Start.
//
// With --slow, every disk answers each command MS milliseconds late and the
// last one never answers the status command of its result: the holds of an
// idle window, of the plug's identification, of a whole Start (its
// identification, the jobs' start, the run and the results) and the time a
// close takes.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidgetItem>
#include <dlfcn.h>

#include <cstdio>
#include <functional>
#include <string>

#include "app/core/console_links.h"
#include "app/core/view_settings.h"
#include "app/main_frame.h"
#include "app/trevik_view.h"
#include "bench/bench_arguments.h"
#include "bench/bench_command.h"
#include "devlink/devlnk_api.h"
#include "params/device_param_record.h"
#include "shared/platform/message_sink.h"
#include "shared/platform/program_folder.h"

namespace trevik::bench {

namespace {

constexpr int kMaxPorts = 16;
constexpr const char* kUsage =
    "window-hold [--ports N] [--slow MS]  longest hold of the window's event loop while N never-ready (or slow) disks"
    " are identified and produced (N from 1 to 16, 2 or more with --slow; MS from 1 to 10000)";

std::string RigText(int ports, bool plugged) {
  std::string rig;
  for (int port = 0; port < ports; ++port)
    rig += "[port " + std::to_string(port) + "]\ncontroller = QD71\npreset = large64\nfault = notReady\n" +
           (plugged ? "" : "plugged = 0\n");
  return rig;
}

// Disks that answer late; the last one never tells its result.
std::string SlowRigText(int ports, uint32_t ms, bool plugged) {
  std::string rig;
  for (int port = 0; port < ports; ++port)
    rig += "[port " + std::to_string(port) + "]\ncontroller = QD71\npreset = large64\nfault = slow ms=" +
           std::to_string(ms) + "\n" + (port == ports - 1 ? "fault = hang opcode=0xFD sub=1 after=2\n" : "") +
           (plugged ? "" : "plugged = 0\n");
  return rig;
}

struct Hold {
  qint64 longestMs = 0;  // longest gap between two heartbeats
  qint64 totalMs = 0;    // from the action to its end
  bool ended = false;
};

// Runs `action` on the window's thread and the event loop until `ended`
// says so (at most 60 s), with the heartbeat measuring every gap.
Hold Measure(const std::function<void()>& action, const std::function<bool()>& ended) {
  Hold hold;
  QEventLoop loop;
  QElapsedTimer clock;
  qint64 last = 0;
  QTimer heartbeat;
  heartbeat.setTimerType(Qt::PreciseTimer);
  heartbeat.setInterval(1);
  QObject::connect(&heartbeat, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    hold.longestMs = std::max(hold.longestMs, now - last);
    last = now;
    if (ended()) {
      hold.ended = true;
      loop.quit();
    } else if (now > 60000) {
      loop.quit();
    }
  });
  QTimer::singleShot(0, [&] {
    clock.start();
    action();
    // The action itself is the operator's (the emulator's plug, a key);
    // what follows is the window's.
    hold.longestMs = std::max(hold.longestMs, clock.elapsed());
    last = clock.elapsed();
    heartbeat.start();
  });
  loop.exec();
  hold.totalMs = clock.elapsed();
  return hold;
}

void PrintHold(const char* what, const Hold& hold) {
  std::printf("  %-28s longest hold of the event loop %5lld ms, ended in %6lld ms%s\n", what,
              static_cast<long long>(hold.longestMs), static_cast<long long>(hold.totalMs),
              hold.ended ? "" : " (did not end)");
}

int RunWindowHold(const std::vector<std::string>& args) {
  int ports = kMaxPorts;
  int slowMs = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const bool isPorts = args[i] == "--ports";
    if (!isPorts && args[i] != "--slow") return WrongArguments("window-hold", "unknown argument '" + args[i] + "'", kUsage);
    if (i + 1 >= args.size()) return WrongArguments("window-hold", args[i] + " needs a value", kUsage);
    const std::string& value = args[++i];
    uint64_t n = 0;
    const bool number = ParseWholeNumber(value, n);
    if (isPorts && (!number || n < 1 || n > kMaxPorts))
      return WrongArguments("window-hold", "--ports takes 1 to 16 disks, not '" + value + "'", kUsage);
    if (!isPorts && (!number || n < 1 || n > 10000))
      return WrongArguments("window-hold", "--slow takes 1 to 10000 ms, not '" + value + "'", kUsage);
    (isPorts ? ports : slowMs) = static_cast<int>(n);
  }
  // One slow disk would leave no other disk to hold the loop while it answers.
  if (slowMs && ports < 2)
    return WrongArguments("window-hold", "--slow needs --ports 2 or more, not " + std::to_string(ports), kUsage);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "trevik-bench";
  static char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  // The window's files (its view settings, its profile) go to a folder of
  // the bench's own.
  QTemporaryDir work;
  OverrideProgramFolder(work.path().toStdString());
  QCoreApplication::setOrganizationName("Local AppWizard-Generated Applications");
  QCoreApplication::setApplicationName("Trevik");
  QSettings::setDefaultFormat(QSettings::IniFormat);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, work.path());
  ViewSettings settings;
  settings.maxDevicesCode = 4;
  if (!SaveViewSettings(ViewSettingsPath(), settings)) {
    std::fprintf(stderr, "window-hold: cannot write %s\n", ViewSettingsPath().c_str());
    return 1;
  }
  SetMessageSink([](std::string_view) {});  // Start's refusal is expected
  // Start keeps its serial numbers in the family's parameter file.
  g_eepPathJQMUFD = work.filePath("jqm.eep").toStdString();

  using LoadRigFn = int (*)(const char*);
  auto loadRig = [] {
    return g_devLnk.module ? reinterpret_cast<LoadRigFn>(dlsym(g_devLnk.module, "DEVLNK_EmuLoadRigText")) : nullptr;
  };
  bool rigLoaded = false;
  ConsoleLinks links = DefaultConsoleLinks();
  links.bindLibrary = [bind = links.bindLibrary, &loadRig, &rigLoaded, ports, slowMs] {
    const int bound = bind();
    // The window starts with the disks described but out of their ports.
    const std::string out = slowMs ? SlowRigText(ports, slowMs, false) : RigText(ports, false);
    if (bound && loadRig()) rigLoaded = loadRig()(out.c_str()) == 0;
    return bound;
  };
  int status = 1;
  {
    CMainFrame frame(std::move(links));
    frame.show();
    CTrevikView* view = frame.View();
    ConsoleCore& core = view->Core();
    if (!rigLoaded) {
      std::fprintf(stderr, "window-hold: the device-control library takes no rig\n");
      return 1;
    }
    auto allShowTheirCode = [&] {
      if (core.Identifying()) return false;
      for (int port = 0; port < ports; ++port)
        if (view->PortItem(port)->text(1) != "Code:0x28 ") return false;
      return true;
    };
    Measure([] {}, [&] { return !core.Identifying(); });
    if (slowMs) {
      // Every row but the last (which never tells its result) shows `text`.
      auto othersShow = [&](const char* text) {
        for (int port = 0; port + 1 < ports; ++port)
          if (view->PortItem(port)->text(1) != text) return false;
        return true;
      };
      QElapsedTimer idleFor;
      idleFor.start();
      const Hold idle = Measure([] {}, [&] { return idleFor.elapsed() >= 1000; });
      const Hold plug = Measure([&] { loadRig()(SlowRigText(ports, slowMs, true).c_str()); },
                                [&] { return !core.Identifying() && othersShow("Ready"); });
      view->ProgressTimer().setInterval(100);
      const Hold start = Measure([&] { frame.Action("start")->trigger(); }, [&] { return othersShow("OK"); });

      QElapsedTimer closing;
      closing.start();
      frame.close();
      const qint64 closeMs = closing.elapsed();
      std::printf("window-hold: %d disks answering %d ms late, the last never telling its result\n", ports, slowMs);
      PrintHold("idle window (1 s)", idle);
      PrintHold("plug and identification", plug);
      PrintHold("Start to every result", start);
      std::printf("  %-28s %lld ms (the workers' stop wait is 5000 ms)\n", "close", static_cast<long long>(closeMs));
      // The disk that never answers leaves its port, so its thread ends.
      using PlugFn = int (*)(uint8_t, int);
      if (auto plugPort = reinterpret_cast<PlugFn>(dlsym(g_devLnk.module, "DEVLNK_EmuPlug")))
        plugPort(static_cast<uint8_t>(ports - 1), 0);
      OverrideProgramFolder("");
      SetMessageSink({});
      return plug.ended && start.ended ? 0 : 1;
    }
    const Hold plug = Measure([&] { loadRig()(RigText(ports, true).c_str()); }, allShowTheirCode);
    const Hold refresh = Measure([&] { frame.Action("refresh")->trigger(); }, allShowTheirCode);
    const Hold start = Measure([&] { frame.Action("start")->trigger(); }, allShowTheirCode);
    std::printf("window-hold: %d disks that never become ready\n", ports);
    for (auto [what, hold] : {std::pair{"rescan after the plug", plug}, std::pair{"Refresh (F5)", refresh},
                              std::pair{"Start (its identification)", start}})
      PrintHold(what, hold);
    status = plug.ended && refresh.ended && start.ended ? 0 : 1;
    frame.close();
  }
  OverrideProgramFolder("");
  SetMessageSink({});
  return status;
}

const BenchRegistration kWindowHoldBench({"window-hold", kUsage, RunWindowHold});

}  // namespace

}  // namespace trevik::bench
