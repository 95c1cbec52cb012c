// Reads the rig description (format in RIG.md).
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <functional>
#include <limits>
#include <sstream>

#include "devlink/emulator/rig_spec.h"
#include "shared/platform/byte_order_mark.h"

namespace trevik::emu {

// Scans every added range in order, and both ends count, so range 7-9 holds 7, 8 and 9. Ranges are
// never merged, so overlapping or repeated ones do no harm. With no ranges added the answer is
// false.
bool NumberRanges::Contains(uint32_t value) const {
  for (const auto& [first, last] : ranges_)
    if (value >= first && value <= last) return true;
  return false;
}

bool NumberRanges::Overlaps(uint32_t first, uint32_t count) const {
  // A zero count covers no numbers, so it matches nothing.
  if (!count) return false;
  // The last number is computed in 64 bits, so first = 0xFFFFFFFF with count 2 reaches 0x100000000
  // instead of wrapping to 0. Two spans meet when each starts no later than the other ends. For
  // range 10-20, first 5 with count 6 gives end 10 and overlaps; count 5 gives end 9 and does not.
  uint64_t end = uint64_t{first} + count - 1;
  for (const auto& [lo, hi] : ranges_)
    if (lo <= end && hi >= first) return true;
  return false;
}

// Finds a port by its index, not its position. It therefore works during parsing, while ports are
// still in file order and it catches a port described twice, and after the final sort. It returns
// null when no port has that index.
const PortSpec* RigSpec::Port(int index) const {
  for (const PortSpec& p : ports)
    if (p.index == index) return &p;
  return nullptr;
}

namespace {

// Each character is cast to unsigned char because isspace is undefined for negative values, which
// bytes above 0x7F become where char is signed.
std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

// Accepts decimal, or hex after a 0x/0X prefix, with no sign or blanks. The whole text must be
// consumed and the value must not exceed `max`. "0x1F" gives 31. "0x" alone is too short for the
// prefix test, so it is read as decimal, stops at the x and fails. A value past 64 bits fails
// through from_chars' range error.
bool ParseNumber(const std::string& text, uint64_t max, uint64_t& out) {
  std::string_view s = text;
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    base = 16;
  }
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, base);
  return ec == std::errc() && end == s.data() + s.size() && out <= max;
}

// Appends one range per comma-separated item, and a single number n becomes n-n, so "3, 7-9" adds
// 3-3 and 7-9. An empty item, a reversed range or an empty list fails. Ranges added before the
// failing item stay in `out`.
bool ParseRangeList(const std::string& text, NumberRanges& out) {
  std::stringstream in(text);
  std::string item;
  bool any = false;
  while (std::getline(in, item, ',')) {
    item = Trim(item);
    if (item.empty()) return false;
    size_t dash = item.find('-');
    uint64_t first = 0, last = 0;
    if (dash == std::string::npos) {
      if (!ParseNumber(item, UINT32_MAX, first)) return false;
      last = first;
    } else if (!ParseNumber(Trim(item.substr(0, dash)), UINT32_MAX, first) ||
               !ParseNumber(Trim(item.substr(dash + 1)), UINT32_MAX, last) || last < first) {
      return false;
    }
    out.Add(static_cast<uint32_t>(first), static_cast<uint32_t>(last));
    any = true;
  }
  return any;
}

struct Parser {
  std::string fileName;
  int line = 0;
  std::string error;

  bool Fail(const std::string& problem) {
    error = fileName + ":" + std::to_string(line) + ": " + problem;
    return false;
  }

  template <typename T>
  bool Number(const std::string& key, const std::string& value, T& out, uint64_t max = UINT64_MAX) {
    uint64_t v = 0;
    // The bound is the smaller of the caller's limit and the field type's own maximum. A uint8_t
    // field with no limit allows 255, and a uint32_t byte position with limit 4095 allows 4095.
    // The message quotes that bound.
    uint64_t limit = std::min<uint64_t>(max, std::numeric_limits<T>::max());
    if (!ParseNumber(value, limit, v))
      return Fail("\"" + key + "\" needs a number from 0 to " + std::to_string(limit) + ", not \"" + value + "\"");
    out = static_cast<T>(v);
    return true;
  }

