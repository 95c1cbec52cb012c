#pragma once
#include <string>
#include <vector>

namespace trevik::bench {

// Whether `run` was asked for a whole batch through the console core
// ("start", "ledtest", or any body with --batch) rather than bare worker
// bodies.
bool IsBatchRun(const std::vector<std::string>& args);

// trevik-bench run start|erase|restore|ledtest|quicktest|scanblock --batch
//   [--rig FILE] [--params FILE] [--work DIR] [--seconds N]: the batch
// command as the console runs it, without a window; sends Stop after N
// seconds (LED Test needs it: it runs until stopped); prints each row's
// result, the wall time and the peak memory, and writes "Log.txt" into the
// current folder for Start. A wrong argument exits with 2, a missing work
// folder, parameter or rig file with 1.
int RunBatch(const std::vector<std::string>& args);

}  // namespace trevik::bench
