/*
 * Gives a line edit a message for refused input that was not typed. A filter on the edit tracks
 * whether input comes from a key being typed. When the edit rejects input otherwise, a message
 * names the box and gives either the refused character and the characters the field takes, or its
 * length limit.
 */
#include "settings/pages/paste_refusal.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include "params/precheck/volume_label.h"
#include "settings/model/character_name.h"
#include "settings/pages/field_validator.h"
#include "shared/platform/message_sink.h"

namespace trevik::settings {
namespace {

// Tells whether the edit's input now comes from a typed key: from a key
// press until its release, but for the paste shortcut.
class TypingWatch : public QObject {
 public:
  // Parented to the edit, so it is deleted with it.
  explicit TypingWatch(QLineEdit* edit) : QObject(edit) { edit->installEventFilter(this); }
  bool typing = false;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // Ctrl+V and its platform equivalents count as not typing, so a rejected shortcut paste is
    // still explained. Mouse, drop and context-menu events clear the flag for pastes made by those
    // means.
    if (event->type() == QEvent::KeyPress) typing = !static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste);
    else if (event->type() == QEvent::KeyRelease || event->type() == QEvent::MouseButtonPress ||
             event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::Drop ||
             event->type() == QEvent::ContextMenu)
      typing = false;
    // Returning false lets the edit still handle every event.
    return false;
  }
};

std::string TakenChars(InputChars input) {
  switch (input) {
    case InputChars::kDigits: return "decimal digits";
    case InputChars::kHex: return "hexadecimal digits";
    case InputChars::kPrintable: return "printable ASCII characters";
    case InputChars::kPathChars: return "characters other than control characters";
    case InputChars::kVolumeLabel:
      return std::string("ASCII letters, digits, blanks and ") + kFatLabelPunctuation + ", as a FAT volume label";
  }
  return {};
}

}  // namespace

void ExplainRefusedPastes(QLineEdit* edit, FieldValidator* chars, std::string box) {
  auto* watch = new TypingWatch(edit);
  QObject::connect(edit, &QLineEdit::inputRejected, edit, [edit, chars, watch, box = std::move(box)] {
    // Taken before the typing check, so a character refused while typing is not later blamed on a
    // paste. A null character means nothing was refused, so the rejection came from the length
    // limit.
    const QChar refused = chars->TakeRefused();
    if (watch->typing) return;
    const std::string reason =
        refused.isNull()
            ? "it holds at most " + std::to_string(edit->maxLength()) + " characters; the text pasted was cut to fit."
            : "the text pasted holds " + CharacterName(refused.unicode()) + " and was not taken: it takes only " +
                  TakenChars(chars->Input()) + ".";
    // Queued, so the message shows only after the edit has put its text back.
    QMetaObject::invokeMethod(edit, [box, reason] { ShowMessage(box + ": " + reason); }, Qt::QueuedConnection);
  });
}

}  // namespace trevik::settings