  bool Switch(const std::string& key, const std::string& value, bool& out) {
    // Only the exact texts 0 and 1 are accepted; yes or true fails.
    if (value != "0" && value != "1") return Fail("\"" + key + "\" needs 0 or 1, not \"" + value + "\"");
    out = value == "1";
    return true;
  }

  bool Text(const std::string& value, std::string& out) {
    // Strips one pair of surrounding double quotes and keeps anything else unchanged, so a lone
    // quote stays as it is. It never fails.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      out = value.substr(1, value.size() - 2);
    else
      out = value;
    return true;
  }

  bool Ranges(const std::string& key, const std::string& value, NumberRanges& out) {
    if (!ParseRangeList(value, out)) return Fail("\"" + key + "\" needs a list of numbers and ranges a-b");
    return true;
  }

  // Splits at commas into "a<separator>b" items, each side a number up to UINT32_MAX. `take` may
  // reject a pair it cannot store, and any refusal reports the whole item as malformed. An empty
  // value yields no items and succeeds.
  bool Pairs(const std::string& key, const std::string& value, char separator,
             const std::function<bool(uint64_t, uint64_t)>& take) {
    std::stringstream in(value);
    std::string item;
    while (std::getline(in, item, ',')) {
      item = Trim(item);
      size_t at = item.find(separator);
      uint64_t a = 0, b = 0;
      if (at == std::string::npos || !ParseNumber(Trim(item.substr(0, at)), UINT32_MAX, a) ||
          !ParseNumber(Trim(item.substr(at + 1)), UINT32_MAX, b) || !take(a, b))
        return Fail("malformed \"" + key + "\" entry \"" + item + "\"");
    }
    return true;
  }

  bool Fault(const std::string& value, FaultSpec& f);
  bool PortKey(const std::string& key, const std::string& value, PortSpec& p);
  bool RigKey(const std::string& key, const std::string& value, RigSpec& rig, const std::string& base);
};

struct FaultName {
  const char* name;
  FaultKind kind;
};
// Names are matched exactly and case-sensitively against the fault's first word.
constexpr FaultName kFaultNames[] = {
    {"eraseFail", FaultKind::EraseFail},
    {"programFail", FaultKind::ProgramFail},
    {"readFail", FaultKind::ReadFail},
    {"writeFail", FaultKind::WriteFail},
    {"bitFlip", FaultKind::BitFlip},
    {"commandFail", FaultKind::CommandFail},
    {"notReady", FaultKind::NotReady},
    {"unplugAfter", FaultKind::UnplugAfter},
    {"stuckWriteProtect", FaultKind::StuckWriteProtect},
    {"corruptChip", FaultKind::CorruptChip},
    {"sensorDead", FaultKind::SensorDead},
    {"sensorSaturated", FaultKind::SensorSaturated},
    {"slow", FaultKind::Slow},
    {"hang", FaultKind::Hang},
    {"saveFail", FaultKind::SaveFail},
};

