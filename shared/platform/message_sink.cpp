/*
 * Sends operator messages to one process-wide sink; ShowMessage copies it under the mutex and
 * calls it unlocked, so a sink may itself call either function.
 */
#include "shared/platform/message_sink.h"

#include <cstdio>
#include <mutex>

namespace trevik {
namespace {

std::mutex g_sinkMutex;
MessageSink g_sink;

}  // namespace

void ShowMessage(std::string_view text) {
  MessageSink sink;
  {
    std::lock_guard lock(g_sinkMutex);
    sink = g_sink;
  }
  if (sink) {
    sink(text);
    return;
  }
  std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}

void SetMessageSink(MessageSink sink) {
  std::lock_guard lock(g_sinkMutex);
  g_sink = std::move(sink);
}

}  // namespace trevik
