/*
 * Models the composite-devices page of the 427 family: a fixed control table plus rules that tie
 * the hub, external-port and clock lists together. Hub Enable turns the other hub controls on or
 * off, and the port list turns the clock list on or off. OnListChosen applies these rules as the
 * operator picks entries. LoadPage applies them after the generic load, and StorePage applies them
 * after the generic store, where the three list bytes are rewritten as digit characters.
 */
#include "settings/model/hub_page_model.h"

namespace trevik::settings {
namespace {

using K = EepKey;
using C = FieldCodec;
using Kind = ControlKind;

constexpr std::string_view kHubModes[] = {"Disable", "Enable"};
constexpr std::string_view kPortModes[] = {"Disable", "Always Enable", "Enable By Application"};
constexpr std::string_view kClocks[] = {"No Clock", " 6  MHz", "12  MHz", "24  MHz", "30  MHz", "48  MHz"};

// This is the index of "Always Enable" in kPortModes, the entry a freshly enabled hub selects.
constexpr int kPortAlways = 1;

std::vector<PageControl> HubControls() {
  return {
      {.field = K::HubiProduct, .kind = Kind::kEdit, .codec = C::kNulText, .label = "iProduct String",
       .group = "Hub String Descriptor", .limit = 31},
      {.field = K::HubPID, .kind = Kind::kEdit, .codec = C::kZeroPadded, .label = "Product ID",
       .group = "Hub Inquiry Vendor Data", .limit = 4, .input = InputChars::kHex},
      {.field = K::FingerPrintEnable, .kind = Kind::kCheck, .codec = C::kCheckDigit, .label = "Enable",
       .group = "Finger Print Enable"},
      {.field = K::HubEnable, .kind = Kind::kList, .codec = C::kList, .label = "Hub Enable",
       .group = "Hub Device Option", .entries = kHubModes},
      {.field = K::ExtPortEnable, .kind = Kind::kList, .codec = C::kList, .label = "External Port Enable",
       .group = "Hub Device Option", .entries = kPortModes},
      {.field = K::ExtPortClock, .kind = Kind::kList, .codec = C::kList, .label = "External Port Clock",
       .group = "Hub Device Option", .entries = kClocks},
  };
}

// A list's selection as the page stores it: its digit, '0' for none.
char SelectionChar(int index) { return index < 0 ? '0' : ListChar(index); }

class HubPageModel : public PageModel {
 public:
  HubPageModel(DeviceParamRecord& record, const bool& useDefaults)
      : PageModel(PageKind::CompositeDevices, "Composite Devices", HubControls(), FAMILY_427, record, useDefaults) {}

  // Choosing a hub mode resets the port to Always Enable (or to Disable when the hub is off) and
  // resets the clock to No Clock.
  void OnListChosen(EepKey field) override {
    if (field == K::HubEnable) {
      bool on = Value(K::HubEnable).index > 0;
      SetHubControlsEnabled(on);
      Value(K::ExtPortEnable).index = on ? kPortAlways : 0;
      Value(K::ExtPortClock).index = 0;
    } else if (field == K::ExtPortEnable && Value(K::ExtPortEnable).index >= 0) {
      Value(K::ExtPortClock).enabled = Value(K::ExtPortEnable).index > 0;
      Value(K::ExtPortClock).index = 0;
    }
  }

 private:
  void SetHubControlsEnabled(bool on) {
    for (K field : {K::HubPID, K::HubiProduct, K::ExtPortEnable, K::ExtPortClock}) Value(field).enabled = on;
  }

  void LoadPage() override {
    LoadAll();
    // The byte is read unsigned, so any value up to '0', including 0, means the hub is off. An
    // unset 0xCC byte is above '0' and counts as on.
    auto hub = static_cast<unsigned char>(record_.HubEnable);
    if (hub <= '0') {
      Value(K::HubEnable).index = 0;
      SetHubControlsEnabled(false);
      Value(K::ExtPortEnable).index = 0;
      Value(K::ExtPortClock).index = 0;
      // When the hub is off, the port and clock bytes are zeroed in the record itself, not only on
      // the page.
      record_.ExtPortEnable = '0';
      record_.ExtPortClock = '0';
      return;
    }
    SetHubControlsEnabled(true);
    // A port or clock byte below '0' shows the list's usual entry.
    if (static_cast<unsigned char>(record_.ExtPortEnable) < '0') Value(K::ExtPortEnable).index = kPortAlways;
    int port = Value(K::ExtPortEnable).index;
    // A disabled port forces No Clock and greys the clock list.
    if (port == 0 || static_cast<unsigned char>(record_.ExtPortClock) < '0') Value(K::ExtPortClock).index = 0;
    Value(K::ExtPortClock).enabled = port != 0;
  }

  void StorePage() override {
    StoreAll();
    // A list with no selection (-1) is stored as '0' rather than being passed through ListChar.
    record_.HubEnable = SelectionChar(Value(K::HubEnable).index);
    record_.ExtPortEnable = SelectionChar(Value(K::ExtPortEnable).index);
    record_.ExtPortClock = SelectionChar(Value(K::ExtPortClock).index);
    // These lines keep the bytes consistent: a hub below '1' forces the port to '0', and a hub or
    // port below '1' forces the clock to '0'.
    if (record_.HubEnable < '1') record_.ExtPortEnable = '0';
    if (record_.HubEnable < '1' || record_.ExtPortEnable < '1') record_.ExtPortClock = '0';
  }
};

}  // namespace

// HubPageModel stays private to this file; callers see it only through the PageModel interface.
std::unique_ptr<PageModel> MakeHubModel(DeviceParamRecord& record, const bool& useDefaults) {
  return std::make_unique<HubPageModel>(record, useDefaults);
}

}  // namespace trevik::settings