// The first blank-separated word names the kind, and every later word must be key=value. A
// repeated key simply overwrites the earlier value.
bool Parser::Fault(const std::string& value, FaultSpec& f) {
  std::stringstream in(value);
  std::string kind;
  in >> kind;
  bool known = false;
  for (const FaultName& n : kFaultNames)
    if (kind == n.name) f.kind = n.kind, known = true;
  if (!known) return Fail("unknown fault \"" + kind + "\"");

  // The keys each kind takes; a key it does not take is an error.
  std::string allowed;
  // Each list is padded with blanks so the lookup below matches whole keys only. Kinds without a
  // case here (stuckWriteProtect, sensorDead, sensorSaturated) get " " and accept no keys at all.
  switch (f.kind) {
    case FaultKind::EraseFail: allowed = " block after "; break;
    case FaultKind::ProgramFail: allowed = " page after "; break;
    case FaultKind::ReadFail: allowed = " page lba after "; break;
    case FaultKind::WriteFail: allowed = " lba after "; break;
    case FaultKind::Slow: allowed = " ms opcode sub "; break;
    case FaultKind::Hang: allowed = " opcode sub after "; break;
    case FaultKind::BitFlip: allowed = " page lba byte bit after "; break;
    case FaultKind::CommandFail: allowed = " opcode sub nth times "; break;
    case FaultKind::SaveFail: allowed = " opcode sub nth times error "; break;
    case FaultKind::NotReady: allowed = " count "; break;
    case FaultKind::UnplugAfter: allowed = " commands "; break;
    case FaultKind::CorruptChip: allowed = " chip "; break;
    default: allowed = " "; break;
  }
  std::string item;
  while (in >> item) {
    size_t eq = item.find('=');
    std::string key = item.substr(0, eq);
    std::string v = eq == std::string::npos ? "" : item.substr(eq + 1);
    if (eq == std::string::npos || allowed.find(" " + key + " ") == std::string::npos)
      return Fail("fault \"" + kind + "\" takes no \"" + item + "\"");
    bool ok = true;
    // block, page and lba all fill the single target list, so only one of them may appear. lba
    // marks the targets as logical sectors.
    if (key == "block" || key == "page" || key == "lba") {
      if (!f.targets.Empty()) return Fail("fault \"" + kind + "\" names its targets twice");
      f.onSectors = key == "lba";
      ok = Ranges(key, v, f.targets);
    } else if (key == "after") {
      ok = Number(key, v, f.after);
    } else if (key == "opcode" || key == "sub") {
      // Parsed through a uint8_t, so the value is 0 to 255. It is then stored in an int field
      // whose default of -1 still means any when the key is absent.
      uint8_t b = 0;
      ok = Number(key, v, b);
      (key == "opcode" ? f.opcode : f.sub) = b;
    } else if (key == "nth") {
      ok = Number(key, v, f.nth);
      // 0 is refused because counting starts at 1; times=0, by contrast, is accepted.
      if (ok && !f.nth) return Fail("\"nth\" counts from 1");
    } else if (key == "times") {
      ok = Number(key, v, f.times);
    } else if (key == "count" || key == "commands") {
      // Parsed as a 32-bit number and then placed in the optional, so a fault given the key is
      // told apart from one without it.
      uint32_t c = 0;
      ok = Number(key, v, c);
      f.count = c;
    } else if (key == "byte") {
      ok = Number(key, v, f.byte, 4095);
    } else if (key == "bit") {
      ok = Number(key, v, f.bit, 7);
    } else if (key == "chip") {
      ok = Number(key, v, f.chip, 7);
    } else if (key == "ms") {
      ok = Number(key, v, f.ms, 10000);
    } else if (key == "error") {
      // full maps to ENOSPC and readOnly to EROFS.
      if (v != "full" && v != "readOnly") return Fail("\"error\" is full or readOnly, not \"" + v + "\"");
      f.saveError = v == "full" ? ENOSPC : EROFS;
    }
    if (!ok) return false;
  }
  // Kinds that act on particular blocks, pages or sectors cannot go without a target list.
  bool needsTargets = f.kind == FaultKind::EraseFail || f.kind == FaultKind::ProgramFail ||
                      f.kind == FaultKind::ReadFail || f.kind == FaultKind::BitFlip ||
                      f.kind == FaultKind::WriteFail;
  if (needsTargets && f.targets.Empty()) return Fail("fault \"" + kind + "\" needs its block, page or lba list");
  // The optional test only checks that commands= was given.
  if (f.kind == FaultKind::UnplugAfter && !f.count) return Fail("fault \"unplugAfter\" needs commands=N");
  if (f.kind == FaultKind::Slow && !f.ms) return Fail("fault \"slow\" needs ms=N");
  // A saveFail without error= meets ENOSPC, the same as error=full.
  if (f.kind == FaultKind::SaveFail && !f.saveError) f.saveError = ENOSPC;
  return true;
}

