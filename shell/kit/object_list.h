// The objects of one side as the procedures see them: the entries of List1
// (Access tables and queries) or List2 (SQL Server tables and views), each
// with its kind (`AccessKinds`, `SqlServerKinds`), its schema (SQL Server
// objects outside dbo show as "schema.name"), whether it is selected, and
// which entry is the current one. Plain data: the transfers,
// the delete and rename procedures, the catalogs and the headless mode work
// on it; the transfer window binds it to its list boxes (list_binding.h).
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "shell/kit/object_kinds.h"

namespace ferrolink {

struct ObjectEntry {
  QString name;    // the object's own name, without its schema
  QString kind;    // kKindTable or kKindView; empty while not yet known
  QString schema;  // the SQL Server schema; empty means the login's default ("dbo")
  bool selected = false;
  // What the list shows: the name, or "schema.name" for an object outside
  // the default schema, so that dbo.Orders and sales.Orders are told apart.
  QString text() const;
  bool isSelected() const { return selected; }
  // True when the entry lies in the login's default schema (none given, or
  // "dbo" in any letter case).
  bool inDefaultSchema() const;
};

// The entry's name as SQL Server statements take it: "[schema].[name]", or
// "[name]" for an object of the default schema (as the program has always
// named those); "]" inside a part doubled.
QString SqlServerObjectName(const ObjectEntry& entry);

class ObjectList {
 public:
  int count() const { return static_cast<int>(entries_.size()); }
  const ObjectEntry& at(int row) const { return entries_.at(static_cast<size_t>(row)); }
  // The entry's text as the list shows it (ObjectEntry::text).
  QString text(int row) const { return at(row).text(); }
  // The entry at `row`, or nullptr when there is none.
  const ObjectEntry* item(int row) const {
    return row >= 0 && row < count() ? &entries_[static_cast<size_t>(row)] : nullptr;
  }
  // The kind of the entry at `row`; empty when there is no such entry.
  QString kind(int row) const;
  void setKind(int row, const QString& kind);
  bool isSelected(int row) const { return at(row).selected; }
  void setSelected(int row, bool selected);
  int selectedCount() const;
  void clearSelection();
  // The current entry (-1: none). Removing other entries keeps it on the
  // same entry; removing it moves it to the next entry, else the one before.
  int currentRow() const { return current_; }
  void setCurrentRow(int row);

  // Appends an entry at the end and returns its row.
  int append(const QString& name, const QString& kind, const QString& schema = QString());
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

// Appends `name` with its kind (and SQL Server schema) at the end of the
// list; returns its row.
inline int AppendEntry(ObjectList* list, const QString& name, const QString& kind,
                       const QString& schema = QString()) {
  return list->append(name, kind, schema);
}
// The kind recorded for the entry at `row` ("" when none).
inline QString EntryKind(const ObjectList* list, int row) { return list->kind(row); }

}  // namespace ferrolink
