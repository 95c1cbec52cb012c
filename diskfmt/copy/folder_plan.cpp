#include "diskfmt/copy/folder_plan.h"

#include <optional>
#include <unordered_set>

#include "diskfmt/copy/long_name.h"

namespace trevik::fatcopy {

namespace {

constexpr uint64_t kMaxFileSize = 0xFFFFFFFFull;  // the size field's 32 bits

}  // namespace

std::vector<PlannedEntry> PlanFolder(const std::vector<HostEntry>& entries, size_t* refused) {
  *refused = 0;
  struct Candidate {
    PlannedEntry plan;
    std::optional<ExactShortName> exact;
  };
  std::vector<Candidate> candidates;
  std::unordered_set<std::u16string> folded;
  for (const HostEntry& e : entries) {
    std::u16string name;
    if (e.size > kMaxFileSize || !Utf8ToUtf16(e.name, &name) || !IsLegalLongName(name) ||
        !folded.insert(FoldCase(name)).second) {
      ++*refused;
      continue;
    }
    candidates.push_back({{&e, {}, std::move(name)}, ExactShortNameOf(e.name)});
  }

  ShortNameSet shortNames;
  // Names that are 8.3 names in one case: no long name. Two of them can only
  // meet when their names are equal without regard to case, refused above.
  for (Candidate& c : candidates)
    if (c.exact && !c.exact->mixedCase) {
      c.plan.shortName = c.exact->name;
      c.plan.longName.clear();
      shortNames.Insert(c.plan.shortName);
    }
  // Mixed-case 8.3 names keep their capitals as alias and their case in the
  // long name.
  for (Candidate& c : candidates)
    if (c.exact && c.exact->mixedCase) {
      c.plan.shortName = shortNames.Insert(c.exact->name) ? c.exact->name : shortNames.MakeAlias(c.plan.longName);
    }
  for (Candidate& c : candidates)
    if (!c.exact) c.plan.shortName = shortNames.MakeAlias(c.plan.longName);

  std::vector<PlannedEntry> plan;
  plan.reserve(candidates.size());
  for (Candidate& c : candidates) plan.push_back(std::move(c.plan));
  return plan;
}

}  // namespace trevik::fatcopy