// Each key fills one field of the port. Numeric flash fields are bounded by their own types unless
// a smaller limit is passed.
bool Parser::PortKey(const std::string& key, const std::string& v, PortSpec& p) {
  FlashConfigFields& c = p.flash;
  if (key == "controller") {
    // Only the length is checked: exactly four characters, whatever they are.
    if (v.size() != 4) return Fail("\"controller\" needs four characters (signature and digit), e.g. QD21");
    p.controller = v;
    return true;
  }
  if (key == "vendor") return Text(v, p.vendor);
  if (key == "product") return Text(v, p.product);
  if (key == "revision") return Text(v, p.revision);
  if (key == "description") return Text(v, p.description);
  // vid and pid share one parse, bounded to 0-65535 by the uint16_t.
  if (key == "vid" || key == "pid") {
    uint16_t id = 0;
    if (!Number(key, v, id)) return false;
    (key == "vid" ? p.vid : p.pid) = id;
    return true;
  }
  if (key == "deviceType") return Number(key, v, p.deviceType, 0x1F);
  if (key == "highSpeed") return Switch(key, v, p.highSpeed);
  if (key == "plugged") return Switch(key, v, p.plugged);
  // The preset is applied where its line stands, over the large64 values the section starts with.
  if (key == "preset") {
    if (!FlashPreset(v, c)) return Fail("unknown flash preset \"" + v + "\"");
    return true;
  }
  if (key == "flashType") return Number(key, v, c.flashType);
  if (key == "flashFlags") return Number(key, v, c.flashFlags);
  if (key == "pagesPerBlock") return Number(key, v, c.pagesPerBlock);
  if (key == "blocksPerZone") return Number(key, v, c.blocksPerZone);
  if (key == "zonesPerChip") return Number(key, v, c.zonesPerChip);
  if (key == "chipCount") return Number(key, v, c.chipCount);
  if (key == "blockStride") return Number(key, v, c.blockStride);
  if (key == "logicalBlocksPerZone") return Number(key, v, c.logicalBlocksPerZone);
  if (key == "pageSize") return Number(key, v, p.pageSizeOverride, 4096);
  if (key == "writeProtect") return Switch(key, v, p.writeProtect);
  if (key == "writeProtectSettle") return Number(key, v, p.writeProtectSettle);
  if (key == "badBlocks") return Ranges(key, v, p.badBlocks);
  if (key == "factoryPattern") return Switch(key, v, p.factoryPattern);
  // Stored in an optional so an absent key stays distinct from sensor = 0.
  if (key == "sensor") {
    bool on = false;
    if (!Switch(key, v, on)) return false;
    p.sensor = on;
    return true;
  }
  if (key == "clearArea") {
    const std::string form = "first sector and size, e.g. \"4096 2048\"";
    // A comma gets its own message naming the expected form. Below, a third word or a missing
    // second word fails.
    if (v.find(',') != std::string::npos)
      return Fail("\"clearArea\" takes two numbers separated by blanks, not by a comma: " + form);
    std::stringstream in(v);
    std::string a, b, rest;
    in >> a >> b >> rest;
    if (!rest.empty() || b.empty()) return Fail("\"clearArea\" needs two numbers separated by blanks: " + form);
    uint32_t first = 0, size = 0;
    if (!Number(key, a, first) || !Number(key, b, size)) return false;
    p.clearArea = std::make_pair(first, size);
    return true;
  }
  if (key == "status") {
    // Each "s:value" pair sets one status byte, and both numbers must fit a byte. A later pair for
    // the same s replaces the earlier one.
    return Pairs(key, v, ':', [&](uint64_t s, uint64_t value) {
      if (s > 0xFF || value > 0xFF) return false;
      p.statusBytes[static_cast<uint8_t>(s)] = static_cast<uint8_t>(value);
      return true;
    });
  }
  if (key == "register") {
    std::stringstream in(v);
    std::string item;
    // Items read bank:address=value, with the = after the colon, so "1:0x20=5" writes 5 to address
    // 32 of bank 1. Entries are appended in order, duplicates included.
    while (std::getline(in, item, ',')) {
      item = Trim(item);
      size_t colon = item.find(':'), eq = item.find('=');
      uint64_t bank = 0, address = 0, value = 0;
      if (colon == std::string::npos || eq == std::string::npos || eq < colon ||
          !ParseNumber(Trim(item.substr(0, colon)), 0xFF, bank) ||
          !ParseNumber(Trim(item.substr(colon + 1, eq - colon - 1)), 0xFFFF, address) ||
          !ParseNumber(Trim(item.substr(eq + 1)), 0xFF, value))
        return Fail("malformed \"register\" entry \"" + item + "\" (bank:address=value)");
      p.registers.push_back({static_cast<uint8_t>(bank), static_cast<uint16_t>(address), static_cast<uint8_t>(value)});
    }
    return true;
  }
  // Each fault line adds one more fault; fault and register are the only keys that may repeat.
  if (key == "fault") {
    FaultSpec f;
    if (!Fault(v, f)) return false;
    p.faults.push_back(std::move(f));
    return true;
  }
  return Fail("unknown key \"" + key + "\"");
}

