// The composite devices page: the hub, external port and clock cascade,
// its loading rules and what it stores.
#include <gtest/gtest.h>

#include "tests/settings_pages/page_test_support.h"
#include "tests/support/test_support.h"

namespace trevik::settings {
namespace {

using K = EepKey;

// Open builds the page over record_ and defaults_, then calls Init and SetActive. The page writes
// back into record_, so the tests read record_ after Open or KillActive, and defaults_ and SetHub
// must be set before Open.
class HubPageTest : public ::testing::Test {
 protected:
  std::unique_ptr<PageModel> Open() {
    auto model = MakeHubModel(record_, defaults_);
    model->Init();
    model->SetActive();
    return model;
  }
  // The three bytes the hub, external port and clock selections are loaded from and stored to.
  void SetHub(char hub, char port, char clock) {
    record_.HubEnable = hub;
    record_.ExtPortEnable = port;
    record_.ExtPortClock = clock;
  }
  DeviceParamRecord record_ = test::ZeroRecord();
  bool defaults_ = false;
};

// The record bytes before showing, the list indexes and enabled states the page must show, and the
// two port bytes record_ must hold afterwards.
struct HubLoadCase {
  char hub, port, clock;
  int hubShown, portShown, clockShown;
  bool editsEnabled, clockEnabled;
  char portAfter, clockAfter;  // the record once the page is shown
};

// Cases are named from their three raw record bytes.
std::string Name(const HubLoadCase& c) {
  return ::trevik::test::CaseName({"Hub", std::string{c.hub, c.port, c.clock}});
}
void PrintTo(const HubLoadCase& c, std::ostream* out) { *out << Name(c); }

class HubLoadTest : public HubPageTest, public ::testing::WithParamInterface<HubLoadCase> {};

// Showing the page can rewrite record_: with the hub disabled, both port bytes become '0'.
TEST_P(HubLoadTest, ShowsTheCascadeOfTheRecord) {
  const HubLoadCase& c = GetParam();
  SetHub(c.hub, c.port, c.clock);
  auto page = Open();
  EXPECT_EQ(page->Value(K::HubEnable).index, c.hubShown);
  EXPECT_EQ(page->Value(K::ExtPortEnable).index, c.portShown);
  EXPECT_EQ(page->Value(K::ExtPortClock).index, c.clockShown);
  EXPECT_EQ(page->Value(K::HubPID).enabled, c.editsEnabled);
  EXPECT_EQ(page->Value(K::HubiProduct).enabled, c.editsEnabled);
  EXPECT_EQ(page->Value(K::ExtPortEnable).enabled, c.editsEnabled);
  EXPECT_EQ(page->Value(K::ExtPortClock).enabled, c.clockEnabled);
  EXPECT_EQ(record_.ExtPortEnable, c.portAfter);
  EXPECT_EQ(record_.ExtPortClock, c.clockAfter);
}

// With the hub enabled and port '0', the clock shows 0 and is locked, yet its byte '3' stays in
// the record. A hub byte of 0xCC shows index -1 but still leaves the edits enabled.
INSTANTIATE_TEST_SUITE_P(Records, HubLoadTest,
                         ::testing::Values(
                             // A disabled hub (the byte 0 included) writes '0' into both port fields.
                             HubLoadCase{'0', '2', '3', 0, 0, 0, false, false, '0', '0'},
                             HubLoadCase{'\0', '1', '1', 0, 0, 0, false, false, '0', '0'},
                             HubLoadCase{'1', '2', '3', 1, 2, 3, true, true, '2', '3'},
                             HubLoadCase{'1', '0', '3', 1, 0, 0, true, false, '0', '3'},
                             // A port byte below '0' shows "Always Enable", as the '-' once stored
                             // for no selection.
                             HubLoadCase{'1', '-', '2', 1, 1, 2, true, true, '-', '2'},
                             HubLoadCase{'1', '1', '\0', 1, 1, 0, true, true, '1', '\0'},
                             // The unset marker selects no hub entry.
                             HubLoadCase{'\xCC', '1', '1', -1, 1, 1, true, true, '1', '1'}),
                         ::trevik::test::NumberedCaseNamed{});

// The list indexes entered, where -1 means no selection, and the bytes the page must store.
struct HubStoreCase {
  int hub, port, clock;
  char hubStored, portStored, clockStored;
};

std::string Name(const HubStoreCase& c) {
  // An index below zero is named None, for example Hub1_PortNone_Clock5.
  auto shown = [](int index) { return index < 0 ? std::string("None") : std::to_string(index); };
  return ::trevik::test::CaseName({"Hub" + shown(c.hub), "Port" + shown(c.port), "Clock" + shown(c.clock)});
}
void PrintTo(const HubStoreCase& c, std::ostream* out) { *out << Name(c); }

class HubStoreTest : public HubPageTest, public ::testing::WithParamInterface<HubStoreCase> {};

// Each selection is stored as its digit, but a hub of 0 or -1 stores '0' in all three fields, a
// port of 0 or -1 stores '0' for the clock, and a clock of -1 stores '0'. For example, {0, 2, 5}
// stores '0', '0', '0'.
TEST_P(HubStoreTest, StoresTheSelectionsWithoutSelectionAsZero) {
  SetHub('1', '1', '1');
  auto page = Open();
  page->Value(K::HubEnable).index = GetParam().hub;
  page->Value(K::ExtPortEnable).index = GetParam().port;
  page->Value(K::ExtPortClock).index = GetParam().clock;
  EXPECT_TRUE(page->KillActive());
  EXPECT_EQ(record_.HubEnable, GetParam().hubStored);
  EXPECT_EQ(record_.ExtPortEnable, GetParam().portStored);
  EXPECT_EQ(record_.ExtPortClock, GetParam().clockStored);
}

INSTANTIATE_TEST_SUITE_P(Selections, HubStoreTest,
                         ::testing::Values(HubStoreCase{1, 2, 5, '1', '2', '5'}, HubStoreCase{0, 2, 5, '0', '0', '0'},
                                           HubStoreCase{-1, 2, 5, '0', '0', '0'}, HubStoreCase{1, 0, 5, '1', '0', '0'},
                                           HubStoreCase{1, -1, 5, '1', '0', '0'},
                                           HubStoreCase{1, 1, -1, '1', '1', '0'}),
                         ::trevik::test::NumberedCaseNamed{});

// Choosing Disable locks the hub edits and the clock and resets both port lists to 0. Choosing
// Enable again opens all four controls and sets the port to 1, while the clock stays at 0.
TEST_F(HubPageTest, ChoosingDisableLocksThePortAndChoosingEnableOpensItAgain) {
  SetHub('1', '2', '4');
  auto page = Open();
  page->Value(K::HubEnable).index = 0;
  page->OnListChosen(K::HubEnable);
  EXPECT_FALSE(page->Value(K::HubPID).enabled);
  EXPECT_FALSE(page->Value(K::ExtPortClock).enabled);
  EXPECT_EQ(page->Value(K::ExtPortEnable).index, 0);
  EXPECT_EQ(page->Value(K::ExtPortClock).index, 0);

  page->Value(K::HubEnable).index = 1;
  page->OnListChosen(K::HubEnable);
  EXPECT_TRUE(page->Value(K::HubPID).enabled);
  EXPECT_TRUE(page->Value(K::HubiProduct).enabled);
  EXPECT_TRUE(page->Value(K::ExtPortEnable).enabled);
  EXPECT_TRUE(page->Value(K::ExtPortClock).enabled);
  EXPECT_EQ(page->Value(K::ExtPortEnable).index, 1);
  EXPECT_EQ(page->Value(K::ExtPortClock).index, 0);
}

// A port of 0 locks the clock and resets it to 0, and a port of 2 opens it again. A port index of
// -1 does nothing, so the clock chosen as 3 is kept.
TEST_F(HubPageTest, ThePortChoiceOpensOrLocksTheClockAndResetsIt) {
  SetHub('1', '2', '4');
  auto page = Open();
  page->Value(K::ExtPortEnable).index = 0;
  page->OnListChosen(K::ExtPortEnable);
  EXPECT_FALSE(page->Value(K::ExtPortClock).enabled);
  EXPECT_EQ(page->Value(K::ExtPortClock).index, 0);
  page->Value(K::ExtPortEnable).index = 2;
  page->OnListChosen(K::ExtPortEnable);
  EXPECT_TRUE(page->Value(K::ExtPortClock).enabled);
  page->Value(K::ExtPortClock).index = 3;
  page->Value(K::ExtPortEnable).index = -1;
  page->OnListChosen(K::ExtPortEnable);
  EXPECT_EQ(page->Value(K::ExtPortClock).index, 3) << "without a selection nothing changes";
}

// With defaults_ set and an all-'0' record, the page shows the defaults instead of the record. The
// typed PID "12" is stored zero-padded to "0012", and a second SetActive shows the typed "12"
// rather than the defaults again.
TEST_F(HubPageTest, WithTheDefaultsFlagTheDefaultsShowOnceAndTypedTextIsKept) {
  defaults_ = true;
  SetHub('0', '0', '0');
  auto page = Open();
  EXPECT_EQ(page->Value(K::HubPID).text, "0427");
  EXPECT_EQ(page->Value(K::HubiProduct).text, "Generic USB Hub Device");
  EXPECT_EQ(page->Value(K::HubEnable).index, 1);
  EXPECT_EQ(page->Value(K::ExtPortEnable).index, 1);
  EXPECT_EQ(page->Value(K::ExtPortClock).index, 0);
  EXPECT_FALSE(page->Value(K::FingerPrintEnable).checked);
  EXPECT_TRUE(page->Value(K::ExtPortClock).enabled);
  page->Value(K::HubPID).text = "12";
  page->KillActive();
  // HubPID is four characters with no terminator, so exactly 4 bytes are read.
  EXPECT_EQ(std::string(record_.HubPID, 4), "0012");
  EXPECT_EQ(record_.HubEnable, '1');
  EXPECT_EQ(record_.ExtPortEnable, '1');
  page->SetActive();
  EXPECT_EQ(page->Value(K::HubPID).text, "12");
}

}  // namespace
}  // namespace trevik::settings
