#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace trevik {

// The operator's message boxes. The production logic calls ShowMessage; the
// console installs a sink that shows a modal box, tests install one that
// records. Without a sink the text goes to stderr.
void ShowMessage(std::string_view text);

using MessageSink = std::function<void(std::string_view)>;
void SetMessageSink(MessageSink sink);

}  // namespace trevik