bool Parser::RigKey(const std::string& key, const std::string& v, RigSpec& rig, const std::string& base) {
  // Quotes are stripped, and a relative folder is joined to the base folder when one is given. The
  // result is normalized lexically without touching the file system, so "data/../img" under base
  // "/rig" becomes "/rig/img". With no base the folder stays relative.
  if (key == "backing") {
    std::string folder;
    Text(v, folder);
    if (folder.empty()) return Fail("\"backing\" needs a folder");
    std::filesystem::path path(folder);
    if (path.is_relative() && !base.empty()) path = std::filesystem::path(base) / path;
    rig.backingFolder = path.lexically_normal().string();
    return true;
  }
  // notifications goes up to 16 and traceLimit up to 2^24 = 16777216.
  if (key == "notifications") return Number(key, v, rig.notifications, 16);
  if (key == "traceLimit") return Number(key, v, rig.traceLimit, 1u << 24);
  return Fail("unknown key \"" + key + "\"");
}

}  // namespace

bool ParseRig(const std::string& text, const std::string& fileName, const std::string& baseFolder, RigSpec& rig,
              std::string& error) {
  // The output is reset first, so a rig reused for a second parse keeps nothing from the first.
  rig = RigSpec{};
  rig.fileName = fileName;
  Parser parser;
  parser.fileName = fileName;
  enum { kNone, kRig, kPort } section = kNone;
  PortSpec* port = nullptr;
  std::vector<std::string> seenKeys;
  bool rigSeen = false;

  // A finished port section must name a controller and a usable flash;
  // its problems are reported at its header line.
  auto portComplete = [&] {
    // Runs when the next header arrives and once at the end. With no open port there is nothing to
    // check.
    if (!port) return true;
    int line = parser.line;
    // The line is switched to the header's so the message points at the section. It is restored
    // only on success, since a failure ends the parse.
    parser.line = port->line;
    std::string name = "port " + std::to_string(port->index);
    std::string why;
    if (port->controller.empty()) return parser.Fail(name + " names no \"controller\"");
    if (!DeriveGeometry(port->flash, port->pageSizeOverride, port->geometry, why)) return parser.Fail(name + ": " + why);
    // Only each range's last number needs checking, since ParseRangeList keeps first <= last. With
    // 1024 blocks, 1020-1024 fails on 1024.
    for (const auto& range : port->badBlocks.Ranges())
      if (range.second >= port->geometry.totalBlocks)
        return parser.Fail(name + ": bad block " + std::to_string(range.second) + " is outside the flash (" +
                           std::to_string(port->geometry.totalBlocks) + " blocks)");
    parser.line = line;
    return true;
  };
  auto readLine = [&](const std::string& line) {
    // The line is trimmed and non-empty here, so front() and back() are safe.
    if (line.front() == '[') {
      if (line.back() != ']') return parser.Fail("malformed section header \"" + line + "\"");
      // The previous port is checked before the new section replaces it.
      if (!portComplete()) return false;
      std::string name = Trim(line.substr(1, line.size() - 2));
      seenKeys.clear();
      // Cleared before emplace_back, which may move the vector's elements, so no pointer to an old
      // element is kept.
      port = nullptr;
      if (name == "rig") {
        if (rigSeen) return parser.Fail("second [rig] section");
        rigSeen = true;
        section = kRig;
        return true;
      }
      uint64_t index = 0;
      // "port 3", "port3" and "port 0x3" all give index 3; anything above 15 fails.
      if (name.rfind("port", 0) != 0 || !ParseNumber(Trim(name.substr(4)), kMaxPorts - 1, index))
        return parser.Fail("unknown section [" + name + "] (expected [rig] or [port 0] to [port 15])");
      if (rig.Port(static_cast<int>(index))) return parser.Fail("port " + std::to_string(index) + " is described twice");
      PortSpec& desc = rig.ports.emplace_back();
      desc.index = static_cast<int>(index);
      desc.line = parser.line;
      // Every port starts from the large64 preset, so a section need name only what differs.
      FlashPreset("large64", desc.flash);
      port = &desc;
      section = kPort;
      return true;
    }
    // The split is at the first '=', so values may hold further ones, as in "register = 1:2=3".
    size_t eq = line.find('=');
    if (eq == std::string::npos) return parser.Fail("expected \"key = value\", not \"" + line + "\"");
    std::string key = Trim(line.substr(0, eq));
    std::string value = Trim(line.substr(eq + 1));
    if (section == kNone) return parser.Fail("\"" + key + "\" stands before any section");
    // fault and register may repeat; any other key may appear once per section.
    if (key != "fault" && key != "register") {
      if (std::find(seenKeys.begin(), seenKeys.end(), key) != seenKeys.end())
        return parser.Fail("\"" + key + "\" given twice in this section");
      seenKeys.push_back(key);
    }
    bool ok = section == kRig ? parser.RigKey(key, value, rig, baseFolder) : parser.PortKey(key, value, *port);
    // Only accepted lines are recorded, so the stored text mirrors the section as it took effect
    // and can be compared after a reload.
    if (ok) (section == kRig ? rig.rigText : port->text) += line + "\n";
    return ok;
  };

  std::stringstream in{std::string(WithoutByteOrderMark(text))};
  std::string raw;
  bool ok = true;
  while (ok && std::getline(in, raw)) {
    // Counted before the blank and comment tests, so messages name the file's real line numbers.
    ++parser.line;
    std::string line = Trim(raw);
    if (!line.empty() && line[0] != '#' && line[0] != ';') ok = readLine(line);
  }
  // The last port has no following header, so it is checked here.
  if (ok) ok = portComplete();
  if (!ok) {
    error = parser.error;
    return false;
  }
  // Sorted by index so ports come in port order, whatever order the file gives them.
  std::sort(rig.ports.begin(), rig.ports.end(), [](const PortSpec& a, const PortSpec& b) { return a.index < b.index; });
  return true;
}

}  // namespace trevik::emu
