#pragma once
#include <string>
#include <vector>

namespace trevik::bench {

// Whether `run` was asked for a whole batch through the console core
// ("start", or any body with --batch) rather than bare worker bodies.
bool IsBatchRun(const std::vector<std::string>& args);

// trevik-bench run start|erase|restore|ledtest|quicktest|scanblock --batch
//   [--rig FILE] [--params FILE...]: the batch command as the console runs
// it, without a window; prints each row's result, the wall time and the peak
// memory, and writes "Log.txt" into the current folder for Start.
int RunBatch(const std::vector<std::string>& args);

}  // namespace trevik::bench
