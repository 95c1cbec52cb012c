#include "diskfmt/copy/folder_plan.h"

#include <optional>

#include "diskfmt/copy/long_name.h"

namespace trevik::fatcopy {

std::vector<PlannedEntry> PlanFolder(const std::vector<HostEntry>& entries, size_t* refused) {
  const std::vector<FatRefusal> refusals = FatRefusals({}, entries);
  *refused = refusals.size();
  std::vector<bool> isRefused(entries.size(), false);
  for (const FatRefusal& r : refusals) isRefused[r.index] = true;
  struct Candidate {
    PlannedEntry plan;
    std::optional<ExactShortName> exact;
  };
  std::vector<Candidate> candidates;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (isRefused[i]) continue;
    std::u16string name;
    Utf8ToUtf16(entries[i].name, &name);
    candidates.push_back({{&entries[i], {}, std::move(name)}, ExactShortNameOf(entries[i].name)});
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
