// The handshake between a program's first copy and a later one stays within
// one runtime folder, as the single-instance lock does: copies of other
// users or sessions neither take nor answer each other's requests.
#include <gtest/gtest.h>

#include <QTest>
#include <cstdlib>
#include <future>

#include "shared/instance_channel/instance_channel.h"
#include "shared/platform/clock.h"
#include "tests/gui/gui_test_main.h"
#include "tests/support/test_support.h"

namespace trevik {
namespace {

class RuntimeFolderScope {
 public:
  RuntimeFolderScope() {
    const char* folder = std::getenv("XDG_RUNTIME_DIR");
    saved_ = folder ? std::optional<std::string>(folder) : std::nullopt;
  }
  ~RuntimeFolderScope() {
    if (saved_) setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
  }
  void Use(const test::TempFolder& folder) { setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1); }

 private:
  std::optional<std::string> saved_;
};

TEST(InstanceChannel, CopiesWithOtherRuntimeFoldersNeverMeet) {
  test::Application();
  RuntimeFolderScope scope;
  test::TempFolder mine, theirs;
  const QString name = "trevik-channel-test";
  int mineRaised = 0, theirsRaised = 0;
  scope.Use(mine);
  InstanceChannel first(name, [&] { ++mineRaised; });
  scope.Use(theirs);
  InstanceChannel other(name, [&] { ++theirsRaised; });

  scope.Use(mine);
  auto sent = std::async(std::launch::async, [&] { return InstanceChannel::Send(name, "raise"); });
  for (int i = 0; i < 500 && mineRaised + theirsRaised == 0; ++i) QTest::qWait(10);
  EXPECT_TRUE(sent.get());
  EXPECT_EQ(mineRaised, 1);
  EXPECT_EQ(theirsRaised, 0);
}

// A request sent the moment the first copy starts, before it listens, is
// held until it does and then answered.
TEST(InstanceChannel, ARequestWaitsForAFirstCopyThatDoesNotListenYet) {
  test::Application();
  RuntimeFolderScope scope;
  test::TempFolder folder;
  scope.Use(folder);
  const QString name = "trevik-channel-test";
  auto sent = std::async(std::launch::async, [&] { return InstanceChannel::Send(name, "quit"); });
  QTest::qWait(300);
  QByteArray received;
  InstanceChannel first(name, [&](const QByteArray& request) { received = request; });
  for (int i = 0; i < 500 && received.isEmpty(); ++i) QTest::qWait(10);
  EXPECT_TRUE(sent.get());
  EXPECT_EQ(received, "quit");
}

// A first copy that takes no request (here: its thread is busy sending)
// still has its connection accepted by the system; the request counts as
// not told once no answer came within the bound.
TEST(InstanceChannel, ARequestToAFirstCopyThatCannotAnswerIsNotTold) {
  test::Application();
  RuntimeFolderScope scope;
  test::TempFolder folder;
  scope.Use(folder);
  const QString name = "trevik-channel-test";
  int received = 0;
  InstanceChannel first(name, [&](const QByteArray&) { ++received; });
  UseVirtualClock(true);
  const uint64_t start = NowMs();
  const bool told = InstanceChannel::Send(name, "quit");
  const uint64_t waited = NowMs() - start;
  UseVirtualClock(false);
  EXPECT_FALSE(told);
  EXPECT_GE(waited, kInstanceAnswerWaitMs);
  EXPECT_LT(waited, kInstanceAnswerWaitMs + 1000);
  EXPECT_EQ(received, 0);
}

}  // namespace
}  // namespace trevik
