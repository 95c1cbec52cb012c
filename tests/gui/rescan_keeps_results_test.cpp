// A disk pulled or plugged while a batch runs is rescanned once the batch
// ends; every row whose disk stayed keeps the result its run showed ("OK",
// "Not Complete"), as a failed row keeps its codes, so the operator still
// sees which disks passed.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QTest>
#include <QTreeWidgetItem>
#include <atomic>

#include "app/core/row_view.h"
#include "app/main_frame.h"
#include "app/trevik_view.h"
#include "devlink/devlnk_api.h"
#include "tests/gui/window_fixture.h"
#include "tests/support/test_support.h"

namespace trevik {
namespace {

void Plug(int port, bool in) {
  auto plug = reinterpret_cast<int (*)(uint8_t, int)>(dlsym(g_devLnk.module, "DEVLNK_EmuPlug"));
  ASSERT_TRUE(plug && plug(static_cast<uint8_t>(port), in ? 1 : 0) == 0);
}

struct Case {
  const char* name;
  bool stop;           // Esc while the disks run
  const char* result;  // what every disk that stayed shows
  int image;
};
std::string Name(const Case& c) { return c.name; }
// The parameter as gtest prints it, which CTest puts into the test's name:
// the case's name, the same in every build (not a dump of its pointers).
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class RescanKeepsResultsTest : public test::WindowFixture, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    WriteViewSettings(SixteenRowsWithCapacity());
  }
};

constexpr int kPulledPort = 3;

TEST_P(RescanKeepsResultsTest, RowsOfDisksThatStayedKeepTheirResult) {
  const Case& c = GetParam();
  CMainFrame frame(HeldStart(PHASE_CHKBLK, 7));
  test::ShowActiveIdentified(frame);
  CTrevikView* view = frame.View();
  view->ProgressTimer().setInterval(1);

  ASSERT_TRUE(PressStart(frame));
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->PortItem(15)->text(1) == "Chkblk 7%"; }, 10000));
  if (c.stop) QTest::keyClick(&frame, Qt::Key_Escape);
  Plug(kPulledPort, false);  // its rescan waits for the end of the batch
  ReleaseStart();
  ASSERT_TRUE(RunEnds(frame));
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->PortItem(kPulledPort)->text(1).isEmpty(); }, 20000))
      << "the pulled disk's row was not cleared";
  test::WaitForIdentification(view);
  ASSERT_FALSE(view->Core().RescanPending());

  auto expectResults = [&] {
    for (int port = 0; port < 16; ++port) {
      if (port == kPulledPort) continue;
      EXPECT_EQ(view->PortItem(port)->text(1), c.result) << port;
      EXPECT_EQ(view->Core().Row(port).image, c.image) << port;
    }
  };
  expectResults();
  EXPECT_EQ(view->Core().Row(kPulledPort).image, IMAGE_NO_DISK);

  // Plugged again after the batch: a new disk, shown ready; the others still
  // show their results.
  Plug(kPulledPort, true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return view->PortItem(kPulledPort)->text(1) == "Ready"; }, 20000));
  test::WaitForIdentification(view);
  expectResults();

  // A new command shows every disk anew.
  QTest::keyClick(&frame, Qt::Key_F5);
  test::WaitForIdentification(view);
  for (int port = 0; port < 16; ++port) EXPECT_EQ(view->PortItem(port)->text(1), "Ready") << port;
}

INSTANTIATE_TEST_SUITE_P(Results, RescanKeepsResultsTest,
                         ::testing::Values(Case{"Passed", false, "OK", IMAGE_PASSED},
                                           Case{"Stopped", true, "Not Complete", IMAGE_ERROR}),
                         test::CaseNamed{});

}  // namespace
}  // namespace trevik
