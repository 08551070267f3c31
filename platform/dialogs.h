// Dialogs: message boxes, Yes/No questions, the input box and the file-open
// dialog. The program asks through this interface only; the Qt implementation
// shows real dialogs, tests answer from a script (tests/support).
#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace ferrolink {

enum class MessageIcon { None, Information, Warning, Critical, Question };

class Dialogs {
 public:
  Dialogs() = default;
  Dialogs(const Dialogs&) = delete;
  Dialogs& operator=(const Dialogs&) = delete;
  virtual ~Dialogs() = default;

  // An OK-only message box. Returns when the user pressed OK.
  virtual void message(const QString& text, const QString& title, MessageIcon icon) = 0;
  // A Yes/No box; true for Yes.
  virtual bool askYesNo(const QString& text, const QString& title, MessageIcon icon) = 0;
  // The input box: prompt, title, default answer. An empty text when the
  // user cancelled (as the platform's input box returns).
  virtual QString inputBox(const QString& prompt, const QString& title,
                           const QString& default_answer) = 0;
  // The file-open dialog: title, filter in "description|pattern|..." form,
  // read-only box initially ticked. Empty when cancelled.
  virtual QString openFile(const QString& title, const QString& filter) = 0;
};

}  // namespace ferrolink
