// The Env of the tests: dialogs answered from a script and recorded, settings
// in memory, a shell that records what it was asked to open, events that run
// Qt's queue (windows are offscreen), and connections to the real back ends
// or to two fake databases. EnvWrapper forwards everything to another Env, so
// a test overrides just the part it changes.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <stdexcept>
#include <vector>

#include "platform/env.h"
#include "tests/support/fake_database.h"

namespace ferrolink::testing {

struct ShownDialog {
  enum Kind { Message, Question, Input, OpenFile } kind;
  QString text;   // message text or prompt
  QString title;
  MessageIcon icon = MessageIcon::None;
};

class ScriptedDialogs final : public Dialogs {
 public:
  // Answers consumed in order by askYesNo / inputBox / openFile.
  void answerYes() { yes_no_.push_back(true); }
  void answerNo() { yes_no_.push_back(false); }
  void answerInput(const QString& text) { inputs_.push_back(text); }
  void answerFile(const QString& path) { files_.push_back(path); }

  void message(const QString& text, const QString& title, MessageIcon icon) override {
    shown.push_back({ShownDialog::Message, text, title, icon});
  }
  bool askYesNo(const QString& text, const QString& title, MessageIcon icon) override {
    shown.push_back({ShownDialog::Question, text, title, icon});
    if (yes_no_.empty()) throw std::logic_error("unscripted question: " + text.toStdString());
    bool a = yes_no_.front();
    yes_no_.pop_front();
    return a;
  }
  QString inputBox(const QString& prompt, const QString& title, const QString&) override {
    shown.push_back({ShownDialog::Input, prompt, title, MessageIcon::None});
    if (inputs_.empty()) throw std::logic_error("unscripted input box: " + prompt.toStdString());
    QString a = inputs_.front();
    inputs_.pop_front();
    return a;
  }
  QString openFile(const QString& title, const QString& filter) override {
    shown.push_back({ShownDialog::OpenFile, filter, title, MessageIcon::None});
    if (files_.empty()) throw std::logic_error("unscripted file dialog");
    QString a = files_.front();
    files_.pop_front();
    return a;
  }

  // Texts of the OK-only messages shown so far.
  QStringList messages() const {
    QStringList out;
    for (const auto& d : shown)
      if (d.kind == ShownDialog::Message) out << d.text;
    return out;
  }
  // Texts of the error reports ("Application Error") shown so far.
  QStringList reports() const {
    QStringList out;
    for (const auto& d : shown)
      if (d.title == QLatin1String("Application Error")) out << d.text;
    return out;
  }

  std::vector<ShownDialog> shown;

 private:
  std::deque<bool> yes_no_;
  std::deque<QString> inputs_;
  std::deque<QString> files_;
};

class MemorySettings final : public SettingsStore {
 public:
  QString read(const QString& app, const QString& section, const QString& key, const QString& fallback) override {
    auto it = values.find(app + '/' + section + '/' + key);
    return it == values.end() ? fallback : it.value();
  }
  void save(const QString& app, const QString& section, const QString& key, const QString& value) override {
    values[app + '/' + section + '/' + key] = value;
    ++writes;
  }
  // Convenience for the program's own section.
  QString get(const QString& key) const { return values.value("Quarnel/Ferrolink/" + key); }
  bool has(const QString& key) const { return values.contains("Quarnel/Ferrolink/" + key); }
  void put(const QString& key, const QString& value) { values["Quarnel/Ferrolink/" + key] = value; }

  QMap<QString, QString> values;
  int writes = 0;
};

class RecordingShell final : public SystemShell {
 public:
  void open(const QString& target) override { opened << target; }
  QStringList opened;
};

class TestEvents final : public UiEvents {
 public:
  void processPendingEvents() override;
  void setBusy(QWidget* window, bool busy) override;
  bool isBusy(QWidget* window) const override;
  int pumps = 0;
  std::vector<bool> busy_changes;

 private:
  bool busy_ = false;
};

// Where the connections of a TestEnv lead.
enum class Backends { Real, Fake };

class TestEnv : public Env {
 public:
  explicit TestEnv(Backends to = Backends::Real) : backends(to) {}

  Dialogs& dialogs() override { return dialogs_; }
  SettingsStore& settings() override { return settings_; }
  SystemShell& shell() override { return shell_; }
  UiEvents& events() override { return events_; }
  QString programFolder() override { return program_folder; }
  // From `connection_factory` when a test sets one, otherwise per `backends`:
  // with fakes, an Access connection reaches `access`, any other `sql_server`.
  std::unique_ptr<data::Connection> newConnection() override {
    ++connections_made;
    if (connection_factory) return connection_factory();
    if (backends == Backends::Fake) return NewFakeConnection(access, sql_server);
    return Env::newConnection();
  }
  std::string accessQueryText(const std::string& file, const std::string& query) override {
    if (backends == Backends::Real) return Env::accessQueryText(file, query);
    auto it = access.queries.find(query);
    if (it == access.queries.end()) throw data::DataError("Item not found in this collection.", 3265);
    return it->second;
  }

  ScriptedDialogs& script() { return dialogs_; }
  MemorySettings& store() { return settings_; }
  RecordingShell& recorded_shell() { return shell_; }
  TestEvents& test_events() { return events_; }

  Backends backends;
  FakeDatabase access, sql_server;
  QString program_folder = QStringLiteral("/nonexistent/ferrolink");
  std::function<std::unique_ptr<data::Connection>()> connection_factory;
  int connections_made = 0;

 private:
  ScriptedDialogs dialogs_;
  MemorySettings settings_;
  RecordingShell shell_;
  TestEvents events_;
};

// Forwards every call to `target`; derive and override the one part a test
// changes.
class EnvWrapper : public Env {
 public:
  explicit EnvWrapper(Env& target) : target_(target) {}
  Dialogs& dialogs() override { return target_.dialogs(); }
  SettingsStore& settings() override { return target_.settings(); }
  SystemShell& shell() override { return target_.shell(); }
  UiEvents& events() override { return target_.events(); }
  std::unique_ptr<data::Connection> newConnection() override { return target_.newConnection(); }
  std::string accessQueryText(const std::string& file, const std::string& query) override {
    return target_.accessQueryText(file, query);
  }
  QString programFolder() override { return target_.programFolder(); }

 private:
  Env& target_;
};

}  // namespace ferrolink::testing
