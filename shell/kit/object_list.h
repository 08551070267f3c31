// The objects of one side as the procedures see them: the entries of List1
// (Access tables and queries) or List2 (SQL Server tables and views), each
// with its kind (`AccessKinds`, `SqlServerKinds`), its schema, whether it is
// selected, and which entry is the current one. Plain data: the transfers,
// the delete and rename procedures, the catalogs and the headless mode work
// on it; the transfer window binds it to its list boxes (list_binding.h).
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "shell/kit/object_kinds.h"

namespace ferrolink {

struct ObjectEntry {
  QString name;
  QString kind;    // kKindTable or kKindView; empty while not yet known
  QString schema;  // the SQL Server schema; empty means the login's default ("dbo")
  bool selected = false;
};

class ObjectList {
 public:
  int count() const { return static_cast<int>(entries_.size()); }
  const ObjectEntry& at(int row) const { return entries_.at(static_cast<size_t>(row)); }
  QString text(int row) const { return at(row).name; }
  // The kind of the entry at `row`; empty when there is no such entry.
  QString kind(int row) const;
  void setKind(int row, const QString& kind);
  bool isSelected(int row) const { return at(row).selected; }
  void setSelected(int row, bool selected);
  int selectedCount() const;
  void clearSelection();
  // The current entry (-1: none). Removing entries keeps it on the same entry.
  int currentRow() const { return current_; }
  void setCurrentRow(int row);

  // Appends an entry at the end and returns its row.
  int append(const QString& name, const QString& kind);
  void removeAt(int row);
  void clear();
  void assign(std::vector<ObjectEntry> entries, int current);
  const std::vector<ObjectEntry>& entries() const { return entries_; }

  // Called after every change of the entries, their kinds or the selection,
  // so a window bound to the list can follow while a procedure runs.
  std::function<void()> changed;

 private:
  void notify() const {
    if (changed) changed();
  }
  std::vector<ObjectEntry> entries_;
  int current_ = -1;
};

// Appends `name` with its kind at the end of the list; returns its row.
inline int AppendEntry(ObjectList* list, const QString& name, const QString& kind) {
  return list->append(name, kind);
}
// The kind recorded for the entry at `row` ("" when none).
inline QString EntryKind(const ObjectList* list, int row) { return list->kind(row); }

}  // namespace ferrolink
