// The object list of one side (see object_list.h).
#include "shell/kit/object_list.h"

#include "shell/kit/sql_text.h"

namespace ferrolink {

bool ObjectEntry::inDefaultSchema() const {
  return schema.isEmpty() || schema.compare(QLatin1String("dbo"), Qt::CaseInsensitive) == 0;
}

QString ObjectEntry::text() const { return inDefaultSchema() ? name : schema + QLatin1Char('.') + name; }

QString SqlServerObjectName(const ObjectEntry& entry) {
  return entry.inDefaultSchema() ? QuoteName(entry.name) : QuoteName(entry.schema) + QLatin1Char('.') + QuoteName(entry.name);
}

QString ObjectList::kind(int row) const {
  return row >= 0 && row < count() ? entries_[static_cast<size_t>(row)].kind : QString();
}

void ObjectList::setKind(int row, const QString& kind) {
  entries_.at(static_cast<size_t>(row)).kind = kind;
  notify();
}

void ObjectList::setSelected(int row, bool selected) {
  entries_.at(static_cast<size_t>(row)).selected = selected;
  notify();
}

int ObjectList::selectedCount() const {
  int n = 0;
  for (const ObjectEntry& e : entries_) n += e.selected ? 1 : 0;
  return n;
}

void ObjectList::clearSelection() {
  for (ObjectEntry& e : entries_) e.selected = false;
  notify();
}

void ObjectList::setCurrentRow(int row) {
  current_ = row >= 0 && row < count() ? row : -1;
  notify();
}

int ObjectList::append(const QString& name, const QString& kind, const QString& schema) {
  entries_.push_back(ObjectEntry{name, kind, schema, false});
  notify();
  return count() - 1;
}

void ObjectList::removeAt(int row) {
  if (row < 0 || row >= count()) return;
  entries_.erase(entries_.begin() + row);
  // As a list box moves its current entry: to the one that takes the removed
  // entry's place, else to the one before it.
  if (current_ == row) current_ = row < count() ? row : row - 1;
  else if (current_ > row) --current_;
  notify();
}

void ObjectList::clear() {
  entries_.clear();
  current_ = -1;
  notify();
}

void ObjectList::assign(std::vector<ObjectEntry> entries, int current) {
  entries_ = std::move(entries);
  current_ = current >= 0 && current < count() ? current : -1;
  notify();
}

}  // namespace ferrolink
