#pragma once
// The verdict of a block test (a scan's, the pattern restore's, the erase
// pass's) and the rule for the commands it rests on.
#include <optional>

#include "devlink/device_record.h"
#include "engine/common/guarded_command.h"

namespace trevik {

// kUnread: the stop flag kept a command the verdict rests on from being
// sent, so the block is not judged (its buffer holds what an earlier read,
// or none, left there). kFailed: a command failed; the step ends at once.
enum class Verdict { kGood, kBad, kUnread, kFailed };

// Sends a command whose answer the test judges, only while the stop flag is
// clear. Nothing when it was answered; otherwise the verdict that ends the
// test: kUnread when the stop flag kept it from being sent, kFailed when it
// failed.
template <typename Command>
std::optional<Verdict> SendJudged(DeviceRecord& record, Command&& command) {
  bool sent = false;
  if (!ReadUnlessStopped(record, sent, command)) return Verdict::kFailed;
  if (!sent) return Verdict::kUnread;
  return std::nullopt;
}

}  // namespace trevik
