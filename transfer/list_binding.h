// The transfer window's list boxes over the procedures' object lists: a
// list box shows its list (names, kinds, selection, current entry), and what
// the user did in the box (selection, current entry) is read back before a
// procedure runs. The object list stays the truth; the box is its view.
#pragma once

#include <QListWidget>

#include "shell/kit/object_list.h"

namespace ferrolink {

// Shows `list` in `box`: the same entries with their kinds, the same
// selection and current entry.
void ShowInListBox(const ObjectList& list, QListWidget* box);

// Reads the entries, kinds, selection and current entry of `box` into `list`.
void ReadListBox(const QListWidget* box, ObjectList& list);

}  // namespace ferrolink
