#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/core/run_control.h"
#include "app/main_frame.h"
#include "app/qt_message_sink.h"
#include "app/quit_on_signal.h"
#include "app/trevik_app.h"
#include "engine/dispatch/step_set.h"
#include "shared/instance_channel/instance_channel.h"
#include "shared/instance/single_instance.h"
#include "shared/instance/unique_name.h"
#include "shared/platform/debug_output.h"

namespace {
constexpr const char* kInstanceBase = "KorvanName-{5B0C2E91-7A3D-4F10-8C6E-2D9A41B7E305}";
}  // namespace

int main(int argc, char** argv) {
  using namespace trevik;
  QApplication app(argc, argv);
  QApplication::setOrganizationName("Local AppWizard-Generated Applications");
  QApplication::setApplicationName("Trevik");

  // A second copy starts nothing: it asks the first one to come forward.
  const QString instanceName = QString::fromStdString(BuildUniqueObjectName(kInstanceBase, 0));
  if (IsAnotherInstanceRunning(kInstanceBase, 0)) {
    const bool told = InstanceChannel::AskFirstCopyToRaise(instanceName);
    std::fputs(told ? "Trevik is already running in this session; it was asked to come to the front.\n"
                    : "Trevik is already running in this session, but it could not be asked to come to the front.\n",
               stderr);
    return 0;
  }

  // Every step of every flow must have its function before any disk runs.
  if (const std::vector<StepId> unbound = UnboundSteps(ProductionSteps()); !unbound.empty()) {
    std::string names;
    for (StepId id : unbound) names += std::string(" ") + StepName(id);
    std::fprintf(stderr, "Trevik cannot start: steps without a function:%s\n", names.c_str());
    return 1;
  }

  // The channel listens from the start, so a second copy is answered even
  // while a start-up message waits for the operator.
  CMainFrame* frame = nullptr;
  InstanceChannel channel(instanceName, [&frame] {
    DebugOutput("Trevik: a second copy asked for the window\n");
    if (frame) frame->Raise();
  });
  InstallQtMessageSink();
  // From here on a logout, a service stop or Ctrl+C in the terminal closes
  // the window as Exit does; one heard during start-up closes it once it
  // is there.
  CQuitOnSignal quitOnSignal;
  CTrevikApp trevikApp;
  std::unique_ptr<CMainFrame> mainFrame = trevikApp.InitInstance(std::vector<std::string>(argv + 1, argv + argc));
  if (!mainFrame) return 0;
  frame = mainFrame.get();
  quitOnSignal.SetFrame(frame);
  const int result = app.exec();
  frame = nullptr;
  if (g_workersLeftAtShutdown || g_identificationsLeftAtShutdown) {
    // A disk that never answered its command still holds its thread: the
    // process ends without the clean-up that thread may still be using.
    std::fflush(nullptr);
    std::_Exit(result);
  }
  return result;
}
