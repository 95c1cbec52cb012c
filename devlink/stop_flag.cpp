#include "devlink/stop_flag.h"

namespace trevik {

std::atomic<int> g_stopFlag{0};

}  // namespace trevik
