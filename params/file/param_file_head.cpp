/*
 * Reads a parameter file's head up to the size limit and builds the note for a file longer than
 * that.
 */
#include "params/file/param_file_head.h"

#include "params/eep/eep_file.h"
#include "shared/platform/byte_order_mark.h"

namespace trevik {

InputFileStatus ReadParamFileHead(const std::string& path, std::string& text, bool& cut) {
  // One byte more than is kept tells whether the file goes on.
  std::string head;
  const InputFileStatus read = ReadInputFile(path, kMaxParamFileBytes + 1, BeyondLimit::kReadFirstBytes, head);
  if (!read.Ok()) return read;
  // A 5000-byte file reads as 4097 bytes, so `cut` is set. The text keeps everything up to the
  // last CR or LF among the first 4096 bytes; with no line end there, the text is empty.
  cut = head.size() > kMaxParamFileBytes;
  if (cut) {
    head.resize(kMaxParamFileBytes);
    const size_t lineEnd = head.find_last_of("\r\n");
    head.resize(lineEnd == std::string::npos ? 0 : lineEnd + 1);
  }
  text = WithoutByteOrderMark(head);
  return read;
}

// Empty unless the file was cut.
std::string WhatWasNotRead(bool cut, std::string_view unread) {
  if (!cut) return {};
  return " The file is longer than the " + std::to_string(kMaxParamFileBytes) + " bytes that are read of it: " +
         std::string(unread) + ".";
}

}  // namespace trevik
